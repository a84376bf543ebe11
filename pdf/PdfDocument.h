#pragma once

#include <QPaintDevice>
#include <QSizeF>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QIODevice;
class QPainter;
class QPointF;
class QFont;

namespace korvane {

namespace pdf {
class TShared;
}

class TPdfDocument;

// A page painted on a TPdfPage, ready to go into its document: its contents deflated, and the
// document's fonts and images it shows, by the page's own numbers for them.
struct TPdfPaintedPage {
    std::string contents;
    std::vector<int> fonts, images;
    QString error; // why the page could not be painted (a font that cannot be embedded)
};

// A page of a TPdfDocument painted with a QPainter on any thread, while other pages of the same
// document are painted on others: each painting from the painter's begin to its end is a page.
// A page device keeps what it laid out from one page to the next, so that a thread paints its
// pages on one. What the document's pages share (its fonts, with the glyphs shown, and its
// images) is shared under a lock; an image is prepared and deflated by the first page to show it.
class TPdfPage : public QPaintDevice {
public:
    explicit TPdfPage(TPdfDocument& document);
    ~TPdfPage() override;
    TPdfPage(const TPdfPage&) = delete;
    TPdfPage& operator=(const TPdfPage&) = delete;

    // The page painted last, once its painter has ended; for TPdfDocument::addPage.
    TPdfPaintedPage take();

    // A text in a font laid out as one line, as the page shows it: its advance and its line's
    // ascent and descent, in the painter's units. The page keeps the texts it met lately, so that
    // a text met again is not laid out again. Nothing for a font that cannot be embedded.
    struct TTextLine {
        double advance = 0, ascent = 0, descent = 0;
    };
    TTextLine textLine(const QFont& font, const QString& text);
    // Shows a text of one line (no line breaks or tabs) in the painter's font, pen, transform and
    // clip from the left end of its baseline, from the layout textLine made: what the painter
    // would show there, without laying the text out again.
    void drawTextLine(QPainter& painter, const QPointF& baseline, const QString& text);

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class TPdfDocument;
    class TEngine;
    std::unique_ptr<TEngine> FEngine;
    QSizeF FPaper;
};

// A PDF document painted with a QPainter, page by page, into a file or other device: each page
// goes out as soon as the next one is begun, so a document of any length takes the memory of one
// page. The painter's unit is a point (72 to the inch), with the origin at the page's top left.
// A document is either painted straight (a painter on the document, newPage() between pages) or
// made of pages painted on TPdfPage devices, on other threads, and added in their order.
//
// What is painted: lines, rectangles, polygons and paths with pens of any width, colour, dash
// pattern, cap and join (cosmetic pens keep their width whatever the transform; no line thinner
// than 0.25 pt), solid fills, images (each image once in the document however often it shows),
// text, under any affine transform and clip. Text is laid out again with the painter's font, in
// its direction as Qt lays it out, and shown in the fonts Qt chose for it, fallback fonts
// included, each embedded once (only the glyphs used; TrueType or CFF outlines), so that it
// reads, searches and copies as the text it was; a character no font has reads as nothing. A
// font that cannot be embedded (one with neither kind of outlines) fails the document: no page is
// written with text missing.
// Not painted as such: gradients and patterns fill with their colour; transparency is dropped.
// The document's bytes are the same however its pages' painting threads took turns.
class TPdfDocument : public QPaintDevice {
public:
    // out: open for writing; the document is written from its current position. paper: the size
    // of every page in points.
    TPdfDocument(QIODevice& out, const QSizeF& paper);
    ~TPdfDocument() override;

    void setCreator(const QString& creator);
    void setTitle(const QString& title);

    // Painted straight: ends the page being painted, which goes out to the device, and begins
    // the next one.
    void newPage();
    // Pages painted on TPdfPage devices: writes a page after those added before it, on the
    // thread that writes the document. A page that could not be painted fails the document.
    void addPage(TPdfPaintedPage page);
    // Ends a document of added pages: its fonts, its page tree and its table of objects go out.
    // Whether the whole document was written. A painter on the document does it when it ends.
    bool finish();
    // Why the document failed (a font that cannot be embedded, the device refusing to write);
    // empty while all is well. After a failure nothing more is painted.
    QString error() const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class TPdfPage;
    class TWriter;
    // Whether the document has been finished: a painter begun on it then paints nothing.
    bool ended() const;
    std::unique_ptr<pdf::TShared> FShared;
    std::unique_ptr<TWriter> FWriter;
    std::unique_ptr<TPdfPage> FStraight; // the page painted straight on the document
    QSizeF FPaper;
};

} // namespace korvane

#pragma once

#include <QPaintDevice>
#include <QSizeF>
#include <QString>
#include <memory>

class QIODevice;

namespace korvane {

// A PDF document painted with a QPainter, page by page, into a file or other device: each page
// goes out as soon as the next one is begun, so a document of any length takes the memory of one
// page. The painter's unit is a point (72 to the inch), with the origin at the page's top left.
//
// What is painted: lines, rectangles, polygons and paths with pens of any width, colour, dash
// pattern, cap and join (cosmetic pens keep their width whatever the transform), solid fills,
// images (each image once in the document however often it shows), text, under any affine
// transform and clip. Text is laid out again with the painter's font and shown in the fonts Qt
// chose for it, fallback fonts included, each embedded once (only the glyphs used), so that it
// reads, searches and copies as the text it was. A font that cannot be embedded (one without
// TrueType outlines) fails the document: no page is written with text missing.
// Not painted as such: gradients and patterns fill with their colour; transparency is dropped.
class TPdfDocument : public QPaintDevice {
public:
    // out: open for writing; the document is written from its current position. paper: the size
    // of every page in points.
    TPdfDocument(QIODevice& out, const QSizeF& paper);
    ~TPdfDocument() override;

    void setCreator(const QString& creator);
    void setTitle(const QString& title);

    // Ends the page being painted, which goes out to the device, and begins the next one.
    void newPage();
    // Why the document failed (a font that cannot be embedded, the device refusing to write);
    // empty while all is well. After a failure nothing more is painted.
    QString error() const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class TEngine;
    std::unique_ptr<TEngine> FEngine;
    QSizeF FPaper;
};

} // namespace korvane

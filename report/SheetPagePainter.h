#pragma once

#include "PdfDocument.h"
#include "Worksheet.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QPainter;

namespace korvane {

// A font of the cells or margins as the pages name it: each painting thread makes its own.
struct TFontName {
    QString family;
    double size;
    bool bold;
    size_t number; // in the order the sheet first showed it
};

// What the pages of a printing share, fixed before the first: the page setup, the pages counted,
// the paper and the part of it the rows print on at their scale.
struct TPrintedPages {
    TPageSetup setup;
    int pages; // as measured: the pages the footer counts
    QSizeF paper;
    QRectF body;
    double scale;
};

// What a page shows, copied from its rows as they are finished, to be painted on another thread
// once the page is complete: its cells with where they stand, and its pictures.
struct TPageJob {
    struct TCell {
        QRectF rect;     // points from the sheet's top left: the cell's or its merged area's
        QRectF textRect; // where its text goes: within it, or on over empty cells
        bool border = false;
        QVariant value;
        Qt::Alignment alignment;
        const TFontName* font = nullptr;
        bool wrap = false; // the text wraps within textRect
    };
    struct TPicture {
        TSheetPicture picture;
        QRectF place;
        QImage image; // of a picture file
    };
    int number = 1;
    double top = 0; // points from the sheet's top to the page's
    std::vector<TCell> cells;
    std::vector<TPicture> pictures;
};

// Paints pages on one thread at a time, one after the other, onto a page device of the
// document, with the fonts and the texts it met lately (in the layout report's pages only).
class TPagePainter {
public:
    TPagePainter(TPdfDocument& document, const TPrintedPages& pages)
        : FDevice(document), FPages(pages) {}

    TPdfPaintedPage paint(const TPageJob& job);

private:
    void paintMargins(int page);
    void paintCell(const TPageJob::TCell& cell);

    // A picture file goes into the document as it is; a drawing as its lines and text, scaled as
    // its picture file would be.
    void paintPicture(const TPageJob::TPicture& shown);

    // A font with the widths of the texts the painter changes before it draws them, met lately.
    // What it remembers is let go now and then, so that an order of any size takes no more.
    struct TFontTexts {
        QFont font;
        QHash<QString, double> widths; // points
    };
    TFontTexts& font(const TFontName& name);

    // Draws a text in its rectangle, narrowed where it is wider than the rectangle: drawn to a
    // narrower scale, not cut, since the PDF's fonts take no stretch of their own. A text that
    // would need less than half its width runs on past the rectangle at half width.
    void drawFitted(TFontTexts& font, const QRectF& rect, Qt::Alignment alignment,
                    const QString& text);

    // Draws a text wrapped within its rectangle, at word boundaries and within a word wider than
    // a line, its lines centred upright together; lines past the rectangle's foot are left out.
    void drawWrapped(TFontTexts& font, const QRectF& rect, Qt::Alignment alignment,
                     const QString& text);

    // The width of a text the painter changes before it draws it.
    double textWidth(TFontTexts& font, const QString& text);

    // Draws a text as one line centred upright in the rectangle, where
    // QPainter::drawText(rect, alignment | AlignVCenter | TextSingleLine | TextDontClip) puts it,
    // from its line as the page laid it out. A text the painter would first change (line breaks,
    // tabs) or whose trailing spaces count (no line) is drawn by the painter itself.
    void drawLine(const TPdfPage::TTextLine* line, const QRectF& rect, Qt::Alignment alignment,
                  const QString& text);
    static constexpr qsizetype RememberedTexts = 512;

    TPdfPage FDevice;
    const TPrintedPages& FPages;
    QPainter* FPainter = nullptr;                    // of the page being painted
    std::vector<std::unique_ptr<TFontTexts>> FFonts; // [font's number]
};

} // namespace korvane

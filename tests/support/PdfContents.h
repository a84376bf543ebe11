#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace korvane::test {

// A text that a page's content stream shows with one text matrix (Tm, then TJ or Tj): its
// characters through its font's ToUnicode map, its size on the page (the font size of Tf scaled
// by the text matrix and the current transformation matrix), and where its baseline starts.
struct PdfTextRun {
    QString text;
    double size = 0;  // points on the page
    QPointF baseline; // points from the page's top left corner
};

// What the content streams of a page draw, as read by qpdf (its JSON form, streams decoded) and
// interpreted here: the texts and the rectangles filled in a dark colour ("re" then a fill),
// in points from the page's top left corner. Paths of other shapes and strokes are left out.
struct PdfPageContents {
    QSizeF size; // the media box
    QList<PdfTextRun> texts;
    QList<QRectF> darkRects;
};

// The pages of a PDF file in order; nothing where qpdf is not installed. Throws a
// std::runtime_error naming what it could not read.
QList<PdfPageContents> readPdfContents(const QString& fileName);

// Whether qpdf, which readPdfContents runs, is installed.
bool pdfContentsReadable();

// The runs of a page whose baselines lie on one line (within a tenth of a point), joined left to
// right: a line of text as the page shows it, at the smallest size of its runs.
struct PdfTextLine {
    QString text;
    double size = 0;
    QPointF baseline;
};
QList<PdfTextLine> pdfTextLines(const QList<PdfTextRun>& runs);

} // namespace korvane::test

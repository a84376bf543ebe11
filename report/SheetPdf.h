#pragma once

#include "Worksheet.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

namespace korvane {

// Whether a file name asks for a PDF document rather than a workbook.
bool IsPdfFileName(const QString& fileName);

// Where the pages of a printed sheet begin: at the first row, at every row break and at a row
// that would not fit the page any more; a row taller than a page has a page of its own. The rows
// are taken one by one from the first, with their heights in points.
class TPageSplit {
public:
    // The page setup's paper, margins and row breaks; printedWidth: the points the sheet prints
    // across, which fitting it to the page's width scales down.
    TPageSplit(const TPageSetup& page, double printedWidth);

    // Takes the next row; whether it begins a new page (never the first row).
    bool beginsPage(double height);
    int pages() const { return FPages; }
    // The row taken last, and the points from the sheet's top to the page it is on.
    int row() const { return FRow; }
    double pageTop() const { return FPageTop; }
    // The points from the sheet's top to the row taken last.
    double rowTop() const { return FRowTop; }
    double scale() const { return FScale; }
    // The paper and the part of it within the margins, in points.
    const QSizeF& paper() const { return FPaper; }
    const QRectF& body() const { return FBody; }

private:
    std::vector<int> FBreaks;
    QSizeF FPaper;
    QRectF FBody;
    double FScale = 1;
    int FRow = 0, FPages = 1;
    double FRowTop = 0, FNextTop = 0, FPageTop = 0;
};

// What a sheet printed as its rows are finished must know before its first page.
struct TPrintMeasures {
    std::vector<double> columnWidths; // points, of every column from A to the used range's last
    double printedWidth = 0; // points: to the used range's right edge or the furthest picture
    int pages = 1;           // as TPageSplit counts them for all the sheet's rows
};

// The columns' widths and the printed width of a sheet's used range; the pages left to count.
TPrintMeasures PrintMeasures(TWorksheetWriter& sheet);

// The heights of a sheet's rows as they are finished, and nothing else of them: what the pages of
// a sheet are counted from before it is printed as a stream.
class TRowHeightsStream : public TSheetStream {
public:
    void writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) override;
    // The height of a row finished so far; the sheet's default for a row past them.
    double height(int row) const;

private:
    struct Run {
        int firstRow;
        double height;
    };
    std::vector<Run> FRuns; // rows of equal height, from each run's first row to the next run
    int FRows = 0;
    double FDefault = TWorksheetWriter::DefaultRowHeight;
};

// Prints a sheet into a PDF file page by page as its rows are finished, the way a spreadsheet
// program prints it: the paper and its orientation, the margins, the used columns and pictures
// scaled to fit one page wide, a new page at every row break and wherever the rows fill a page,
// the header and footer with their page numbers. Cells show their texts in their fonts, borders
// and merged areas; pictures stand where they are anchored. The pages are painted on the
// machine's cores, a few at a time, from what their rows show: rows are let go once taken, pages
// once in the file, and the document is the same whichever page is painted first. The earlier
// file of that name is replaced only when finish() has written the whole document.
class TSheetPdfStream : public TSheetStream {
public:
    // painters: the threads that paint the pages; 0 for one a core of the machine.
    TSheetPdfStream(const QString& fileName, const TPageSetup& page, TPrintMeasures measures,
                    int painters = 0);
    ~TSheetPdfStream() override;

    // Rows come in order from the first; merged areas within a single call only.
    void writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) override;
    // Ends the last page and puts the document in place of the file. Fails when the rows made
    // other pages than measured, since the page numbers printed would be wrong.
    void finish();

private:
    class TPrint;
    std::unique_ptr<TPrint> FPrint;
};

// Prints a sheet kept whole into a PDF file (TSheetPdfStream's document of all its rows).
void SaveSheetAsPdf(TWorksheetWriter& sheet, const QString& fileName, int painters = 0);

} // namespace korvane

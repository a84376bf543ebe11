#pragma once

#include <QSizeF>
#include <QString>
#include <vector>

namespace korvane {

class TWorksheetWriter;
struct TPageSetup;

// What the printed layout sheets say about themselves in the page header.
struct TLayoutPageTitles {
    QString orderNumber;
    // The number of the one pallet reported, or empty when every pallet of the order is.
    QString palletNumber;
};

// The room a layout page has for the sheet within its margins, in points (A4 upright).
QSizeF LayoutPageRoom();
// The share of a page's height a block is planned to fill: room kept for what the applications
// measure differently from us (fonts put in place of Calibri, rounding of column widths).
inline constexpr double LayoutPageSlack = 0.95;

// Sets up the layout sheet for printing: A4 upright, the used columns fitted to one page wide, a
// page of its own for every pallet block (blockStarts: the first row of each block, in order),
// the order and pallet in the page header and "стр. N из M" in the footer.
// A sheet that goes on from the blocks of sheets before it numbers its first block and page
// firstBlock.
void SetUpLayoutPages(TWorksheetWriter& sheet, const std::vector<int>& blockStarts,
                      const TLayoutPageTitles& titles, int firstBlock = 1);
// The same page setup for a sheet not written yet, from the heights its blocks will have (points,
// in order, each from its first row to the next block's) and the scale it will print at.
void SetUpLayoutPages(TPageSetup& page, const std::vector<int>& blockStarts,
                      const std::vector<double>& blockHeights, double printScale,
                      const TLayoutPageTitles& titles, int firstBlock = 1);

// The share of full size the sheet prints at when its used columns are fitted to one page
// wide, in whole percent as the spreadsheet applications round it.
double LayoutPrintScale(TWorksheetWriter& sheet);

} // namespace korvane

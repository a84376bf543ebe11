#pragma once

#include <QString>
#include <vector>

namespace korvane {

class TWorksheetWriter;

// What the printed layout sheets say about themselves in the page header.
struct TLayoutPageTitles {
    QString orderNumber;
    // The number of the one pallet reported, or empty when every pallet of the order is.
    QString palletNumber;
};

// Sets up the layout sheet for printing: A4 across, the used columns fitted to one page wide, a
// page of its own for every pallet block (blockStarts: the first row of each block, in order),
// the order and pallet in the page header and "стр. N из M" in the footer.
void SetUpLayoutPages(TWorksheetWriter& sheet, const std::vector<int>& blockStarts,
                      const TLayoutPageTitles& titles);

// The share of full size the sheet prints at when its used columns are fitted to one page
// wide, in whole percent as the spreadsheet applications round it.
double LayoutPrintScale(TWorksheetWriter& sheet);

} // namespace korvane

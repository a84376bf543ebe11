#pragma once

// One pallet's block of the layout sheet: its cells, its logo and its drawing, written into a
// sheet that finishes its rows as they come.

#include "LayoutDrawing.h"
#include "PalletReads.h"
#include "Worksheet.h"

#include <QSizeF>
#include <QString>
#include <optional>

namespace korvane {

// The block's columns: A to G hold the contents table, the title is merged from C to H.
inline constexpr int MergedFirstColumn = 3;
inline constexpr int MergedLastColumn = 8;

// The logo every block shows at its top left: read once for the report, when the first block
// needs it. The BMP gives the size, the PNG is what the sheet shows.
class TLayoutLogo {
public:
    explicit TLayoutLogo(QString resources) : FResources(std::move(resources)) {}
    void place(TWorksheetWriter& sheet, int row);

private:
    const QString FResources;
    std::optional<QSizeF> FSize; // points, as the BMP gives it
    TPictureFile FPicture;       // the PNG the sheet shows
};

// What one block shows.
struct TLayoutBlock {
    int shownNumber = 0;
    TPalletHeader header;
    QString orderTotals;
    TPalletContents contents;
    TPalletLoad load; // the order's limits and the pallet's figures; the block adds its rows
};

// Writes the block from row `row` into the sheet and returns the row the next block starts in.
// With a frame the block's drawing fills its empty last row; the last block of the sheet leaves
// that row unfinished. `texts` reads the rows' counts and areas back for the totals.
int WriteLayoutBlock(TWorksheetWriter& sheet, int row, TLayoutBlock block, TLayoutLogo& logo,
                     TLocalTexts& texts, const TDrawingFrame* frame, bool last);

// The used range in Calibri 14 bold, aligned left, its columns fitted to their values: from
// column A to the end of the merged title cells, or A1 alone when there is no block.
TRowFormat LayoutRowFormat(bool noBlocks);

} // namespace korvane

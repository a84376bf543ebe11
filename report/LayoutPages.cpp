#include "LayoutPages.h"

#include "Worksheet.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// A4 upright, in points, and the margins in inches: narrow at the sides, room for the header
// and footer at the top and bottom.
constexpr double PaperLong = 842, PaperShort = 595;
constexpr double SideMargin = 0.25, EndMargin = 0.75, HeaderMargin = 0.3;
constexpr double PointsPerInch = 72;
// Order numbers are the customer's text; a header has room for 255 bytes in all.
constexpr int LongestOrderNumber = 60;

double printableWidth() {
    return PaperShort - 2 * SideMargin * PointsPerInch;
}
double printableHeight() {
    return PaperLong - 2 * EndMargin * PointsPerInch;
}

double rowsHeight(const TWorksheetWriter& sheet, int first, int last) {
    double height = 0;
    for (int row = first; row <= last; ++row)
        height += sheet.rowHeight(row);
    return height;
}

// The blocks' heights as the sheet has them, the last one down to its drawing's row.
std::vector<double> blockHeights(TWorksheetWriter& sheet, const std::vector<int>& blockStarts) {
    // The last block ends with its drawing's row, below its last cell.
    int lastRow = sheet.usedRange().lastRow();
    for (const TSheetPicture& picture : sheet.pictures())
        lastRow = std::max(lastRow, picture.anchorRow);
    std::vector<double> heights;
    heights.reserve(blockStarts.size());
    for (size_t i = 0; i < blockStarts.size(); ++i) {
        const int last = i + 1 < blockStarts.size() ? blockStarts[i + 1] - 1 : lastRow;
        heights.push_back(rowsHeight(sheet, blockStarts[i], last));
    }
    return heights;
}

// Whether every block, scaled as the sheet prints, fits the height of one page.
bool everyBlockFitsAPage(const std::vector<double>& blockHeights, double scale) {
    return std::all_of(blockHeights.begin(), blockHeights.end(), [&](double height) {
        return height * scale <= printableHeight() * LayoutPageSlack;
    });
}

QString shortened(const QString& text) {
    return text.size() <= LongestOrderNumber ? text
                                             : text.left(LongestOrderNumber - 1) + QChar(0x2026);
}

} // namespace

QSizeF LayoutPageRoom() {
    return {printableWidth(), printableHeight()};
}

double LayoutPrintScale(TWorksheetWriter& sheet) {
    return TPageSetup::fittedScale(printableWidth(), sheet.usedWidthPoints());
}

void SetUpLayoutPages(TWorksheetWriter& sheet, const std::vector<int>& blockStarts,
                      const TLayoutPageTitles& titles, int firstBlock) {
    SetUpLayoutPages(sheet.pageSetup(), blockStarts, blockHeights(sheet, blockStarts),
                     LayoutPrintScale(sheet), titles, firstBlock);
}

void SetUpLayoutPages(TPageSetup& page, const std::vector<int>& blockStarts,
                      const std::vector<double>& blockHeights, double printScale,
                      const TLayoutPageTitles& titles, int firstBlock) {
    page.paper = TPageSetup::A4;
    page.orientation = TPageSetup::Orientation::Portrait;
    page.fitPagesWide = 1;
    page.fitPagesTall = 0;
    page.marginLeft = page.marginRight = SideMargin;
    page.marginTop = page.marginBottom = EndMargin;
    page.marginHeader = page.marginFooter = HeaderMargin;
    page.rowBreaks.assign(blockStarts.begin() + std::min<size_t>(1, blockStarts.size()),
                          blockStarts.end());
    page.firstPageNumber = firstBlock > 1 ? firstBlock : 0;

    // With every block on a page of its own, the page number is the pallet's number.
    QString pallet;
    if (!titles.palletNumber.isEmpty())
        pallet = TPageSetup::literal(QStringLiteral("Поддон ") + titles.palletNumber);
    else if (everyBlockFitsAPage(blockHeights, printScale))
        pallet = QStringLiteral("Поддон &P");
    else if (!blockStarts.empty())
        pallet = QStringLiteral("Поддоны %1–%2")
                     .arg(firstBlock)
                     .arg(firstBlock - 1 + int(blockStarts.size()));
    page.header = QStringLiteral("&L") +
                  TPageSetup::literal(QStringLiteral("Служебная записка № ") +
                                      shortened(titles.orderNumber)) +
                  QStringLiteral("&R") + pallet;
    page.footer = QStringLiteral("&Cстр. &P из &N");
}

} // namespace korvane

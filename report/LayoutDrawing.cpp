#include "LayoutDrawing.h"

#include "LayoutPages.h"

#include "Query.h"
#include "TextRules.h"
#include "Worksheet.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// The drawing's own units per point of the sheet, which its texts are sized in.
constexpr double PixelsPerPoint = 2;
// Pixels of its picture file per point of paper, as the sheet prints scaled (144 dpi): the
// smallest text gets 21 pixels, sharp at arm's length, and no pixel more is painted and packed.
constexpr double PicturePixelsPerPrintedPoint = 2;
// The least sizes of the drawing's texts on paper, in points, and the margin of the picture.
constexpr double PrintedText = 10.5, PrintedFigures = 11.5;
constexpr double MarginPoints = 3;
// The least a top view's pallet is drawn along on paper, where the page has room: 25 mm.
constexpr double LeastTopViewPrinted = 25 / 25.4 * 72;

// A pallet's drawing as the sheet shows it: the renderer's picture, its texts sized for the
// page's print scale.
class TPalletSheetDrawing : public TSheetDrawing {
public:
    TPalletSheetDrawing(const TPalletLoad& load, const QSizeF& points, double printScale)
        : FLoad(load), FPixels(int(std::lround(points.width() * PixelsPerPoint)),
                               int(std::lround(points.height() * PixelsPerPoint))),
          FPicture(picturePixels(points, printScale)),
          FSizes{PrintedText * PixelsPerPoint / printScale,
                 PrintedFigures * PixelsPerPoint / printScale,
                 LeastTopViewPrinted * PixelsPerPoint / printScale} {}
    QSize pixels() const override { return FPixels; }
    QSize picturePixels() const override { return FPicture; }
    void paint(QPainter& painter) const override {
        const double margin = MarginPoints * PixelsPerPoint;
        PaintPalletPage(
            painter,
            QRectF(QPointF(margin, margin), QSizeF(FPixels) - QSizeF(2 * margin, 2 * margin)),
            FLoad, FSizes);
    }
    QString key() const override {
        return QStringLiteral("%1x%2:%3:")
                   .arg(FPixels.width())
                   .arg(FPixels.height())
                   .arg(FSizes.text) +
               PalletLoadKey(FLoad);
    }

private:
    static QSize picturePixels(const QSizeF& points, double printScale) {
        const double perPoint = std::min(PixelsPerPoint, PicturePixelsPerPrintedPoint * printScale);
        return QSize(std::max(1, int(std::lround(points.width() * perPoint))),
                     std::max(1, int(std::lround(points.height() * perPoint))));
    }

    TPalletLoad FLoad;
    QSize FPixels, FPicture;
    TDrawingTextSizes FSizes;
};

std::optional<double> optionalNumber(const TQuery& q, const QString& field) {
    if (q.eof() || q.isNull(field))
        return std::nullopt;
    return q.asFloat(field);
}

// A block spans the columns A to H (the merged title ends there); a drawing is at least this
// wide, so that its side view takes half a page.
constexpr int BlockLastColumn = 8;
constexpr double LeastDrawingWidth = 560, LeastDrawingHeight = 260;
constexpr double RowPadding = 4; // points above and below the drawing in its row

} // namespace

TDrawingFrame BlockDrawingFrame(TWorksheetWriter& sheet) {
    TDrawingFrame frame;
    frame.width = std::max(sheet.cellLeft(1, BlockLastColumn + 1), LeastDrawingWidth);
    frame.printScale = TPageSetup::fittedScale(LayoutPageRoom().width(),
                                               std::max(sheet.usedWidthPoints(), frame.width));
    return frame;
}

namespace {

// The height a drawing of so many bands needs, in points: the figures beside the first labels,
// a line for each band's label, and the rows of top views drawn at their least size.
double neededDrawingHeight(const TDrawingFrame& frame, int bands) {
    // A line of text with its spacing, as the drawing lays it out, and the figures' lines.
    const double line = PrintedText * 1.65 / frame.printScale;
    const double figures = 3 * PrintedFigures * 1.65 / frame.printScale;
    const double side = std::max(figures + 3.5 * line, (bands + 3) * line);
    const double least = LeastTopViewPrinted / frame.printScale;
    const int perRow = std::max(1, int((frame.width - 4 * line) / (least + line / 2)));
    const int rows = (bands + perRow - 1) / perRow;
    // A top view is drawn at most half as wide across as along (pallets are longer than wide).
    return side + rows * (1.75 * line + least / 2) + 2 * MarginPoints;
}

// The drawing's height in its row, between the row's padding above and below it.
double drawingHeight(const TDrawingFrame& frame, double rowsAbove, int bands) {
    const double tallest = TWorksheetWriter::MaxRowHeight - 2 * RowPadding;
    const double least =
        std::min(tallest, std::max(LeastDrawingHeight, neededDrawingHeight(frame, bands)));
    const double room =
        LayoutPageRoom().height() * LayoutPageSlack / frame.printScale - rowsAbove - 2 * RowPadding;
    // A drawing that does not fit below the rows above goes on a page of its own, in full.
    return room < least ? tallest : std::min(room, tallest);
}

} // namespace

double BlockDrawingRowHeight(const TDrawingFrame& frame, double rowsAbove, int bands) {
    return drawingHeight(frame, rowsAbove, bands) + 2 * RowPadding;
}

void AddBlockDrawing(TWorksheetWriter& sheet, const TDrawingFrame& frame,
                     const TBlockDrawing& block) {
    double above = 0;
    for (int row = block.blockRow; row < block.drawingRow; ++row)
        above += sheet.rowHeight(row);
    const double height = drawingHeight(frame, above, int(block.load.rows.size()));
    sheet.setRowHeight(block.drawingRow, height + 2 * RowPadding);
    sheet.addDrawing(std::make_shared<TPalletSheetDrawing>(block.load, QSizeF(frame.width, height),
                                                           frame.printScale),
                     {block.drawingRow, 1, 0, RowPadding}, frame.width, height,
                     QStringLiteral("Поддон %1: %2")
                         .arg(block.shownNumber)
                         .arg(PalletFill(block.load).summary()));
}

TPalletLoad OrderLoad(const TQuery& orders) {
    TPalletLoad load;
    load.weightLimit = optionalNumber(orders, QStringLiteral("MaxW"));
    if (const auto rows = optionalNumber(orders, QStringLiteral("MaxH")))
        load.rowLimit = int(*rows);
    load.thickness = optionalNumber(orders, QStringLiteral("Width")).value_or(0);
    return load;
}

void SetPalletFigures(TPalletLoad& load, const TQuery& pallet, const QString& codeField,
                      const QString& nameField) {
    load.rows.clear();
    const bool found = pallet.isOpen() && !pallet.eof();
    load.colourCode = found ? pallet.asString(codeField) : QString();
    load.colourName = found ? pallet.asString(nameField) : QString();
    load.weight = found ? pallet.asFloat(QStringLiteral("W")) : 0;
    load.fullRows = found ? pallet.asInteger(QStringLiteral("h")) : 0;
    load.palletLength = found ? pallet.asInteger(QStringLiteral("Length")) : 0;
    load.palletWidth = found ? pallet.asInteger(QStringLiteral("Width")) : 0;
}

TStackRow StackRow(const TQuery& contents, int row, const QString& widthField,
                   const QString& perRowField, const QString& commentField) {
    auto field = [&](const QString& name) {
        return contents.value(row, contents.fieldIndex(name));
    };
    TStackRow stack;
    stack.length = field(QStringLiteral("L")).toInt();
    stack.sheetWidth = field(widthField).toInt();
    stack.perRow = field(perRowField).toInt();
    stack.quantity = field(QStringLiteral("Quantity")).toInt();
    stack.turned = TurnedByComment(field(commentField).toString());
    return stack;
}

TPalletLoad ShownPalletLoad(const TQuery& orders, const TQuery& pallets, const TQuery& contents) {
    if (!orders.isOpen() || orders.eof() || !pallets.isOpen() || pallets.eof())
        return {};
    TPalletLoad load = OrderLoad(orders);
    SetPalletFigures(load, pallets, QStringLiteral("clrcode"), QStringLiteral("clrname"));
    if (!contents.isOpen())
        return load;
    // The window's list gives the row's width as "B" and the sheet's as "Height".
    for (int row = 0; row < contents.recordCount(); ++row)
        load.rows.push_back(StackRow(contents, row, QStringLiteral("Height"),
                                     QStringLiteral("QtyInRow"), QStringLiteral("comment")));
    return load;
}

} // namespace korvane

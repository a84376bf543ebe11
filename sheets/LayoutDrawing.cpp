/*
 * Turns rows of the order, pallet and contents queries into a pallet load and puts its picture on
 * a worksheet. The limits come from the order row, the colour, weight and full rows from the
 * pallet row, and the stack rows from the contents. The finished load is wrapped in a drawing
 * object that the sheet holds and paints through the pallet renderer. SetPalletFigures empties the
 * stack rows, so they must be added after it.
 */
#include "LayoutDrawing.h"

#include "Query.h"
#include "TextRules.h"
#include "Worksheet.h"

namespace korvane {

namespace {

// The drawing's size in pixels and in points on the sheet; no taller than the shortest block.
const QSize DrawingPixels(420, 360);
// At 0.75 the 420 by 360 pixels take 315 by 270 points on the sheet.
constexpr double PointsPerPixel = 0.75;

// A pallet's drawing as the sheet shows it: the renderer's picture of the given size.
class TPalletSheetDrawing : public TSheetDrawing {
public:
    explicit TPalletSheetDrawing(const TPalletLoad& load) : FLoad(load) {}
    QSize pixels() const override { return DrawingPixels; }
    void paint(QPainter& painter) const override {
        PaintPalletPicture(painter, DrawingPixels, FLoad);
    }
    QString key() const override { return PalletLoadKey(FLoad); }

private:
    // A copy of its own, so the drawing does not depend on the caller's load staying alive or
    // unchanged.
    TPalletLoad FLoad;
};

// No current row and a null field both give nullopt, which keeps a missing limit distinct from a
// limit of zero.
std::optional<double> optionalNumber(const TQuery& q, const QString& field) {
    if (q.eof() || q.isNull(field))
        return std::nullopt;
    return q.asFloat(field);
}

} // namespace

TPalletLoad OrderLoad(const TQuery& orders) {
    TPalletLoad load;
    load.weightLimit = optionalNumber(orders, QStringLiteral("MaxW"));
    // The cast drops any fraction: 12.9 becomes a limit of 12 rows.
    if (const auto rows = optionalNumber(orders, QStringLiteral("MaxH")))
        load.rowLimit = int(*rows);
    load.thickness = optionalNumber(orders, QStringLiteral("Width")).value_or(0);
    return load;
}

void SetPalletFigures(TPalletLoad& load, const TQuery& pallet, const QString& codeField,
                      const QString& nameField) {
    load.rows.clear();
    // Without a current row the figures are reset to empty and zero, so none remain from an
    // earlier pallet; the order's limits stay as they are.
    const bool found = pallet.isOpen() && !pallet.eof();
    load.colourCode = found ? pallet.asString(codeField) : QString();
    load.colourName = found ? pallet.asString(nameField) : QString();
    load.weight = found ? pallet.asFloat(QStringLiteral("W")) : 0;
    load.fullRows = found ? pallet.asInteger(QStringLiteral("h")) : 0;
}

TStackRow StackRow(const TQuery& contents, int row, const QString& widthField,
                   const QString& perRowField, const QString& commentField) {
    // Reads by row number, not from the query's current row.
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
    // The limits and figures are still returned, with no stack rows.
    if (!contents.isOpen())
        return load;
    // The window's list gives the row's width as "B" and the sheet's as "Height".
    for (int row = 0; row < contents.recordCount(); ++row)
        load.rows.push_back(StackRow(contents, row, QStringLiteral("Height"),
                                     QStringLiteral("QtyInRow"), QStringLiteral("comment")));
    return load;
}

void AddBlockDrawing(TWorksheetWriter& sheet, int blockRow, int shownNumber,
                     const TPalletLoad& load) {
    // The summary is filled in last, so a percent sign in it cannot be taken for a placeholder.
    sheet.addDrawing(
        std::make_shared<TPalletSheetDrawing>(load), {blockRow, DrawingColumn},
        DrawingPixels.width() * PointsPerPixel, DrawingPixels.height() * PointsPerPixel,
        QStringLiteral("Поддон %1: %2").arg(shownNumber).arg(PalletFill(load).summary()));
}

} // namespace korvane

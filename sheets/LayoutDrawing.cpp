#include "LayoutDrawing.h"

#include "Query.h"
#include "Worksheet.h"

namespace korvane {

namespace {

// The drawing's size in pixels and in points on the sheet; no taller than the shortest block.
const QSize DrawingPixels(420, 360);
constexpr double PointsPerPixel = 0.75;

std::optional<double> optionalNumber(const TQuery& q, const QString& field) {
    if (q.eof() || q.isNull(field))
        return std::nullopt;
    return q.asFloat(field);
}

} // namespace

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
}

TStackRow StackRow(const TQuery& contents, const QString& widthField, const QString& perRowField,
                   const QString& commentField) {
    TStackRow row;
    row.length = contents.asInteger(QStringLiteral("L"));
    row.sheetWidth = contents.asInteger(widthField);
    row.perRow = contents.asInteger(perRowField);
    row.quantity = contents.asInteger(QStringLiteral("Quantity"));
    row.turned = TurnedByComment(contents.asString(commentField));
    return row;
}

void AddBlockDrawing(TWorksheetWriter& sheet, int blockRow, int shownNumber,
                     const TPalletLoad& load) {
    sheet.addPicture(
        PalletImage(load, DrawingPixels), sheet.cellLeft(blockRow, DrawingColumn),
        sheet.cellTop(blockRow, DrawingColumn), DrawingPixels.width() * PointsPerPixel,
        DrawingPixels.height() * PointsPerPixel,
        QStringLiteral("Поддон %1: %2").arg(shownNumber).arg(PalletFill(load).summary()));
}

} // namespace korvane

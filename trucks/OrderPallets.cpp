/*
 * Looks an order up, throws when no row comes back, then turns its pallet rows into the planner's
 * input, carrying the sheet thickness from the order into every pallet's height.
 */
#include "OrderPallets.h"

#include "BDConnect.h"
#include "DbConnection.h"
#include "Exception.h"
#include "OrderStatements.h"
#include "Query.h"

#include <cmath>

namespace korvane {

TOrderPallets ReadOrderPallets(TDbConnection& connection, int order) {
    const TReadSnapshot snapshot(connection);
    const TOrderStatements statements(connection.dialect());
    TQuery head(connection, statements.OrderList(TDataModule1::IdCondition(order)));
    head.open();
    if (head.isEmpty())
        throw Exception(QStringLiteral("Заявка %1 не найдена").arg(order));
    TOrderPallets result;
    result.order = order;
    result.number = head.asString(QStringLiteral("Number"));
    result.customer = head.asString(QStringLiteral("Name"));
    // Here Width is the material's thickness; the Width in the pallet query below is the pallet's
    // own.
    const double thickness = head.asFloat(QStringLiteral("Width"));

    TQuery pallets(connection, statements.Pallets(QStringLiteral("apno")));
    pallets.setIntParam(QStringLiteral("apno"), order);
    pallets.open();
    for (pallets.first(); !pallets.eof(); pallets.next()) {
        TLoadPallet pallet;
        pallet.id = pallets.asInteger(QStringLiteral("id"));
        pallet.number = pallets.asInteger(QStringLiteral("Number"));
        pallet.colourCode = pallets.asString(QStringLiteral("clrcode"));
        pallet.length = pallets.asInteger(QStringLiteral("Length"));
        pallet.width = pallets.asInteger(QStringLiteral("Width"));
        // Rounded up to whole mm so that the height is not understated: 33 rows of 2.5 mm make
        // 82.5, taken as 83, and 233 with the base.
        pallet.height =
            PalletBaseHeight + int(std::ceil(pallets.asInteger(QStringLiteral("h")) * thickness));
        pallet.weight = pallets.asFloat(QStringLiteral("W"));
        result.pallets.push_back(pallet);
    }
    // An order without pallets comes back with an empty list, not as an error.
    return result;
}

} // namespace korvane

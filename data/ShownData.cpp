/*
 * Builds two key sets that can be compared for equality: ShownKeys from the data module's loaded
 * queries, StoredKeys from fresh reads of the working and archive tables. Both sort their lists,
 * so row order plays no part in the comparison, and both stop after the order list when no order
 * is current.
 */
#include "ShownData.h"

#include "BDConnect.h"
#include "OrderStatements.h"

#include <algorithm>

namespace korvane {

namespace {

QList<qint64> keysOf(const TQuery& query, const QString& field) {
    QList<qint64> keys;
    const int column = query.fieldIndex(field);
    // A closed query or an unknown field gives an empty list.
    if (!query.isOpen() || column < 0)
        return keys;
    keys.reserve(query.recordCount());
    for (int row = 0; row < query.recordCount(); ++row)
        keys.append(query.value(row, column).toLongLong());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The result is 0 when there is no current row: the query is closed or stands past its last row.
qint64 currentKey(const TQuery& query, const QString& field) {
    return query.isOpen() && !query.eof() ? query.value(field).toLongLong() : 0;
}

// Runs a query of its own, so the data module's queries keep their rows and position. The key must
// be the first column selected.
QList<qint64> readKeys(TDataModule1& dm, const QString& sql, const TQueryParams& params) {
    TQuery query(dm.ADOConnection1, sql);
    for (const auto& [name, value] : params)
        query.setIntParam(name, value);
    query.open();
    QList<qint64> keys;
    keys.reserve(query.recordCount());
    for (int row = 0; row < query.recordCount(); ++row)
        keys.append(query.value(row, 0).toLongLong());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// "union all" keeps duplicates, so a key found in both tables comes back twice.
QString bothHalves(const QString& working, const QString& archive, const QString& half) {
    return half.arg(working) + QStringLiteral(" union all ") + half.arg(archive);
}

} // namespace

TShownKeys ShownKeys(const TDataModule1& dm) {
    TShownKeys keys;
    keys.orders = keysOf(dm.QApplicates, QStringLiteral("ID"));
    keys.order = currentKey(dm.QApplicates, QStringLiteral("ID"));
    if (keys.order == 0)
        return keys;
    keys.positions = keysOf(dm.QApplicPos, QStringLiteral("ID"));
    keys.pallets = keysOf(dm.QPallets, QStringLiteral("id"));
    keys.pallet = currentKey(dm.QPallets, QStringLiteral("id"));
    // Rows are counted only while a pallet is current, which matches the condition in StoredKeys.
    if (keys.pallet != 0 && dm.QSolutions.isOpen())
        keys.contents = dm.QSolutions.recordCount();
    return keys;
}

TShownKeys StoredKeys(TDataModule1& dm, const QString& listCondition, const TShownKeys& shown) {
    // Lives until the function returns, so all the reads below fall within it.
    const TReadSnapshot snapshot(dm.ADOConnection1);
    const QString where =
        listCondition.isEmpty() ? QString() : QStringLiteral(" where ") + listCondition;
    TShownKeys keys;
    keys.orders = readKeys(dm,
                           bothHalves(WorkingTables.orders, ArchiveTables.orders,
                                      QStringLiteral("select a.ID from %1 a") + where),
                           {});
    // Copied, not looked up: an order deleted by another program shows as a key missing from the
    // lists.
    keys.order = shown.order;
    if (shown.order == 0)
        return keys;
    const TQueryParams order{{QStringLiteral("apid"), shown.order}};
    keys.positions =
        readKeys(dm,
                 bothHalves(WorkingTables.positions, ArchiveTables.positions,
                            QStringLiteral("select ID from %1 where ApplicateID = :apid")),
                 order);
    keys.pallets = readKeys(
        dm,
        bothHalves(WorkingTables.solutions, ArchiveTables.solutions,
                   QStringLiteral("select distinct PalleteID from %1 where ApplicateID = :apid")),
        order);
    // "distinct" works within each half only. Pallet 7 in both tables arrives as 7, 7 and is cut
    // to one here; std::unique drops only neighbours, so it relies on the sorting done in
    // readKeys.
    keys.pallets.erase(std::unique(keys.pallets.begin(), keys.pallets.end()), keys.pallets.end());
    keys.pallet = shown.pallet;
    if (shown.pallet != 0)
        keys.contents =
            readKeys(
                dm,
                bothHalves(WorkingTables.solutions, ArchiveTables.solutions,
                           QStringLiteral("select ID from %1 where ApplicateID = :apid and "
                                          "PalleteID = :pdid")),
                {{QStringLiteral("apid"), shown.order}, {QStringLiteral("pdid"), shown.pallet}})
                .size();
    return keys;
}

} // namespace korvane

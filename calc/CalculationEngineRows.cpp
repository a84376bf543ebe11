// Reading the working rows of a calculation once, and writing its result back in statements of
// many rows.
#include "CalculationEngine.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Rows per insert, update or delete statement.
constexpr int ChunkRows = 500;

// Takes whole and floating column values alike. NULL stays empty instead of turning into 0.
// Anything that is not an integer type goes through a double and loses its fraction toward zero,
// so 2.9 gives 2 and -2.9 gives -2.
TNullInt nullInt(const QVariant& AValue) {
    if (AValue.isNull())
        return std::nullopt;
    switch (AValue.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return AValue.toLongLong();
    default:
        return qint64(std::trunc(AValue.toDouble()));
    }
}

TNullFloat nullFloat(const QVariant& AValue) {
    if (AValue.isNull())
        return std::nullopt;
    return AValue.toDouble();
}

// Values written by the engine itself: integers as decimal text, floating values in their
// shortest exact form, texts as quoted literals, NULL as null.
QString sqlText(const TNullInt& AValue) {
    return AValue ? QString::number(*AValue) : QStringLiteral("null");
}

QString sqlText(const TNullFloat& AValue) {
    return AValue ? QString::number(*AValue, 'g', QLocale::FloatingPointShortest)
                  : QStringLiteral("null");
}

QString sqlText(const std::optional<QString>& AValue) {
    return AValue ? SqlDialect::quoted(*AValue) : QStringLiteral("null");
}

QString row(const QStringList& AValues) {
    return QLatin1Char('(') + AValues.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString keyList(const std::vector<qint64>& AKeys, std::size_t AFrom, std::size_t ATo) {
    QStringList keys;
    for (std::size_t i = AFrom; i < ATo; ++i)
        keys.append(QString::number(AKeys[i]));
    return keys.join(QLatin1Char(','));
}

} // namespace

// Orders are read before positions so that each position can be tied to its order by index. Both
// lists are sorted by ID, so their order in memory is the order of the stored keys, and parts
// added behind them later follow in the order they were made.
void TPalletCalculationEngine::ReadPositions() {
    TWorkingRows& rows = *FRows;
    rows.positionsRead = true;
    QHash<qint64, int> orderOfKey;
    ForEachRow(QStringLiteral("select a.ID, a.MaxW, m.ID MaterialID, m.Weight1m2, m.MaxH from "
                              "Applicates a left join Materials m on m.ID = a.MatID order by a.ID"),
               [&](const TQuery& q) {
                   TCalcOrder order;
                   order.id = nullInt(q.value(0)).value_or(0);
                   order.maxW = nullFloat(q.value(1));
                   // The left join keeps an order whose MatID is NULL or matches no material. The
                   // joined key tells that case apart from a material that exists but has a NULL
                   // weight or height limit.
                   order.hasMaterial = !q.value(2).isNull();
                   order.weight1m2 = nullFloat(q.value(3));
                   order.maxH = nullInt(q.value(4));
                   orderOfKey.insert(order.id, int(rows.orders.size()));
                   rows.orders.push_back(order);
                   return true;
               });
    ForEachRow(QStringLiteral("select ID, ApplicateID, Width, Height, ColorID, Quantity from "
                              "ApplicatePositions order by ID"),
               [&](const TQuery& q) {
                   TCalcPosition position;
                   position.key = nullInt(q.value(0)).value_or(0);
                   position.applicateId = nullInt(q.value(1));
                   position.width = nullInt(q.value(2));
                   position.height = nullInt(q.value(3));
                   position.colorId = nullInt(q.value(4));
                   position.quantity = nullInt(q.value(5));
                   if (position.applicateId)
                       position.order = orderOfKey.value(*position.applicateId, -1);
                   rows.positions.push_back(position);
                   return true;
               });
}

// Ties each solution to its order, position and pallet by index in memory. The lookups for orders
// and positions are built from the lists already held, so ReadPositions has to run first;
// otherwise no solution would find either.
void TPalletCalculationEngine::ReadPallets() {
    TWorkingRows& rows = *FRows;
    rows.palletsRead = true;
    QHash<qint64, int> palletOfKey;
    ForEachRow(QStringLiteral("select ID, ColorID, Length, Width, MaxH, MaxW, Number from "
                              "Palletes order by ID"),
               [&](const TQuery& q) {
                   TCalcPallet pallet;
                   pallet.key = nullInt(q.value(0)).value_or(0);
                   pallet.colorId = nullInt(q.value(1));
                   pallet.length = nullInt(q.value(2));
                   pallet.width = nullInt(q.value(3));
                   pallet.maxH = nullInt(q.value(4));
                   pallet.maxW = nullFloat(q.value(5));
                   // A NULL number stays empty rather than becoming an empty text, so that writing
                   // it back gives null and not a quoted blank.
                   if (!q.value(6).isNull())
                       pallet.number = q.value(6).toString();
                   palletOfKey.insert(pallet.key, int(rows.pallets.size()));
                   rows.pallets.push_back(pallet);
                   return true;
               });
    QHash<qint64, int> positionOfKey;
    QHash<qint64, int> orderOfKey;
    for (int i = 0; i < int(rows.positions.size()); ++i)
        positionOfKey.insert(rows.positions[i].key, i);
    for (int i = 0; i < int(rows.orders.size()); ++i)
        orderOfKey.insert(rows.orders[i].id, i);
    ForEachRow(QStringLiteral("select ID, ApplicateID, PosID, PalleteID, QuantityInRow, Quantity, "
                              "Comment from Solutions order by ID"),
               [&](const TQuery& q) {
                   TCalcSolution solution;
                   solution.key = nullInt(q.value(0)).value_or(0);
                   solution.applicateId = nullInt(q.value(1));
                   solution.posId = nullInt(q.value(2));
                   solution.palleteId = nullInt(q.value(3));
                   solution.quantityInRow = nullInt(q.value(4));
                   solution.quantity = nullInt(q.value(5));
                   if (!q.value(6).isNull())
                       solution.comment = q.value(6).toString();
                   // The stored key and the index are kept side by side. A key that matches no row
                   // gives -1, and WriteSolutions then leaves the stored key as it is.
                   if (solution.applicateId)
                       solution.order = orderOfKey.value(*solution.applicateId, -1);
                   if (solution.posId)
                       solution.position = positionOfKey.value(*solution.posId, -1);
                   if (solution.palleteId)
                       solution.pallet = palletOfKey.value(*solution.palleteId, -1);
                   rows.solutions.push_back(solution);
                   return true;
               });
    rows.RebuildPallets();
}

// Joins the rows into one statement, so "(1,2)" and "(3,4)" become "values (1,2),(3,4) returning
// ID". ARows must not be empty and AInsert must end right after the word values, since nothing is
// added between the two. The result has one key per row, and the caller gives key i to row i.
std::vector<qint64> TPalletCalculationEngine::InsertReturningKeys(const QString& AInsert,
                                                                  const QStringList& ARows) {
    CheckCanceled();
    std::vector<qint64> keys;
    {
        const auto query = CreateQuery();
        query->setSql(AInsert + ARows.join(QLatin1Char(',')) + QStringLiteral(" returning ID"));
        query->open();
        for (int i = 0; i < query->recordCount(); ++i)
            keys.push_back(query->value(i, 0).toLongLong());
    }
    CheckCanceled();
    // A short result would make callers read past the end of the keys or give them to the wrong
    // rows, so the run fails instead.
    if (keys.size() != std::size_t(ARows.size()))
        throw EDatabaseError(
            QStringLiteral("Вставлено строк: %1 из %2").arg(keys.size()).arg(ARows.size()));
    // Keys are handed out in the order the rows are listed.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The order of the steps matters. Parts of positions and new pallets get their keys as they are
// inserted, and solutions refer to both by key, so solutions come last.
void TPalletCalculationEngine::WriteBack() {
    TWorkingRows& rows = *FRows;
    if (rows.positionsRead)
        WritePositions();
    // The earlier pallets must go before the new ones are inserted, because the deletion has no
    // condition and would take the new ones too.
    if (rows.palletsCleared)
        DeleteAllPallets();
    WritePallets();
    WriteSolutions();
}

// A key of 0 marks a position made during the run. Positions with a key are updated in place,
// those without are inserted, and each inserted one receives its key here for its own parts and
// for WriteSolutions.
void TPalletCalculationEngine::WritePositions() {
    TWorkingRows& rows = *FRows;
    // The halved positions that were read keep the larger half.
    std::vector<int> halved;
    for (int i = 0; i < int(rows.positions.size()); ++i) {
        // A part that was halved again is left out: it has no row to update yet, and its insert
        // below carries the final quantity.
        if (rows.positions[i].key != 0 && rows.positions[i].quantityChanged)
            halved.push_back(i);
    }
    for (std::size_t from = 0; from < halved.size(); from += ChunkRows) {
        const std::size_t to = std::min(halved.size(), from + ChunkRows);
        // Positions 7 and 9 with quantities 50 and 20 give "case ID when 7 then 50 when 9 then 20
        // end where ID in (7,9)". The key list is essential: a case without a match yields NULL,
        // which would wipe the quantity of the other rows.
        QString cases;
        QStringList keys;
        for (std::size_t i = from; i < to; ++i) {
            TCalcPosition& position = rows.positions[halved[i]];
            const QString key = QString::number(position.key);
            cases += QStringLiteral(" when ") + key + QStringLiteral(" then ") +
                     sqlText(position.quantity);
            keys.append(key);
            position.quantityChanged = false;
        }
        ExecSQLText(QStringLiteral("update ApplicatePositions set Quantity = case ID") + cases +
                    QStringLiteral(" end where ID in (") + keys.join(QLatin1Char(',')) +
                    QLatin1Char(')'));
    }
    // The parts in the order they were made, which is the order of their keys. A part's comment
    // names the key of the position it was split from, so a statement ends before a part whose
    // parent it writes itself.
    std::vector<int> parts;
    QStringList values;
    // Sends the waiting parts and hands key i to part i. Both lists are emptied together so that
    // they keep matching; with nothing waiting it does nothing, which lets the loop call it
    // freely.
    const auto insertParts = [&] {
        if (parts.empty())
            return;
        const std::vector<qint64> keys = InsertReturningKeys(
            QStringLiteral("insert into ApplicatePositions (ApplicateID, Width, Height, Quantity, "
                           "Comment, ColorID) values "),
            values);
        for (std::size_t i = 0; i < parts.size(); ++i)
            rows.positions[parts[i]].key = keys[i];
        parts.clear();
        values.clear();
    };
    for (int i = 0; i < int(rows.positions.size()); ++i) {
        const TCalcPosition& part = rows.positions[i];
        if (part.key != 0)
            continue;
        // If position 7 gave part A and A gave part B, A still has key 0 when B is reached. The
        // batch holding A is sent first, A gets its key, say 41, and B's comment can name 41. This
        // needs a parent to stand before its parts in the list.
        if (rows.positions[part.parent].key == 0 || int(parts.size()) == ChunkRows)
            insertParts();
        const QString comment = QStringLiteral("(часть позиции ") +
                                QString::number(rows.positions[part.parent].key) + QLatin1Char(')');
        values.append(
            row({sqlText(part.applicateId), sqlText(part.width), sqlText(part.height),
                 sqlText(part.quantity), SqlDialect::quoted(comment), sqlText(part.colorId)}));
        parts.push_back(i);
    }
    insertParts();
}

void TPalletCalculationEngine::WritePallets() {
    TWorkingRows& rows = *FRows;
    std::vector<qint64> gone;
    for (TCalcPallet& pallet : rows.pallets) {
        if (pallet.key == 0)
            continue;
        if (pallet.removed) {
            gone.push_back(pallet.key);
        } else if (pallet.changed) {
            ExecSQLText(QStringLiteral("update Palletes set Length = ") + sqlText(pallet.length) +
                        QStringLiteral(", Width = ") + sqlText(pallet.width) +
                        QStringLiteral(", MaxH = ") + sqlText(pallet.maxH) +
                        QStringLiteral(", MaxW = ") + sqlText(pallet.maxW) +
                        QStringLiteral(", Number = ") + sqlText(pallet.number) +
                        QStringLiteral(" where ID = ") + QString::number(pallet.key));
        }
        pallet.changed = false;
    }
    // Every pallet made, in the order it was made, those merged away since included, so that the
    // keys come out as the database hands them out; the merged ones are deleted again.
    std::vector<int> made;
    // The list is taken before the inserts begin, because they replace the 0 by which a new pallet
    // is recognised.
    for (int i = 0; i < int(rows.pallets.size()); ++i) {
        if (rows.pallets[i].key == 0)
            made.push_back(i);
    }
    for (std::size_t from = 0; from < made.size(); from += ChunkRows) {
        const std::size_t to = std::min(made.size(), from + ChunkRows);
        QStringList values;
        for (std::size_t i = from; i < to; ++i) {
            const TCalcPallet& pallet = rows.pallets[made[i]];
            values.append(
                row({sqlText(pallet.colorId), sqlText(pallet.length), sqlText(pallet.width),
                     sqlText(pallet.maxH), sqlText(pallet.maxW), sqlText(pallet.number)}));
        }
        const std::vector<qint64> keys =
            InsertReturningKeys(QStringLiteral("insert into Palletes (ColorID, Length, Width, "
                                               "MaxH, MaxW, Number) values "),
                                values);
        for (std::size_t i = from; i < to; ++i) {
            TCalcPallet& pallet = rows.pallets[made[i]];
            pallet.key = keys[i - from];
            pallet.changed = false;
            if (pallet.removed)
                gone.push_back(pallet.key);
        }
    }
    // Holds stored pallets that were removed and new ones merged away. It runs after the inserts
    // because the latter have no key to delete by until then.
    for (std::size_t from = 0; from < gone.size(); from += ChunkRows) {
        ExecSQLText(QStringLiteral("delete from Palletes where ID in (") +
                    keyList(gone, from, std::min(gone.size(), from + ChunkRows)) +
                    QLatin1Char(')'));
    }
}

// Stored rows are updated one statement each, and only their pallet and comment are written; new
// rows are collected and inserted in batches in list order.
void TPalletCalculationEngine::WriteSolutions() {
    TWorkingRows& rows = *FRows;
    QStringList values;
    const auto insertRows = [&] {
        if (values.isEmpty())
            return;
        ExecSQLText(QStringLiteral("insert into Solutions (ApplicateID, PosID, PalleteID, "
                                   "QuantityInRow, Quantity, Comment) values ") +
                    values.join(QLatin1Char(',')));
        values.clear();
    };
    for (TCalcSolution& solution : rows.solutions) {
        // The index is turned into a key only now, since a pallet or position made in the run had
        // key 0 until the preceding steps wrote it. A negative index leaves the key as it was read
        // or set.
        if (solution.pallet >= 0)
            solution.palleteId = rows.pallets[solution.pallet].key;
        if (solution.position >= 0)
            solution.posId = rows.positions[solution.position].key;
        if (solution.key != 0) {
            if (solution.changed) {
                ExecSQLText(QStringLiteral("update Solutions set PalleteID = ") +
                            sqlText(solution.palleteId) + QStringLiteral(", Comment = ") +
                            sqlText(solution.comment) + QStringLiteral(" where ID = ") +
                            QString::number(solution.key));
            }
            solution.changed = false;
            continue;
        }
        values.append(row({sqlText(solution.applicateId), sqlText(solution.posId),
                           sqlText(solution.palleteId), sqlText(solution.quantityInRow),
                           sqlText(solution.quantity), sqlText(solution.comment)}));
        if (values.size() == ChunkRows)
            insertRows();
    }
    // Sends what is left after the last full batch; 1100 new rows leave 100 for it.
    insertRows();
}

} // namespace korvane

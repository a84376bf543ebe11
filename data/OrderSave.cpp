#include "OrderSave.h"

#include "BDConnect.h"
#include "Errors.h"
#include "Query.h"

#include <algorithm>

namespace korvane {

TOrderSave::TOrderSave(TDataModule1& dataModule) : FDataModule(dataModule) {}

TOrderSave::~TOrderSave() = default; // rolls back a save that was not committed

TNewOrderData TOrderSave::Save(const TNewOrderFields& fields) {
    FTransaction.reset();
    FFailure.clear();
    try {
        auto transaction = std::make_unique<TWriterTransaction>(FDataModule.ADOConnection1);
        FDataModule.MoveToArchive();
        const TNewOrderData data = TNewOrder(FDataModule).Save(fields);
        FTransaction = std::move(transaction);
        FOrderId = data.orderId;
        return data;
    } catch (const EDatabaseError& e) {
        if (e.kind() == EDatabaseError::Kind::Failure)
            FFailure = e.message();
        throw;
    }
}

namespace {

// The positions statement of `rows` tuples, its values bound by position.
QString positionsStatement(qsizetype rows) {
    QString sql = QStringLiteral("insert into ApplicatePositions "
                                 "(ApplicateID,Width,Height,ColorID,Quantity,Comment) values ");
    sql.reserve(sql.size() + rows * 14);
    for (qsizetype i = 0; i < rows; ++i)
        sql += i == 0 ? QLatin1String("(?,?,?,?,?,?)") : QLatin1String(",(?,?,?,?,?,?)");
    return sql;
}

} // namespace

// Every full statement has the same text: it is prepared once and run again with new values, so
// the database parses it once per import, and nothing is looked up by name.
int TOrderSave::InsertPositions(const QList<TOrderPosition>& positions) {
    if (!FTransaction)
        throw Exception(QStringLiteral("Заявка не сохранена"));
    TDbConnection& connection = FDataModule.ADOConnection1;
    std::unique_ptr<TQuery> statement;
    QVariantList values;
    for (qsizetype first = 0; first < positions.size(); first += RowsPerStatement) {
        const qsizetype rows = std::min<qsizetype>(RowsPerStatement, positions.size() - first);
        if (!statement || values.size() != rows * 6) {
            statement = std::make_unique<TQuery>(connection, positionsStatement(rows));
            statement->keepPrepared();
            values = QVariantList(rows * 6);
        }
        for (qsizetype i = 0; i < rows; ++i) {
            const TOrderPosition& position = positions[first + i];
            QVariant* tuple = values.data() + i * 6;
            tuple[0] = FOrderId;
            tuple[1] = position.length;
            tuple[2] = position.width;
            tuple[3] = position.colourId;
            tuple[4] = position.quantity;
            tuple[5] = position.comment;
        }
        statement->setValues(values);
        statement->exec();
    }
    return int(positions.size());
}

void TOrderSave::Commit() {
    if (!FTransaction)
        throw Exception(QStringLiteral("Заявка не сохранена"));
    FTransaction->commit();
    FTransaction.reset();
}

} // namespace korvane

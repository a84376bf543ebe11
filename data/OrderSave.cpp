#include "OrderSave.h"

#include "BDConnect.h"
#include "Errors.h"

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

int TOrderSave::InsertPositions(const QList<TOrderPosition>& positions) {
    if (!FTransaction)
        throw Exception(QStringLiteral("Заявка не сохранена"));
    for (qsizetype first = 0; first < positions.size(); first += RowsPerStatement) {
        const qsizetype last = std::min<qsizetype>(first + RowsPerStatement, positions.size());
        QString sql = QStringLiteral("insert into ApplicatePositions "
                                     "(ApplicateID,Width,Height,ColorID,Quantity,Comment) values ");
        TQueryParams params;
        for (qsizetype i = first; i < last; ++i) {
            const TOrderPosition& position = positions[i];
            const QString n = QString::number(i - first);
            if (i > first)
                sql += QLatin1Char(',');
            sql += QStringLiteral("(:a%1,:w%1,:h%1,:c%1,:q%1,:m%1)").arg(n);
            params += {{QLatin1String("a") + n, FOrderId},
                       {QLatin1String("w") + n, position.length},
                       {QLatin1String("h") + n, position.width},
                       {QLatin1String("c") + n, position.colourId},
                       {QLatin1String("q") + n, position.quantity},
                       {QLatin1String("m") + n, position.comment}};
        }
        FDataModule.Execute(sql, params);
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

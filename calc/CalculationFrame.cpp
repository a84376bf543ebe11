/*
 * Runs a calculation inside one writer transaction and supplies the statement helpers that derived
 * forms build their stages from. Execute opens the transaction, calls the stages in turn through
 * RunStages, commits, and then reports completion. The stages reach the database through the
 * borrowed connection, and a cancel request surfaces as an exception from the helpers' checks,
 * which leaves Execute before the commit. The static builders only return SQL text; a NULL that
 * they pass through RowValueText leaves a gap that makes the statement fail.
 */
#include "CalculationFrame.h"

#include "QuantityInRow.h"
#include "TextRules.h"

#include <cmath>

namespace korvane {

void TCalculationFrame::Execute() {
    // The run waits for another program's write as long as one of its statements may take, then
    // works on what that write committed; it rolls back unless committed. Meanwhile it says what
    // it waits for, and a cancel ends the wait with nothing changed.
    TWriterTransaction transaction(FConnection, StatementTimeoutSeconds,
                                   [this] { ReportProgress(QString::fromUtf8(WaitingStage), 0); });
    RunStages();
    transaction.commit();
    // The run is committed: a cancel request arriving now can no longer undo it, so the last
    // notification is not followed by a cancel check.
    if (OnProgress)
        OnProgress(QStringLiteral("Расчет завершен"), StageCount, StageCount);
}

void TCalculationFrame::RunStages() {
    SplitLargePositions();
    DistributeInitial();
    SplitPallets();
    TransferWholePallets();
    RefinePalletSizes();
}

// The test is asked before the limit is looked at, so a stage that never settles runs 1000 passes
// and asks the test 1001 times, then ends without an error and the run goes on to the next stage.
void TCalculationFrame::RunPasses(const QString& AStage, int APosition,
                                  const std::function<bool()>& ANeedsPass,
                                  const std::function<void()>& APass) {
    ReportProgress(AStage, APosition);
    int pass = 0;
    while (ANeedsPass() && pass < PassLimit) {
        CheckCanceled();
        ++pass;
        APass();
        ReportProgress(AStage + QStringLiteral(": проход ") + QString::number(pass), APosition);
    }
}

// The handler runs before the cancel check, so a cancel requested while the handler is busy takes
// effect at once.
void TCalculationFrame::ReportProgress(const QString& AStage, int APosition, int AMax) {
    if (OnProgress)
        OnProgress(AStage, APosition, AMax);
    CheckCanceled();
}

void TCalculationFrame::CheckCanceled() const {
    if (OnCancel && OnCancel())
        throw ECalculationCanceled();
}

std::unique_ptr<TQuery> TCalculationFrame::CreateQuery() const {
    auto query = std::make_unique<TQuery>(FConnection);
    query->setTimeout(StatementTimeoutSeconds);
    return query;
}

// The first check keeps a statement from starting after a cancel; the second catches a request
// that came while the statement was running, before anything else is done.
void TCalculationFrame::ExecSQLText(const QString& ASql) {
    CheckCanceled();
    {
        const auto query = CreateQuery();
        query->setSql(ASql);
        query->exec();
    }
    CheckCanceled();
}

int TCalculationFrame::QueryInteger(const QString& ASql, int ADefault) {
    CheckCanceled();
    const auto query = CreateQuery();
    query->setSql(ASql);
    query->open();
    return IntegerValue(query->value(0), ADefault);
}

// The handler sees the query itself, standing on the current row, so it must copy what it wants to
// keep before it returns.
void TCalculationFrame::ForEachRow(const QString& ASql,
                                   const std::function<bool(const TQuery&)>& AHandle) {
    const auto query = CreateQuery();
    query->setSql(ASql);
    query->open();
    for (query->first(); !query->eof(); query->next()) {
        CheckCanceled();
        if (!AHandle(*query))
            return;
    }
}

// An empty result does nothing. If the built statement turns out valid, it is executed like any
// other and its row is written.
void TCalculationFrame::FailOnFirstRow(const QString& ARowsSql,
                                       const std::function<QString(const TQuery&)>& AStatement) {
    CheckCanceled();
    const auto rows = CreateQuery();
    rows->setSql(ARowsSql);
    rows->open();
    if (!rows->isEmpty())
        ExecSQLText(AStatement(*rows));
}

// Solutions name pallets by PalleteID, so they go first and no row is left pointing at a deleted
// pallet.
void TCalculationFrame::DeleteAllPallets() {
    ExecSQLText(QStringLiteral("delete from Solutions"));
    ExecSQLText(QStringLiteral("delete from Palletes"));
}

// Integer division gives the part the smaller half: of 7 sheets it gets 3 and 4 remain for the
// position. A NULL quantity counts as 0 here, while a NULL in ApplicateID, Width, Height or
// ColorID leaves the statement invalid.
QString TCalculationFrame::PositionPartInsert(const TQuery& APosition) {
    const int id = IntegerValue(APosition.value(QStringLiteral("ID")));
    const int half = IntegerValue(APosition.value(QStringLiteral("Quantity"))) / 2;
    return QStringLiteral("insert into ApplicatePositions (ApplicateID, Width, Height, Quantity, "
                          "Comment, ColorID) values (") +
           RowValueText(APosition.value(QStringLiteral("ApplicateID"))) + QLatin1Char(',') +
           RowValueText(APosition.value(QStringLiteral("Width"))) + QLatin1Char(',') +
           RowValueText(APosition.value(QStringLiteral("Height"))) + QLatin1Char(',') +
           QString::number(half) + QStringLiteral(",'(часть позиции ") + QString::number(id) +
           QStringLiteral(")',") + RowValueText(APosition.value(QStringLiteral("ColorID"))) +
           QLatin1Char(')');
}

QString TCalculationFrame::ColorPalletInsert(const QVariant& AColor) {
    return QStringLiteral("insert into Palletes (ColorID) values (") + RowValueText(AColor) +
           QLatin1Char(')');
}

QString TCalculationFrame::ColorPalletLookup(const QVariant& AColor) {
    return QStringLiteral("select ID from Palletes where ColorID = ") + RowValueText(AColor) +
           QStringLiteral(" order by ID limit 1");
}

// A NULL height or quantity counts as 0 for the row calculation only; the stored Quantity goes
// through RowValueText, where NULL makes the insert fail.
QString TCalculationFrame::SolutionInsert(const TQuery& APosition, int APallet) {
    const int inRow = CalcQuantityInRow(IntegerValue(APosition.value(QStringLiteral("Height"))),
                                        IntegerValue(APosition.value(QStringLiteral("Quantity"))));
    return QStringLiteral("insert into Solutions (ApplicateID, PosID, PalleteID, QuantityInRow, "
                          "Quantity) values (") +
           RowValueText(APosition.value(QStringLiteral("ApplicateID"))) + QLatin1Char(',') +
           RowValueText(APosition.value(QStringLiteral("ID"))) + QLatin1Char(',') +
           QString::number(APallet) + QLatin1Char(',') + QString::number(inRow) + QLatin1Char(',') +
           RowValueText(APosition.value(QStringLiteral("Quantity"))) + QLatin1Char(')');
}

QString TCalculationFrame::SplitPalletInsert(const TQuery& APallet) {
    return QStringLiteral("insert into Palletes (Length, Width, ColorID, Number) values (") +
           RowValueText(APallet.value(QStringLiteral("Length"))) + QLatin1Char(',') +
           RowValueText(APallet.value(QStringLiteral("Width"))) + QLatin1Char(',') +
           RowValueText(APallet.value(QStringLiteral("ColorID"))) + QStringLiteral(",'") +
           QString::number(IntegerValue(APallet.value(QStringLiteral("ID")))) +
           QStringLiteral("')");
}

QString TCalculationFrame::RowValueText(const QVariant& AValue) {
    if (AValue.isNull())
        return QString();
    if (isIntegerValue(AValue) || AValue.typeId() == QMetaType::Bool)
        return QString::number(AValue.toLongLong());
    if (AValue.typeId() == QMetaType::Double || AValue.typeId() == QMetaType::Float)
        return floatText(AValue.toDouble(), 17);
    // Text in a numeric column (the embedded engine allows it) goes in as a literal, never as SQL.
    bool isNumber = false;
    // Text " 12 " goes in as the number 12, while "12a" and "12.5" do not parse as whole numbers
    // and go in quoted.
    const qlonglong number = AValue.toString().trimmed().toLongLong(&isNumber);
    return isNumber ? QString::number(number) : SqlDialect::quoted(AValue.toString());
}

// Fractions are cut toward zero, so 2.9 gives 2. The value has to fit 32 bits.
int TCalculationFrame::IntegerValue(const QVariant& AValue, int ADefault) {
    if (AValue.isNull())
        return ADefault;
    if (isIntegerValue(AValue))
        return int(AValue.toLongLong());
    return int(std::trunc(AValue.toDouble()));
}

} // namespace korvane

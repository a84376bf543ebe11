#pragma once

#include "DbConnection.h"
#include "Errors.h"
#include "Query.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace korvane {

// The operator (or Ctrl-C) stopped the run; the tables are as they were before it.
class ECalculationCanceled : public Exception {
public:
    ECalculationCanceled() : Exception(QStringLiteral("Расчет прерван пользователем")) {}
};

// Progress of a run: the text shown to the user, the stage number and the number of stages (6).
using TCalcProgressEvent = std::function<void(const QString& AStage, int APosition, int AMax)>;
// Polled at every cancel check; true stops the run.
using TCalcCancelEvent = std::function<bool()>;

// What every form of the pallet calculation shares: the borrowed connection, the two events, the
// statement operations with their cancel checks, the run's one transaction, and the statements
// that every form issues the same way. Used only from the thread that owns the connection.
class TCalculationFrame {
public:
    static constexpr int StageCount = 6;
    static constexpr int StatementTimeoutSeconds = 1200;
    static constexpr int PassLimit = 1000;
    // Shown, at stage 0, while another program's write keeps the run waiting for the writer lock;
    // a cancel is acted on meanwhile.
    static constexpr const char* WaitingStage = "Ожидание другой программы: база данных занята";

    TCalculationFrame(const TCalculationFrame&) = delete;
    TCalculationFrame& operator=(const TCalculationFrame&) = delete;

    TCalcProgressEvent OnProgress; // optional
    TCalcCancelEvent OnCancel;     // optional

    // Runs the five stages in one transaction: commits and reports completion, or rolls
    // everything back and lets ECalculationCanceled or the database's error through unchanged.
    void Execute();

protected:
    explicit TCalculationFrame(TDbConnection& AConnection) : FConnection(AConnection) {}
    virtual ~TCalculationFrame() = default;

    // The five stages inside the run's transaction; a form that keeps the working rows elsewhere
    // during a run reads and writes them around the stages here.
    virtual void RunStages();

    // The five stages, in the order Execute runs them.
    virtual void SplitLargePositions() = 0;
    virtual void DistributeInitial() = 0;
    virtual void SplitPallets() = 0;
    virtual void TransferWholePallets() = 0;
    virtual void RefinePalletSizes() = 0;

    // A looping stage: its start notification, then passes while the test holds (the test is
    // asked first, then the pass limit), each followed by its numbered notification.
    void RunPasses(const QString& AStage, int APosition, const std::function<bool()>& ANeedsPass,
                   const std::function<void()>& APass);
    void ReportProgress(const QString& AStage, int APosition, int AMax = StageCount);
    void CheckCanceled() const;
    std::unique_ptr<TQuery> CreateQuery() const;
    void ExecSQLText(const QString& ASql);
    int QueryInteger(const QString& ASql, int ADefault = 0);
    // Reads a whole result, then hands its rows one by one, with a cancel check before each, until
    // the handler answers false.
    void ForEachRow(const QString& ASql, const std::function<bool(const TQuery&)>& AHandle);

    // Runs the statement that writes one row for the first row of a query, if it has one: used
    // where a value missing from that row makes the statement invalid, so that the run fails with
    // the database's own error.
    void FailOnFirstRow(const QString& ARowsSql,
                        const std::function<QString(const TQuery&)>& AStatement);

    // Stage 2's clean start: every assignment and pallet of earlier runs is deleted.
    void DeleteAllPallets();

    // Statements that write one row from the values of a result row (see RowValueText).
    // A part split off a position (columns ID, ApplicateID, Width, Height, Quantity, ColorID):
    // the smaller half of its sheets.
    static QString PositionPartInsert(const TQuery& APosition);
    // The pallet of one colour.
    static QString ColorPalletInsert(const QVariant& AColor);
    // The first pallet of a colour.
    static QString ColorPalletLookup(const QVariant& AColor);
    // A position (columns ID, ApplicateID, Height, Quantity) placed whole on a pallet.
    static QString SolutionInsert(const TQuery& APosition, int APallet);
    // A new pallet with the stored sizes and colour of a pallet it splits (columns ID, Length,
    // Width, ColorID), naming that pallet in Number.
    static QString SplitPalletInsert(const TQuery& APallet);

    // A value of a result row as it is written into a statement: numbers as decimal text, NULL as
    // nothing (which leaves the statement invalid, so bad data fails the run), any other value as
    // a quoted literal.
    static QString RowValueText(const QVariant& AValue);
    // A query value as a 32-bit signed integer, or the default when it is NULL.
    static int IntegerValue(const QVariant& AValue, int ADefault = 0);

    TDbConnection& FConnection;
};

} // namespace korvane

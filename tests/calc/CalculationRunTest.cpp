// One calculation run as the window, the command line and the benchmark make it: the preparation
// notice, the engine, and the outcome each caller reports.
#include "CalculationRun.h"
#include "CalcFixture.h"

#include <stdexcept>

using namespace korvane;
using namespace korvane::test;

namespace {

class CalculationRunTest : public CalcTest {
protected:
    // Its 4 rows break the limit of 3, so stage 1 has a position to split and a rollback has a
    // change to undo.
    void addOrderOfSixteen() {
        const int order = addOrder(addMaterial(10, 3), 1000);
        addPosition(order, 4, 2000, 250, 16);
    }
};

// The notice at position 0 comes from the run object; the engine's own notices start at 1, as a
// bare engine's log does.
TEST_P(CalculationRunTest, ADoneRunStartsWithThePreparationNoticeAndCommits) {
    addOrderOfSixteen();
    ProgressLog log;
    TCalculationRun run(connection());
    run.OnProgress = log.handler();
    const TCalcOutcome outcome = run.Execute();
    EXPECT_EQ(outcome.kind(), TCalcOutcome::Kind::Done);
    EXPECT_EQ(outcome.StatusText(), "Расчет завершен");
    EXPECT_EQ(outcome.message(), "");
    EXPECT_NO_THROW(outcome.ThrowUnlessDone());
    EXPECT_EQ(log.entries.first(), "Подготовка расчета|0|6");
    EXPECT_EQ(log.entries.value(1), "Расщепление больших позиций|1|6");
    EXPECT_EQ(log.entries.last(), "Расчет завершен|6|6");
    EXPECT_EQ(quantities(), (QList<int>{8, 8}));
}

// The preparation notice has no cancel check of its own: a cancel asked for while it is shown
// takes effect after the engine's first notice, before any statement.
TEST_P(CalculationRunTest, ACancelFromTheStartEndsAfterTheFirstStageNotice) {
    addOrderOfSixteen();
    const QStringList before = resultTables();
    ProgressLog log;
    TCalculationRun run(connection());
    run.OnProgress = log.handler();
    run.OnCancel = [] { return true; };
    // Read after the snapshot above and compared before the next one, because resultTables itself
    // runs statements on this connection.
    const qint64 statements = connection().statementCount();
    const TCalcOutcome outcome = run.Execute();
    EXPECT_EQ(outcome.kind(), TCalcOutcome::Kind::Canceled);
    EXPECT_EQ(outcome.StatusText(), "Расчет прерван");
    EXPECT_EQ(log.entries,
              (QStringList{"Подготовка расчета|0|6", "Расщепление больших позиций|1|6"}));
    EXPECT_EQ(connection().statementCount(), statements);
    // Execute returns a cancel or a database error as an outcome instead of throwing. A caller
    // that prefers exceptions gets the matching one from here.
    EXPECT_THROW(outcome.ThrowUnlessDone(), ECalculationCanceled);
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_EQ(resultTables(), before);
}

TEST_P(CalculationRunTest, AFailedStatementBecomesTheOutcomeWithTheDatabasesMessage) {
    addOrderOfSixteen();
    // A position without a colour leaves the pallet statement of stage 2 invalid.
    addPosition(addOrder(addMaterial(10, 3), 1000), null(), 2000, 250, 12);
    // Stage 1 splits the sixteen sheets before stage 2 fails, so equality with this snapshot shows
    // that finished stages are undone as well.
    const QStringList before = resultTables();
    // The run is a temporary that is gone after this statement, so the outcome has to carry the
    // error on its own.
    const TCalcOutcome outcome = TCalculationRun(connection()).Execute();
    EXPECT_EQ(outcome.kind(), TCalcOutcome::Kind::Failed);
    EXPECT_EQ(outcome.StatusText(), "Ошибка расчета");
    EXPECT_TRUE(outcome.message().contains("syntax error")) << outcome.message().toStdString();
    EXPECT_EQ(outcome.ErrorText(), "Ошибка расчета: " + outcome.message());
    // simplified() turns line breaks and runs of blanks into single spaces, which makes the
    // message fit one line; ErrorText keeps it as the database gave it.
    EXPECT_EQ(outcome.ErrorLine(), "Ошибка расчета: " + outcome.message().simplified());
    EXPECT_THROW(outcome.ThrowUnlessDone(), EDatabaseError);
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_EQ(resultTables(), before);
}

TEST_P(CalculationRunTest, AnErrorOutsideTheCommonClassPassesOnToTheCaller) {
    addOrderOfSixteen();
    TCalculationRun run(connection());
    run.OnProgress = [](const QString& stage, int, int) {
        // Thrown at the opening notice of stage 2, when stage 1 has already changed rows. This
        // type is not turned into an outcome, yet the transaction must still be closed on its way
        // out.
        if (stage == QStringLiteral("Начальное распределение поддонов"))
            throw std::logic_error("not a calculation error");
    };
    EXPECT_THROW(run.Execute(), std::logic_error);
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_EQ(count("select count(*) from Palletes"), 0);
}

TEST_P(CalculationRunTest, AnotherFormOfTheCalculationRunsTheSameWay) {
    addOrderOfSixteen();
    // Declared before the run that uses it, so it is destroyed after it. The handler is set on the
    // run, not on the engine.
    TPerPalletCalculationEngine engine(connection());
    ProgressLog log;
    TCalculationRun run(engine);
    run.OnProgress = log.handler();
    EXPECT_EQ(run.Execute().kind(), TCalcOutcome::Kind::Done);
    EXPECT_EQ(log.entries.first(), "Подготовка расчета|0|6");
    EXPECT_EQ(quantities(), (QList<int>{8, 8}));
}

KORVANE_INSTANTIATE_ENGINES(CalculationRunTest);

} // namespace

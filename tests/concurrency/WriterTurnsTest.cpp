// Writers of several korvane programs take turns as wholes: a command-line import archives and
// saves in one turn, so a calculation started beside it works on the order before it or on the
// new one, never on an empty set; and a calculation waiting for another program's turn is
// stopped by Ctrl-C at once, changing nothing.
#include "CalculationFrame.h"
#include "ConcurrentWork.h"

#include <csignal>

using namespace korvane;
using namespace korvane::test;

namespace {

class WriterTurnsTest : public ::testing::TestWithParam<Engine> {
protected:
    Engine engine() const { return GetParam(); }
    QString caseName(const QString& what) const {
        return what + (engine() == Engine::Postgres ? " / PostgreSQL" : " / SQLite");
    }

    SequentialRuns FSequential{GetParam(), DefaultPositions};
};

// The calculation begins once the import holds the writer lock, and the import is held just after
// its first turn with the lock until the calculation has ended: an import that archived in one turn
// and saved in another would let the calculation find no working order every time. The tables are
// those of the import then the calculation, or of the calculation then the import.
TEST_P(WriterTurnsTest, ACalculationBesideACommandLineImportRunsBeforeOrAfterItWhole) {
    const QStringList sequential{
        FSequential.tablesAfter({Op::Archive, Op::ImportA, Op::Calculate}),
        FSequential.tablesAfter({Op::Calculate, Op::Archive, Op::ImportA})};
    Tally tally{caseName("calculation while a command-line import runs")};
    for (int trial = 0; trial < trials(3); ++trial) {
        Workspace workspace(engine());
        prepare(workspace);
        Meddling betweenTurns;
        betweenTurns.secondBetweenTurns = true;
        const Trial run =
            runTogether(workspace, {Op::ImportA, Op::Calculate}, Runner::Programs, betweenTurns);
        tally.count(run);
        for (const Outcome& outcome : run.outcomes)
            EXPECT_EQ(outcome.kind, Outcome::Kind::Done) << outcome.message.toStdString();
        const QString tables = tablesText(workspace.dm.ADOConnection1);
        EXPECT_TRUE(sequential.contains(tables))
            << "trial " << trial << ": tables unlike either order:\n"
            << tables.toStdString();
        tally.differences += sequential.contains(tables) ? 0 : 1;
    }
    tally.expectTested();
}

// Ctrl-C while `korvane calculate` waits for another program's write ends it within half a second
// (the bound here leaves room for a loaded machine) with "Расчет прерван", changing nothing.
TEST_P(WriterTurnsTest, CtrlCWhileACalculationWaitsForTheLockEndsItAtOnce) {
    const QString name = caseName("cancel while waiting for the lock");
    Tally tally{name};
    for (int trial = 0; trial < trials(2); ++trial) {
        Workspace workspace(engine());
        prepare(workspace);
        const QString before = tablesText(workspace.dm.ADOConnection1);
        // Not quiet: the program says when it waits.
        const Task calculation{"calculate", {"--settings", workspace.settings, "calculate"}, {}};
        Meddling interrupt;
        interrupt.signal = SIGINT;
        interrupt.onceSaid = QString::fromUtf8(TCalculationFrame::WaitingStage);
        interrupt.holdWriterLock = true;
        const Trial run = runTogether(workspace, {calculation}, Runner::Programs, interrupt);
        tally.count(run);
        const Outcome& outcome = run.outcomes[0];
        EXPECT_EQ(outcome.kind, Outcome::Kind::Refused);
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(TCalculationFrame::WaitingStage)))
            << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.startsWith("exit 1: ")) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.endsWith("Расчет прерван\n")) << outcome.message.toStdString();
        ASSERT_GT(run.traces[0].finished, run.signalledAt) << "the program's end is traced";
        const qint64 endedMs = (run.traces[0].finished - run.signalledAt) / 1000000;
        std::cout << "[ measured ] " << name.toStdString() << ": Ctrl-C to exit " << endedMs
                  << " ms" << std::endl;
        EXPECT_LT(endedMs, 3000);
        EXPECT_EQ(tablesText(workspace.dm.ADOConnection1), before);
    }
    tally.expectTested();
}

KORVANE_INSTANTIATE_ENGINES(WriterTurnsTest);

} // namespace

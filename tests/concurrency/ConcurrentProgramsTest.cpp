// Several korvane programs (and the library in several threads, each on a connection of its own)
// on one database at once, on both engines, and programs stopped half way (SIGKILL). Whatever the
// interleaving, each operation either completes with the tables as the same operations run one
// after another leave them, or says that the database is busy and changes nothing; a killed one
// leaves the tables as before it, or complete after it, or (an import) the previous order archived
// and nothing new.
//
// Every program or thread of a trial waits at one start signal and traces when it started, took
// and released the writer lock and finished; a trial counts as overlapped when one operation was
// at work while another held the lock. A case none of whose trials overlapped tested nothing and
// fails. KORVANE_CONCURRENCY_TRIALS sets the trials of each case (a few by default); each case
// prints a line with its trials, overlapped trials, differences and busy refusals
// (bench/concurrency-soak collects them).
#include "CliRunner.h"
#include "ConcurrentWork.h"
#include "Errors.h"
#include "Prompts.h"
#include "SaveExcel.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

using namespace korvane;
using namespace korvane::test;

namespace {

const QString busyText = QString::fromUtf8(DatabaseBusyMessage);

// The first line where two texts part, as "line N: this | that".
QString firstDifference(const QString& text, const QString& other) {
    const QStringList lines = text.split('\n'), others = other.split('\n');
    for (qsizetype i = 0; i < qMax(lines.size(), others.size()); ++i) {
        if (lines.value(i) != others.value(i))
            return QString("line %1: %2 | %3").arg(i + 1).arg(lines.value(i), others.value(i));
    }
    return QString();
}

class ConcurrentWorkTest : public ::testing::TestWithParam<Engine> {
protected:
    Engine engine() const { return GetParam(); }
    QString caseName(const QString& what) const {
        return what + (engine() == Engine::Postgres ? " / PostgreSQL" : " / SQLite");
    }

    // A refusal says the database is busy and nothing else: no driver's lines.
    void checkRefusals(const QList<Outcome>& outcomes, Tally& tally) {
        for (const Outcome& outcome : outcomes) {
            EXPECT_FALSE(outcome.message.contains("QPSQLDriver") ||
                         outcome.message.contains("QSQLiteDriver"))
                << outcome.message.toStdString();
            if (outcome.kind != Outcome::Kind::Refused)
                continue;
            ++tally.busy;
            EXPECT_TRUE(outcome.message.contains(busyText)) << outcome.message.toStdString();
        }
    }

    // The tables after the trial are one of those that the operations one after another leave.
    void checkTables(Workspace& workspace, const QList<Op>& ops, const QList<Outcome>& outcomes,
                     Tally& tally) {
        const QString tables = tablesText(workspace.dm.ADOConnection1);
        const QStringList acceptable = FSequential.acceptable(ops, outcomes);
        const QStringList unsound = unsoundness(workspace.dm.ADOConnection1, workspace.order);
        const bool differs = !acceptable.contains(tables) || !unsound.isEmpty();
        EXPECT_TRUE(acceptable.contains(tables)) << "tables unlike any run one after another:\n"
                                                 << tables.toStdString() << "\nfirst acceptable:\n"
                                                 << acceptable.value(0).toStdString();
        EXPECT_EQ(unsound, QStringList());
        tally.differences += differs ? 1 : 0;
    }

    void runCases(Runner runner) {
        struct Case {
            const char* name;
            QList<Op> ops;
            // Compared with every order of the operations one after another; the largest mix is
            // checked for soundness alone (its orders would take hundreds of runs).
            bool sequential = true;
        };
        const QList<Case> cases{
            {"calculations together", {Op::Calculate, Op::Calculate, Op::Calculate}},
            {"calculation and import", {Op::Calculate, Op::ImportA}},
            {"calculation and clear-archive", {Op::Calculate, Op::ClearArchive}},
            {"imports together", {Op::ImportA, Op::ImportB}},
            {"imports, calculation and clear-archive together",
             {Op::ImportA, Op::ImportB, Op::Calculate, Op::ClearArchive},
             false},
        };
        for (const Case& c : cases) {
            const QString name = caseName(
                QString(c.name) + (runner == Runner::Programs ? ", programs" : ", threads"));
            SCOPED_TRACE(name.toStdString());
            Tally tally{name};
            for (int trial = 0; trial < trials(2); ++trial) {
                Workspace workspace(engine());
                prepare(workspace);
                const Trial run = runTogether(workspace, c.ops, runner);
                const QList<Outcome>& outcomes = run.outcomes;
                tally.count(run);
                for (const Outcome& outcome : outcomes)
                    EXPECT_NE(outcome.kind, Outcome::Kind::Killed);
                checkRefusals(outcomes, tally);
                if (c.sequential) {
                    checkTables(workspace, c.ops, outcomes, tally);
                    continue;
                }
                TDbConnection& connection = workspace.dm.ADOConnection1;
                const QStringList unsound = unsoundness(connection, workspace.order);
                EXPECT_EQ(unsound, QStringList());
                // An import's archiving refused as busy may leave no working order.
                const bool imported =
                    std::none_of(outcomes.begin(), outcomes.end(),
                                 [](const Outcome& o) { return o.kind != Outcome::Kind::Done; });
                const QString working =
                    queryRows(connection, "select Number from Applicates").join(',');
                EXPECT_TRUE(!imported || working == "A" || working == "B") << working.toStdString();
                tally.differences +=
                    unsound.isEmpty() && (!imported || working == "A" || working == "B") ? 0 : 1;
            }
            tally.expectTested();
        }
    }

    // The layout report of the working order as the program writes it.
    QString report(Workspace& workspace, int order, const QString& fileName) {
        const CliResult result = runKorvane({"--settings", workspace.settings, "report",
                                             QString::number(order), "--out", fileName});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return reportBlocks(fileName);
    }

    SequentialRuns FSequential{GetParam(), DefaultPositions};
};

TEST_P(ConcurrentWorkTest, ProgramsTogetherLeaveWhatTheyLeaveOneAfterAnother) {
    runCases(Runner::Programs);
}

TEST_P(ConcurrentWorkTest, LibraryThreadsTogetherLeaveWhatTheyLeaveOneAfterAnother) {
    runCases(Runner::Threads);
}

// The report's pallets and their contents come from one moment: before the calculation running
// beside it, or after it.
TEST_P(ConcurrentWorkTest, AReportDuringACalculationShowsTheOrderBeforeOrAfterIt) {
    // A small order: the report writes a block for each of its pallets.
    Workspace workspace(engine(), 20);
    prepare(workspace);
    ASSERT_EQ(runInLibrary(workspace.dm, Op::Calculate, workspace.order).kind, Outcome::Kind::Done);
    TDbConnection& connection = workspace.dm.ADOConnection1;
    const int order = queryRows(connection, "select ID from Applicates").value(0).toInt();
    int layouts = 0;
    for (const Runner runner : {Runner::Programs, Runner::Threads}) {
        const QString name =
            caseName(runner == Runner::Programs ? "report during calculation, programs"
                                                : "report during calculation, threads");
        SCOPED_TRACE(name.toStdString());
        Tally tally{name};
        for (int trial = 0; trial < trials(2); ++trial) {
            // Each trial's calculation lays the order out anew: another weight limit.
            TQuery(connection, QStringLiteral("update Applicates set MaxW = %1")
                                   .arg(layouts++ % 2 == 0 ? 700 : 1500))
                .exec();
            const QString before = report(workspace, order, workspace.folder.filePath("a.xlsx"));
            const QString during = workspace.folder.filePath("during.xlsx");
            const Task layout{"report",
                              {"--settings", workspace.settings, "report", QString::number(order),
                               "--out", during},
                              [&](TDataModule1& dm) {
                                  TSilentPrompts prompts;
                                  struct : IReportProgress {
                                      void start() override {}
                                      void setMaximum(int) override {}
                                      void step() override {}
                                      void setPosition(int) override {}
                                      void end() override {}
                                  } progress;
                                  QString failure;
                                  if (SaveLayoutReport({dm, prompts, progress,
                                                        QStringLiteral(KORVANE_PROGRAM_DIR)},
                                                       TLayoutReportRequest::AllPallets(order),
                                                       during, &failure))
                                      return Outcome{};
                                  return Outcome{Outcome::Kind::Refused, failure};
                              }};
            const Trial run =
                runTogether(workspace, {task(workspace, Op::Calculate), layout}, runner);
            for (const Outcome& outcome : run.outcomes)
                EXPECT_EQ(outcome.kind, Outcome::Kind::Done) << outcome.message.toStdString();
            const QString after = report(workspace, order, workspace.folder.filePath("b.xlsx"));
            tally.count(run);
            ASSERT_NE(before, after) << "the calculation changed the layout";
            const QString seen = reportBlocks(during);
            EXPECT_TRUE(seen == before || seen == after)
                << "unlike the report before: " << firstDifference(seen, before).toStdString()
                << "\nunlike the report after: " << firstDifference(seen, after).toStdString();
            tally.differences += seen == before || seen == after ? 0 : 1;
        }
        tally.expectTested();
    }
}

// The tables compared read otherwise when the same rows lie grouped onto other pallets of the same
// sizes: a row of a pallet moved onto a twin of that pallet.
TEST_P(ConcurrentWorkTest, TheComparedTablesKeepWhichRowsShareAPallet) {
    Workspace workspace(engine(), 20);
    prepare(workspace);
    ASSERT_EQ(runInLibrary(workspace.dm, Op::Calculate, workspace.order).kind, Outcome::Kind::Done);
    TDbConnection& connection = workspace.dm.ADOConnection1;
    const QString calculated = tablesText(connection);
    const QString pallet = queryRows(connection, "select min(PalleteID) from Solutions").value(0);
    ASSERT_FALSE(pallet.isEmpty()) << "no pallet";
    TQuery(connection, "insert into Palletes (ColorID, Length, Width, MaxH, MaxW) select ColorID, "
                       "Length, Width, MaxH, MaxW from Palletes where ID = " +
                           pallet)
        .exec();
    TQuery(connection, "update Solutions set PalleteID = (select max(ID) from Palletes) where ID "
                       "= (select max(ID) from Solutions where PalleteID = " +
                           pallet + ")")
        .exec();
    EXPECT_NE(tablesText(connection), calculated);
}

// A program killed at a random moment of its run: the tables as before it, complete after it, or
// (an import) the previous order archived and nothing new; never anything half done.
TEST_P(ConcurrentWorkTest, AKilledProgramLeavesTheTablesAsBeforeOrAsAfterIt) {
    QRandomGenerator random(engine() == Engine::Postgres ? 5 : 6);
    for (const Op op : {Op::Calculate, Op::ImportA, Op::ClearArchive}) {
        const QString name = caseName("killed " + opName(op));
        SCOPED_TRACE(name.toStdString());
        Tally tally{name};
        tally.kills = true;
        // How long the program works alone, from the start signal to its exit: the kills fall
        // inside that time.
        qint64 runMs = 0;
        {
            Workspace workspace(engine());
            prepare(workspace);
            const Trial alone = runTogether(workspace, {op}, Runner::Programs);
            ASSERT_EQ(alone.outcomes[0].kind, Outcome::Kind::Done)
                << alone.outcomes[0].message.toStdString();
            runMs = (alone.traces[0].finished - alone.traces[0].started) / 1000000;
            ASSERT_GT(alone.traces[0].finished, alone.traces[0].started)
                << "the start signal and the trace reach the program";
            EXPECT_EQ(tablesText(workspace.dm.ADOConnection1), FSequential.tablesAfter({op}))
                << "the program alone does what the library does";
        }
        for (int trial = 0; trial < trials(2); ++trial) {
            Workspace workspace(engine());
            prepare(workspace);
            Meddling kill;
            kill.signal = SIGKILL;
            kill.afterMs = int(random.bounded(qMax<qint64>(runMs, 1)));
            const Trial run = runTogether(workspace, {op}, Runner::Programs, kill);
            tally.count(run);
            // A program that finished before the kill counts as done; one that was killed may
            // have done its work whole, in part as an import may, or not at all.
            checkTables(workspace, {op}, run.outcomes, tally);
        }
    }
}

KORVANE_INSTANTIATE_ENGINES(ConcurrentWorkTest);

} // namespace

// Writers of several korvane programs take turns as wholes: a command-line import archives and
// saves in one turn, so a calculation started beside it works on the order before it or on the
// new one, never on an empty set; and a calculation waiting for another program's turn is
// stopped by Ctrl-C at once, changing nothing.
#include "CalculationFrame.h"
#include "CliRunner.h"
#include "ConcurrentWork.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <iostream>

using namespace korvane;
using namespace korvane::test;

namespace {

int trials(int byDefault) {
    const int set = qEnvironmentVariableIntValue("KORVANE_CONCURRENCY_TRIALS");
    return set > 0 ? set : byDefault;
}

class WriterTurnsTest : public ::testing::TestWithParam<Engine> {
protected:
    Engine engine() const { return GetParam(); }
    QString caseName(const QString& what) const {
        return what + (engine() == Engine::Postgres ? " / PostgreSQL" : " / SQLite");
    }
    static QString korvaneProgram() { return QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"); }

    SequentialRuns FSequential{GetParam(), DefaultPositions};
};

// The calculation started a moment after the import (when the import had archived and was still
// reading its sheet, the calculation used to find no working order): the tables are those of the
// import then the calculation, or of the calculation then the import.
TEST_P(WriterTurnsTest, ACalculationBesideACommandLineImportRunsBeforeOrAfterItWhole) {
    const QString name = caseName("calculation while a command-line import runs");
    const QStringList sequential{
        FSequential.tablesAfter({Op::Archive, Op::ImportA, Op::Calculate}),
        FSequential.tablesAfter({Op::Calculate, Op::Archive, Op::ImportA})};
    QRandomGenerator random(engine() == Engine::Postgres ? 41 : 43);
    int trialCount = 0, overlapped = 0, differences = 0;
    for (int trial = 0; trial < trials(4); ++trial) {
        Workspace workspace(engine());
        prepare(workspace);
        QElapsedTimer clock;
        clock.start();
        QProcess import, calculate;
        import.start(korvaneProgram(), programArguments(workspace, Op::ImportA));
        QThread::msleep(random.bounded(80));
        calculate.start(korvaneProgram(), programArguments(workspace, Op::Calculate));
        const qint64 calculationStart = clock.elapsed();
        ASSERT_TRUE(import.waitForFinished(300000));
        const qint64 importEnd = clock.elapsed();
        ASSERT_TRUE(calculate.waitForFinished(300000));
        EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().data();
        EXPECT_EQ(calculate.exitCode(), 0) << calculate.readAllStandardError().data();
        ++trialCount;
        // The calculation started while the import still ran.
        overlapped += calculationStart < importEnd ? 1 : 0;
        const QString tables = tablesText(workspace.dm.ADOConnection1);
        EXPECT_TRUE(sequential.contains(tables))
            << "trial " << trial << ": tables unlike either order:\n"
            << tables.toStdString();
        differences += sequential.contains(tables) ? 0 : 1;
    }
    std::cout << "[ trials   ] " << name.toStdString() << ": trials " << trialCount
              << ", overlapped " << overlapped << ", differences " << differences << std::endl;
    EXPECT_GT(overlapped, 0) << "the two programs never ran at once";
}

// Ctrl-C while `korvane calculate` waits for another program's write ends it within half a second
// (the bound here leaves room for a loaded machine) with "Расчет прерван", changing nothing.
TEST_P(WriterTurnsTest, CtrlCWhileACalculationWaitsForTheLockEndsItAtOnce) {
    const QString name = caseName("cancel while waiting for the lock");
    int trialCount = 0;
    for (int trial = 0; trial < trials(2); ++trial) {
        Workspace workspace(engine());
        prepare(workspace);
        const QString before = tablesText(workspace.dm.ADOConnection1);
        TDataModule1 other;
        other.Connect(workspace.database.params());
        TWriterTransaction otherWrite(other.ADOConnection1);
        QProcess calculate;
        calculate.start(korvaneProgram(), {"--settings", workspace.settings, "calculate"});
        ASSERT_TRUE(calculate.waitForStarted());
        QString err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains(QString::fromUtf8(TCalculationFrame::WaitingStage)) &&
               clock.elapsed() < 60000) {
            calculate.waitForReadyRead(100);
            err += QString::fromUtf8(calculate.readAllStandardError());
        }
        ASSERT_TRUE(err.contains(QString::fromUtf8(TCalculationFrame::WaitingStage)))
            << err.toStdString();
        QElapsedTimer sinceInterrupt;
        sinceInterrupt.start();
        ::kill(pid_t(calculate.processId()), SIGINT);
        ASSERT_TRUE(calculate.waitForFinished(60000));
        const qint64 endedMs = sinceInterrupt.elapsed();
        otherWrite.commit();
        err += QString::fromUtf8(calculate.readAllStandardError());
        ++trialCount;
        std::cout << "[ measured ] " << name.toStdString() << ": Ctrl-C to exit " << endedMs
                  << " ms" << std::endl;
        EXPECT_EQ(calculate.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(calculate.exitCode(), 1);
        EXPECT_TRUE(err.endsWith("Расчет прерван\n")) << err.toStdString();
        EXPECT_LT(endedMs, 3000);
        EXPECT_EQ(tablesText(workspace.dm.ADOConnection1), before);
    }
    std::cout << "[ trials   ] " << name.toStdString() << ": trials " << trialCount << std::endl;
}

KORVANE_INSTANTIATE_ENGINES(WriterTurnsTest);

} // namespace

// The main window hears other programs: a second real process (korvane) writes while the window
// shows the order, the bar comes up, F5 reads the grids again; the window's own writes leave it
// down. The time from the other program's commit to the bar is printed.
#include "AppFixture.h"
#include "ChangeWatch.h"
#include "CliRunner.h"
#include "PalletPane.h"
#include "TestWorkbooks.h"

#include <QFile>
#include <QFrame>
#include <QProcess>
#include <QStatusBar>
#include <cstdio>
#include <time.h>

using namespace korvane;
using namespace korvane::test;

namespace {

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class NoticeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        settings = writeSettings(cliFolder, settingsFor(params()));
        trace = cliFolder.filePath("trace.txt");
    }

    // Starts korvane with the arguments on the test's database; the window goes on meanwhile.
    void startKorvane(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KORVANE_EVENT_TRACE", trace);
        environment.insert("HOME", cliFolder.path());
        environment.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"),
                      QStringList{"--settings", settings} + arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits (the window's events running) until the bar is up, and for the program's end.
    // Returns the seconds from its last commit to the bar, or -1 without a bar.
    double waitForTheBar(TForm1& f1, const char* what) {
        QElapsedTimer waited;
        waited.start();
        qint64 shownAt = 0;
        while (waited.elapsed() < 20000) {
            if (!shownAt && f1.NoticeBar->isVisible())
                shownAt = monotonicNs();
            if (shownAt && process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(2);
        }
        process.waitForFinished();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        if (!shownAt)
            return -1;
        const double seconds = (shownAt - lastCommitNs()) / 1e9;
        std::printf("notice after %s on %s: %.3f s from the commit to the bar\n", what,
                    GetParam() == Engine::Sqlite ? "SQLite" : "PostgreSQL", seconds);
        return seconds;
    }

    qint64 lastCommitNs() const {
        QFile file(trace);
        qint64 last = 0;
        if (!file.open(QIODevice::ReadOnly))
            return last;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 4 && fields[2] == "released-writer-lock")
                last = fields[3].toLongLong();
        }
        return last;
    }

    // Generous: the figures printed are the measure.
    double bound() const { return GetParam() == Engine::Sqlite ? 8.0 : 5.0; }

    QTemporaryDir cliFolder;
    QString settings;
    QString trace;
    QProcess process;
};

TEST_P(NoticeTest, AnotherProgramsCalculationRaisesTheBarAndF5ReadsTheOrderAgain) {
    const int working = orderId("ФС-0457");
    palletize(working);
    TForm1& f1 = openMainWindow();
    ASSERT_EQ(f1.Label7->text(), "ФС-0457");
    const QStringList before = gridRows(f1.cxGrid3, 1);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_FALSE(f1.NoticeBar->isVisible());

    startKorvane({"calculate", "--quiet"});
    const double seconds = waitForTheBar(f1, "korvane calculate");
    EXPECT_GE(seconds, 0) << "no bar";
    EXPECT_LT(seconds, bound());
    EXPECT_EQ(f1.NoticeLabel->text(), "Данные изменены другой программой");

    // A pallet listed before the calculation is gone: the window says so, and draws no stack.
    f1.PalletPane->toggleButton()->setChecked(true);
    clickRow(f1.cxGrid3, before.size() > 1 ? 1 : 0);
    EXPECT_EQ(f1.cxGrid4->model()->rowCount(), 0);
    EXPECT_TRUE(f1.PalletPane->palletGone());
    EXPECT_EQ(f1.StatusText(), TPalletPane::GoneMessage);

    QTest::keyClick(&f1, Qt::Key_F5);
    EXPECT_FALSE(f1.NoticeBar->isVisible());
    EXPECT_EQ(f1.Label7->text(), "ФС-0457");
    EXPECT_GT(f1.cxGrid3->model()->rowCount(), 0);
    EXPECT_GT(f1.cxGrid4->model()->rowCount(), 0);
    EXPECT_FALSE(f1.PalletPane->palletGone());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_P(NoticeTest, AnotherProgramsImportRaisesTheBarAndTheButtonKeepsTheOrderChosen) {
    TForm1& f1 = openMainWindow();
    const int listed = f1.cxGrid1->model()->rowCount();
    ASSERT_GE(listed, 2);
    clickRow(f1.cxGrid1, 1);
    const QString chosen = f1.Label7->text();

    const QString sheet = cliFolder.filePath("order.xlsx");
    writeXlsx(sheet, bookOf(orderSheet({{"RAL 7024", 2500, 1200, 8, 5, C()}})));
    startKorvane({"import", sheet, "--number", "НЗ-40", "--customer", "Строй Комплекс",
                  "--max-weight", "1000", "--material", "2"});
    const double seconds = waitForTheBar(f1, "korvane import");
    EXPECT_GE(seconds, 0) << "no bar";
    EXPECT_LT(seconds, bound());

    QTest::mouseClick(f1.NoticeButton, Qt::LeftButton);
    EXPECT_FALSE(f1.NoticeBar->isVisible());
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), listed + 1);
    EXPECT_EQ(f1.Label7->text(), chosen);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_P(NoticeTest, AnotherProgramClearingTheArchiveRaisesTheBar) {
    TForm1& f1 = openMainWindow();
    const int listed = f1.cxGrid1->model()->rowCount();
    const int archived = scalar("select count(*) from Applicates_archive").toInt();
    ASSERT_GT(archived, 0);
    startKorvane({"clear-archive", "--yes"});
    const double seconds = waitForTheBar(f1, "korvane clear-archive");
    EXPECT_GE(seconds, 0) << "no bar";
    EXPECT_LT(seconds, bound());
    QTest::keyClick(&f1, Qt::Key_F5);
    EXPECT_FALSE(f1.NoticeBar->isVisible());
    EXPECT_LT(f1.cxGrid1->model()->rowCount(), listed);
}

// The window's own clearing leaves the archived orders on screen, as always, and the bar down.
TEST_P(NoticeTest, TheWindowsOwnWriteLeavesTheBarDown) {
    TForm1& f1 = openMainWindow();
    const int listed = f1.cxGrid1->model()->rowCount();
    ASSERT_GT(scalar("select count(*) from Applicates_archive").toInt(), 0);
    f1.N7Click();
    EXPECT_EQ(scalar("select count(*) from Applicates_archive").toInt(), 0);
    QTest::qWait(TChangeWatch::FilePollMs * 2 + 500);
    EXPECT_FALSE(f1.NoticeBar->isVisible());
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), listed);
}

KORVANE_INSTANTIATE_ENGINES(NoticeTest);

} // namespace

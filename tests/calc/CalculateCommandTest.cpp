// korvane calculate and korvane init --demo, run as the programs they are.
#include "CalcFixture.h"
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

using namespace korvane;
using namespace korvane::test;

namespace {

QStringList lines(const QString& text) {
    // Skipping empty parts keeps the final newline from adding an entry, so list sizes equal the
    // number of printed lines.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class CalculateCommandTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        // The child process gets the fixture's own connection parameters, so it calculates in the
        // database that the test seeds and reads.
        FSettings = writeSettings(FFolder, settingsFor(params()));
    }

    CliResult korvane(const QStringList& arguments) {
        return runKorvane(QStringList{"--settings", FSettings} + arguments);
    }

    // Deletes the folder and the settings in it when the test object goes, so it has to be a
    // member that outlives every process started by the test.
    QTemporaryDir FFolder;
    QString FSettings;
};

// Sixteen sheets 250 mm wide lie four to a row and need 4 rows where the material allows 3, so one
// pass halves them to 8 and 8. Each half takes 2 rows, and two such pallets would again need 4, so
// neither can join the other. The transfer stage therefore spends one pass on each pallet, which
// gives its two pass lines.
TEST_P(CalculateCommandTest, ARunPrintsOneLinePerNotificationWhenStderrIsNoTerminal) {
    const int order = addOrder(addMaterial(10, 3), 1000);
    addPosition(order, 4, 2000, 250, 16);
    const CliResult outcome = korvane({"calculate"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(
        lines(outcome.err),
        (QStringList{
            "[0/6] Подготовка расчета", "[1/6] Расщепление больших позиций",
            "[1/6] Расщепление больших позиций: проход 1", "[2/6] Начальное распределение поддонов",
            "[3/6] Расщепление исходных поддонов", "[3/6] Расщепление исходных поддонов: проход 1",
            "[4/6] Переброска целых поддонов", "[4/6] Переброска целых поддонов: проход 1",
            "[4/6] Переброска целых поддонов: проход 2", "[5/6] Уточнение размеров поддонов",
            "[6/6] Расчет завершен"}));
    // Progress belongs to stderr alone; stdout stays empty.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(quantities(), (QList<int>{8, 8}));
    EXPECT_EQ(count("select count(*) from Palletes"), 2);
}

TEST_P(CalculateCommandTest, QuietPrintsNothingButErrors) {
    const int order = addOrder(addMaterial(10, 3), 1000);
    addPosition(order, 4, 2000, 250, 16);
    CliResult outcome = korvane({"calculate", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(count("select count(*) from Solutions"), 2);

    // No colour makes a statement of the second run invalid, which shows that quiet mode still
    // prints errors and returns 1.
    addPosition(order, QVariant(), 2000, 250, 12);
    // Taken after the bad position is added, so it holds that row together with the pallets of the
    // first run, which the failed run must bring back.
    const QStringList before = resultTables();
    outcome = korvane({"calculate", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 1);
    // One line, even where the server's message has several.
    const QStringList err = lines(outcome.err);
    ASSERT_EQ(err.size(), 1) << outcome.err.toStdString();
    EXPECT_TRUE(err[0].startsWith("Ошибка расчета: ")) << err[0].toStdString();
    EXPECT_TRUE(err[0].contains("syntax error")) << err[0].toStdString();
    EXPECT_EQ(resultTables(), before);
}

// Sheets of an order without a weight limit make every pallet too heavy: splitting pallets runs
// to its pass limit and makes some hundred thousand empty pallets, which keeps the run busy.
TEST_P(CalculateCommandTest, CtrlCStopsTheRunAndRollsItBack) {
    const int order = addOrder(addMaterial(21, 50), QVariant());
    for (int i = 0; i < 300; ++i)
        addPosition(order, 4, 3600, 1500, 1);
    const QStringList before = resultTables();

    QProcess process;
    process.start(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"),
                  {"--settings", FSettings, "calculate"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray err;
    // Waits until some stage has begun its first pass, so that the signal arrives in the middle of
    // the work. The newline in the pattern ensures the whole line has come and keeps pass 10 from
    // matching. The state check ends the loop if the program exits early.
    while (!err.contains("проход 1\n") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        // Collected as bytes and decoded once at the end, because a read may stop inside a
        // Cyrillic letter.
        err += process.readAllStandardError();
    }
    ASSERT_EQ(process.state(), QProcess::Running) << "the run ended before it could be stopped";
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(120000));
    err += process.readAllStandardError();
    const QStringList printed = lines(QString::fromUtf8(err));
    // A process killed by SIGINT would count as crashed, so this proves the program caught the
    // signal and ended by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    // value() gives an empty string when nothing was printed, where last() must not be called on
    // an empty list.
    EXPECT_EQ(printed.value(printed.size() - 1), "Расчет прерван");
    EXPECT_FALSE(printed.contains("[6/6] Расчет завершен"));
    EXPECT_EQ(resultTables(), before);
}

// Supplies the parameters of the TEST_P cases, which have nothing to run with until they are
// instantiated.
KORVANE_INSTANTIATE_ENGINES(CalculateCommandTest);

// init makes a database of its own, so this runs on the embedded engine only.
TEST(InitDemoCommand, DemoOrdersAreCalculatedBeforeTheyAreArchived) {
    QTemporaryDir folder;
    ConnectionParams demo;
    demo.database = folder.filePath("Demo");
    const QString settings = writeSettings(folder, settingsFor(demo));
    for (const char* script : {"CreateKorvaneDemo.sqlite.sql", "CreateKorvaneDemo.postgres.sql"})
        QFile::copy(QDir(scriptFolder()).filePath(script),
                    folder.filePath(QStringLiteral("resources/") + script));
    const CliResult init = runKorvane({"--settings", settings, "init", "--demo"});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();

    TDataModule1 dm;
    dm.Connect(demo);
    // Some orders may already be in the archive, so orders, placed rows and positions are each
    // gathered from the working and archive tables together. An order archived before its
    // calculation would show 0 placed rows.
    const QStringList orders =
        queryRows(dm.ADOConnection1,
                  "select a.ID, (select count(*) from Solutions s where s.ApplicateID = a.ID) + "
                  "(select count(*) from Solutions_archive s where s.ApplicateID = a.ID), "
                  "(select count(*) from ApplicatePositions p where p.ApplicateID = a.ID) + "
                  "(select count(*) from ApplicatePositions_archive p where p.ApplicateID = a.ID) "
                  "from (select ID from Applicates union all select ID from Applicates_archive) a");
    ASSERT_EQ(orders.size(), 3);
    for (const QString& order : orders) {
        const QStringList cells = order.split(QLatin1Char('|'));
        // Needed beside the next check, which an order with no positions and no placed rows would
        // pass as 0 equals 0.
        EXPECT_GT(cells[1].toInt(), 0) << "order " << cells[0].toStdString();
        EXPECT_EQ(cells[1], cells[2]) << "every position placed, order " << cells[0].toStdString();
    }
}

} // namespace

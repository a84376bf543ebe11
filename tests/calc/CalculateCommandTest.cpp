// korvane calculate and korvane init --demo, run as the programs they are.
#include "CalcFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

using namespace korvane;
using namespace korvane::test;

namespace {

QString korvaneProgram() {
    return QStringLiteral(KORVANE_PROGRAM_DIR "/korvane");
}

void writeSettings(const QString& path, const ConnectionParams& params) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString base =
        params.engine == Engine::Sqlite ? sqliteDatabasePath(params) : params.database;
    file.write(QStringLiteral("[CONNECT]\nServ=%1\nBaza=%2\nLog=\nPass=\nEngine=%3\n")
                   .arg(params.engine == Engine::Postgres ? params.server : QString(), base,
                        engineName(params.engine))
                   .toUtf8());
}

struct Outcome {
    int exitCode = -1;
    QStringList err;
    QString out;
};

class CalculateCommandTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        FSettings = FFolder.filePath("example.ini");
        writeSettings(FSettings, params());
    }

    Outcome run(const QStringList& arguments) {
        QProcess process;
        process.start(korvaneProgram(), QStringList{"--settings", FSettings} + arguments);
        process.waitForFinished(120000);
        return {process.exitCode(),
                QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts),
                QString::fromUtf8(process.readAllStandardOutput())};
    }

    QTemporaryDir FFolder;
    QString FSettings;
};

TEST_P(CalculateCommandTest, ARunPrintsOneLinePerNotificationWhenStderrIsNoTerminal) {
    const int order = addOrder(addMaterial(10, 3), 1000);
    addPosition(order, 4, 2000, 250, 16);
    const Outcome outcome = run({"calculate"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(
        outcome.err,
        (QStringList{
            "[0/6] Подготовка расчета", "[1/6] Расщепление больших позиций",
            "[1/6] Расщепление больших позиций: проход 1", "[2/6] Начальное распределение поддонов",
            "[3/6] Расщепление исходных поддонов", "[3/6] Расщепление исходных поддонов: проход 1",
            "[4/6] Переброска целых поддонов", "[4/6] Переброска целых поддонов: проход 1",
            "[4/6] Переброска целых поддонов: проход 2", "[5/6] Уточнение размеров поддонов",
            "[6/6] Расчет завершен"}));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(quantities(), (QList<int>{8, 8}));
    EXPECT_EQ(count("select count(*) from Palletes"), 2);
}

TEST_P(CalculateCommandTest, QuietPrintsNothingButErrors) {
    const int order = addOrder(addMaterial(10, 3), 1000);
    addPosition(order, 4, 2000, 250, 16);
    Outcome outcome = run({"calculate", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, QStringList());
    EXPECT_EQ(count("select count(*) from Solutions"), 2);

    addPosition(order, QVariant(), 2000, 250, 12);
    const QStringList before = resultTables();
    outcome = run({"calculate", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_EQ(outcome.err.size(), 1);
    EXPECT_TRUE(outcome.err[0].startsWith("Ошибка расчета: ")) << outcome.err[0].toStdString();
    EXPECT_GT(outcome.err[0].size(), QString("Ошибка расчета: ").size());
    EXPECT_EQ(resultTables(), before);
}

// A single sheet over its weight limit keeps the run busy for a thousand passes or more.
TEST_P(CalculateCommandTest, CtrlCStopsTheRunAndRollsItBack) {
    const int order = addOrder(addMaterial(21, 50), 100);
    for (int i = 0; i < 5; ++i)
        addPosition(order, 4 + i, 3600, 1500, 1);
    const QStringList before = resultTables();

    QProcess process;
    process.start(korvaneProgram(), {"--settings", FSettings, "calculate"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray err;
    while (!err.contains("проход 1\n") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        err += process.readAllStandardError();
    }
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(120000));
    err += process.readAllStandardError();
    const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(lines.value(lines.size() - 1), "Расчет прерван");
    EXPECT_FALSE(lines.contains("[6/6] Расчет завершен"));
    EXPECT_EQ(resultTables(), before);
}

KORVANE_INSTANTIATE_ENGINES(CalculateCommandTest);

// init makes a database of its own, so this runs on the embedded engine only.
TEST(InitDemoCommand, DemoOrdersAreCalculatedBeforeTheyAreArchived) {
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("resources");
    for (const char* script : {"CreateKorvaneDemo.sqlite.sql", "CreateKorvaneDemo.postgres.sql"})
        QFile::copy(QDir(scriptFolder()).filePath(script),
                    folder.filePath(QStringLiteral("resources/") + script));
    ConnectionParams demo;
    demo.database = folder.filePath("Demo");
    const QString settings = folder.filePath("resources/example.ini");
    writeSettings(settings, demo);
    QProcess process;
    process.start(korvaneProgram(), {"--settings", settings, "init", "--demo"});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    TDataModule1 dm;
    dm.Connect(demo);
    TQuery query(dm.ADOConnection1,
                 "select a.ID, (select count(*) from Solutions s where s.ApplicateID = a.ID) + "
                 "(select count(*) from Solutions_archive s where s.ApplicateID = a.ID), "
                 "(select count(*) from ApplicatePositions p where p.ApplicateID = a.ID) + "
                 "(select count(*) from ApplicatePositions_archive p where p.ApplicateID = a.ID) "
                 "from (select ID from Applicates union all select ID from Applicates_archive) a");
    query.open();
    ASSERT_EQ(query.recordCount(), 3);
    for (query.first(); !query.eof(); query.next()) {
        EXPECT_GT(query.value(1).toInt(), 0) << "order " << query.value(0).toInt();
        EXPECT_EQ(query.value(1).toInt(), query.value(2).toInt()) << "every position placed";
    }
}

} // namespace

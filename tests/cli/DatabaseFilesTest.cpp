// The command line never opens a file of the embedded database it works on beside its connection:
// the database, its journals and any link to them are refused as order sheet and as report
// target, before anything changes; and a database is created whole or not at all.
#include "CliRunner.h"
#include "FileKinds.h"
#include "Query.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace korvane;
using namespace korvane::test;

namespace {

const QString Refused = "нельзя открыть или перезаписать";

class DatabaseFilesCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectSettings values;
        values.baza = dir.filePath("Demo.sqlite");
        settings = writeSettings(dir, values);
        const CliResult init = korvane({"init", "--demo"});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        database = values.baza;
        // A connection of the test's keeps the write-ahead journal there, as a running window
        // does, so that its bytes can be compared too.
        ConnectionParams params;
        params.database = database;
        reader.open(params);
        reader.execute("insert into Colors (Code, Name) values ('RAL 1000', 'Зелёно-бежевый')");
        ASSERT_TRUE(QFile::link(database, dir.filePath("link.xlsx")));
        ASSERT_TRUE(QFile::link(database, dir.filePath("link.pdf")));
    }
    CliResult korvane(const QStringList& args) {
        return runKorvane(QStringList{"--settings", settings} + args);
    }
    QStringList orders() { return queryRows(reader, "select Number from Applicates"); }
    int orderId() { return queryRows(reader, "select ID from Applicates").value(0).toInt(); }

    QTemporaryDir dir;
    QString settings;
    QString database;
    TDbConnection reader;
};

TEST_F(DatabaseFilesCliTest, TheDatabaseItsJournalOrALinkIsRefusedAsOrderSheetArchivingNothing) {
    const QStringList working = orders();
    ASSERT_EQ(working.size(), 1);
    for (const QString& sheet : {database, database + "-wal", dir.filePath("link.xlsx")}) {
        const CliResult r = korvane({"import", sheet, "--number", "N-1", "--customer", "К",
                                     "--max-weight", "1000", "--material", "2"});
        EXPECT_EQ(r.exitCode, 1) << sheet.toStdString();
        EXPECT_TRUE(r.err.contains(Refused)) << r.err.toStdString();
        EXPECT_EQ(orders(), working) << "the working order was archived";
    }
    EXPECT_EQ(queryRows(reader, "pragma integrity_check"), QStringList{"ok"});
}

TEST_F(DatabaseFilesCliTest, NoReportOrPdfIsWrittenOverTheDatabaseOrItsJournals) {
    const QByteArray file = bytesReadAside(database);
    const QByteArray journal = bytesReadAside(database + "-wal");
    ASSERT_NE(journal, "<none>");
    for (const QString& target : {database, database + "-wal", database + "-journal",
                                  dir.filePath("link.xlsx"), dir.filePath("link.pdf")}) {
        const CliResult r = korvane({"report", QString::number(orderId()), "--out", target});
        EXPECT_EQ(r.exitCode, 1) << target.toStdString();
        EXPECT_TRUE(r.err.contains(Refused)) << r.err.toStdString();
        EXPECT_EQ(bytesReadAside(database), file) << target.toStdString();
        EXPECT_EQ(bytesReadAside(database + "-wal"), journal) << target.toStdString();
    }
    EXPECT_FALSE(QFile::exists(database + "-journal"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.pdf")).isSymLink());
    EXPECT_EQ(queryRows(reader, "pragma integrity_check"), QStringList{"ok"});
}

// "init" never touches a database that is there, and of two at once on one new name exactly one
// creates it, whole; the other changes nothing and removes nothing but its own file.
TEST_F(DatabaseFilesCliTest, InitLeavesAnExistingDatabaseAndOfTwoAtOnceOneCreatesIt) {
    const QByteArray file = bytesReadAside(database);
    const CliResult again = korvane({"init"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("База данных уже существует")) << again.err.toStdString();
    EXPECT_EQ(bytesReadAside(database), file);

    for (int trial = 0; trial < 6; ++trial) {
        QTemporaryDir fresh;
        ConnectSettings values;
        values.baza = fresh.filePath("New.sqlite");
        const QString freshSettings = writeSettings(fresh, values);
        QProcess first, second;
        for (QProcess* init : {&first, &second})
            init->start(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"),
                        {"--settings", freshSettings, "init", "--demo"});
        ASSERT_TRUE(first.waitForFinished(120000) && second.waitForFinished(120000));
        EXPECT_EQ((first.exitCode() == 0) + (second.exitCode() == 0), 1)
            << "trial " << trial << ": " << first.readAllStandardError().data() << " / "
            << second.readAllStandardError().data();
        EXPECT_EQ(QDir(fresh.path()).entryList({"New.sqlite*"}, QDir::Files),
                  QStringList{"New.sqlite"});
        TDbConnection created;
        ConnectionParams params;
        params.database = values.baza;
        created.open(params);
        EXPECT_EQ(queryRows(created, "pragma integrity_check"), QStringList{"ok"});
        EXPECT_EQ(queryRows(created, "select count(*) from Applicates_archive"), QStringList{"2"});
    }
}

} // namespace

// Files held off limits (an open embedded database and its journals) are refused by every reader
// and writer of files a user names before anything is opened, whatever name or link leads to
// them, and left byte for byte as they were.
#include "OffLimitsFiles.h"
#include "Exception.h"
#include "FileKinds.h"
#include "SheetReader.h"
#include "TestWorkbooks.h"
#include "WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace korvane;
using namespace korvane::test;

namespace {

const QStringList DatabaseSuffixes{QString(), "-wal", "-shm", "-journal"};
const QString Why = "это файл базы данных «base.sqlite», с которой работает программа";

class OffLimitsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A "database" that is a readable order sheet, so that only the guard stops its reading.
        writeCsv(path("base.sqlite"), orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
        writeBytes(path("base.sqlite-wal"), "journal");
        ASSERT_TRUE(QFile::link(path("base.sqlite"), path("link.csv")));
        ASSERT_TRUE(QFile::link(path("base.sqlite-wal"), path("wal-link.xlsx")));
        ASSERT_EQ(::link(QFile::encodeName(path("base.sqlite")).constData(),
                         QFile::encodeName(path("hard.csv")).constData()),
                  0);
        ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
        ASSERT_TRUE(QFile::link(FDir.path(), path("elsewhere/same")));
        guard.emplace(path("base.sqlite"), DatabaseSuffixes, Why);
    }

    QString path(const QString& name) const { return FDir.filePath(name); }
    static void writeBytes(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray bytes(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<none>");
    }
    // The files of the "database" as they are now.
    QList<QByteArray> databaseBytes() const {
        QList<QByteArray> all;
        for (const QString& suffix : DatabaseSuffixes)
            all.append(bytes(path("base.sqlite" + suffix)));
        return all;
    }

    // Every way to name a member of the database: itself, a companion, links, another folder.
    const QStringList Members{"base.sqlite",   "base.sqlite-wal", "link.csv",
                              "wal-link.xlsx", "hard.csv",        "elsewhere/same/base.sqlite"};

    QTemporaryDir FDir;
    std::optional<TOffLimitsFile> guard;
};

TEST_F(OffLimitsFilesTest, EveryNameOfADatabaseFileIsRefusedAsAnOrderSheet) {
    for (const QString& name : Members) {
        try {
            ReadActiveSheet(path(name));
            ADD_FAILURE() << name.toStdString() << ": read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Файл «" + QDir::toNativeSeparators(path(name)) +
                                       "» нельзя открыть или перезаписать: " + Why +
                                       ". Выберите другой файл.");
        }
    }
    // Once the database is closed, the same file is an ordinary file again.
    guard.reset();
    EXPECT_EQ(ReadActiveSheet(path("hard.csv")).rowCount(), 2);
}

TEST_F(OffLimitsFilesTest, NoReportIsWrittenOverADatabaseFileOrAJournalYetToCome) {
    TWorkbookWriter book;
    book.addWorksheet().setCell(1, 1, QStringLiteral("раскладка"));
    const QList<QByteArray> before = databaseBytes();
    // A journal that does not exist yet would be taken for the database's own when it appears.
    for (const QString& name : Members + QStringList{"base.sqlite-journal", "base.sqlite-shm"}) {
        try {
            book.saveAs(path(name));
            ADD_FAILURE() << name.toStdString() << ": saved";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains("нельзя открыть или перезаписать")) << e.what();
        }
    }
    EXPECT_EQ(databaseBytes(), before);
    EXPECT_TRUE(QFileInfo(path("link.csv")).isSymLink());
    EXPECT_EQ(QDir(FDir.path()).entryList({".~*"}, QDir::Hidden | QDir::Files), QStringList());
    // Beside the database, other names are written as usual.
    book.saveAs(path("base.sqlite.xlsx"));
    EXPECT_TRUE(QFileInfo(path("base.sqlite.xlsx")).isFile());
}

} // namespace

/*
 * Follows an SQL script from file to server: bytes become lines, lines become batches divided by
 * GO, and the batches run in turn until one fails. The first two steps are tested without a
 * database, the third against the database engines. A last test compares the columns of the
 * working tables with those of their archive twins.
 */
#include "TestDatabase.h"

#include "Errors.h"
#include "ScriptRunner.h"

#include <QFile>
#include <QTemporaryDir>

using namespace korvane;
using namespace korvane::test;

namespace {

// A line divides only if it holds nothing but "go", in any case, with blanks allowed around it.
TEST(ScriptBatches, GoLinesSeparateBatches) {
    struct Case {
        const char* name;
        QStringList lines;
        QStringList batches;
    };
    // Lines of a batch are joined with "\r\n", and stretches with only blanks give no batch.
    // Blanks at the outer ends of a batch are dropped: "  a" and "b  " become "a\r\nb".
    const QList<Case> cases = {
        {"no GO", {"create a;", "create b;"}, {"create a;\r\ncreate b;"}},
        {"trailing GO", {"one", "GO"}, {"one"}},
        {"lower-case go", {"one", "  go\t", "two"}, {"one", "two"}},
        {"mixed case", {"one", "gO", "two"}, {"one", "two"}},
        {"blank stretch", {"one", "GO", "", "   ", "GO", "two"}, {"one", "two"}},
        {"GO with a count is text", {"one", "GO 2", "two"}, {"one\r\nGO 2\r\ntwo"}},
        {"GO; is text", {"one", "GO;"}, {"one\r\nGO;"}},
        {"lines kept untrimmed", {"  a", "b  ", "GO"}, {"a\r\nb"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitScriptBatches(c.lines), c.batches) << c.name;
}

TEST(ScriptBatches, ReadsEncodingsAndLineEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sql");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The leading bytes are the UTF-8 mark and must not end up in the first line. All three line
    // ends divide, and "\r\n" counts as one, or an empty line would follow "one".
    file.write("\xEF\xBB\xBFone\r\ntwo\nthree\rfour");
    file.close();
    EXPECT_EQ(ReadScriptLines(path), (QStringList{"one", "two", "three", "four"}));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString text = "привет\r\nGO\r\n";
    // These two bytes mark little-endian UTF-16. Each code unit takes two bytes, hence the doubled
    // size. The final line end must not give an empty third line.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    file.write(utf16);
    file.close();
    EXPECT_EQ(ReadScriptLines(path), (QStringList{"привет", "GO"}));
}

class ScriptRunnerTest : public EngineTest {};

TEST_P(ScriptRunnerTest, FailingBatchStopsTheScriptWithTheServerMessage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sql");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three batches: the first is good, the second fails, the third would be good if it were
    // reached.
    file.write("create table t1 (x integer);\ninsert into t1 values (1);\ngo\n"
               "insert into no_such_table values (1);\nGO\ncreate table t2 (x integer);\n");
    file.close();
    // Schema scripts are the owner's to run.
    TDbConnection owner;
    owner.open(ownerParams());
    try {
        ExecuteScript(owner, path);
        FAIL() << "the script ran through";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("no_such_table", Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // Batches that ran before the failure keep their effect; the script is not undone as a whole.
    EXPECT_EQ(queryRows(owner, "select count(*) from t1"), QStringList{"1"})
        << "earlier batches stay";
    // The table was never created, so reading it has to fail.
    EXPECT_THROW(queryRows(owner, "select count(*) from t2"), EDatabaseError)
        << "later batches not run";
}

TEST_P(ScriptRunnerTest, SchemaHasEveryTableWithArchiveTwinsInTheSameColumnOrder) {
    for (const char* table : {"Applicates", "ApplicatePositions", "Palletes", "Solutions"}) {
        // Field names come with the open query even when the table has no rows.
        TQuery working(connection(), QString("select * from %1").arg(table));
        working.open();
        TQuery archive(connection(), QString("select * from %1_archive").arg(table));
        archive.open();
        QStringList a, b;
        for (const QString& f : working.fieldNames())
            a << f.toLower();
        for (const QString& f : archive.fieldNames())
            b << f.toLower();
        // Compared as lists, so the order counts as well as the names; the case does not, as
        // engines may report it differently.
        EXPECT_EQ(a, b) << table;
    }
    EXPECT_GE(scalar("select count(*) from Colors").toInt(), 12);
    EXPECT_GE(scalar("select count(*) from Materials").toInt(), 3);
}

KORVANE_INSTANTIATE_ENGINES(ScriptRunnerTest);

} // namespace

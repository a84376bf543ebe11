// Finding the server, finding the schema script and running it.
#include "DatabaseSteps.h"
#include "Errors.h"
#include "InstallerFixture.h"
#include "Query.h"
#include "ScriptRunner.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Each case feeds a cluster list and a socket flag to the scripted steps. Port 5432 is left out of
// the name, so it gives "."; port 5433 gives ".:5433". A cluster with its own socket folder has
// that folder in place of the dot. List order decides, not the port: 15/b on 5434 wins over 15/a
// on 5432.
TEST(FindSqlServer, TakesTheFirstListedClusterOrElseTheDefaultSocket) {
    struct Case {
        const char* name;
        QList<TServerInstance> instances;
        bool socket;
        bool found;
        const char* server;
    };
    const QList<Case> cases = {
        {"default port", {{"15/main", 5432, {}}}, false, true, "."},
        {"another port", {{"15/other", 5433, {}}}, false, true, ".:5433"},
        {"first of two", {{"15/b", 5434, {}}, {"15/a", 5432, {}}}, true, true, ".:5434"},
        {"own socket folder", {{"15/t", 54335, "/tmp/pg/sock"}}, false, true, "/tmp/pg/sock:54335"},
        {"socket only", {}, true, true, "."},
        {"nothing", {}, false, false, ""},
    };
    for (const Case& c : cases) {
        ScriptedSystemSteps steps;
        steps.instances = c.instances;
        steps.defaultSocket = c.socket;
        const TDatabaseServer server = FindSqlServer(steps);
        EXPECT_EQ(server.found, c.found) << c.name;
        EXPECT_EQ(server.name, c.server) << c.name;
        // The engine follows from whether a server was found, so a result without a server selects
        // the embedded database.
        EXPECT_EQ(server.engine(), c.found ? Engine::Postgres : Engine::Sqlite) << c.name;
        // In "first of two" the socket exists as well, and the name alone would not show whether
        // it had been consulted; the recorded calls do.
        EXPECT_EQ(steps.calls.contains("DefaultServerSocketExists"), c.instances.isEmpty())
            << c.name << ": the socket is looked at only when no cluster is listed";
    }
}

// The steps build on each other and can't be reordered: the script is first in neither folder,
// then only beside the installer, then in both, where the target folder wins.
TEST(FindSqlScript, PrefersTheTargetFolderThenTheInstallerFolder) {
    InstallerFolders folders;
    const QString target = folders.target();
    const QString installer = folders.installerDir();
    const QString name = "CreateKorvaneDemo.sql";
    EXPECT_EQ(FindSqlScript(target, installer, Engine::Postgres), installer + name)
        << "beside the installer, even when missing there";
    writeFile(installer + name, "x");
    EXPECT_EQ(FindSqlScript(target, installer, Engine::Postgres), installer + name);
    writeFile(target + "/" + name, "x");
    EXPECT_EQ(FindSqlScript(target, installer, Engine::Postgres), target + "/" + name);
    // A target that already ends in a slash must give the same path, without a doubled separator.
    EXPECT_EQ(FindSqlScript(target + "/", installer, Engine::Postgres), target + "/" + name);
    // The files written above carry the server script's name, so they do not satisfy the embedded
    // engine, and the answer falls back to the path beside the installer.
    EXPECT_EQ(FindSqlScript(target, installer, Engine::Sqlite),
              installer + "CreateKorvaneDemo.sqlite.sql");
}

class InstallScriptTest : public EngineTest {
protected:
    // Runs the script text on the test database; returns the number of batches sent.
    qint64 run(const QByteArray& text) {
        const QString path = FFolder.filePath("script.sql");
        writeFile(path, text);
        // The counter belongs to the connection and keeps growing, so the result is a difference.
        // When a batch fails, the exception leaves here and no count is returned.
        const qint64 before = connection().statementCount();
        ExecuteInstallScript(connection(), params(), path);
        return connection().statementCount() - before;
    }
    // Deletes itself and the script with the fixture, which googletest builds anew for each test.
    QTemporaryDir FFolder;
};

// A line holding just GO, in either case and with spaces around it, ends a batch. A stretch with
// nothing but white space is not sent: in "blank stretch" the text between the first two GO lines
// is dropped, leaving a4 and b4 as two batches. Without a GO, both statements travel as one.
TEST_P(InstallScriptTest, GoLinesSeparateTheBatchesThatRun) {
    struct Case {
        const char* name;
        const char* script;
        qint64 batches;
        QStringList tables;
    };
    const QList<Case> cases = {
        {"no GO",
         "create table a1 (x integer);\r\ncreate table b1 (x integer);\r\n",
         1,
         {"a1", "b1"}},
        {"trailing GO", "create table a2 (x integer);\nGO\n", 1, {"a2"}},
        {"lower-case go",
         "create table a3 (x integer);\n  go  \ncreate table b3 (x integer);",
         2,
         {"a3", "b3"}},
        {"blank stretch",
         "create table a4 (x integer);\nGO\n\n   \n\t\nGO\ncreate table b4 (x integer);\nGO",
         2,
         {"a4", "b4"}},
    };
    // All cases run in the same database, so each needs table names of its own; a repeated name
    // would make its create statement fail.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.script), c.batches) << c.name;
        // A count of 0 shows that the table exists and is empty; a missing table would throw
        // instead.
        for (const QString& table : c.tables)
            EXPECT_EQ(scalar("select count(*) from " + table).toInt(), 0) << c.name;
    }
}

TEST_P(InstallScriptTest, AFailingBatchStopsTheScriptAndKeepsWhatItsEngineKeeps) {
    // A try block is used since the message is checked too. FAIL() returns from the test, so the
    // checks below run only after the expected exception.
    try {
        run("create table s1 (x integer);\ninsert into s1 values (1);\nGO\n"
            "insert into missing_table values (1);\nGO\ncreate table s2 (x integer);\n");
        FAIL() << "the script ran through";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("missing_table")) << e.message().toStdString();
    }
    // On the embedded database the script is one write under the writer lock, so a failure takes
    // back the batches before it; on the server they stay.
    if (GetParam() == Engine::Sqlite)
        EXPECT_THROW(scalar("select count(*) from s1"), EDatabaseError);
    else
        EXPECT_EQ(scalar("select count(*) from s1").toInt(), 1);
    // The third batch comes after the failure and is not sent on either engine.
    EXPECT_THROW(scalar("select count(*) from s2"), EDatabaseError);
}

// The counts show that a second run adds no rows: the 12 seeded colours plus the one inserted here
// make 13, and the single order is still there.
TEST_P(InstallScriptTest, TheSchemaScriptRunsAgainOverItsDatabaseKeepingEveryRow) {
    exec("insert into Colors (Code, Name) values ('X 1', 'mine')");
    exec("insert into Applicates (Number, CustomerID, MatID) values ('N-1', 1, 1)");
    const QString schema =
        QDir(scriptFolder()).filePath(SchemaScriptName(GetParam() == Engine::Postgres));
    ExecuteInstallScript(connection(), params(), schema);
    EXPECT_EQ(scalar("select count(*) from Colors").toInt(), 13);
    EXPECT_EQ(scalar("select count(*) from Materials").toInt(), 4);
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 1);
}

KORVANE_INSTANTIATE_ENGINES(InstallScriptTest);

TEST(ConnectLine, MovesLaterBatchesIntoTheNamedDatabaseAndSkipsItsCreationWhenItExists) {
    KorvaneDemoOnServer database;
    QTemporaryDir folder;
    const QString path = folder.filePath("CreateKorvaneDemo.sql");
    // Three batches: create the database, move into it, fill the table. In round two the database
    // already exists, so sending the first batch again would fail; the script has to pass over it
    // and still run the rest.
    writeFile(path, "CREATE DATABASE \"KorvaneDemo\";\nGO\n\\connect \"KorvaneDemo\"\nGO\n"
                    "create table if not exists marker (x integer);\n"
                    "insert into marker values (1);\n");
    for (int round = 1; round <= 2; ++round) {
        // Each round starts from a new connection to the maintenance database, because the script
        // leaves its connection in the named one. The query below relies on that when it finds
        // marker.
        TDbConnection connection;
        const ConnectionParams maintenance = postgresParams();
        connection.open(maintenance);
        ExecuteInstallScript(connection, maintenance, path);
        TQuery rows(connection, "select count(*) from marker");
        rows.open();
        EXPECT_EQ(rows.value(0).toInt(), round) << "the second round keeps the first one's row";
    }
    EXPECT_TRUE(database.exists());
    TDbConnection maintenance;
    maintenance.open(postgresParams());
    // In PostgreSQL information_schema.tables covers the current database only, so this needs a
    // separate connection to the maintenance database.
    TQuery tables(maintenance, "select count(*) from information_schema.tables where "
                               "table_name = 'marker'");
    tables.open();
    EXPECT_EQ(tables.value(0).toInt(), 0) << "nothing went into the maintenance database";
}

// Here the connect line gets no special treatment and goes to the engine as SQL, which rejects it.
TEST(ConnectLine, IsAnOrdinaryBatchOnTheEmbeddedEngine) {
    QTemporaryDir folder;
    ConnectionParams params;
    params.database = "x";
    params.programFolder = folder.path() + "/";
    createEmptyDatabase(params);
    TDbConnection connection;
    connection.open(params);
    const QString path = folder.filePath("s.sql");
    writeFile(path, "\\connect \"KorvaneDemo\"\nGO\n");
    EXPECT_THROW(ExecuteInstallScript(connection, params, path), EDatabaseError);
}

} // namespace

#pragma once

#include "BDConnect.h"
#include "DbConnection.h"
#include "OrderSeeder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace korvane::test {

// The folder with the schema scripts of the source tree.
QString scriptFolder();

// The PostgreSQL server that the test command started ("KORVANE_TEST_PG_SERVER"), or empty.
QString postgresServer();

// The server role the test databases are used as ("KORVANE_TEST_PG_OPERATOR"), or empty for the
// owner. The role gets the operator's rights, and only those, in each database made for a test.
QString operatorRole();

// A fresh database with the schema and dictionaries, made for one test and dropped after it:
// a file in a temporary folder, or a database copied from a template on the test server.
class TestDatabase {
public:
    explicit TestDatabase(Engine engine);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Engine engine() const { return FParams.engine; }
    const ConnectionParams& params() const { return FParams; }

private:
    ConnectionParams FParams;
    std::unique_ptr<QTemporaryDir> FFolder;
};

// Connection parameters of the test server for a database name (the maintenance one by default).
ConnectionParams postgresParams(const QString& database = QStringLiteral("postgres"));

std::string engineLabel(const ::testing::TestParamInfo<Engine>& info);

// The files this process holds open whose paths begin with the prefix, as /proc/self/fd names
// them (a deleted file's name ends in " (deleted)").
QStringList openFilesOf(const QString& prefix);

// Every row of a query as text cells joined by "|" (a compact form for comparisons).
QStringList queryRows(TDbConnection& connection, const QString& sql);
// Every table an import or an archiving may change, row by row, each after a line naming it.
QStringList importedTablesRows(TDbConnection& connection);

// A test run once per engine, with a fresh database and a connected data module.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    TDataModule1& dm() { return *FDataModule; }
    TDbConnection& connection() { return FDataModule->ADOConnection1; }
    const ConnectionParams& params() const { return FDatabase->params(); }
    // The test's database as its owner, who creates and changes the schema: the operator's
    // parameters without the operator's login (the owner connects as the operating-system user).
    ConnectionParams ownerParams() const;
    // Writes orders, positions and pallets into the test's database.
    OrderSeeder seeder() { return OrderSeeder(connection()); }

    // Runs a statement on a scratch query of its own.
    void exec(const QString& sql);
    // Runs a statement that changes the schema, as its owner, where the test works as an operator
    // (who may not): on a connection of the owner's, after which the operator's rights are given
    // again for what it made. Otherwise as exec.
    void execAsOwner(const QString& sql);
    // First column of the first row, or a null value.
    QVariant scalar(const QString& sql);
    // Every row of a query as text cells joined by "|" (a compact form for comparisons).
    QStringList rows(const QString& sql);

    std::unique_ptr<TestDatabase> FDatabase;
    std::unique_ptr<TDataModule1> FDataModule;
};

} // namespace korvane::test

#define KORVANE_INSTANTIATE_ENGINES(Suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Engines, Suite, ::testing::Values(::korvane::Engine::Sqlite, ::korvane::Engine::Postgres), \
        ::korvane::test::engineLabel)

/*
 * Gives each test its own database and removes it afterwards. For SQLite the schema script runs in
 * a temporary folder; for PostgreSQL the database is copied from a template that is built once per
 * schema text under a server lock. The fixture creates the database before connecting the data
 * module and releases them in reverse. The remaining helpers turn query results and open file
 * names into string lists that tests can compare.
 */
#include "TestDatabase.h"

#include "DatabaseSetup.h"
#include "ScriptRunner.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace korvane::test {

QString scriptFolder() {
    return QStringLiteral(KORVANE_SCRIPT_DIR);
}

QString postgresServer() {
    return qEnvironmentVariable("KORVANE_TEST_PG_SERVER");
}

QString operatorRole() {
    return qEnvironmentVariable("KORVANE_TEST_PG_OPERATOR");
}

ConnectionParams postgresParams(const QString& database) {
    ConnectionParams params;
    params.engine = Engine::Postgres;
    params.server = postgresServer();
    params.database = database;
    // The empty login stands for the owner. The TestDatabase constructor puts the operator's role
    // in only after the owner has granted its rights.
    params.login = QString();
    return params;
}

namespace {

// Tells the databases of one process apart; the process id in the name does so between processes.
QAtomicInt databaseCounter;

// Runs statements on the maintenance database through a short-lived connection of its own.
class Maintenance {
public:
    Maintenance() {
        FConnection.open(postgresParams());
        // Keeps PostgreSQL from sending a notice when "drop database if exists" finds nothing to
        // drop.
        exec(QStringLiteral("set client_min_messages = warning"));
    }
    void exec(const QString& sql) { FConnection.execute(sql, 300); }
    bool exists(const QString& database) {
        QSqlQuery q(FConnection.database());
        q.exec(QStringLiteral("select 1 from pg_database where datname = %1")
                   .arg(SqlDialect::quoted(database)));
        return q.next();
    }

private:
    // One connection serves the object's whole life, so a session lock taken through exec still
    // holds for the later calls.
    TDbConnection FConnection;
};

// The first 12 hex digits of the PostgreSQL script's SHA-1. A changed script gives another name,
// so an outdated template is not picked up.
QString schemaHash() {
    QFile file(QDir(scriptFolder()).filePath(SchemaScriptName(true)));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().left(12));
}

// One template per schema version, made once under an advisory lock so that test programs
// running side by side do not race.
QString templateDatabase() {
    // Only the first successful call in a process asks the server. The name is stored at the very
    // end, so a call that throws leaves it empty and the next one tries again.
    static QString name;
    if (!name.isEmpty())
        return name;
    const QString candidate = QStringLiteral("korvane_template_") + schemaHash();
    {
        // The advisory lock belongs to this object's session, so taking it, checking, building and
        // unlocking must all go through the same Maintenance.
        Maintenance maintenance;
        maintenance.exec(QStringLiteral("select pg_advisory_lock(4242)"));
        if (!maintenance.exists(candidate)) {
            // The schema is built under a second name and renamed when complete. If the script
            // fails halfway, the candidate name does not exist yet, and the next builder drops
            // what was left behind.
            const QString building = candidate + QStringLiteral("_build");
            maintenance.exec(QStringLiteral("drop database if exists ") + building);
            maintenance.exec(QStringLiteral("create database ") + building);
            {
                // This connection has its own scope because PostgreSQL refuses to rename a
                // database while a session is connected to it.
                ConnectionParams params = postgresParams(building);
                TDbConnection connection;
                connection.open(params);
                ExecuteScript(connection, QDir(scriptFolder()).filePath(SchemaScriptName(true)));
            }
            maintenance.exec(
                QStringLiteral("alter database %1 rename to %2").arg(building, candidate));
        }
        maintenance.exec(QStringLiteral("select pg_advisory_unlock(4242)"));
    }
    name = candidate;
    return name;
}

} // namespace

TestDatabase::TestDatabase(Engine engine) {
    FParams.engine = engine;
    if (engine == Engine::Sqlite) {
        // The folder is a member, so it lasts as long as the TestDatabase and is deleted with it;
        // the destructor has no SQLite work of its own.
        FFolder = std::make_unique<QTemporaryDir>();
        FParams.programFolder = FFolder->path() + QLatin1Char('/');
        FParams.database = QStringLiteral("KorvaneTest");
        createEmptyDatabase(FParams);
        TDbConnection connection;
        connection.open(FParams);
        ExecuteScript(connection, QDir(scriptFolder()).filePath(SchemaScriptName(false)));
        return;
    }
    if (postgresServer().isEmpty())
        throw std::runtime_error("KORVANE_TEST_PG_SERVER is not set: run the tests with the "
                                 "test command, which starts the PostgreSQL server");
    const QString source = templateDatabase();
    // Replaces all of FParams, engine included. Process 4711 gets korvane_t4711_0, then
    // korvane_t4711_1.
    FParams = postgresParams(QStringLiteral("korvane_t%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(databaseCounter.fetchAndAddRelaxed(1)));
    Maintenance maintenance;
    // Process ids come round again, so an earlier run that ended without cleaning up may have left
    // this name.
    maintenance.exec(QStringLiteral("drop database if exists ") + FParams.database);
    maintenance.exec(
        QStringLiteral("create database %1 template %2").arg(FParams.database, source));
    if (operatorRole().isEmpty())
        return;
    // Made by the owner; the test works as the plant's operators do.
    {
        TDbConnection owner;
        owner.open(FParams);
        GrantOperator(owner, operatorRole(), scriptFolder());
    }
    // Set last, because the grants above need the owner's connection, which an empty login gives.
    FParams.login = operatorRole();
}

TestDatabase::~TestDatabase() {
    if (FParams.engine != Engine::Postgres)
        return;
    try {
        Maintenance maintenance;
        // The force option ends sessions still connected, which would otherwise make the drop
        // fail. Exceptions stop here, since one leaving a destructor would end the test program.
        maintenance.exec(
            QStringLiteral("drop database if exists %1 with (force)").arg(FParams.database));
    } catch (...) {
    }
}

// GoogleTest puts this label into the test's name, where only letters, digits and underscores are
// allowed.
std::string engineLabel(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Postgres ? "Postgres" : "Sqlite";
}

void EngineTest::SetUp() {
    FDatabase = std::make_unique<TestDatabase>(GetParam());
    FDataModule = std::make_unique<TDataModule1>();
    FDataModule->Connect(FDatabase->params());
}

void EngineTest::TearDown() {
    // The data module goes first, so that its connection is gone before the database under it is
    // dropped or its folder deleted.
    FDataModule.reset();
    FDatabase.reset();
}

void EngineTest::exec(const QString& sql) {
    TQuery query(connection(), sql);
    query.exec();
}

ConnectionParams EngineTest::ownerParams() const {
    ConnectionParams owner = params();
    // Only the operator's own login is cleared; SQLite parameters and any other login come back
    // unchanged.
    if (owner.engine == Engine::Postgres && owner.login == operatorRole())
        owner.login.clear();
    return owner;
}

void EngineTest::execAsOwner(const QString& sql) {
    // SQLite has no roles, and an empty login is already the owner, so the test's own connection
    // will do.
    if (params().engine != Engine::Postgres || params().login.isEmpty()) {
        exec(sql);
        return;
    }
    TDbConnection owner;
    owner.open(ownerParams());
    owner.execute(sql);
    GrantOperator(owner, operatorRole(), scriptFolder());
}

QVariant EngineTest::scalar(const QString& sql) {
    TQuery query(connection(), sql);
    query.open();
    return query.value(0);
}

QStringList EngineTest::rows(const QString& sql) {
    return queryRows(connection(), sql);
}

// Sorting by the first column puts the rows in a comparable order, so lists taken before and after
// an operation can be matched line by line. A table without rows still leaves its "== Customers"
// kind of line.
QStringList importedTablesRows(TDbConnection& connection) {
    QStringList all;
    for (const char* table : {"Customers", "Applicates", "ApplicatePositions", "Palletes",
                              "Solutions", "Applicates_archive", "ApplicatePositions_archive",
                              "Palletes_archive", "Solutions_archive", "Colors", "Materials"})
        all += QStringList{QString("== %1").arg(table)} +
               queryRows(connection, QString("select * from %1 order by 1").arg(table));
    return all;
}

QStringList openFilesOf(const QString& prefix) {
    QStringList found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The System filter also lets through links to sockets, pipes and files that no longer exist,
    // which entryList would otherwise leave out.
    for (const QString& fd :
         fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(prefix))
            found.append(target);
    }
    return found;
}

// A row holding 1 and abc becomes "1|abc". A query without rows gives an empty list.
QStringList queryRows(TDbConnection& connection, const QString& sql) {
    TQuery query(connection, sql);
    query.open();
    QStringList result;
    for (query.first(); !query.eof(); query.next()) {
        QStringList cells;
        for (int c = 0; c < query.fieldCount(); ++c)
            cells.append(TQuery::displayText(query.value(c)));
        result.append(cells.join(QLatin1Char('|')));
    }
    return result;
}

} // namespace korvane::test

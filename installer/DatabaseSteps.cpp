/*
 * Picks the database engine for an installation and builds the database from a schema script.
 * FindSqlServer settles the engine, and CreateDatabase turns that into connection parameters,
 * finds the script and passes both to ExecuteInstallScript. One batch loop serves both engines: on
 * a server a \connect batch reopens the connection on another database, on the embedded engine the
 * whole script is a single write transaction. Failures found here leave as exceptions.
 */
#include "DatabaseSteps.h"

#include "DatabaseSetup.h"
#include "Errors.h"
#include "ProgramFiles.h"
#include "Query.h"
#include "ScriptRunner.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace korvane {

namespace {

constexpr int DefaultServerPort = 5432;
constexpr int BatchTimeoutSeconds = 30;

// Something to connect to before the script has created its own database.
const QString MaintenanceDatabase = QStringLiteral("postgres");

// The database a \connect batch names, or empty for an ordinary batch.
QString connectTarget(const QString& batch) {
    // Group 1 is a quoted name in which "" stands for one quote, group 2 a bare word: \connect
    // "a""b" names a"b, \connect ab names ab. The anchors reject a batch with further statements
    // around the line.
    static const QRegularExpression marker(
        QStringLiteral("^\\\\connect[ \\t]+(?:\"((?:[^\"]|\"\")+)\"|([^\\s\"]+))$"));
    const QRegularExpressionMatch match = marker.match(batch);
    if (!match.hasMatch())
        return QString();
    // Group 1 needs at least one character to match, so a length of zero means the bare form
    // matched.
    if (match.capturedLength(1) > 0)
        return match.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return match.captured(2);
}

// pg_database lists the databases of the whole cluster, so the question can be asked from the
// maintenance database. The name is compared exactly, including case.
bool databaseExists(TDbConnection& connection, const QString& name) {
    TQuery query(connection, QStringLiteral("select 1 from pg_database where datname = :name"));
    query.setParam(QStringLiteral("name"), name);
    query.open();
    return !query.isEmpty();
}

// Returns -1 when no batch switches databases; the script then runs from its first batch.
qsizetype firstConnectBatch(const QStringList& batches) {
    for (qsizetype i = 0; i < batches.size(); ++i)
        if (!connectTarget(batches[i]).isEmpty())
            return i;
    return -1;
}

} // namespace

// A socket folder always brings its port along, as in "/tmp:5432"; without a folder the default
// port shortens to "." and port 5433 gives ".:5433".
QString ServerName(const TServerInstance& instance) {
    if (!instance.socketFolder.isEmpty())
        return instance.socketFolder + QLatin1Char(':') + QString::number(instance.port);
    if (instance.port == DefaultServerPort)
        return QStringLiteral(".");
    return QStringLiteral(".:") + QString::number(instance.port);
}

TDatabaseServer FindSqlServer(ISystemSteps& steps) {
    const QList<TServerInstance> instances = steps.ServerInstances();
    if (!instances.isEmpty())
        return {true, ServerName(instances.first())};
    // Asked only when no cluster is listed. The "." matches what ServerName gives for the default
    // port without a folder.
    if (steps.DefaultServerSocketExists())
        return {true, QStringLiteral(".")};
    return {false, QString()};
}

QString InstallScriptName(Engine engine) {
    return engine == Engine::Postgres ? QStringLiteral("CreateKorvaneDemo.sql")
                                      : QStringLiteral("CreateKorvaneDemo.sqlite.sql");
}

QString FindSqlScript(const QString& targetFolder, const QString& installerFolder, Engine engine) {
    const QString inTarget = WithTrailingSeparator(targetFolder) + InstallScriptName(engine);
    if (QFileInfo(inTarget).isFile())
        return inTarget;
    // Returned unchecked, so the caller has to test that the file exists.
    return WithTrailingSeparator(installerFolder) + InstallScriptName(engine);
}

void ExecuteInstallScript(TDbConnection& connection, const ConnectionParams& params,
                          const QString& scriptPath) {
    const QStringList batches = SplitScriptBatches(ReadScriptLines(scriptPath));
    qsizetype start = 0;
    const bool server = params.engine == Engine::Postgres;
    // An embedded database already there may be in use by the program: the script's additions
    // take their turn with its writes, as one write of their own.
    std::optional<TWriterTransaction> turn;
    if (!server)
        turn.emplace(connection, BatchTimeoutSeconds);
    // An embedded script has no marker and runs from its first batch every time.
    const qsizetype marker = server ? firstConnectBatch(batches) : -1;
    // With the batches create database, \connect "X", create table, the marker is 1. If X exists,
    // the run starts there: creation is skipped, the connection still moves to X, and the table
    // batch runs inside it.
    if (marker >= 0 && databaseExists(connection, connectTarget(batches[marker])))
        start = marker; // a database made by an earlier installation is kept with its data
    for (qsizetype i = start; i < batches.size(); ++i) {
        const QString target = server ? connectTarget(batches[i]) : QString();
        if (target.isEmpty()) {
            connection.executeBatch(batches[i], BatchTimeoutSeconds);
            continue;
        }
        // Only the database name changes; server and engine stay those of the caller. The
        // connection is left on the last database named.
        ConnectionParams moved = params;
        moved.database = target;
        connection.open(moved);
    }
    // Reached only when every batch succeeded, since a failing batch leaves the loop by an
    // exception.
    if (turn)
        turn->commit();
}

void CreateDatabase(const TDatabaseServer& server, const QString& targetFolder,
                    const QString& installerFolder) {
    const Engine engine = server.engine();
    const QString script = FindSqlScript(targetFolder, installerFolder, engine);
    if (!QFileInfo(script).isFile())
        throw Exception(InstallScriptName(engine) + QStringLiteral(" was not found."));
    ConnectionParams params;
    params.engine = engine;
    if (engine == Engine::Postgres) {
        // As the operating-system user, without a password, like the installed program.
        params.server = server.name;
        params.database = MaintenanceDatabase;
    } else {
        params.database = setup::DatabaseName;
        params.programFolder = WithTrailingSeparator(targetFolder);
        const QString path = sqliteDatabasePath(params);
        // A new database appears whole, so a program started meanwhile never opens half of it.
        if (!QFileInfo::exists(path)) {
            // The script runs on the connection handed to the callback, not on one opened here.
            CreateSqliteFile(path, [&](TDbConnection& connection) {
                ExecuteInstallScript(connection, params, script);
            });
            return;
        }
    }
    // Taken for a server and for an embedded file that already exists; the latter is opened in
    // place and given the script again.
    TDbConnection connection;
    connection.open(params);
    ExecuteInstallScript(connection, params, script);
}

} // namespace korvane

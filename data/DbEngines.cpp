/*
 * Opens the database on either engine: turns the connection parameters into a Qt driver connection
 * and prepares it for the statements that follow. TDbConnection::open() has closed the earlier
 * connection and removed its name before it calls openSqlite() or openPostgres(), and both report
 * a failed opening by throwing. A server connection takes two steps, AddPostgres() to register it
 * and OpenPostgres() to open it.
 */
#include "DbEngines.h"

#include "DbErrorKinds.h"
#include "DbHandles.h"
#include "SqliteFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>
#include <sqlite3.h>

namespace korvane {

namespace {

// An empty host or a port of -1 means not given: the setter is not called and the driver's default
// holds.
struct ServerAddress {
    QString host;
    int port = -1;
};

// "host", "host:port", "/socket/folder", "/socket/folder:port", "." or ".:port" or "".
ServerAddress parseServer(const QString& server) {
    ServerAddress address;
    QString text = server.trimmed();
    // The last colon splits off a port only when a whole number follows it: "db:5433" gives host
    // "db" and port 5433, ".:5433" gives an empty host with that port, and "db:x" stays whole as
    // the host.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const int port = text.mid(colon + 1).toInt(&ok);
        if (ok) {
            address.port = port;
            text = text.left(colon);
        }
    }
    if (text != QLatin1String("."))
        address.host = text;
    return address;
}

} // namespace

QSqlDatabase AddPostgres(const QString& name, const ConnectionParams& params,
                         const QString& database) {
    // Checked before the connection is registered: a bad TLS setting throws.
    const QString options = postgresConnectOptions(params.server, params.tls, params.programFolder,
                                                   TDbConnection::ConnectTimeoutSeconds);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    const ServerAddress address = parseServer(params.server);
    if (!address.host.isEmpty())
        db.setHostName(address.host);
    if (address.port > 0)
        db.setPort(address.port);
    db.setDatabaseName(database);
    db.setConnectOptions(options);
    if (!params.login.trimmed().isEmpty())
        db.setUserName(params.login);
    return db;
}

bool OpenPostgres(QSqlDatabase& db, const ConnectionParams& params) {
    if (params.login.trimmed().isEmpty())
        return db.open();
    // The trim serves only the test above; the login itself is passed as typed.
    return db.open(params.login, params.password);
}

const QStringList& SqliteFileSuffixes() {
    static const QStringList suffixes = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                         QStringLiteral("-journal")};
    return suffixes;
}

QString sqliteDatabasePath(const ConnectionParams& params) {
    QString name = params.database.trimmed();
    if (name.isEmpty())
        return QString();
    // Anything after the last dot counts as an extension: "base" becomes "base.sqlite", while
    // "orders.v2" stays as it is. With the program folder "/opt/app" the first ends as
    // "/opt/app/base.sqlite".
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".sqlite");
    if (QFileInfo(name).isRelative()) {
        QString folder = params.programFolder;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        name = folder + name;
    }
    return QFileInfo(name).absoluteFilePath();
}

void TDbConnection::openSqlite(const ConnectionParams& params) {
    const QString path = sqliteDatabasePath(params);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        fail(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    FDatabase = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    FDatabase.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                    .arg(ConnectTimeoutSeconds * 1000));
    // mode=rw stops SQLite from creating the file should it vanish after the check above. Full
    // encoding keeps a "?" or "#" in a folder name from being read as the start of the URI's
    // parameters.
    FDatabase.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                              QStringLiteral("?mode=rw"));
    if (!FDatabase.open())
        fail(DatabaseErrorText(FDatabase.lastError()));
    FOffLimits = std::make_unique<TOffLimitsFile>(
        path, SqliteFileSuffixes(),
        QStringLiteral("это файл базы данных «%1», с которой работает программа")
            .arg(QDir::toNativeSeparators(path)));
    sqlite3* handle = SqliteHandle(FDatabase);
    if (!handle) {
        FDatabase.close();
        fail(QStringLiteral("Драйвер SQLite не дал доступа к базе данных"));
    }
    FSqliteFunctions.emplace(handle);
    // SQLite calls sqliteProgress about every 1000 virtual machine steps, and a result of 1
    // interrupts the running statement; this is how time-outs work on this engine. The handler
    // keeps a pointer to this object, so the object must stay at its address while the database is
    // open.
    sqlite3_progress_handler(handle, 1000, &TDbConnection::sqliteProgress, this);
    // Make sure the file really is a database (opening alone does not read it).
    QSqlQuery probe(FDatabase);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        // The error text is copied before finish(), and the probe is finished before closing
        // because a live statement would keep SQLite's connection open.
        const QString message = DatabaseErrorText(probe.lastError());
        probe.finish();
        closeDatabase();
        fail(message);
    }
    // Readers go on while another program writes, and see its work only once committed. A file
    // in a folder that cannot take the journal beside it stays in its own journal mode.
    probe.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
}

void TDbConnection::openPostgres(const ConnectionParams& params) {
    FDatabase = AddPostgres(FName, params, params.database);
    if (!OpenPostgres(FDatabase, params)) {
        const QString message = DatabaseErrorText(FDatabase.lastError());
        FDatabase.close();
        fail(message);
    }
    // The schema's functions live in "dbo"; the tables in "public".
    QSqlQuery setup(FDatabase);
    setup.exec(QStringLiteral("SET search_path = public, dbo; SET client_min_messages = warning"));
    QSqlQuery backend(FDatabase);
    // Without a row the id stays at the 0 that open() set.
    if (backend.exec(QStringLiteral("select pg_backend_pid()")) && backend.next())
        FBackendId = backend.value(0).toLongLong();
}

} // namespace korvane

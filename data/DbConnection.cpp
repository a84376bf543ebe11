#include "DbConnection.h"
#include "EventTrace.h"

#include "Errors.h"
#include "SqliteFunctions.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <utility>

namespace korvane {

namespace {

// The connections of this process that hold the writer lock, for the event trace.
std::mutex lockHoldersGuard;
std::set<const TDbConnection*> lockHolders;

void tracedWriterLockTaken(const TDbConnection* connection) {
    {
        const std::lock_guard<std::mutex> lock(lockHoldersGuard);
        lockHolders.insert(connection);
    }
    TraceEvent("took-writer-lock");
}

void tracedWriterLockReleased(const TDbConnection* connection) {
    {
        const std::lock_guard<std::mutex> lock(lockHoldersGuard);
        if (lockHolders.erase(connection) == 0)
            return;
    }
    TraceEvent("released-writer-lock");
}

} // namespace

namespace {

QAtomicInt connectionCounter;

QString newConnectionName() {
    return QStringLiteral("korvane-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
}

sqlite3* sqliteHandle(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

QString errorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

// Any value: the key of the one writer lock of a Korvane database on the server.
constexpr qint64 WriterLockKey = 0x4B6F7276616E65;

// SQLite's primary result codes that tell a failure of the database itself, not of a statement.
bool isSqliteFailure(int code) {
    switch (code) {
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT: // the statement's time-out
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

EDatabaseError::Kind sqliteErrorKind(int code) {
    code &= 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return EDatabaseError::Kind::Busy;
    return isSqliteFailure(code) ? EDatabaseError::Kind::Failure : EDatabaseError::Kind::Refused;
}

// By the SQLSTATE: lock time-out, deadlock and serialisation failures mean another program's
// write; connection, resource, operator and system classes (and no state at all: the connection
// is gone) mean the server failed; anything else is a statement the server refused.
EDatabaseError::Kind postgresErrorKind(const QString& state) {
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") ||
        state == QLatin1String("40001"))
        return EDatabaseError::Kind::Busy;
    for (const char* failureClass : {"08", "53", "57", "58", "XX"}) {
        if (state.startsWith(QLatin1String(failureClass)))
            return EDatabaseError::Kind::Failure;
    }
    return state.isEmpty() ? EDatabaseError::Kind::Failure : EDatabaseError::Kind::Refused;
}

[[noreturn]] void throwError(const QString& message, EDatabaseError::Kind kind) {
    if (kind == EDatabaseError::Kind::Busy)
        throw EDatabaseBusy();
    throw EDatabaseError(message, kind);
}

struct ServerAddress {
    QString host;
    int port = -1;
};

// "host", "host:port", "/socket/folder", "/socket/folder:port", "." or ".:port" or "".
ServerAddress parseServer(const QString& server) {
    ServerAddress address;
    QString text = server.trimmed();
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

QSqlDatabase addPostgres(const QString& name, const ConnectionParams& params,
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

bool openPostgresDb(QSqlDatabase& db, const ConnectionParams& params) {
    if (params.login.trimmed().isEmpty())
        return db.open();
    return db.open(params.login, params.password);
}

} // namespace

const QStringList& SqliteFileSuffixes() {
    static const QStringList suffixes = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                         QStringLiteral("-journal")};
    return suffixes;
}

QString sqliteDatabasePath(const ConnectionParams& params) {
    QString name = params.database.trimmed();
    if (name.isEmpty())
        return QString();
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

TDbConnection::TDbConnection() : FName(newConnectionName()) {}

TDbConnection::~TDbConnection() {
    close();
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

void TDbConnection::fail(const QString& message) {
    throw EDatabaseError(message);
}

void TDbConnection::fail(const QSqlError& error) const {
    const QString code = error.nativeErrorCode();
    throwError(errorText(error), engine() == Engine::Postgres ? postgresErrorKind(code)
                                                              : sqliteErrorKind(code.toInt()));
}

void TDbConnection::open(const ConnectionParams& params) {
    close();
    FParams = params;
    FTransactionLost = false;
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
    FDialect = SqlDialect(params.engine);
    FServerTimeout = -1;
    if (params.engine == Engine::Postgres)
        openPostgres(params);
    else
        openSqlite(params);
}

void TDbConnection::openSqlite(const ConnectionParams& params) {
    const QString path = sqliteDatabasePath(params);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        fail(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    FDatabase = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    FDatabase.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                    .arg(ConnectTimeoutSeconds * 1000));
    FDatabase.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                              QStringLiteral("?mode=rw"));
    if (!FDatabase.open())
        fail(errorText(FDatabase.lastError()));
    FOffLimits = std::make_unique<TOffLimitsFile>(
        path, SqliteFileSuffixes(),
        QStringLiteral("это файл базы данных «%1», с которой работает программа")
            .arg(QDir::toNativeSeparators(path)));
    sqlite3* handle = sqliteHandle(FDatabase);
    if (!handle) {
        FDatabase.close();
        fail(QStringLiteral("Драйвер SQLite не дал доступа к базе данных"));
    }
    registerSqliteFunctions(handle);
    sqlite3_progress_handler(handle, 1000, &TDbConnection::sqliteProgress, this);
    // Make sure the file really is a database (opening alone does not read it).
    QSqlQuery probe(FDatabase);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const QString message = errorText(probe.lastError());
        probe.finish();
        FDatabase.close();
        fail(message);
    }
    // Readers go on while another program writes, and see its work only once committed. A file
    // in a folder that cannot take the journal beside it stays in its own journal mode.
    probe.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
}

void TDbConnection::openPostgres(const ConnectionParams& params) {
    FDatabase = addPostgres(FName, params, params.database);
    if (!openPostgresDb(FDatabase, params)) {
        const QString message = errorText(FDatabase.lastError());
        FDatabase.close();
        fail(message);
    }
    // The schema's functions live in "dbo"; the tables in "public".
    QSqlQuery setup(FDatabase);
    setup.exec(QStringLiteral("SET search_path = public, dbo; SET client_min_messages = warning"));
}

void TDbConnection::close() {
    if (!FDatabase.isValid())
        return;
    emit aboutToClose();
    FTransactionLost = FInTransaction;
    FInTransaction = false;
    FDatabase.close();
    FOffLimits.reset();
    tracedWriterLockReleased(this);
}

bool TDbConnection::isOpen() const {
    return FDatabase.isValid() && FDatabase.isOpen();
}

void TDbConnection::openIfClosed() {
    if (isOpen())
        return;
    if (!FParams || FTransactionLost)
        fail(QStringLiteral("Нет подключения к базе данных"));
    const ConnectionParams params = *FParams;
    open(params);
}

void TDbConnection::beginTransaction() {
    openIfClosed();
    FTransactionLost = false;
    if (!FDatabase.transaction())
        fail(FDatabase.lastError());
    FInTransaction = true;
}

void TDbConnection::run(const QString& sql) {
    QSqlQuery query(FDatabase);
    if (!query.exec(sql))
        fail(query.lastError());
}

void TDbConnection::beginWriterTransaction(int waitSeconds, const TWriterWaitEvent& whileWaiting) {
    openIfClosed();
    FTransactionLost = false;
    // The lock is asked for in slices, so that the wait can be shown and given up in between.
    QElapsedTimer waited;
    waited.start();
    const qint64 limitMs = qint64(waitSeconds) * 1000;
    const auto waitMore = [&] {
        if (waited.elapsed() >= limitMs)
            return false;
        if (whileWaiting)
            whileWaiting();
        return true;
    };
    if (engine() == Engine::Sqlite) {
        // An immediate transaction takes the file's write lock at once, waiting through the busy
        // handler; readers go on meanwhile (write-ahead journal).
        sqlite3* handle = sqliteHandle(FDatabase);
        armTimeout(waitSeconds);
        for (;;) {
            const qint64 slice =
                std::clamp<qint64>(limitMs - waited.elapsed(), 0, WriterWaitSliceMs);
            sqlite3_busy_timeout(handle, int(slice));
            QSqlQuery begin(FDatabase);
            const bool begun = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
            sqlite3_busy_timeout(handle, ConnectTimeoutSeconds * 1000);
            if (begun)
                break;
            const QSqlError error = begin.lastError();
            if (sqliteErrorKind(error.nativeErrorCode().toInt()) != EDatabaseError::Kind::Busy ||
                !waitMore())
                fail(error);
        }
        FInTransaction = true;
        tracedWriterLockTaken(this);
        return;
    }
    beginTransaction();
    try {
        armTimeout(OwnStatementTimeoutSeconds);
        while (!tryWriterLock()) {
            if (!waitMore())
                throw EDatabaseBusy();
            QThread::msleep(
                ulong(std::clamp<qint64>(limitMs - waited.elapsed(), 0, WriterWaitSliceMs)));
        }
        tracedWriterLockTaken(this);
    } catch (...) {
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
}

bool TDbConnection::tryWriterLock() {
    QSqlQuery query(FDatabase);
    if (!query.exec(QStringLiteral("select pg_try_advisory_xact_lock(%1)").arg(WriterLockKey)) ||
        !query.next())
        fail(query.lastError());
    return query.value(0).toBool();
}

bool TDbConnection::beginSnapshot() {
    if (FInTransaction)
        return false;
    beginTransaction();
    // The embedded engine's snapshot begins at the transaction's first read.
    if (engine() == Engine::Postgres) {
        try {
            run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        } catch (...) {
            try {
                rollback();
            } catch (...) {
            }
            throw;
        }
    }
    return true;
}

void TDbConnection::commit() {
    if (FTransactionLost || !isOpen())
        fail(QStringLiteral("Нет подключения к базе данных"));
    if (!FDatabase.commit())
        fail(FDatabase.lastError());
    FInTransaction = false;
    tracedWriterLockReleased(this);
}

void TDbConnection::rollback() {
    FInTransaction = false;
    // Whatever follows, the transaction and its lock end here.
    tracedWriterLockReleased(this);
    // A server rolls back the settings made inside the transaction too.
    FServerTimeout = -1;
    if (std::exchange(FTransactionLost, false) || !isOpen())
        return; // closing the connection has undone the work already
    if (!FDatabase.rollback())
        fail(FDatabase.lastError());
}

void TDbConnection::beginStatement(int timeoutSeconds) {
    openIfClosed();
    ++FStatementCount;
    armTimeout(timeoutSeconds);
}

void TDbConnection::armTimeout(int timeoutSeconds) {
    if (engine() == Engine::Postgres) {
        applyServerTimeout(timeoutSeconds);
    } else {
        FStatementClock.start();
        FStatementDeadlineMs = qint64(timeoutSeconds) * 1000;
    }
}

void TDbConnection::applyServerTimeout(int timeoutSeconds) {
    if (FServerTimeout == timeoutSeconds)
        return;
    QSqlQuery set(FDatabase);
    if (!set.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(timeoutSeconds) * 1000)))
        fail(set.lastError());
    FServerTimeout = timeoutSeconds;
}

int TDbConnection::sqliteProgress(void* self) {
    auto* connection = static_cast<TDbConnection*>(self);
    if (connection->FStatementDeadlineMs <= 0 || !connection->FStatementClock.isValid())
        return 0;
    return connection->FStatementClock.elapsed() > connection->FStatementDeadlineMs ? 1 : 0;
}

void TDbConnection::execute(const QString& sql, int timeoutSeconds) {
    beginStatement(timeoutSeconds);
    run(sql);
}

void TDbConnection::executeBatch(const QString& batch, int timeoutSeconds) {
    if (engine() == Engine::Postgres) {
        // The simple query protocol runs every statement of the text.
        execute(batch, timeoutSeconds);
        return;
    }
    beginStatement(timeoutSeconds);
    char* error = nullptr;
    const QByteArray text = batch.toUtf8();
    const int rc =
        sqlite3_exec(sqliteHandle(FDatabase), text.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "SQLite error");
        sqlite3_free(error);
        throwError(message, sqliteErrorKind(rc));
    }
}

void createEmptyDatabase(const ConnectionParams& params) {
    if (params.engine == Engine::Sqlite) {
        const QString path = sqliteDatabasePath(params);
        if (path.isEmpty())
            throw Exception(QStringLiteral("Не задано имя файла базы данных (Baza)"));
        if (QFileInfo::exists(path))
            throw Exception(QStringLiteral("База данных уже существует: %1").arg(path));
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        if (rc != SQLITE_OK)
            throw EDatabaseError(message);
        return;
    }
    const QString name = newConnectionName();
    QString message;
    bool ok = false;
    {
        QSqlDatabase db = addPostgres(name, params, QStringLiteral("postgres"));
        if (openPostgresDb(db, params)) {
            QString identifier = params.database;
            identifier.replace(QLatin1Char('"'), QLatin1String("\"\""));
            QSqlQuery create(db);
            ok = create.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(identifier));
            message = errorText(create.lastError());
        } else {
            message = errorText(db.lastError());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        throw EDatabaseError(message);
}

} // namespace korvane

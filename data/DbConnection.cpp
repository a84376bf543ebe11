#include "DbConnection.h"

#include "DbErrorKinds.h"
#include "DbHandles.h"
#include "EventTrace.h"

#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>
#include <utility>

// The connection's life and its statements: opening on either engine (DbEngines.cpp), closing,
// opening again after a loss, time-outs and running statements. Units of work are in
// DbTransactions.cpp, the kinds of errors in DbErrorKinds.cpp.

namespace korvane {

TDbConnection::TDbConnection() : FName(NewConnectionName()) {}

TDbConnection::~TDbConnection() {
    close();
    // Qt wants no QSqlDatabase copy left when a connection is removed, so the member is emptied
    // first.
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

void TDbConnection::fail(const QString& message) {
    throw EDatabaseError(message);
}

void TDbConnection::fail(const QSqlError& error) const {
    const QString code = error.nativeErrorCode();
    if (engine() != Engine::Postgres)
        ThrowDatabaseError(DatabaseErrorText(error), SqliteErrorKind(code.toInt()));
    // The next statement opens a new connection instead of trying the dead one.
    if (IsConnectionLostState(code))
        FConnectionLost = true;
    const QString failure = PostgresFailureMessage(code, DatabaseErrorText(error));
    if (!failure.isEmpty())
        throw EDatabaseError(failure, EDatabaseError::Kind::Failure);
    ThrowDatabaseError(WithoutStatementText(DatabaseErrorText(error)), PostgresErrorKind(code));
}

void TDbConnection::open(const ConnectionParams& params) {
    close();
    FParams = params;
    FTransactionLost = false;
    FConnectionLost = false;
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
    FDialect = SqlDialect(params.engine);
    FServerTimeout = -1;
    FBackendId = 0;
    if (params.engine == Engine::Postgres)
        openPostgres(params);
    else
        openSqlite(params);
    emit opened();
}

void TDbConnection::close() {
    if (!FDatabase.isValid())
        return;
    // Emitted while the connection is still open, so that listeners can release their queries
    // before the driver closes.
    emit aboutToClose();
    // Remembered before the flag is cleared; openIfClosed then refuses to carry on half a
    // transaction on a new connection.
    FTransactionLost = FInTransaction;
    FInTransaction = false;
    closeDatabase();
    FOffLimits.reset();
    TraceWriterLockReleased(this);
}

void TDbConnection::closeDatabase() {
    if (FSqliteFunctions)
        FSqliteFunctions->finalizeStatements();
    FDatabase.close();
    FSqliteFunctions.reset();
}

bool TDbConnection::isOpen() const {
    return FDatabase.isValid() && FDatabase.isOpen();
}

void TDbConnection::openIfClosed() {
    if (isOpen() && !FConnectionLost)
        return;
    const bool lost = std::exchange(FConnectionLost, false);
    if (lost)
        dropLostConnection();
    if (!FParams || FTransactionLost)
        fail(QStringLiteral("Нет подключения к базе данных"));
    const ConnectionParams params = *FParams;
    if (!lost) {
        open(params);
        return;
    }
    try {
        open(params);
    } catch (const EDatabaseError& error) {
        FDatabase = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        FConnectionLost = true; // tried again at the next statement
        fail(ServerUnreachableMessage(error.message()));
    }
}

// The server ended the connection: the driver's side goes, and a unit of work on it is lost. The
// queries keep the rows they read (the windows go on showing them); only what they keep
// prepared on the old connection goes with it.
void TDbConnection::dropLostConnection() {
    emit connectionLost();
    FTransactionLost = FInTransaction;
    FInTransaction = false;
    closeDatabase();
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
    TraceWriterLockReleased(this);
}

void TDbConnection::run(const QString& sql) {
    QSqlQuery query(FDatabase);
    if (!query.exec(sql))
        fail(query.lastError());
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
        // Widened before multiplying, so large values do not overflow an int; 10 seconds give
        // 10000 ms.
        FStatementDeadlineMs = qint64(timeoutSeconds) * 1000;
    }
}

void TDbConnection::applyServerTimeout(int timeoutSeconds) {
    // Saves a round trip when consecutive statements share a limit.
    if (FServerTimeout == timeoutSeconds)
        return;
    QSqlQuery set(FDatabase);
    if (!set.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(timeoutSeconds) * 1000)))
        fail(set.lastError());
    FServerTimeout = timeoutSeconds;
}

// SQLite calls this during a running statement; returning 1 interrupts it. A deadline of zero or
// less means no limit.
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
    // One deadline covers the whole batch here, not each statement in it.
    beginStatement(timeoutSeconds);
    char* error = nullptr;
    const QByteArray text = batch.toUtf8();
    const int rc =
        sqlite3_exec(SqliteHandle(FDatabase), text.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer.
        const QString message = QString::fromUtf8(error ? error : "SQLite error");
        sqlite3_free(error);
        ThrowDatabaseError(message, SqliteErrorKind(rc));
    }
}

} // namespace korvane

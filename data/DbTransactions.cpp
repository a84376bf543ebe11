#include "DbConnection.h"

#include "ChangeWatch.h"

#include "DbErrorKinds.h"
#include "DbHandles.h"
#include "EventTrace.h"

#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

// Units of work on the connection: plain transactions, the one writer lock of a database, and
// read snapshots.

namespace korvane {

namespace {

// Any value: the key of the one writer lock of a Korvane database on the server.
constexpr qint64 WriterLockKey = 0x4B6F7276616E65;

} // namespace

void TDbConnection::beginTransaction() {
    openIfClosed();
    FTransactionLost = false;
    if (!FDatabase.transaction())
        fail(FDatabase.lastError());
    FInTransaction = true;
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
        sqlite3* handle = SqliteHandle(FDatabase);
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
            if (SqliteErrorKind(error.nativeErrorCode().toInt()) != EDatabaseError::Kind::Busy ||
                !waitMore())
                fail(error);
        }
        FInTransaction = true;
        TraceWriterLockTaken(this);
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
        announceWrite();
        TraceWriterLockTaken(this);
    } catch (...) {
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
}

// The server delivers the notice at the commit, and drops it with a rollback: the other programs
// hear of every write that happened, and only of those (ChangeWatch.h).
void TDbConnection::announceWrite() {
    run(QStringLiteral("select pg_notify('%1', pg_backend_pid()::text)")
            .arg(QLatin1String(TChangeWatch::Channel)));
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
    if (FConnectionLost) {
        // The server ended the connection and with it the unit of work.
        FInTransaction = false;
        TraceWriterLockReleased(this);
        fail(PostgresFailureMessage(QString(), QString()));
    }
    if (FTransactionLost || !isOpen())
        fail(QStringLiteral("Нет подключения к базе данных"));
    if (!FDatabase.commit())
        fail(FDatabase.lastError());
    FInTransaction = false;
    TraceWriterLockReleased(this);
}

void TDbConnection::rollback() {
    FInTransaction = false;
    // Whatever follows, the transaction and its lock end here.
    TraceWriterLockReleased(this);
    // A server rolls back the settings made inside the transaction too.
    FServerTimeout = -1;
    if (std::exchange(FTransactionLost, false) || !isOpen() || FConnectionLost)
        return; // closing (or losing) the connection has undone the work already
    if (!FDatabase.rollback())
        fail(FDatabase.lastError());
}

} // namespace korvane

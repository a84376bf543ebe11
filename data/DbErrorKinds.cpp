#include "DbErrorKinds.h"

#include <sqlite3.h>

namespace korvane {

namespace {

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

} // namespace

QString DatabaseErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

EDatabaseError::Kind SqliteErrorKind(int code) {
    code &= 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return EDatabaseError::Kind::Busy;
    return isSqliteFailure(code) ? EDatabaseError::Kind::Failure : EDatabaseError::Kind::Refused;
}

// By the SQLSTATE: lock time-out, deadlock and serialisation failures mean another program's
// write; connection, resource, operator and system classes (and no state at all: the connection
// is gone) mean the server failed; anything else is a statement the server refused.
EDatabaseError::Kind PostgresErrorKind(const QString& state) {
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") ||
        state == QLatin1String("40001"))
        return EDatabaseError::Kind::Busy;
    for (const char* failureClass : {"08", "53", "57", "58", "XX"}) {
        if (state.startsWith(QLatin1String(failureClass)))
            return EDatabaseError::Kind::Failure;
    }
    return state.isEmpty() ? EDatabaseError::Kind::Failure : EDatabaseError::Kind::Refused;
}

[[noreturn]] void ThrowDatabaseError(const QString& message, EDatabaseError::Kind kind) {
    if (kind == EDatabaseError::Kind::Busy)
        throw EDatabaseBusy();
    throw EDatabaseError(message, kind);
}

} // namespace korvane

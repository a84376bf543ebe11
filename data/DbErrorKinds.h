#pragma once

#include "Errors.h"

#include <QSqlError>
#include <QString>

namespace korvane {

// How the connection sorts what the drivers report into the kinds of EDatabaseError.

// The database's own text of an error, else the driver's.
QString DatabaseErrorText(const QSqlError& error);
// SQLite's result code (extended codes too) as a kind.
EDatabaseError::Kind SqliteErrorKind(int code);
// The server's SQLSTATE as a kind.
EDatabaseError::Kind PostgresErrorKind(const QString& state);
// The server's text without the statement it quotes ("LINE 1: ...", the caret under it, the
// "QUERY:"/"STATEMENT:" lines): the operator reads what failed, never the program's SQL.
QString WithoutStatementText(const QString& text);
// Whether the server's SQLSTATE (empty: libpq's own failure, no server answer) means that the
// connection is gone: lost, shut down by the server or its administrator.
bool IsConnectionLostState(const QString& state);
// The operator's message of a server failure: a Russian line naming what failed and what to do,
// the server's own text beneath it; empty when the state has no message of its own.
QString PostgresFailureMessage(const QString& state, const QString& serverText);
// The operator's message when the server cannot be reached again after a lost connection.
QString ServerUnreachableMessage(const QString& serverText);
// Throws the error of that kind: EDatabaseBusy for another program's write.
[[noreturn]] void ThrowDatabaseError(const QString& message, EDatabaseError::Kind kind);

} // namespace korvane

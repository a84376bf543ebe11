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
// Throws the error of that kind: EDatabaseBusy for another program's write.
[[noreturn]] void ThrowDatabaseError(const QString& message, EDatabaseError::Kind kind);

} // namespace korvane

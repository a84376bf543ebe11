#pragma once

#include "DbConnection.h"

#include <QSqlDatabase>
#include <QString>

namespace korvane {

// Opening on the server, shared by the connection and the creation of a database.

// A server connection registered under the name, to the database given, not yet open. A bad TLS
// setting throws before anything is registered.
QSqlDatabase AddPostgres(const QString& name, const ConnectionParams& params,
                         const QString& database);
// Opens it with the login, or as the operating-system user when the login is empty.
bool OpenPostgres(QSqlDatabase& db, const ConnectionParams& params);

} // namespace korvane

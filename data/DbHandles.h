#pragma once

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace korvane {

// The driver's side of a connection, shared by the connection, its units of work and the
// creation of a database.

// A name no other connection of this process has.
QString NewConnectionName();
// The embedded engine's handle of an open connection; null for another driver.
sqlite3* SqliteHandle(QSqlDatabase& db);

} // namespace korvane

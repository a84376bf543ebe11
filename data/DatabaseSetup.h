#pragma once

#include "DbConnection.h"

#include <QString>
#include <functional>

namespace korvane {

class TDataModule1;

// Creates the database the parameters name and fills it from the engine's schema script found in
// scriptFolder. Fails, changing nothing, when the database exists already.
void CreateKorvaneDatabase(const ConnectionParams& params, const QString& scriptFolder);

// The script that gives a server role the operator's rights, and nothing more.
inline const char* const GrantOperatorScriptName = "GrantOperator.postgres.sql";

// Gives the login role (or group role) exactly the rights tessaro and korvane need in the server
// database of the connection, from the script in scriptFolder, in one transaction. Run by the
// owner of the database's objects; refused on the embedded engine, for a superuser and for the
// owner itself.
void GrantOperator(TDbConnection& connection, const QString& role, const QString& scriptFolder);

// Makes an embedded database file whole or not at all: it is created and filled (`fill`) under a
// temporary name beside `path` and takes its name only when complete, never replacing a file that
// appeared there meanwhile. So no program ever opens a half-made database, and a failed attempt,
// or the loser of two at once, removes only its own file, never one another program works on.
void CreateSqliteFile(const QString& path, const std::function<void(TDbConnection&)>& fill);

// Adds a few customers and orders dated today with their positions: two archived, one working.
// When given, calculateOrder runs right after each order is written, before it is archived.
void AddDemoOrders(TDataModule1& dataModule, const std::function<void()>& calculateOrder = {});

} // namespace korvane

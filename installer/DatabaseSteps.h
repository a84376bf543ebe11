#pragma once

#include "DbConnection.h"
#include "SystemSteps.h"

#include <QString>

namespace korvane {

// The database server the installation uses: a local PostgreSQL server, or none, and then the
// embedded database in the target folder.
struct TDatabaseServer {
    bool found = false;
    QString name; // as "Serv" of the settings file: ".", ".:PORT" or "SOCKET-FOLDER:PORT"

    Engine engine() const { return found ? Engine::Postgres : Engine::Sqlite; }
};

// The settings' server name of a cluster.
QString ServerName(const TServerInstance& instance);

// The first installed cluster; otherwise the default server when its socket exists.
TDatabaseServer FindSqlServer(ISystemSteps& steps);

// The schema script of the engine: "CreateKorvaneDemo.sql" creates the database on the server,
// "CreateKorvaneDemo.sqlite.sql" fills the embedded one.
QString InstallScriptName(Engine engine);

// The script in the target folder when it is there, otherwise the one in the installer folder
// (whether or not it exists).
QString FindSqlScript(const QString& targetFolder, const QString& installerFolder, Engine engine);

// Creates the database and its objects from the schema script: on the server through its
// maintenance database, on the embedded engine as "KorvaneDemo.sqlite" in the target folder.
// Running it again keeps an existing database and adds what it lacks.
void CreateDatabase(const TDatabaseServer& server, const QString& targetFolder,
                    const QString& installerFolder);

// Runs a schema script batch by batch on a connection opened with params. A batch that is only
// the line \connect "NAME" moves the connection to the database NAME for the batches after it;
// the batches before the first such line create that database and are skipped when it exists.
void ExecuteInstallScript(TDbConnection& connection, const ConnectionParams& params,
                          const QString& scriptPath);

} // namespace korvane

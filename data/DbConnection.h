#pragma once

#include "SqlDialect.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace korvane {

// Where and how to connect; filled from the settings file.
struct ConnectionParams {
    Engine engine = Engine::Sqlite;
    // postgres: host, "host:port", a socket folder ("/path" or "/path:port"), or "."/"" for the
    // local server (".:port" for another local port).
    QString server;
    // sqlite: the database file; relative names lie below programFolder, ".sqlite" is added when
    // the name has no extension. postgres: the database name.
    QString database;
    // postgres: an empty (trimmed) login connects as the operating-system user without password.
    QString login;
    QString password;
    QString programFolder;
};

// The file an embedded database lives in.
QString sqliteDatabasePath(const ConnectionParams& params);

// The one database connection of a program (the data module's ADOConnection1). Used only from the
// thread that created it. Queries bound to it are closed whenever it closes.
class TDbConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutSeconds = 5;
    static constexpr int OwnStatementTimeoutSeconds = 10;

    TDbConnection();
    ~TDbConnection() override;
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Closes, then opens with these parameters, which stay the current ones even when opening
    // fails. Never creates an embedded database file.
    void open(const ConnectionParams& params);
    void close();
    bool isOpen() const;

    Engine engine() const { return FDialect.engine(); }
    const SqlDialect& dialect() const { return FDialect; }
    QSqlDatabase& database() { return FDatabase; }

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return FInTransaction; }

    // Runs one statement that returns no rows.
    void execute(const QString& sql, int timeoutSeconds = OwnStatementTimeoutSeconds);
    // Runs a text of several statements separated by ";" as one command.
    void executeBatch(const QString& batch, int timeoutSeconds = OwnStatementTimeoutSeconds);

    // Called by every statement before it runs: opens a closed connection again with the current
    // parameters, counts the statement and arms its time-out.
    void beginStatement(int timeoutSeconds);
    qint64 statementCount() const { return FStatementCount; }

    // Throws EDatabaseError with the driver's text (for the query class).
    [[noreturn]] static void fail(const QString& message);

signals:
    void aboutToClose();

private:
    void openSqlite(const ConnectionParams& params);
    void openPostgres(const ConnectionParams& params);
    void applyServerTimeout(int timeoutSeconds);
    static int sqliteProgress(void* self);
    void openIfClosed();

    QString FName;
    QSqlDatabase FDatabase;
    SqlDialect FDialect{Engine::Sqlite};
    bool FInTransaction = false;
    // Set when the connection closed inside a unit of work: its statements are gone, and the rest
    // of it must not run on a fresh connection as if nothing happened.
    bool FTransactionLost = false;
    std::optional<ConnectionParams> FParams;
    qint64 FStatementCount = 0;
    int FServerTimeout = -1;
    QElapsedTimer FStatementClock;
    qint64 FStatementDeadlineMs = 0;
};

// RAII unit of work: rolls back on destruction unless committed.
class TTransaction {
public:
    explicit TTransaction(TDbConnection& connection) : FConnection(connection) {
        FConnection.beginTransaction();
    }
    ~TTransaction() {
        if (!FDone) {
            try {
                FConnection.rollback();
            } catch (...) {
            }
        }
    }
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void commit() {
        FConnection.commit();
        FDone = true;
    }

private:
    TDbConnection& FConnection;
    bool FDone = false;
};

// Creates an empty database for the parameters: a new embedded file, or a new database on the
// server reached through its maintenance database "postgres". Fails when it exists already.
void createEmptyDatabase(const ConnectionParams& params);

} // namespace korvane

#pragma once

#include "OffLimitsFiles.h"
#include "ServerTls.h"
#include "SqlDialect.h"
#include "SqliteFunctions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>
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
    // postgres away from the local socket: the TLS mode and certificate files.
    TlsSettings tls;
    QString programFolder;
};

// The file an embedded database lives in.
QString sqliteDatabasePath(const ConnectionParams& params);
// The files of an embedded database: "" for the database file itself, then the companions
// SQLite keeps beside it (write-ahead journal, its shared memory, the rollback journal).
const QStringList& SqliteFileSuffixes();

// What a writer does while another program holds the writer lock: show that it waits, and let
// the user give up (by throwing).
using TWriterWaitEvent = std::function<void()>;

// The one database connection of a program (the data module's ADOConnection1). Used only from the
// thread that created it. Queries bound to it are closed whenever it closes.
class TDbConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutSeconds = 5;
    static constexpr int OwnStatementTimeoutSeconds = 10;
    // How long a short write (archiving, an order, a colour, clearing the archive) waits for
    // another program's write to finish before it gives up as busy.
    static constexpr int ShortWriteWaitSeconds = 5;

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
    // What the connection was opened with; nullopt before the first opening.
    const std::optional<ConnectionParams>& params() const { return FParams; }
    // The server's process of this connection (0 on the embedded engine): the writer's mark on
    // the notice of its commit.
    qint64 backendId() const { return FBackendId; }

    // How often a writer that waits for another program's write looks at its wait event.
    static constexpr int WriterWaitSliceMs = 100;

    void beginTransaction();
    // A transaction that first takes the database's one writer lock, waiting at most the given
    // seconds for another program's writer to finish; EDatabaseBusy when it does not. Inside it
    // every statement sees what the earlier writers committed, and no other writer runs. While it
    // waits, `whileWaiting` is called every WriterWaitSliceMs; what it throws ends the wait with
    // nothing begun.
    void beginWriterTransaction(int waitSeconds, const TWriterWaitEvent& whileWaiting = {});
    // A read-only transaction whose statements all see the database as it was at its first read.
    // False (and nothing begun) when a transaction is open already: its statements share that one.
    bool beginSnapshot();
    void commit();
    void rollback();
    bool inTransaction() const { return FInTransaction; }

    // The wait of short writes (ShortWriteWaitSeconds unless set).
    int writerWaitSeconds() const { return FWriterWaitSeconds; }
    void setWriterWaitSeconds(int seconds) { FWriterWaitSeconds = seconds; }

    // Runs one statement that returns no rows.
    void execute(const QString& sql, int timeoutSeconds = OwnStatementTimeoutSeconds);
    // Runs a text of several statements separated by ";" as one command.
    void executeBatch(const QString& batch, int timeoutSeconds = OwnStatementTimeoutSeconds);

    // Called by every statement before it runs: opens a closed connection again with the current
    // parameters, counts the statement and arms its time-out.
    void beginStatement(int timeoutSeconds);
    qint64 statementCount() const { return FStatementCount; }

    // Throws EDatabaseError with the text given (a failure of the database).
    [[noreturn]] static void fail(const QString& message);
    // Throws the driver's error as the database gave it: busy (another program holds the lock),
    // a failure of the database itself, or a statement it refused; never the driver's own lines.
    [[noreturn]] void fail(const QSqlError& error) const;

signals:
    void aboutToClose();
    // The server ended the connection; a new one is opened for the next statement.
    void connectionLost();
    // A connection is open (the first, again after a loss, or to another database).
    void opened();

private:
    void openSqlite(const ConnectionParams& params);
    void openPostgres(const ConnectionParams& params);
    // The time-out of the statements that follow, without counting one.
    void armTimeout(int timeoutSeconds);
    void applyServerTimeout(int timeoutSeconds);
    void run(const QString& sql);
    // The server's writer lock for this transaction if no other program holds it.
    bool tryWriterLock();
    // Tells the other programs on the server that this unit of work writes.
    void announceWrite();
    static int sqliteProgress(void* self);
    void openIfClosed();
    void dropLostConnection();
    // Closes the driver's connection, first letting go what the embedded database's functions
    // keep prepared (SQLite leaves a connection open while it has statements).
    void closeDatabase();

    QString FName;
    QSqlDatabase FDatabase;
    SqlDialect FDialect{Engine::Sqlite};
    bool FInTransaction = false;
    // Set when the connection closed inside a unit of work: its statements are gone, and the rest
    // of it must not run on a fresh connection as if nothing happened.
    bool FTransactionLost = false;
    // Set when the server ended the connection (or it broke): the driver still calls it open.
    mutable bool FConnectionLost = false;
    std::optional<ConnectionParams> FParams;
    qint64 FStatementCount = 0;
    int FServerTimeout = -1;
    qint64 FBackendId = 0;
    int FWriterWaitSeconds = ShortWriteWaitSeconds;
    QElapsedTimer FStatementClock;
    qint64 FStatementDeadlineMs = 0;
    // While an embedded database is open, no reader or writer of this process opens its files.
    std::unique_ptr<TOffLimitsFile> FOffLimits;
    // The embedded database's functions while it is open.
    std::optional<TSqliteFunctions> FSqliteFunctions;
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

protected:
    struct Begun {};
    // For a unit of work its subclass has begun.
    TTransaction(TDbConnection& connection, Begun) : FConnection(connection) {}

private:
    TDbConnection& FConnection;
    bool FDone = false;
};

// The unit of work of every operation that changes orders, positions, pallets, the archive or a
// dictionary: it holds the database's one writer lock from its start to its end, so that writers
// of all programs on the database take turns. A short write waits the connection's writer wait;
// a calculation passes its own, and what it does meanwhile (its panel, its cancel).
class TWriterTransaction : public TTransaction {
public:
    explicit TWriterTransaction(TDbConnection& connection)
        : TWriterTransaction(connection, connection.writerWaitSeconds()) {}
    TWriterTransaction(TDbConnection& connection, int waitSeconds,
                       const TWriterWaitEvent& whileWaiting = {})
        : TTransaction((connection.beginWriterTransaction(waitSeconds, whileWaiting), connection),
                       Begun{}) {}
};

// RAII read of one moment: every statement until its end sees the same committed state, so a
// list and the details read after it agree even while another program writes. Inside an open
// transaction it adds nothing.
class TReadSnapshot {
public:
    explicit TReadSnapshot(TDbConnection& connection)
        : FConnection(connection), FOwn(connection.beginSnapshot()) {}
    ~TReadSnapshot() {
        if (!FOwn)
            return;
        try {
            FConnection.commit();
        } catch (...) {
        }
    }
    TReadSnapshot(const TReadSnapshot&) = delete;
    TReadSnapshot& operator=(const TReadSnapshot&) = delete;

private:
    TDbConnection& FConnection;
    bool FOwn;
};

// Creates an empty database for the parameters: a new embedded file, or a new database on the
// server reached through its maintenance database "postgres". Fails when it exists already.
void createEmptyDatabase(const ConnectionParams& params);

} // namespace korvane

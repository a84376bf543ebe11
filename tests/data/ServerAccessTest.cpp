// The server connection as a plant's workstations use it: over TCP with TLS, checked against a root
// certificate, as an operator role that can do the work and nothing more. Each test program run
// starts a private cluster with ssl = on and certificates made for it (scripts/pg-cluster
// start-tls): ca.crt signs the server's certificate, which names "localhost" only.
#include "CliRunner.h"
#include "DatabaseSetup.h"
#include "Errors.h"
#include "Query.h"
#include "ScriptRunner.h"
#include "TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

const QString Database = QStringLiteral("korvane_tls");
const QString Operator = QStringLiteral("korvane_tls_operator");
// Quotes, a semicolon, blanks and Cyrillic: everything a connection string could trip over.
const QString OperatorPassword = QStringLiteral("Пароль; с 'кавычками' и \"ещё\" = 1");

QString sourceScript(const char* name) {
    return QDir(scriptFolder()).filePath(QStringLiteral("../scripts/") + QLatin1String(name));
}

// A port nobody listens on now.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

class ServerAccessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        // The cluster runs as "postgres" when the tests run as root.
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup);
        port = freePort();
        QProcess start;
        start.start(sourceScript("pg-cluster"), {"start-tls", cluster(), QString::number(port)});
        ASSERT_TRUE(start.waitForFinished(120000));
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        socketServer = QString::fromUtf8(start.readAllStandardOutput()).trimmed();

        CreateKorvaneDatabase(ownerParams(), scriptFolder());
        TDbConnection owner;
        owner.open(ownerParams());
        // The test's own statement with the password stays out of the log it reads later.
        owner.execute(QStringLiteral("set log_statement = none"));
        owner.execute(QStringLiteral("create role %1 login password %2")
                          .arg(Operator, SqlDialect::quoted(OperatorPassword)));
        GrantOperator(owner, Operator, scriptFolder());
    }
    static void TearDownTestSuite() {
        QProcess::execute(sourceScript("pg-cluster"), {"stop", cluster()});
        delete folder;
    }

    static QString cluster() { return folder->filePath("cluster"); }
    static QString certificate(const char* name) {
        return cluster() + "/tls/" + QLatin1String(name);
    }
    static QString serverLog() { return readFile(cluster() + "/server.log"); }

    // The owner, on the server's socket, as the installer works.
    static ConnectionParams ownerParams() {
        ConnectionParams params;
        params.engine = Engine::Postgres;
        params.server = socketServer;
        params.database = Database;
        return params;
    }
    // The operator over the network.
    static ConnectionParams operatorParams(const QString& host, const TlsSettings& tls) {
        ConnectionParams params;
        params.engine = Engine::Postgres;
        params.server = host + ":" + QString::number(port);
        params.database = Database;
        params.login = Operator;
        params.password = OperatorPassword;
        params.tls = tls;
        return params;
    }
    static TlsSettings verifyFull(const char* root = "ca.crt") {
        return {"verify-full", certificate(root), {}, {}};
    }

    // A settings file for korvane with these parameters; the password in plain text, as a person
    // may type it into the file.
    QString settingsFile(const ConnectionParams& params) {
        ConnectSettings values{params.server,    params.database, params.login, {},
                               Engine::Postgres, params.tls};
        const QString path = writeSettings(files, values);
        TIniFile(path).writeString("CONNECT", "Pass", params.password);
        return path;
    }

    static QStringList rowsOf(TDbConnection& connection, const QString& sql) {
        return queryRows(connection, sql);
    }

    // Switches the server's TLS and waits until new connections see it.
    static void setServerTls(bool on) {
        TDbConnection owner;
        owner.open(ownerParams());
        owner.execute(on ? "alter system reset ssl" : "alter system set ssl = off");
        owner.execute("select pg_reload_conf()");
        const QString wanted = on ? "on" : "off";
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            TDbConnection probe;
            probe.open(ownerParams());
            if (rowsOf(probe, "show ssl") == QStringList{wanted})
                return;
            QThread::msleep(50);
        }
        FAIL() << "the server did not reload its TLS setting";
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline int port = 0;
    static inline QString socketServer;
    QTemporaryDir files;
};

TEST_F(ServerAccessTest, VerifyFullWithTheRightRootConnectsAndTheTrafficIsEncrypted) {
    // Set, and taken by default when a root certificate is configured.
    for (const QString& mode : {QStringLiteral("verify-full"), QString()}) {
        TDbConnection connection;
        connection.open(operatorParams("localhost", {mode, certificate("ca.crt"), {}, {}}));
        EXPECT_EQ(rowsOf(connection, "select ssl, version like 'TLSv1.%', current_user from "
                                     "pg_stat_ssl where pid = pg_backend_pid()"),
                  QStringList{"true|true|" + Operator})
            << mode.toStdString();
    }
}

TEST_F(ServerAccessTest, AnotherRootOrAHostNameTheCertificateDoesNotNameIsRefusedWithTheReason) {
    struct Case {
        const char* what;
        QString host;
        TlsSettings tls;
        const char* reason;
    };
    const QList<Case> cases = {
        {"another root", "localhost", verifyFull("other-ca.crt"), "certificate verify failed"},
        {"a host name the certificate does not name", "127.0.0.1", verifyFull(),
         "does not match host name \"127.0.0.1\""},
        {"another root, verify-ca",
         "localhost",
         {"verify-ca", certificate("other-ca.crt"), {}, {}},
         "certificate verify failed"},
    };
    for (const Case& c : cases) {
        const ConnectionParams params = operatorParams(c.host, c.tls);
        try {
            TDbConnection connection;
            connection.open(params);
            ADD_FAILURE() << c.what << ": connected";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains(c.reason))
                << c.what << ": " << e.message().toStdString();
        }
        // The command line names the reason on its one line of error.
        const CliResult result = runKorvane({"--settings", settingsFile(params), "colors"});
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_TRUE(result.err.contains(c.reason)) << c.what << ": " << result.err.toStdString();
        EXPECT_FALSE(result.err.contains(OperatorPassword)) << c.what;
    }
}

TEST_F(ServerAccessTest, RequireAgainstAServerWithoutTlsIsRefused) {
    setServerTls(false);
    const auto restore = qScopeGuard([] { setServerTls(true); });
    // Without a root certificate a new remote setting is "require": the same refusal.
    for (const QString& mode : {QStringLiteral("require"), QString()}) {
        const ConnectionParams params = operatorParams("localhost", {mode, {}, {}, {}});
        try {
            TDbConnection connection;
            connection.open(params);
            ADD_FAILURE() << "connected in clear with " << mode.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains("server does not support SSL"))
                << e.message().toStdString();
        }
        const CliResult result = runKorvane({"--settings", settingsFile(params), "colors"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains("server does not support SSL")) << result.err.toStdString();
    }
    // The server does accept connections in clear: it is the client that refuses.
    TDbConnection clear;
    clear.open(operatorParams("localhost", {"disable", {}, {}, {}}));
    EXPECT_EQ(rowsOf(clear, "select ssl from pg_stat_ssl where pid = pg_backend_pid()"),
              QStringList{"false"});
}

TEST_F(ServerAccessTest, TheOperatorIsRefusedEveryChangeOfTheSchema) {
    // A right given by hand before is taken back when the operator's rights are given again.
    {
        TDbConnection owner;
        owner.open(ownerParams());
        owner.execute("grant truncate, references, trigger on Colors to " + Operator);
        GrantOperator(owner, Operator, scriptFolder());
    }
    TDbConnection connection;
    connection.open(operatorParams("localhost", verifyFull()));
    const QStringList refused = {
        "drop table Colors",
        "alter table Colors add column Extra integer",
        "truncate Colors",
        "truncate Solutions_archive",
        "create table Extra (ID integer)",
        "create temporary table Extra (ID integer)",
        "create table dbo.Extra (ID integer)",
        "create index IX_Extra on Colors (Name)",
        "create or replace function dbo.ph(pallet integer) returns bigint language sql as "
        "$$ select 0::bigint $$",
        "create or replace procedure dbo.archivation() language sql as $$ select 1 $$",
        "alter function dbo.pw(integer) rename to pw2",
        "drop procedure dbo.archivation()",
        "create function dbo.extra() returns integer language sql as $$ select 1 $$",
    };
    for (const QString& sql : refused) {
        try {
            TTransaction transaction(connection);
            connection.execute(sql);
            ADD_FAILURE() << "the operator ran: " << sql.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), EDatabaseError::Kind::Refused) << sql.toStdString();
            EXPECT_TRUE(e.message().contains("permission denied") ||
                        e.message().contains("must be owner"))
                << sql.toStdString() << ": " << e.message().toStdString();
        }
    }
    // The work itself: a colour, an order with an identity key, the archiving procedure.
    {
        TWriterTransaction work(connection);
        connection.execute("insert into Colors (Code, Name) values ('RAL 1000', 'Зелёно-бежевый')");
        connection.execute(
            "insert into Customers (Name, NameSravn) values ('ООО Тест', 'ооотест')");
        connection.execute("insert into Applicates (CustomerID, Number, Date, MatID, MaxW) "
                           "select ID, 'T-1', '2026-12-16', 1, 1000 from Customers");
        connection.execute("call dbo.archivation()");
        work.commit();
    }
    EXPECT_EQ(rowsOf(connection, "select Number from Applicates_archive"), QStringList{"T-1"});
    EXPECT_EQ(rowsOf(connection, "select dbo.pw(1) >= 0, dbo.QtyInRow(300, 10)"),
              QStringList{"true|4"});
}

TEST_F(ServerAccessTest, GrantOperatorIsRefusedForTheOwnerASuperuserAndAnUnknownRole) {
    TDbConnection owner;
    owner.open(ownerParams());
    owner.execute("create role korvane_tls_super superuser");
    const struct Case {
        QString role;
        const char* reason;
    } cases[] = {{"korvane_tls_super", "суперпользователь"},
                 {"no_such_role", "не найдена"},
                 {"", "непустым"},
                 {QString(64, 'r'), "63 байт"}};
    for (const Case& c : cases) {
        try {
            GrantOperator(owner, c.role, scriptFolder());
            ADD_FAILURE() << c.role.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
        }
    }
    // The owner of the tables (not a superuser) cannot be made an operator of its own database.
    owner.execute("create role korvane_tls_owner login");
    owner.execute("alter table Colors owner to korvane_tls_owner");
    owner.execute("alter table Applicates owner to korvane_tls_owner");
    try {
        GrantOperator(owner, "korvane_tls_owner", scriptFolder());
        ADD_FAILURE() << "the owner was made an operator";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("владеет")) << e.message().toStdString();
    }
    owner.execute("alter table Colors owner to current_user");
    owner.execute("alter table Applicates owner to current_user");
}

// While korvane waits for the writer lock that the test holds, its command line, its environment
// and the server's log (connections and statements logged) must not show the password.
TEST_F(ServerAccessTest, ThePasswordStaysOutOfArgumentsEnvironmentAndTheServerLog) {
    const QString settings = settingsFile(operatorParams("localhost", verifyFull()));
    TDbConnection holder;
    holder.open(ownerParams());
    TWriterTransaction lock(holder);

    QProcess korvane;
    korvane.start(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"),
                  {"--settings", settings, "colors", "add", "RAL 2004", "Чистый оранжевый"});
    ASSERT_TRUE(korvane.waitForStarted());
    // Its connection is up while it waits for the lock: the operator's only one.
    TDbConnection watcher;
    watcher.open(ownerParams());
    QStringList waiting;
    QElapsedTimer clock;
    clock.start();
    while (waiting.isEmpty() && clock.elapsed() < 4000) {
        waiting = rowsOf(watcher, "select s.ssl from pg_stat_activity a join pg_stat_ssl s "
                                  "using (pid) where a.usename = '" +
                                      Operator + "'");
        if (waiting.isEmpty())
            QThread::msleep(20);
    }
    EXPECT_EQ(waiting, QStringList{"true"}) << "korvane's connection, waiting, with TLS";
    const QString proc = "/proc/" + QString::number(korvane.processId());
    const QString arguments = readFile(proc + "/cmdline");
    const QString environment = readFile(proc + "/environ");
    lock.commit();
    ASSERT_TRUE(korvane.waitForFinished(30000));
    EXPECT_EQ(korvane.exitCode(), 0) << korvane.readAllStandardError().toStdString();

    EXPECT_TRUE(arguments.contains("colors")) << "the process was read while it ran";
    EXPECT_FALSE(arguments.contains(OperatorPassword));
    EXPECT_FALSE(environment.isEmpty());
    EXPECT_FALSE(environment.contains(OperatorPassword));
    const QString log = serverLog();
    EXPECT_TRUE(log.contains("connection authorized: user=" + Operator + " database=" + Database +
                             " SSL enabled"))
        << "the log records the operator's TLS connection";
    EXPECT_TRUE(log.contains("RAL 2004")) << "the log records statements";
    EXPECT_FALSE(log.contains(OperatorPassword));
    EXPECT_FALSE(log.contains("Пароль"));
}

} // namespace

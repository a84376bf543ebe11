/*
 * Checks that connection settings, the automatic-calculation switch and the password survive the
 * way to an INI file and back, and that the TLS settings become the right PostgreSQL connect
 * options. The fixture keeps the INI file and the password key in one temporary folder, and each
 * settings() call builds a new object, so values read back come from disk. Reading and changing
 * need an existing file, which tests first write as raw bytes; create() makes or replaces one. Two
 * further tests cover the connect options and the path of an embedded database.
 */
#include "FileKinds.h"
#include "IniFile.h"
#include "ProtectedPassword.h"
#include "SettingsFile.h"

#include "Errors.h"
#include "ScriptRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// GoogleTest builds a new fixture for each test, so files and keys are not shared between tests,
// and QTemporaryDir removes the folder with the object.
class SettingsTest : public ::testing::Test {
protected:
    // Only the path is set. The file itself does not exist until a test writes it, which the
    // missing-file test relies on.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("example.ini");
    }
    // Opened without text mode, so "\r\n" reaches the disk unchanged, and WriteOnly empties the
    // file first, so a repeated call leaves nothing of the earlier text.
    void write(const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray content(const QString& name = QString()) const {
        QFile file(name.isEmpty() ? path : name);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Each protector is a new object on the same key file, so a password protected by one can be
    // read by the next.
    TPasswordProtector protector() const { return TPasswordProtector(dir.filePath("key")); }
    TSettingsFile settings() const { return TSettingsFile(path, protector()); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(SettingsTest, InstallerFileReadsAsWindowsAuthenticationToKorvaneDemo) {
    write("[CONNECT]\r\nServ=.\r\nBaza=KorvaneDemo\r\nLog=\r\nPass=\r\n[PROGSETTIG]\r\n"
          "AutoObrabotka=false\r\n");
    const ConnectSettings values = settings().readConnect();
    EXPECT_EQ(values.serv, ".");
    EXPECT_EQ(values.baza, "KorvaneDemo");
    // An empty Log line stays empty. That differs from a missing line, which the next test expects
    // to read as "sa".
    EXPECT_EQ(values.log, "");
    EXPECT_EQ(values.pass, "");
    // The text has no Engine line, and such a file means Sqlite.
    EXPECT_EQ(values.engine, Engine::Sqlite);
    EXPECT_FALSE(settings().autoCalculation());
}

TEST_F(SettingsTest, AbsentLogMeansSaAndNamesIgnoreCase) {
    write("[connect]\nSERV=host\nbaza=db\n");
    const ConnectSettings values = settings().readConnect();
    EXPECT_EQ(values.log, "sa");
    EXPECT_EQ(values.serv, "host");
    EXPECT_EQ(values.baza, "db");
}

TEST_F(SettingsTest, OnlyExactFalseClearsAutomaticCalculation) {
    struct Case {
        const char* line;
        bool on;
    };
    // The comparison is case-sensitive, so "False" and "0" leave the calculation on, as does any
    // unknown word. The last case writes the section without the key, and a missing key means off.
    for (const Case& c : {Case{"AutoObrabotka=false", false}, Case{"AutoObrabotka=False", true},
                          Case{"AutoObrabotka=FALSE", true}, Case{"AutoObrabotka=0", true},
                          Case{"AutoObrabotka=true", true}, Case{"AutoObrabotka=yes please", true},
                          Case{"", false}}) {
        write(QByteArray("[PROGSETTIG]\n") + c.line + "\n");
        EXPECT_EQ(settings().autoCalculation(), c.on) << c.line;
    }
}

TEST_F(SettingsTest, WritesReplaceTheirLineOrJoinTheirSectionAndKeepOtherLines) {
    write("; comment\r\n[CONNECT]\r\nServ=old\r\n\r\n[PROGSETTIG]\r\nAutoObrabotka=false\r\n"
          "Other=1\r\n");
    TSettingsFile file = settings();
    // Serv has a line and is replaced where it stands. Baza, Log, Pass and Engine have none and
    // join the end of [CONNECT], before the blank line that parts it from the next section.
    file.writeConnect({"new", "Base", "user", "", Engine::Sqlite, {}});
    file.writeAutoObrabotka(true);
    // The comparison is byte for byte: comment, blank line, "\r\n" endings and the unrelated Other
    // key must survive. With Sqlite no TLS keys are written.
    EXPECT_EQ(content(),
              QByteArray("; comment\r\n[CONNECT]\r\nServ=new\r\nBaza=Base\r\nLog=user\r\n"
                         "Pass=\r\nEngine=sqlite\r\n\r\n[PROGSETTIG]\r\nAutoObrabotka=true\r\n"
                         "Other=1\r\n"));
}

TEST_F(SettingsTest, MissingFileIsReportedAndNeverCreated) {
    TSettingsFile file = settings();
    EXPECT_THROW(file.readConnect(), ESettingsFileMissing);
    // Writing must fail as well: a file created here on the quiet would hide that the program
    // looks in the wrong place.
    EXPECT_THROW(file.writeConnect({}), ESettingsFileMissing);
    EXPECT_THROW(file.writeAutoObrabotka(true), ESettingsFileMissing);
    try {
        file.readAutoObrabotka();
        FAIL();
    } catch (const ESettingsFileMissing& e) {
        // The message names the file without its folder.
        EXPECT_EQ(e.message(), "Файл example.ini не найден!");
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A key that others may read is tightened back to 0600 when it is next used, with a line saying so.
TEST_F(SettingsTest, AKeyOthersMayReadIsTightenedWithALine) {
    write("[CONNECT]\r\n");
    // Saving a non-empty password is what brings the key file into being, so the permissions can
    // be changed below.
    settings().writeConnect({"s", "b", "l", "secret", Engine::Sqlite, {}});
    // Read and write for the owner plus read for group and others is 0644, the figure the warning
    // must quote.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("key"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and needs a
    // list with static storage. The list outlives the test, hence the clear() before use in case
    // the test is repeated in one run.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    const QString password = settings().readConnect().pass;
    // The handler is process-wide. It is put back right after the read, so only messages from that
    // read are counted.
    qInstallMessageHandler(previous);
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(QFile::permissions(dir.filePath("key")) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // One read gives one line, not one for each step that touches the key.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("права 0644")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("сужены до 0600")) << warnings[0].toStdString();
}

// A FIFO, device or folder in the settings file's place is named at once, never waited on.
TEST_F(SettingsTest, ASettingsFileThatIsNoRegularFileIsNamed) {
    // Opening a FIFO for reading blocks until someone opens it for writing, so the kind of file
    // must be checked before the open. If that order were lost, this test would hang instead of
    // failing.
    ASSERT_TRUE(makeFifo(path));
    try {
        settings().readConnect();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("не является обычным файлом")) << e.what();
    }
    // Script files are read under the same rule.
    EXPECT_THROW(ReadScriptLines(path), Exception);
}

TEST_F(SettingsTest, PasswordIsStoredProtectedAndReadBackUnchanged) {
    write("[CONNECT]\r\n");
    // Holds ";" and "=", which have a meaning in INI files, as well as a quote, a blank and a
    // letter outside ASCII.
    const QString password = "pa;ss=wörd 'x'";
    settings().writeConnect({"s", "b", "l", password, Engine::Sqlite, {}});
    EXPECT_FALSE(QString::fromUtf8(content()).contains("wörd"));
    EXPECT_FALSE(QString::fromUtf8(content()).contains("pa;ss"));
    EXPECT_EQ(settings().readConnect().pass, password);
    // The key must be closed to group and others from its creation, without waiting for a later
    // use to tighten it.
    EXPECT_EQ(QFile::permissions(dir.filePath("key")) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(SettingsTest, ANewFileReplacesAnEarlierOneAndReadsBackAsWritten) {
    // None of these folders exists yet, so create() has to make them. The other path holds an
    // older file whose Extra key must vanish, since create() replaces the file where
    // writeConnect() would keep foreign lines.
    const QString nested = dir.filePath("a/b/resources/example.ini");
    write("[CONNECT]\r\nServ=old\r\nExtra=1\r\n");
    const ConnectSettings values{"db.local",   "Заказы",         "оператор",
                                 "pa;ss=wörd", Engine::Postgres, {}};
    for (const QString& name : {path, nested}) {
        TSettingsFile(name, protector()).create(values, true);
        const QString text = QString::fromUtf8(content(name));
        // The protected password cannot be predicted, so the text is compared up to "Pass=" and
        // from the line after it.
        EXPECT_TRUE(text.startsWith("[CONNECT]\r\nServ=db.local\r\nBaza=Заказы\r\nLog=оператор\r\n"
                                    "Pass="))
            << text.toStdString();
        // The settings came with an empty TLS mode. "db.local" is a remote name and no root
        // certificate is given, so "require" is written; the empty certificate keys are written
        // too.
        EXPECT_TRUE(text.endsWith("\r\nEngine=postgres\r\nSslMode=require\r\nSslRootCert=\r\n"
                                  "SslCert=\r\nSslKey=\r\n[PROGSETTIG]\r\nAutoObrabotka=true\r\n"))
            << text.toStdString();
        EXPECT_FALSE(text.contains("wörd"));
        EXPECT_FALSE(text.contains("Extra"));
        const TSettingsFile file(name, protector());
        const ConnectSettings back = file.readConnect();
        EXPECT_EQ(back.serv, values.serv);
        EXPECT_EQ(back.baza, values.baza);
        EXPECT_EQ(back.log, values.log);
        EXPECT_EQ(back.pass, values.pass);
        EXPECT_EQ(back.engine, values.engine);
        EXPECT_TRUE(file.autoCalculation());
    }
}

// A new file on a server away from the local socket encrypts: verify-full when a root certificate
// is configured, require otherwise; the local socket needs none. A mode set is kept.
TEST_F(SettingsTest, ANewFileGetsTheTlsModeOfItsServer) {
    struct Case {
        QString serv;
        TlsSettings tls;
        QString written;
    };
    // An empty name, "." and a path starting with "/" mean the local socket, with or without a
    // port, and get no mode. "localhost" goes over TCP and so counts as a server that needs one.
    const QList<Case> cases = {
        {"db.plant.local", {}, "require"},
        {"10.0.0.5:5433", {"", "certs/root.crt", "", ""}, "verify-full"},
        {"localhost", {}, "require"},
        {"db.plant.local", {"verify-ca", "root.crt", "", ""}, "verify-ca"},
        {"db.plant.local", {"disable", "", "", ""}, "disable"},
        {"", {}, ""},
        {".", {"", "root.crt", "", ""}, ""},
        {".:5433", {}, ""},
        {"/var/run/postgresql:5433", {}, ""},
    };
    for (const Case& c : cases) {
        TSettingsFile file(path, protector());
        file.create({c.serv, "KorvaneDemo", "", "", Engine::Postgres, c.tls});
        const QString text = QString::fromUtf8(content());
        EXPECT_TRUE(text.contains("\r\nSslMode=" + c.written + "\r\nSslRootCert=" + c.tls.rootCert +
                                  "\r\n"))
            << c.serv.toStdString() << "\n"
            << text.toStdString();
        const ConnectSettings back = file.readConnect();
        EXPECT_EQ(back.tls.mode, c.written);
        EXPECT_EQ(back.tls.rootCert, c.tls.rootCert);
        // What the connection asks of the server.
        const QString options = postgresConnectOptions(back.serv, back.tls, "/opt/korvane/", 5);
        // For the local socket the timeout is the only option. The "." case shows that a root
        // certificate kept in the file is then left out of the connection.
        if (c.written.isEmpty()) {
            EXPECT_EQ(options, "connect_timeout=5") << c.serv.toStdString();
        } else {
            EXPECT_TRUE(options.startsWith("connect_timeout=5;sslmode=" + c.written))
                << options.toStdString();
        }
    }
}

TEST(ServerTls, ConnectOptionsCarryTheCertificateFilesWhole) {
    const TlsSettings tls{"verify-full", "certs/root ca's.crt", "/etc/korvane/client.crt",
                          "C:\\key"};
    // Relative paths are taken from the program folder and "/etc/korvane/client.crt" stays as it
    // is. "C:\key" has no leading slash, so it counts as relative. Inside the quotes a quote
    // becomes \' and a backslash is doubled, which keeps the blank and the quote part of the file
    // name.
    EXPECT_EQ(
        postgresConnectOptions("db:5432", tls, "/opt/korvane/", 5),
        "connect_timeout=5;sslmode=verify-full;sslrootcert='/opt/korvane/certs/root ca\\'s.crt'"
        ";sslcert='/etc/korvane/client.crt';sslkey='/opt/korvane/C:\\\\key'");
    // An empty mode in a file written before the keys existed takes the default too.
    EXPECT_TRUE(postgresConnectOptions("db", {}, "/", 5).endsWith(";sslmode=require"));
    // An unknown mode is refused instead of being replaced by a default. A ";" in a path is
    // refused too, because Qt separates connect options with it.
    for (const TlsSettings& bad :
         {TlsSettings{"verify_full", "", "", ""}, TlsSettings{"require", "a;b.crt", "", ""}}) {
        EXPECT_THROW(postgresConnectOptions("db", bad, "/", 5), Exception);
    }
    EXPECT_EQ(tlsModeDescription("db", {"verify-full", "", "", ""}),
              "Шифрование: TLS, сертификат и имя сервера проверяются (verify-full)");
    // For a local server the description says no encryption is needed, even when the settings name
    // a mode.
    EXPECT_EQ(tlsModeDescription(".", {"verify-full", "", "", ""}),
              "Шифрование: не нужно, сервер на этом компьютере");
}

TEST_F(SettingsTest, PasswordRulesForReading) {
    const TPasswordProtector mine = protector();
    const TPasswordProtector someoneElse(dir.filePath("other-user-key"));
    const QString theirs = someoneElse.protect("их пароль");
    struct Case {
        QString stored, expected;
    };
    // Only text protected with this key is decoded. Anything else comes back as stored, so a
    // password typed by hand works, and text protected with another key is returned unchanged and
    // raises no error.
    for (const Case& c :
         {Case{"", ""}, Case{mine.protect("secret"), "secret"}, Case{"plain text", "plain text"},
          Case{"c2VjcmV0", "c2VjcmV0"}, Case{theirs, theirs}}) {
        EXPECT_EQ(mine.unprotect(c.stored), c.expected) << c.stored.toStdString();
    }
}

TEST_F(SettingsTest, UnknownEngineIsAClearError) {
    write("[CONNECT]\nEngine=oracle\n");
    try {
        settings().readConnect();
        FAIL();
    } catch (const Exception& e) {
        // The message must quote the unknown value, so the user can find it in the file.
        EXPECT_TRUE(e.message().contains("oracle"));
    }
    write("[CONNECT]\nEngine=postgres\n");
    EXPECT_EQ(settings().readConnect().engine, Engine::Postgres);
}

TEST_F(SettingsTest, EmbeddedDatabaseNameResolvesBelowTheProgramFolder) {
    ConnectionParams params;
    params.programFolder = "/opt/k/";
    struct Case {
        QString baza, path;
    };
    // A relative name is put below the program folder, and ".sqlite" is added only where there is
    // no extension: "data/x.db" keeps its own. "/var/y" is absolute, so the folder is ignored but
    // the extension is still added.
    for (const Case& c : {Case{"KorvaneDemo", "/opt/k/KorvaneDemo.sqlite"},
                          Case{"data/x.db", "/opt/k/data/x.db"}, Case{"/var/y", "/var/y.sqlite"}}) {
        params.database = c.baza;
        EXPECT_EQ(sqliteDatabasePath(params), c.path);
    }
}

} // namespace

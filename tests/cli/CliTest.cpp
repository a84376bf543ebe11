/*
 * Runs the korvane command with different arguments and settings files, and checks its exit
 * status, its output and what it leaves on disk and in the database. One fixture repeats its tests
 * per database engine, another runs a copy of the program from a package-like folder tree with a
 * home of its own, and the error tests need neither. The fixtures prepare settings and folders but
 * no database, so a test has to run init, or a first command that does so itself, before it can
 * read orders. Within a test the commands share that database, so their order matters.
 */
#include "CliRunner.h"
#include "FileKinds.h"
#include "SettingsFile.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Copies the schema scripts beside a settings file, as they lie beside an installed program.
void copyScripts(const QTemporaryDir& dir) {
    // Both scripts are copied whichever engine is under test. QFile::copy makes no folders, so the
    // resources folder has to exist before this runs; SetUp therefore writes the settings first.
    for (bool pg : {false, true}) {
        const QString name = pg ? "CreateKorvaneDemo.postgres.sql" : "CreateKorvaneDemo.sqlite.sql";
        QFile::copy(QDir(scriptFolder()).filePath(name), dir.filePath("resources/" + name));
    }
}

// Each test starts with a fresh folder and settings file but no database. The SQLite file goes
// with the temporary folder, while the PostgreSQL database lives on the server and has to be
// dropped in TearDown.
class CliTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ConnectSettings values;
        values.engine = GetParam();
        if (GetParam() == Engine::Sqlite) {
            // A bare name, without folder or extension: the first test expects it to become
            // Fresh.sqlite directly in dir.
            values.baza = "Fresh";
        } else {
            // The process id keeps test programs running side by side off each other's database:
            // process 4321 uses korvane_cli_4321. Tests within one process reuse the name, so each
            // relies on the drop after the previous one.
            database = QString("korvane_cli_%1").arg(QCoreApplication::applicationPid());
            values.serv = postgresServer();
            values.baza = database;
        }
        settings = writeSettings(dir, values);
        copyScripts(dir);
    }
    void TearDown() override {
        if (database.isEmpty())
            return;
        TDbConnection maintenance;
        // PostgreSQL refuses to drop the database a session is connected to, so this connection
        // has to be to another one.
        maintenance.open(postgresParams());
        // "if exists" covers a test that failed before init created anything, and "force" ends
        // sessions still open on the database, which would otherwise block the drop.
        maintenance.execute(QString("drop database if exists %1 with (force)").arg(database), 60);
    }
    CliResult korvane(QStringList args) {
        // The prepends run back to front: the path first, then the option before it, so {"orders"}
        // becomes --settings, the path, orders.
        args.prepend(settings);
        args.prepend("--settings");
        return runKorvane(args);
    }

    QTemporaryDir dir;
    QString settings;
    // Stays empty for SQLite, which is how TearDown knows there is nothing to drop.
    QString database;
};

TEST_P(CliTest, InitThenBrowseInEveryFormat) {
    const CliResult init = korvane({"init", "--demo"});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    if (GetParam() == Engine::Sqlite) {
        EXPECT_TRUE(QFile::exists(dir.filePath("Fresh.sqlite")));
    }

    const CliResult orders = korvane({"orders", "--format", "json"});
    ASSERT_EQ(orders.exitCode, 0) << orders.err.toStdString();
    const QJsonDocument json = QJsonDocument::fromJson(orders.out.toUtf8());
    ASSERT_TRUE(json.isArray()) << orders.out.toStdString();
    // The demo data holds one working order and two archived ones, and the list shows both kinds.
    EXPECT_EQ(json.array().size(), 3);

    // Tables and CSV name the columns as the window's grids do; JSON keeps the field names.
    const CliResult pallets = korvane({"pallets", "1", "--format", "csv"});
    ASSERT_EQ(pallets.exitCode, 0) << pallets.err.toStdString();
    // The last two headings contain a comma, so CSV has to quote them. The literal is merely split
    // in the middle of the weight heading.
    EXPECT_TRUE(pallets.out.startsWith("Ключ поддона,Длина,Ширина,№,Цвет,Код Цвета,\"Вес, "
                                       "кг.\",\"Высота, листов\"\n"))
        << pallets.out.toStdString();
    const QStringList table = korvane({"orders"}).out.split('\n');
    // Two spaces part the columns, while a heading such as "Номер заявки" has single spaces
    // inside.
    EXPECT_TRUE(table.value(0).startsWith("№  Номер заявки  Дата")) << table.value(0).toStdString();
    EXPECT_TRUE(table.value(0).contains("  Заказчик  ")) << table.value(0).toStdString();
    EXPECT_TRUE(table.value(0).endsWith("  Плотность кг/м2  Толщина, мм"))
        << table.value(0).toStdString();

    // Checked from both sides: one order must be listed and another left out, so neither an
    // ignored filter nor an empty answer passes.
    const CliResult byNumber = korvane({"orders", "--number", "118/"});
    EXPECT_EQ(byNumber.exitCode, 0);
    EXPECT_TRUE(byNumber.out.contains("ИП Кузнецов"));
    EXPECT_FALSE(byNumber.out.contains("СК-114"));

    const CliResult colors = korvane({"colors", "add", "RAL 9003", "Сигнальный белый"});
    ASSERT_EQ(colors.exitCode, 0) << colors.err.toStdString();
    // Adding a colour prints the list with the new one last. Without trimmed() the closing newline
    // would make the last piece an empty string.
    EXPECT_TRUE(colors.out.trimmed().split('\n').last().contains(
        QRegularExpression("^RAL 9003 +Сигнальный белый$")))
        << colors.out.toStdString();

    EXPECT_EQ(korvane({"init"}).exitCode, 1) << "an existing database is never overwritten";
}

// Scripts read the JSON output by these keys: they stay as they are.
TEST_P(CliTest, JsonKeysAreTheQueriesFieldNames) {
    ASSERT_EQ(korvane({"init", "--demo"}).exitCode, 0);
    auto keys = [&](const QStringList& command) {
        const CliResult r = korvane(command + QStringList{"--format", "json"});
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        // With no rows the program's error text stands in for the keys, so the failed comparison
        // shows what went wrong.
        return rows.isEmpty() ? QStringList{r.err} : rows.at(0).toObject().keys();
    };
    // QJsonObject returns its keys sorted, so the expected names are sorted too, capitals before
    // small letters: the pallet keys become Length, Number, W, Width, clrcode, clrname, h, id.
    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    EXPECT_EQ(keys({"orders"}), sorted({"ID", "Number", "Date", "CustomerID", "MatID", "Comment",
                                        "MaxW", "Name", "Name_1", "MaxH", "Weight1m2", "Width"}));
    EXPECT_EQ(keys({"positions", "1"}), sorted({"ID", "ApplicateID", "Width", "Height", "ColorID",
                                                "Quantity", "Comment", "ColorCode", "Color"}));
    EXPECT_EQ(keys({"pallets", "1"}),
              sorted({"id", "Length", "Width", "Number", "clrname", "clrcode", "W", "h"}));
    const CliResult pallets = korvane({"pallets", "1", "--format", "json"});
    // The pallet key is read from the program's own output rather than assumed; contents takes the
    // order key first, then this one.
    const QString pallet = QString::number(
        QJsonDocument::fromJson(pallets.out.toUtf8()).array().at(0).toObject()["id"].toInt());
    EXPECT_EQ(keys({"contents", "1", pallet}),
              sorted({"L", "B", "Height", "comment", "Quantity", "QtyInRow", "s", "hgt", "wgt"}));
    EXPECT_EQ(keys({"colors"}), sorted({"Code", "name"}));
}

TEST_P(CliTest, InitWorksForASettingsFileInAFolderWithoutScripts) {
    QTemporaryDir elsewhere;
    // Starting from the fixture's values keeps the engine and server. On PostgreSQL the database
    // name stays the same as well, so TearDown still drops it.
    ConnectSettings values = TSettingsFile(settings).readConnect();
    if (GetParam() == Engine::Sqlite)
        values.baza = elsewhere.filePath("Моя база.sqlite");
    const QString mine = elsewhere.filePath("my.ini");
    TSettingsFile(mine).create(values);
    // Proves that no scripts lie beside this settings file, so init has to find them elsewhere.
    ASSERT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"my.ini"});

    // Called directly, because the fixture's korvane() would put its own settings file in front.
    const CliResult init = runKorvane({"--settings", mine, "init"});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    if (GetParam() == Engine::Sqlite) {
        EXPECT_TRUE(QFile::exists(values.baza));
    }
    const CliResult colours = runKorvane({"--settings", mine, "colors", "--format", "csv"});
    ASSERT_EQ(colours.exitCode, 0) << colours.err.toStdString();
    // More than five line ends means the heading and at least five colours, although init ran
    // without --demo.
    EXPECT_GT(colours.out.count('\n'), 5) << "the dictionaries come with the schema";
}

TEST_P(CliTest, ClearArchiveNeedsConfirmation) {
    ASSERT_EQ(korvane({"init", "--demo"}).exitCode, 0);
    // Without --yes the command stops with the usage status 2.
    EXPECT_EQ(korvane({"clear-archive"}).exitCode, 2);
    ASSERT_EQ(korvane({"clear-archive", "--yes"}).exitCode, 0);
    const CliResult orders = korvane({"orders", "--format", "json"});
    // Of the three demo orders the two archived ones are gone and the working one remains.
    EXPECT_EQ(QJsonDocument::fromJson(orders.out.toUtf8()).array().size(), 1);
}

KORVANE_INSTANTIATE_ENGINES(CliTest);

// The program as the Debian package installs it: usr/bin/korvane beside
// usr/share/korvane/resources, and a user who never ran it.
class InstalledKorvane : public ::testing::Test {
protected:
    // The program is copied so that it runs from usr/bin under prefix. The shared resources folder
    // is left empty.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(prefix.filePath("usr/bin")));
        ASSERT_TRUE(QDir().mkpath(prefix.filePath("usr/share/korvane/resources")));
        program = prefix.filePath("usr/bin/korvane");
        ASSERT_TRUE(QFile::copy(KORVANE_PROGRAM_DIR "/korvane", program));
    }
    CliResult korvane(const QStringList& args, QList<QPair<QString, QString>> environment = {}) {
        // The defaults go in front of the caller's pairs, and the tests that pass XDG folders rely
        // on the later entry winning. HOME points into a temporary folder, which keeps the real
        // user's files out of the test; an empty XDG variable counts as unset.
        environment.prepend({"XDG_DATA_HOME", ""});
        environment.prepend({"XDG_CONFIG_HOME", ""});
        environment.prepend({"HOME", home.path()});
        return runKorvaneAt(program, args, environment);
    }
    QString homeFile(const QString& path) const { return home.filePath(path); }

    QTemporaryDir prefix;
    QTemporaryDir home;
    QString program;
};

TEST_F(InstalledKorvane, InitMakesTheUsersOwnSettingsAndDatabase) {
    const CliResult version = korvane({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "korvane " KORVANE_VERSION "\n");

    const CliResult init = korvane({"init", "--demo"});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    // With the XDG variables empty, the standard fallbacks under HOME apply: .local/share for data
    // and .config for settings.
    const QString database = homeFile(".local/share/korvane/KorvaneDemo.sqlite");
    EXPECT_EQ(init.out, "База данных создана: " + database + "\n");
    const ConnectSettings values =
        TSettingsFile(homeFile(".config/korvane/example.ini")).readConnect();
    EXPECT_EQ(values.engine, Engine::Sqlite);
    EXPECT_EQ(values.baza, database);
    EXPECT_EQ(values.log, "");

    const CliResult orders = korvane({"orders", "--format", "json"});
    ASSERT_EQ(orders.exitCode, 0) << orders.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(orders.out.toUtf8()).array().size(), 3);
    // The installed folder is shared by all users and usually not writable for them, so the
    // settings must not land there.
    EXPECT_FALSE(QFileInfo::exists(prefix.filePath("usr/share/korvane/resources/example.ini")));
}

// Any other command of a first start makes the database itself, with the dictionaries and no
// order, in the folders the XDG variables name.
TEST_F(InstalledKorvane, AFirstCommandMakesAnEmptyDatabaseWhereTheXdgFoldersAre) {
    QTemporaryDir xdg;
    const QList<QPair<QString, QString>> folders = {{"XDG_CONFIG_HOME", xdg.filePath("config")},
                                                    {"XDG_DATA_HOME", xdg.filePath("data")}};
    const CliResult orders = korvane({"orders", "--format", "json"}, folders);
    ASSERT_EQ(orders.exitCode, 0) << orders.err.toStdString();
    // Qt's indented JSON writes an empty array as a bracket on each of two lines.
    EXPECT_EQ(orders.out.trimmed(), "[\n]");
    EXPECT_TRUE(QFileInfo::exists(xdg.filePath("config/korvane/example.ini")));
    EXPECT_TRUE(QFileInfo::exists(xdg.filePath("data/korvane/KorvaneDemo.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(homeFile(".config/korvane/example.ini")));
    EXPECT_GT(korvane({"colors"}, folders).out.count('\n'), 5);
    EXPECT_EQ(korvane({"init"}, folders).exitCode, 1) << "the database exists";
}

// A program folder that holds its own settings file keeps it, and a settings file given on the
// command line wins: neither makes the user's files.
TEST_F(InstalledKorvane, AProgramFolderSettingsFileOrAGivenOneWins) {
    QTemporaryDir other;
    // A path given explicitly but missing is an error, not a first start that creates files.
    const CliResult given = korvane({"--settings", other.filePath("none.ini"), "orders"});
    EXPECT_EQ(given.exitCode, 1);
    EXPECT_TRUE(given.err.contains("Файл example.ini не найден!")) << given.err.toStdString();

    QFile settings(prefix.filePath("usr/bin/resources/example.ini"));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath("usr/bin/resources")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The bare name resolves against the folder above resources, giving usr/bin/Nowhere.sqlite,
    // and the error has to name that path.
    settings.write("[CONNECT]\r\nBaza=Nowhere\r\nEngine=sqlite\r\n");
    settings.close();
    const CliResult own = korvane({"orders"});
    EXPECT_EQ(own.exitCode, 1);
    EXPECT_TRUE(own.err.contains(prefix.filePath("usr/bin/Nowhere.sqlite")))
        << own.err.toStdString();

    EXPECT_FALSE(QFileInfo::exists(homeFile(".config/korvane")));
    EXPECT_FALSE(QFileInfo::exists(homeFile(".local/share/korvane")));
}

TEST(CliErrors, BadInputGetsAClearErrorAndStatus) {
    QTemporaryDir dir;
    const QString missingDb = writeSettings(dir, "Baza=Nowhere\r\nEngine=sqlite\r\n");
    // Opening a FIFO can block until something opens its other end, so the program has to check
    // the kind of file before opening it, or the run would hang.
    const QString fifo = dir.filePath("fifo");
    ASSERT_TRUE(makeFifo(fifo));
    // Status 2 means the command line itself is wrong, status 1 that a well-formed command failed.
    // The message is a fragment looked for in stderr.
    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* message;
    };
    // The cases with status 2 that use missingDb also show that arguments are checked before the
    // database: "positions x1" reports the order key, not the missing file.
    const QList<Case> cases = {
        {"missing settings",
         {"--settings", dir.filePath("none.ini"), "orders"},
         1,
         "Файл example.ini не найден!"},
        {"missing database file", {"--settings", missingDb, "orders"}, 1, "Nowhere.sqlite"},
        {"unknown command", {"--settings", missingDb, "frobnicate"}, 2, "unknown command"},
        {"bad order key", {"--settings", missingDb, "positions", "x1"}, 2, "ORDER"},
        {"missing argument", {"--settings", missingDb, "contents", "1"}, 2, "usage"},
        {"bad format", {"--format", "xml", "orders"}, 2, "xml"},
        {"settings not a regular file",
         {"--settings", fifo, "orders"},
         1,
         "не является обычным файлом"},
        {"report into a FIFO",
         {"--settings", missingDb, "report", "1", "--out", fifo},
         1,
         "не является обычным файлом"},
    };
    for (const Case& c : cases) {
        const CliResult r = runKorvane(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.name;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << r.err.toStdString();
    }
    // SQLite by default creates a missing file on opening, so a failed command must not leave an
    // empty database behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("Nowhere.sqlite")));
    EXPECT_TRUE(isFifo(fifo));
}

// A password key that others may read is set back to 0600, and the command says so on stderr,
// where Qt's own notes are kept out.
TEST(CliErrors, AKeyOthersMayReadIsTightenedWithALineOnStderr) {
    QTemporaryDir dir;
    const QString settings = writeSettings(dir, "Baza=Nowhere\r\nEngine=sqlite\r\nPass=x\r\n");
    const QString key = dir.filePath("config/korvane/password.key");
    QDir().mkpath(QFileInfo(key).absolutePath());
    QFile file(key);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(32, 'k'));
    file.close();
    // The mode is set explicitly because the umask decides what a newly created file gets.
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
    // The variable is changed in the test's own process, for the program to inherit, and put back
    // before the checks so that later tests are not affected.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const CliResult r = runKorvane({"--settings", settings, "orders"});
    // A null value means the variable was unset, which differs from set but empty, so it is
    // removed again rather than set to an empty string.
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Ключ пароля " + key +
                               " был доступен другим пользователям (права "
                               "0644); права сужены до 0600\n"))
        << r.err.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CliErrors, UnknownEngineChangesNothing) {
    QTemporaryDir dir;
    const QString settings = writeSettings(dir, "Baza=X\r\nEngine=mssql\r\n");
    const CliResult r = runKorvane({"--settings", settings, "init"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("mssql"));
    // Counts files directly in dir; the settings file lies in a subfolder, so zero means init
    // created no database there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

} // namespace

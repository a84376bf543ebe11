// The whole install sequence, run through the window into temporary folders.
#include "InstallSequence.h"
#include "Errors.h"
#include "InstallerFixture.h"
#include "ProgramFiles.h"
#include "Query.h"
#include "RecordingPrompts.h"
#include "TestDatabase.h"
#include "UKorvaneSetup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

using Icon = IPrompts::Icon;

// What the window showed, copied out by install() because the form and the prompts are gone when
// it returns.
struct InstallRun {
    QStringList log; // messages of the log lines, without their times
    QList<RecordingPrompts::Shown> messages;
    QString progress;
    bool controlsEnabled = false;

    // An empty log gives an empty string, so a comparison fails normally instead of reading past
    // the list.
    QString lastLog() const { return log.isEmpty() ? QString() : log.last(); }
};

// Drives the real window: fills in its controls, clicks the button and reads the results back from
// the widgets. A null folderText means the usual target folder, while a pointer to an empty string
// is passed on as an empty field; the test for blank folders depends on that difference.
InstallRun install(InstallerFolders& folders, TInstallOptions options = {},
                   const QString* folderText = nullptr) {
    RecordingPrompts prompts;
    TInstallerForm form(folders.steps, prompts);
    // Controls are found by their Qt object names. findChild returns null for an unknown name, so
    // renaming a control in the form has to be matched here.
    form.findChild<QLineEdit*>("FTargetEdit")->setText(folderText ? *folderText : folders.target());
    form.findChild<QCheckBox*>("FDesktopShortcut")->setChecked(options.desktopShortcut);
    form.findChild<QCheckBox*>("FStartMenuShortcut")->setChecked(options.startMenuShortcut);
    form.findChild<QCheckBox*>("FRunAfterInstall")->setChecked(options.runAfterInstall);
    // click() runs the connected handler before it returns, and everything below reads the final
    // state. If the install moved to another thread, this function would have to wait for its end
    // first.
    form.findChild<QPushButton*>("FInstallButton")->click();

    InstallRun run;
    // Time, two spaces, then the message: "12:34:56  Starting program..." is kept as "Starting
    // program...", which lets the tests compare logs with fixed text.
    static const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  (.*)$"));
    const QString text = form.findChild<QPlainTextEdit*>("FLog")->toPlainText();
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = stamped.match(line);
        if (match.hasMatch())
            run.log.append(match.captured(1));
        else if (!run.log.isEmpty()) // a message of several lines, as servers write them
            run.log.last() += QLatin1Char('\n') + line;
        else
            ADD_FAILURE() << "log line without its time: " << line.toStdString();
    }
    run.messages = prompts.messages;
    run.progress = form.findChild<QLabel*>("FProgressLabel")->text();
    // Both the button and the folder field must be usable again; one left disabled after a run
    // makes this false.
    run.controlsEnabled = form.findChild<QPushButton*>("FInstallButton")->isEnabled() &&
                          form.findChild<QLineEdit*>("FTargetEdit")->isEnabled();
    return run;
}

// The nine messages of a successful run with both shortcuts and the program start switched on;
// only the fourth depends on the server. Tests compare it with runs that pass no options, so it
// also pins down that the default options have these steps on.
QStringList fullLog(const QString& serverLine) {
    return {"Checking archive KorvaneDemo.zip...",
            "Extracting program...",
            "Checking database server...",
            serverLine,
            "Creating demo database KorvaneDemo...",
            "Creating resources\\example.ini...",
            "Creating shortcuts...",
            "Starting program...",
            "Installation completed successfully."};
}

const QString NoServerLine =
    QStringLiteral("Database server was not found. The embedded database will be used.");

// The complete settings file, compared byte for byte: key order, CRLF line ends and the empty
// login, password and SSL values all count. The embedded database has an empty Serv and the engine
// "sqlite".
QByteArray expectedSettings(const QString& server, const char* engine) {
    return QStringLiteral("[CONNECT]\r\nServ=%1\r\nBaza=KorvaneDemo\r\nLog=\r\nPass=\r\n"
                          "Engine=%2\r\nSslMode=\r\nSslRootCert=\r\nSslCert=\r\nSslKey=\r\n"
                          "[PROGSETTIG]\r\nAutoObrabotka=false\r\n")
        .arg(server, QLatin1String(engine))
        .toUtf8();
}

// The key=value lines of a desktop entry.
QMap<QString, QString> desktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), "[Desktop Entry]") << path.toStdString();
    for (const QString& line : lines.mid(1)) {
        // The first equals sign separates key and value, so a value may contain more of them.
        // Lines without one (index -1) or with an empty key (index 0) are left out, and of two
        // equal keys the later one stays.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// A missing table makes this throw EDatabaseError, which the failing script test uses to show that
// a table was not created.
int count(TDbConnection& connection, const QString& table) {
    TQuery query(connection, QStringLiteral("select count(*) from ") + table);
    query.open();
    return query.value(0).toInt();
}

// Expects target without a trailing slash. Exec holds the path in quotes, so that a folder such as
// "/a b" stays one argument under the desktop entry rules; Path and Icon take the whole rest of
// the line and stand without quotes.
void expectEntry(const QString& path, const QString& target) {
    const QMap<QString, QString> keys = desktopEntry(path);
    EXPECT_EQ(keys.value("Type"), "Application");
    EXPECT_EQ(keys.value("Name"), "Sheet Korvane Demo");
    EXPECT_EQ(keys.value("Comment"), "Sheet Korvane Demo");
    EXPECT_EQ(keys.value("Exec"), "\"" + target + "/tessaro\"");
    EXPECT_EQ(keys.value("Path"), target + "/");
    EXPECT_EQ(keys.value("Icon"), target + "/resources/tessaro.png");
    EXPECT_TRUE(QFileInfo(path).permissions() & QFile::ExeOwner) << "desktops launch executables";
}

// Each test gets a new set of folders. Tests that loop over installs create their own inside the
// loop, because files and recorded calls from one case would distort the next.
class InstallSequenceTest : public ::testing::Test {
protected:
    InstallerFolders folders;
};

// Follows a server install from the log through the settings, the database and the desktop entries
// to the program start. The later checks build on the earlier ones: the connection, for instance,
// is opened from the settings file the install has just written.
TEST_F(InstallSequenceTest, WithAServerTheDatabaseIsCreatedThereAndEveryStepRuns) {
    KorvaneDemoOnServer database;
    writeZip(folders.archive(), programArchive());
    folders.steps.instances = {testServerInstance()};
    const QString server = postgresServer();

    const InstallRun run = install(folders);

    // The server name in the log must be the same text that goes into Serv below, since the
    // program connects with the latter.
    EXPECT_EQ(run.log, fullLog("Database server found: " + server));
    ASSERT_EQ(run.messages.size(), 1);
    EXPECT_EQ(run.messages[0].text, "Demo version installed. Database KorvaneDemo is ready.");
    EXPECT_EQ(run.messages[0].icon, Icon::Information);
    EXPECT_EQ(run.progress, "Installation completed successfully.");
    EXPECT_TRUE(run.controlsEnabled);

    EXPECT_EQ(readFile(folders.settingsFile()), expectedSettings(server, "postgres"));
    ASSERT_TRUE(database.exists());
    auto connection = connectWithSettings(folders.settingsFile());
    EXPECT_EQ(count(*connection, "Colors"), 12);
    EXPECT_EQ(count(*connection, "Materials"), 4);
    EXPECT_EQ(count(*connection, "Applicates_archive"), 0);
    // Calls a function in the dbo schema, so the check covers routines the script creates and not
    // just its tables.
    TQuery function(*connection, "select dbo.QtyInRow(300, 10)");
    function.open();
    EXPECT_EQ(function.value(0).toInt(), 4);

    // The schema went into the new database, not into the maintenance one.
    TDbConnection maintenance;
    maintenance.open(postgresParams());
    // lower() finds the table whether its name was stored in mixed case or folded to lower case.
    TQuery tables(maintenance, "select count(*) from information_schema.tables where "
                               "lower(table_name) = 'colors'");
    tables.open();
    EXPECT_EQ(tables.value(0).toInt(), 0);

    expectEntry(folders.desktopEntry(), folders.target());
    expectEntry(folders.menuEntry(), folders.target());
    // The list is compared in order: the desktop entry is marked as trusted first, then the menu
    // entry.
    EXPECT_EQ(folders.steps.trusted, (QStringList{folders.desktopEntry(), folders.menuEntry()}));
    ASSERT_EQ(folders.steps.started.size(), 1);
    // Each start is recorded as a pair, the program path and its working folder; the folder ends
    // in a slash.
    EXPECT_EQ(folders.steps.started[0].first, folders.target() + "/tessaro");
    EXPECT_EQ(folders.steps.started[0].second, folders.target() + "/");
    // Extraction has to carry over the execute permission from the archive, otherwise the
    // installed program could not be launched.
    EXPECT_TRUE(QFileInfo(folders.target() + "/tessaro").permissions() & QFile::ExeOwner);
}

// No clusters are listed in the scripted steps, so the search finds nothing and the install goes
// on with the embedded engine rather than failing.
TEST_F(InstallSequenceTest, WithoutAServerTheEmbeddedDatabaseIsCreatedInTheTargetFolder) {
    writeZip(folders.archive(), programArchive());

    const InstallRun run = install(folders);

    EXPECT_EQ(run.log, fullLog(NoServerLine));
    // The installer's own folder is asked for first, as the archive lies there. The server search
    // comes after it, and the socket is tried last, when the cluster list turned out empty.
    EXPECT_EQ(folders.steps.calls.mid(0, 3),
              (QStringList{"GetInstallerDir", "ServerInstances", "DefaultServerSocketExists"}));
    EXPECT_EQ(readFile(folders.settingsFile()), expectedSettings("", "sqlite"));
    EXPECT_TRUE(QFileInfo(folders.target() + "/KorvaneDemo.sqlite").isFile());
    // The program, reading the settings the installer wrote, opens that file.
    auto connection = connectWithSettings(folders.settingsFile());
    EXPECT_EQ(count(*connection, "Colors"), 12);
    EXPECT_EQ(count(*connection, "Solutions_archive"), 0);
}

// Runs its test once for each engine, because the database is kept in a different place for each:
// a file in the target folder or a database on the server.
class SecondInstallTest : public ::testing::TestWithParam<Engine> {
protected:
    InstallerFolders folders;
};

// Installs, adds an order, spoils the installed files and installs again. Files, settings and
// entries must come back as the first run wrote them, while the database must keep its rows and
// gain no second set of dictionary data.
TEST_P(SecondInstallTest, ReplacesFilesSettingsAndEntriesAndKeepsTheDatabaseWithItsOrders) {
    // Declared outside the branch so that it lives until the test ends; for the embedded engine it
    // stays null.
    std::unique_ptr<KorvaneDemoOnServer> database;
    if (GetParam() == Engine::Postgres) {
        database = std::make_unique<KorvaneDemoOnServer>();
        folders.steps.instances = {testServerInstance()};
    }
    writeZip(folders.archive(), programArchive());
    ASSERT_EQ(install(folders).lastLog(), "Installation completed successfully.");
    // Settings and entry of the first run are kept as the expected result of the second, so the
    // check needs no knowledge of their content.
    const QByteArray settings = readFile(folders.settingsFile());
    const QByteArray entry = readFile(folders.desktopEntry());
    {
        // The inner scope drops this connection before the second install works on the same
        // database.
        auto connection = connectWithSettings(folders.settingsFile());
        connection->execute(
            "insert into Applicates (Number, CustomerID, MatID) values ('A-1', 1, 1)");
    }
    writeFile(folders.target() + "/tessaro", "changed");
    // Holds a foreign server, login and password. The comparison with the first run's bytes fails
    // if the second install merges these values instead of replacing the whole file.
    writeFile(folders.settingsFile(), "[CONNECT]\r\nServ=elsewhere\r\nLog=sa\r\nPass=secret\r\n");
    writeFile(folders.desktopEntry(), "[Desktop Entry]\nExec=/bin/false\n");
    writeFile(folders.menuEntry(), "[Desktop Entry]\nExec=/bin/false\n");

    const InstallRun again = install(folders);

    EXPECT_EQ(again.lastLog(), "Installation completed successfully.")
        << again.log.join("\n").toStdString();
    EXPECT_EQ(readFile(folders.target() + "/tessaro"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(readFile(folders.settingsFile()), settings);
    EXPECT_EQ(readFile(folders.desktopEntry()), entry);
    // The menu entry is compared with the saved desktop entry, as both are written with the same
    // content.
    EXPECT_EQ(readFile(folders.menuEntry()), entry);
    auto connection = connectWithSettings(folders.settingsFile());
    EXPECT_EQ(count(*connection, "Applicates"), 1) << "the order entered in between is kept";
    EXPECT_EQ(count(*connection, "Colors"), 12) << "dictionaries are not doubled";
    EXPECT_EQ(count(*connection, "Materials"), 4);
}

// engineLabel turns the parameter into the test name suffix, so a failure shows which engine it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, SecondInstallTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineLabel);

TEST_F(InstallSequenceTest, OptionsThatAreOffLeaveOutTheirSteps) {
    struct Case {
        const char* name;
        // The braces fill the options in the order desktop, start menu, run, so {false, true,
        // false} means the menu entry alone.
        TInstallOptions options;
        bool desktopEntry;
        bool menuEntry;
        bool started;
    };
    const QList<Case> cases = {
        {"all on", {true, true, true}, true, true, true},
        {"all off", {false, false, false}, false, false, false},
        {"menu only", {false, true, false}, false, true, false},
        {"desktop and run", {true, false, true}, true, false, true},
    };
    for (const Case& c : cases) {
        InstallerFolders machine;
        writeZip(machine.archive(), programArchive());
        const InstallRun run = install(machine, c.options);
        // One log line covers both entries, so it appears when either option is on. "menu only"
        // logs the step but must create no desktop entry.
        const bool shortcuts = c.options.desktopShortcut || c.options.startMenuShortcut;
        EXPECT_EQ(run.log.contains("Creating shortcuts..."), shortcuts) << c.name;
        EXPECT_EQ(run.log.contains("Starting program..."), c.options.runAfterInstall) << c.name;
        EXPECT_EQ(run.lastLog(), "Installation completed successfully.") << c.name;
        EXPECT_EQ(QFile::exists(machine.desktopEntry()), c.desktopEntry) << c.name;
        EXPECT_EQ(QFile::exists(machine.menuEntry()), c.menuEntry) << c.name;
        EXPECT_EQ(machine.steps.calls.contains("GetSpecialFolder(Desktop)"), c.desktopEntry)
            << c.name << ": the desktop folder is asked for only when needed";
        EXPECT_EQ(machine.steps.started.size(), c.started ? 1 : 0) << c.name;
    }
}

// Differs from a switched-off option: the desktop entry is wanted, but its folder comes back
// empty. That counts as nothing to do, not as an error, and the menu entry is still written and
// trusted.
TEST_F(InstallSequenceTest, AFolderTheSystemCannotGiveSkipsItsEntryQuietly) {
    writeZip(folders.archive(), programArchive());
    folders.steps.desktopFolder.clear();
    const InstallRun run = install(folders);
    EXPECT_EQ(run.lastLog(), "Installation completed successfully.");
    EXPECT_TRUE(QFile::exists(folders.menuEntry()));
    EXPECT_EQ(folders.steps.trusted, QStringList{folders.menuEntry()});
}

// Which step fails depends on which one needs the program first. With any shortcut on, the
// shortcut step stops the run; with just the start option on, the start step does; with all
// options off nothing looks for the program and the install succeeds.
TEST_F(InstallSequenceTest, AMissingProgramFailsTheShortcutOrStartStepUnlessAllOptionsAreOff) {
    struct Case {
        const char* name;
        TInstallOptions options;
        bool fails;
        const char* lastStep;
    };
    const QList<Case> cases = {
        {"all on", {true, true, true}, true, "Creating shortcuts..."},
        {"menu only", {false, true, false}, true, "Creating shortcuts..."},
        {"run only", {false, false, true}, true, "Starting program..."},
        {"all off", {false, false, false}, false, "Creating resources\\example.ini..."},
    };
    for (const Case& c : cases) {
        InstallerFolders machine;
        // The argument false leaves the program out of the archive, while the scripts stay in it,
        // so the database step still works.
        writeZip(machine.archive(), programArchive(false));
        const InstallRun run = install(machine, c.options);
        // The database and the settings are made before the program is needed.
        EXPECT_EQ(readFile(machine.settingsFile()), expectedSettings("", "sqlite")) << c.name;
        // Holds for failing cases too: the missing program is noticed before the first entry is
        // written, so no entry is left pointing at nothing.
        EXPECT_FALSE(QFile::exists(machine.desktopEntry())) << c.name;
        EXPECT_FALSE(QFile::exists(machine.menuEntry())) << c.name;
        EXPECT_TRUE(machine.steps.started.isEmpty()) << c.name;
        ASSERT_EQ(run.messages.size(), 1) << c.name;
        if (c.fails) {
            // Guards the mid() call below, which would start at a negative index for a log of
            // fewer than two lines.
            ASSERT_GE(run.log.size(), 2) << c.name;
            EXPECT_EQ(run.log.mid(run.log.size() - 2),
                      (QStringList{c.lastStep, "Error: File not found: tessaro"}))
                << c.name;
            EXPECT_EQ(run.progress, "Error: File not found: tessaro") << c.name;
            // The message box puts the error on a second line with CRLF, while the log and the
            // progress label show it after "Error: " on one line.
            EXPECT_EQ(run.messages[0].text, "Installation failed:\r\nFile not found: tessaro");
            EXPECT_EQ(run.messages[0].icon, Icon::Error) << c.name;
        } else {
            EXPECT_EQ(run.log.mid(run.log.size() - 2),
                      (QStringList{c.lastStep, "Installation completed successfully."}))
                << c.name;
            EXPECT_EQ(run.messages[0].icon, Icon::Information) << c.name;
        }
        EXPECT_TRUE(run.controlsEnabled) << c.name;
    }
}

// Tabs, line breaks and the control character U+0001 count as blank just like spaces. The check
// comes before any step, so the log stays empty, the progress label keeps its initial text and a
// warning is shown instead of an error.
TEST_F(InstallSequenceTest, AnEmptyOrBlankFolderWarnsAndRunsNothing) {
    writeZip(folders.archive(), programArchive());
    for (const QString& text : {QString(), QString("   "), QString("\t \n\x01")}) {
        const InstallRun run = install(folders, {}, &text);
        ASSERT_EQ(run.messages.size(), 1);
        EXPECT_EQ(run.messages[0].text, "Please select installation folder.");
        EXPECT_EQ(run.messages[0].icon, Icon::Warning);
        EXPECT_TRUE(run.log.isEmpty());
        EXPECT_EQ(run.progress, "Ready to install.");
        // The same folders serve all three texts, which works because a refused run leaves no
        // recorded call behind.
        EXPECT_TRUE(folders.steps.calls.isEmpty()) << "no step ran";
        EXPECT_TRUE(run.controlsEnabled);
    }
    // Stands after the loop and covers all three runs: none of them may create the target folder.
    EXPECT_FALSE(QFileInfo::exists(folders.target()));
}

// Two leading spaces and a trailing tab and space must vanish before the path is used. Comparing
// the entry with the unpadded target shows that the trimmed text also reaches the shortcuts, not
// just the extraction.
TEST_F(InstallSequenceTest, TheFolderTextIsTrimmedBeforeUse) {
    writeZip(folders.archive(), programArchive());
    const QString padded = "  " + folders.target() + "\t ";
    const InstallRun run = install(folders, {}, &padded);
    EXPECT_EQ(run.lastLog(), "Installation completed successfully.");
    EXPECT_TRUE(QFile::exists(folders.target() + "/tessaro"));
    expectEntry(folders.desktopEntry(), folders.target());
}

// Every case ends in the extraction part of the sequence, before the server search, with one error
// message and an unchanged folder tree. A case supplies archive entries, raw bytes, or neither,
// which means there is no archive file.
TEST_F(InstallSequenceTest, BadArchivesFailClearlyAndWriteNothingOutsideTheTargetFolder) {
    struct Case {
        const char* name;
        QList<ZipEntry> entries; // empty with no bytes: no archive at all
        QByteArray bytes;        // raw archive bytes instead of entries
        QString message;         // the error, or its beginning
    };
    QByteArray valid;
    {
        // A separate set of folders is used to build one good archive; its bytes are copied out,
        // and the scope then ends. Half of them make the truncated case, which lacks the central
        // directory that a zip file keeps at its end.
        InstallerFolders scratch;
        writeZip(scratch.archive(), programArchive());
        valid = readFile(scratch.archive());
    }
    const QString outside = "Archive entry leaves the installation folder: ";
    // In the last four cases the bad entry follows a good one. An extractor that checked each
    // entry just before writing it would already have written tessaro, and the file list would
    // differ. "resources/../../../escaped" goes into resources, back to the target and then two
    // levels above it, so looking only at the start of a name is not enough.
    const QList<Case> cases = {
        {"missing", {}, {}, "Archive was not found next to installer: KorvaneDemo.zip"},
        {"not a zip",
         {},
         "this is not an archive at all, just text",
         "Cannot read archive KorvaneDemo.zip: "},
        {"truncated", {}, valid.left(valid.size() / 2), "Cannot read archive KorvaneDemo.zip: "},
        {"parent folder",
         {{"tessaro", "x", executable()}, {"../escaped", "x"}},
         {},
         outside + "../escaped"},
        {"deeper parent",
         {{"tessaro", "x"}, {"resources/../../../escaped", "x"}},
         {},
         outside + "resources/../../../escaped"},
        {"absolute path",
         {{"tessaro", "x"}, {"/tmp/korvane-escaped", "x"}},
         {},
         outside + "/tmp/korvane-escaped"},
        {"symbolic link",
         {{"tessaro", "x"}, {"resources/link", "/etc", {}, true}},
         {},
         "Archive entry is a symbolic link: resources/link"},
    };
    for (const Case& c : cases) {
        InstallerFolders machine;
        if (!c.entries.isEmpty())
            writeZip(machine.archive(), c.entries);
        else if (!c.bytes.isEmpty())
            writeFile(machine.archive(), c.bytes);
        // Taken after the archive is written, so the archive itself belongs to both lists and any
        // further file shows up as a difference.
        const QStringList before = machine.files();

        const InstallRun run = install(machine);

        ASSERT_FALSE(run.log.isEmpty()) << c.name;
        // Only the beginning is compared, because for unreadable archives the reader's own
        // explanation follows the colon.
        EXPECT_TRUE(run.lastLog().startsWith("Error: " + c.message))
            << c.name << ": " << run.lastLog().toStdString();
        EXPECT_FALSE(run.log.contains("Checking database server...")) << c.name;
        ASSERT_EQ(run.messages.size(), 1) << c.name;
        EXPECT_TRUE(run.messages[0].text.startsWith("Installation failed:\r\n" + c.message))
            << c.name;
        // Nothing at all was written: a bad entry is found before the first file.
        EXPECT_EQ(machine.files(), before) << c.name;
        // This path lies outside the folders that files() lists, so it needs its own check.
        EXPECT_FALSE(QFile::exists("/tmp/korvane-escaped")) << c.name;
    }
}

// The damage is in the data and not in the structure: the archive opens and its entry names pass,
// and the error appears only while the entry is being extracted. It must still end the install
// before the server search.
TEST_F(InstallSequenceTest, ACorruptEntryFailsTheExtractionWithTheArchiveReadersMessage) {
    // The last flag stores the data uncompressed, so that the run of letters can be found in the
    // archive bytes; compressed, 4000 equal letters would not appear as such.
    writeZip(folders.archive(), {{"resources/a.txt", QByteArray(4000, 'a'), {}, false, true},
                                 {"tessaro", "#!/bin/sh\n", executable(), false, true}});
    QByteArray bytes = readFile(folders.archive());
    const qsizetype data = bytes.indexOf(QByteArray(100, 'a'));
    // indexOf gives -1 when the run is not found, and 0 is impossible because a header precedes
    // the data. The assertion ends the test before a wrong index is written to. Offset 50 lies
    // well within the 4000 bytes, so the headers and sizes remain intact.
    ASSERT_GT(data, 0);
    bytes[data + 50] = 'b'; // the stored data no longer matches its checksum
    writeFile(folders.archive(), bytes);

    const InstallRun run = install(folders);

    EXPECT_EQ(run.lastLog(), "Error: Cannot extract resources/a.txt: checksum error, the archive "
                             "is damaged");
    EXPECT_FALSE(run.log.contains("Checking database server..."));
}

TEST_F(InstallSequenceTest, AMissingSchemaScriptFailsTheDatabaseStep) {
    struct Case {
        Engine engine;
        const char* message;
    };
    // Each engine has a script name of its own, and the error names the file that was looked for.
    for (const Case& c : {Case{Engine::Sqlite, "CreateKorvaneDemo.sqlite.sql was not found."},
                          Case{Engine::Postgres, "CreateKorvaneDemo.sql was not found."}}) {
        InstallerFolders machine;
        QList<ZipEntry> entries = programArchive();
        // Takes out every .sql entry, so neither engine could fall back on the other's script.
        // remove_if moves the remaining entries to the front and erase cuts off the rest.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const ZipEntry& e) { return e.name.endsWith(".sql"); }),
                      entries.end());
        writeZip(machine.archive(), entries);
        // Listing a cluster is enough to select the server engine here. The expected error is
        // about the script, so the script must be looked up before a connection failure could end
        // the step.
        if (c.engine == Engine::Postgres)
            machine.steps.instances = {{"15/main", 5432, QString()}};
        const InstallRun run = install(machine);
        EXPECT_EQ(run.log.mid(run.log.size() - 2),
                  (QStringList{"Creating demo database KorvaneDemo...",
                               QStringLiteral("Error: ") + c.message}));
        // Settings are written after the database step, so a failure there leaves no settings
        // file.
        EXPECT_FALSE(QFile::exists(machine.settingsFile()));
    }
}

class FailingScriptTest : public ::testing::TestWithParam<Engine> {
protected:
    InstallerFolders folders;
};

// The middle batch fails, and the error must reach the log with the engine's own wording, which
// names the missing table. What remains of the first batch differs between the engines, so the
// last part of the test splits.
TEST_P(FailingScriptTest, AFailingBatchStopsTheScriptWithTheServersMessage) {
    std::unique_ptr<KorvaneDemoOnServer> database;
    QByteArray script = "create table t1 (x integer);\ninsert into t1 values (1);\nGO\n"
                        "insert into no_such_table values (1);\nGO\ncreate table t2 (x integer);\n";
    if (GetParam() == Engine::Postgres) {
        database = std::make_unique<KorvaneDemoOnServer>();
        folders.steps.instances = {testServerInstance()};
        // The server script starts in the maintenance database, so the first two batches create
        // KorvaneDemo and move there; t1 would otherwise land in the wrong database.
        script = "CREATE DATABASE \"KorvaneDemo\";\nGO\n\\connect \"KorvaneDemo\"\nGO\n" + script;
    }
    QList<ZipEntry> entries = programArchive();
    // Only the script for the engine under test is swapped, found by its file name. If that name
    // changed and no entry matched, the real schema would run, the install would succeed and the
    // first check below would fail.
    for (ZipEntry& entry : entries)
        if (entry.name == QFileInfo(installScript(GetParam())).fileName())
            entry.data = script;
    writeZip(folders.archive(), entries);

    const InstallRun run = install(folders);

    EXPECT_TRUE(run.lastLog().startsWith("Error: ")) << run.lastLog().toStdString();
    EXPECT_TRUE(run.lastLog().contains("no_such_table")) << run.lastLog().toStdString();
    // An error of several lines was joined into one log item by install(), so the item before the
    // last is still the step name. value() returns an empty string for an index out of range,
    // which fails the check instead of crashing.
    EXPECT_EQ(run.log.value(run.log.size() - 2), "Creating demo database KorvaneDemo...");
    EXPECT_FALSE(QFile::exists(folders.settingsFile()));

    // A new embedded database takes its name only when its whole script ran: a failed one leaves
    // no half-made file for a program to open. On the server, batches before the failure stay.
    if (GetParam() == Engine::Sqlite) {
        EXPECT_FALSE(QFile::exists(folders.target() + "/KorvaneDemo.sqlite"));
        // The rest looks at what the server kept and has no counterpart for the embedded engine.
        return;
    }
    TDbConnection connection;
    // Connects with the test's own parameters, since the failed install wrote no settings file to
    // read them from.
    connection.open(postgresParams("KorvaneDemo"));
    EXPECT_EQ(count(connection, "t1"), 1) << "batches before the failure stay";
    EXPECT_THROW(count(connection, "t2"), EDatabaseError) << "batches after it do not run";
}

INSTANTIATE_TEST_SUITE_P(Engines, FailingScriptTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineLabel);

} // namespace

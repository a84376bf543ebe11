// Extraction, the settings file and desktop entries on real files.
#include "ProgramFiles.h"
#include "Errors.h"
#include "InstallerFixture.h"
#include "SettingsFile.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Each test gets its own temporary tree, removed with the fixture, so files and recorded calls do
// not carry over from one test to another.
class ProgramFilesTest : public ::testing::Test {
protected:
    InstallerFolders folders;
};

TEST_F(ProgramFilesTest, ExtractionCreatesMissingFoldersAndKeepsPermissions) {
    // 307217 bytes: being odd, the size is no multiple of an even chunk size, so the last piece is
    // a partial one. The entry is stored uncompressed, while the others go through deflate. Its
    // empty braces mean no permission bits at all, not the default of ZipEntry, and the extracted
    // file still has to be readable.
    const QByteArray big(300 * 1024 + 17, 'z'); // more than one copy chunk
    writeZip(folders.archive(), {{"tessaro", "#!/bin/sh\n", executable()},
                                 {"resources/deep/er/picture.png", big, {}, false, true},
                                 {"resources/empty/", {}},
                                 {"notes.txt", "deflated text"}});
    const QString target = folders.root() + "/not/yet/there";

    ExtractArchive(folders.archive(), target);

    EXPECT_EQ(readFile(target + "/resources/deep/er/picture.png"), big);
    EXPECT_EQ(readFile(target + "/notes.txt"), "deflated text");
    EXPECT_TRUE(QFileInfo(target + "/resources/empty").isDir());
    // The program was written with executable() and the notes with the default permissions, so the
    // bits have to come from each entry and not from one setting for all files.
    EXPECT_TRUE(QFileInfo(target + "/tessaro").permissions() & QFile::ExeOwner);
    EXPECT_TRUE(QFileInfo(target + "/tessaro").permissions() & QFile::ExeOther);
    EXPECT_FALSE(QFileInfo(target + "/notes.txt").permissions() & QFile::ExeOwner);
}

TEST_F(ProgramFilesTest, ExtractionReplacesExistingFilesReadOnlyOnesAndLinksIncluded) {
    const QString target = folders.target();
    writeFile(target + "/tessaro", "old program, longer than the new one");
    // A read-only file cannot simply be opened for writing by an ordinary user. The old text is
    // also longer than "new", so overwriting without truncation would leave a tail that the
    // comparison shows.
    QFile::setPermissions(target + "/tessaro", QFile::ReadOwner);
    const QString elsewhere = folders.root() + "/elsewhere.txt";
    writeFile(elsewhere, "not ours");
    QDir().mkpath(target + "/resources");
    // The link leads out of the target folder. Opening it for writing would change elsewhere.txt,
    // so the link itself has to go before the new file is written.
    QFile::link(elsewhere, target + "/resources/help.txt");
    writeZip(folders.archive(), {{"tessaro", "new", executable()}, {"resources/help.txt", "help"}});

    ExtractArchive(folders.archive(), target);

    EXPECT_EQ(readFile(target + "/tessaro"), "new");
    EXPECT_EQ(readFile(target + "/resources/help.txt"), "help");
    EXPECT_FALSE(QFileInfo(target + "/resources/help.txt").isSymLink());
    EXPECT_EQ(readFile(elsewhere), "not ours") << "a link is replaced, not written through";
}

TEST_F(ProgramFilesTest, AFolderWhereAFileBelongsFailsWithItsPath) {
    QDir().mkpath(folders.target() + "/tessaro");
    writeZip(folders.archive(), {{"tessaro", "x"}});
    try {
        // FAIL records the failure and returns from the test, so the handler sees only what
        // ExtractArchive threw.
        ExtractArchive(folders.archive(), folders.target());
        FAIL() << "extracted over a folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  "Cannot write " + folders.target() + "/tessaro: a folder of that name exists");
    }
}

TEST_F(ProgramFilesTest, SettingsAreWrittenAsTwelveLinesReplacingAnEarlierFile) {
    // The earlier file has a login, a password and a key of its own. Comparing all bytes
    // afterwards shows that nothing is merged from it, and fixes the order of the keys and the
    // CRLF line ends.
    writeFile(folders.settingsFile(), "[CONNECT]\r\nServ=old\r\nLog=sa\r\nPass=abc\r\nExtra=1\r\n");
    WriteSettings(folders.target(), ".:5433", Engine::Postgres);
    EXPECT_EQ(readFile(folders.settingsFile()),
              "[CONNECT]\r\nServ=.:5433\r\nBaza=KorvaneDemo\r\nLog=\r\nPass=\r\nEngine=postgres\r\n"
              "SslMode=\r\nSslRootCert=\r\nSslCert=\r\nSslKey=\r\n[PROGSETTIG]\r\nAutoObrabotka="
              "false\r\n");
    // The program reads them as a fresh installation: peer login, no automatic calculation.
    const TSettingsFile settings(folders.settingsFile());
    const ConnectSettings values = settings.readConnect();
    EXPECT_EQ(values.serv, ".:5433");
    EXPECT_EQ(values.baza, "KorvaneDemo");
    EXPECT_EQ(values.log, "");
    EXPECT_EQ(values.pass, "");
    EXPECT_EQ(values.engine, Engine::Postgres);
    EXPECT_FALSE(settings.autoCalculation());
}

TEST_F(ProgramFilesTest, SettingsCreateTheResourcesFolderWithItsParents) {
    const QString target = folders.root() + "/a/b";
    // A null server name is written as an empty value: the search text has Baza directly after
    // "Serv=" and its line end.
    WriteSettings(target, QString(), Engine::Sqlite);
    EXPECT_TRUE(readFile(target + "/resources/example.ini").contains("Serv=\r\nBaza=KorvaneDemo"));
    EXPECT_TRUE(readFile(target + "/resources/example.ini").contains("Engine=sqlite\r\n"));
}

TEST(DesktopEntryValues, ExecRunsExactlyTheProgramWhateverItsPathHolds) {
    struct Case {
        QString path;
        QString exec;
    };
    // Two layers of escaping apply. Quoting puts a backslash before a quote, dollar, backtick or
    // backslash, and then the rules for string values double every backslash. So a dollar gets two
    // backslashes in front and one backslash becomes four. A percent sign is doubled, because a
    // single one starts a field code, and a line break passes only the second layer and becomes
    // \n.
    const QList<Case> cases = {
        {"/home/u/.local/opt/KorvaneDemo/tessaro", "\"/home/u/.local/opt/KorvaneDemo/tessaro\""},
        {"/opt/Korvane Demo/tessaro", "\"/opt/Korvane Demo/tessaro\""},
        {"/opt/a\"b/tessaro", "\"/opt/a\\\\\"b/tessaro\""},
        {"/opt/$HOME/tessaro", "\"/opt/\\\\$HOME/tessaro\""},
        {"/opt/`id`/tessaro", "\"/opt/\\\\`id\\\\`/tessaro\""},
        {"/opt/100%u/tessaro", "\"/opt/100%%u/tessaro\""},
        {"/opt/back\\slash/tessaro", "\"/opt/back\\\\\\\\slash/tessaro\""},
        {"/opt/two\nlines/tessaro", "\"/opt/two\\nlines/tessaro\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecValue(c.path), c.exec) << c.path.toStdString();
    // Plain string values get the second layer alone: one backslash becomes two, and there are no
    // surrounding quotes.
    EXPECT_EQ(DesktopStringValue("/opt/a\\b\nc\t/"), "/opt/a\\\\b\\nc\\t/");
}

TEST_F(ProgramFilesTest, ShortcutsAndStartNeedTheProgram) {
    QDir().mkpath(folders.target());
    // Both steps are wrapped in std::function, since each lambda has a type of its own and the
    // list needs a single one.
    for (const auto& step :
         {std::function<void()>(
              [&] { CreateShortcuts(folders.steps, folders.target(), true, true); }),
          std::function<void()>([&] { RunProgram(folders.steps, folders.target()); })}) {
        try {
            step();
            FAIL() << "went on without the program";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "File not found: tessaro");
        }
    }
    // An empty record proves the order: the program is looked for before the first system step, so
    // a failed call leaves no folder or entry behind.
    EXPECT_TRUE(folders.steps.calls.isEmpty()) << "no folder asked, no entry, no start";
}

TEST_F(ProgramFilesTest, AnEntryInAFolderWithBlanksStaysOneLineAndOneArgument) {
    const QString target = folders.root() + "/Korvane Demo $x";
    writeFile(target + "/tessaro", "x");
    CreateShortcuts(folders.steps, target, true, false);
    const QString entry = QString::fromUtf8(readFile(folders.desktopEntry()));
    // The leading line break ties the key to the start of a line. Exec is quoted and its dollar
    // escaped, while Path below takes the folder as it is, with a slash at the end. The temporary
    // root is expected unchanged, so it must not hold characters that need escaping.
    EXPECT_TRUE(entry.contains("\nExec=\"" + folders.root() + "/Korvane Demo \\\\$x/tessaro\"\n"));
    EXPECT_TRUE(entry.contains("\nPath=" + target + "/\n"));
    EXPECT_EQ(GetExePath(target + "/"), target + "/tessaro");
}

} // namespace

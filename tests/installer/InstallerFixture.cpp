/*
 * Supplies the installer tests with a scripted system, a temporary folder tree, real ZIP archives
 * and a guarded database on the test server. InstallerFolders owns the tree and hands its paths to
 * the scripted steps, which note each call and answer from fields a test may change beforehand. A
 * test puts an archive or files into the tree, runs the code under test, then compares the
 * resulting files or the recorded calls.
 */
#include "InstallerFixture.h"

#include "Query.h"
#include "SettingsFile.h"
#include "TestDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <stdexcept>

namespace korvane::test {

QString ScriptedSystemSteps::GetInstallerDir() {
    calls.append(QStringLiteral("GetInstallerDir"));
    return installerDir;
}

QList<TServerInstance> ScriptedSystemSteps::ServerInstances() {
    calls.append(QStringLiteral("ServerInstances"));
    return instances;
}

bool ScriptedSystemSteps::DefaultServerSocketExists() {
    calls.append(QStringLiteral("DefaultServerSocketExists"));
    return defaultSocket;
}

QString ScriptedSystemSteps::GetSpecialFolder(TSpecialFolder folder) {
    const bool desktop = folder == TSpecialFolder::Desktop;
    calls.append(desktop ? QStringLiteral("GetSpecialFolder(Desktop)")
                         : QStringLiteral("GetSpecialFolder(ApplicationsMenu)"));
    const QString path = desktop ? desktopFolder : menuFolder;
    // An empty path passes through unchanged; a set one is created on request, so the fixture
    // makes no desktop or menu folder until somebody asks for it.
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

void ScriptedSystemSteps::MarkTrusted(const QString& desktopEntryPath) {
    calls.append(QStringLiteral("MarkTrusted"));
    trusted.append(desktopEntryPath);
}

void ScriptedSystemSteps::StartDetached(const QString& program, const QString& workingFolder) {
    calls.append(QStringLiteral("StartDetached"));
    started.append({program, workingFolder});
}

QFile::Permissions executable() {
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
}

void writeZip(const QString& path, const QList<ZipEntry>& entries) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        throw std::runtime_error("cannot create the test archive");
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.setPermissions(entry.permissions);
        // The upper 16 bits of the external attributes hold the Unix mode: octal 0120777 is a
        // symbolic link with all permission bits, 0xA1FF0000 after the shift. This replaces what
        // setPermissions stored, and the entry's data then serves as the link's target.
        if (entry.symbolicLink)
            info.externalAttr = (0120777u << 16);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, entry.stored ? 0 : Z_DEFLATED))
            throw std::runtime_error("cannot add to the test archive");
        file.write(entry.data);
        file.close();
    }
    zip.close();
}

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw std::runtime_error("cannot write a test file");
}

QString installScript(Engine engine) {
    return QStringLiteral(KORVANE_INSTALL_SCRIPT_DIR "/") +
           (engine == Engine::Postgres ? QStringLiteral("CreateKorvaneDemo.sql")
                                       : QStringLiteral("CreateKorvaneDemo.sqlite.sql"));
}

QList<ZipEntry> programArchive(bool withProgram) {
    QList<ZipEntry> entries;
    if (withProgram)
        entries.append({QStringLiteral("tessaro"), "#!/bin/sh\nexit 0\n", executable()});
    entries.append({QStringLiteral("resources/"), QByteArray()});
    // The length counts one byte for \x89, three for PNG, one blank and seven for the word: 12.
    entries.append({QStringLiteral("resources/tessaro.png"), QByteArray("\x89PNG picture", 12)});
    entries.append({QStringLiteral("resources/help/index.html"), "<html>help</html>"});
    for (Engine engine : {Engine::Postgres, Engine::Sqlite})
        entries.append(
            {QFileInfo(installScript(engine)).fileName(), readFile(installScript(engine))});
    return entries;
}

TServerInstance testServerInstance() {
    const QString server = postgresServer();
    // Splits at the last colon, so earlier ones stay with the host: "[::1]:5433" gives port 5433
    // and host "[::1]".
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    if (server.isEmpty() || colon < 0)
        throw std::runtime_error("KORVANE_TEST_PG_SERVER is not set: run the tests with the test "
                                 "command, which starts the PostgreSQL server");
    return {QStringLiteral("15/test"), server.mid(colon + 1).toInt(), server.left(colon)};
}

InstallerFolders::InstallerFolders() {
    QDir().mkpath(installerDir());
    steps.installerDir = installerDir();
    steps.desktopFolder = desktop();
    steps.menuFolder = menu();
}

QStringList InstallerFolders::files() const {
    QStringList result;
    // Hidden is needed to descend into .local, where the target lies; System also brings in links
    // that point nowhere.
    QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        result.append(QDir(root()).relativeFilePath(it.next()));
    result.sort();
    return result;
}

namespace {
constexpr int KorvaneDemoLock = 727001;
}

KorvaneDemoOnServer::KorvaneDemoOnServer() {
    FMaintenance.open(postgresParams());
    FMaintenance.execute(QStringLiteral("set client_min_messages = warning"));
    // Taken before the first drop, or a program starting up would remove the database another is
    // still using. The lock belongs to this session, so FMaintenance has to stay open while the
    // object lives.
    FMaintenance.execute(QStringLiteral("select pg_advisory_lock(%1)").arg(KorvaneDemoLock), 300);
    drop();
}

// Drops first and unlocks last, so the next holder finds no database. If the drop throws, the
// unlock is skipped and the server frees the lock when the session ends.
KorvaneDemoOnServer::~KorvaneDemoOnServer() {
    try {
        drop();
        FMaintenance.execute(QStringLiteral("select pg_advisory_unlock(%1)").arg(KorvaneDemoLock));
    } catch (...) {
    }
}

void KorvaneDemoOnServer::drop() {
    // Force ends sessions still connected, which would otherwise make the drop fail; the quotes
    // keep the capitals in the name.
    FMaintenance.execute(QStringLiteral("drop database if exists \"KorvaneDemo\" with (force)"),
                         300);
}

bool KorvaneDemoOnServer::exists() {
    TQuery query(FMaintenance,
                 QStringLiteral("select 1 from pg_database where datname = 'KorvaneDemo'"));
    query.open();
    return !query.isEmpty();
}

std::unique_ptr<TDbConnection> connectWithSettings(const QString& settingsPath) {
    const TSettingsFile settings(settingsPath);
    auto connection = std::make_unique<TDbConnection>();
    connection->open(settings.connectionParams(settings.readConnect()));
    return connection;
}

} // namespace korvane::test

#pragma once

#include "DbConnection.h"
#include "SystemSteps.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace korvane::test {

// System steps answered by the test; every call is recorded in order.
class ScriptedSystemSteps : public ISystemSteps {
public:
    QString installerDir;
    QList<TServerInstance> instances;
    bool defaultSocket = false;
    QString desktopFolder; // empty: the system has none
    QString menuFolder;

    QStringList calls;
    QStringList trusted;
    QList<QPair<QString, QString>> started; // program, working folder

    QString GetInstallerDir() override;
    QList<TServerInstance> ServerInstances() override;
    bool DefaultServerSocketExists() override;
    QString GetSpecialFolder(TSpecialFolder folder) override;
    void MarkTrusted(const QString& desktopEntryPath) override;
    void StartDetached(const QString& program, const QString& workingFolder) override;
};

// One entry of a ZIP archive written by the test.
struct ZipEntry {
    QString name;
    QByteArray data;
    QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    bool symbolicLink = false;
    bool stored = false; // otherwise deflated
};

// Writes a real ZIP archive.
void writeZip(const QString& path, const QList<ZipEntry>& entries);

QFile::Permissions executable();
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);

// The shipped schema scripts, as the build puts them beside the installer.
QString installScript(Engine engine);

// The archive's usual contents: the program, its resources and both schema scripts.
QList<ZipEntry> programArchive(bool withProgram = true);

// The test server as the system would list it (from the test command's address).
TServerInstance testServerInstance();

// A temporary machine: the installer's folder, the target folder below a home folder, the
// desktop and the applications menu; steps answer with them.
class InstallerFolders {
public:
    InstallerFolders();

    QString root() const { return FRoot.path(); }
    QString installerDir() const { return root() + QStringLiteral("/installer/"); }
    QString target() const { return root() + QStringLiteral("/home/user/.local/opt/KorvaneDemo"); }
    QString desktop() const { return root() + QStringLiteral("/Desktop/"); }
    QString menu() const { return root() + QStringLiteral("/applications/"); }
    QString archive() const { return installerDir() + QStringLiteral("KorvaneDemo.zip"); }
    QString settingsFile() const { return target() + QStringLiteral("/resources/example.ini"); }
    QString desktopEntry() const {
        return desktop() + QStringLiteral("Sheet Korvane Demo.desktop");
    }
    QString menuEntry() const {
        return menu() + QStringLiteral("Sheet Korvane Demo/Sheet Korvane Demo.desktop");
    }

    // Every file below the root, relative to it, sorted.
    QStringList files() const;

    ScriptedSystemSteps steps;

private:
    QTemporaryDir FRoot;
};

// Holds the test server's "KorvaneDemo" database for one test: test programs running side by
// side wait for each other, and the database is dropped before and after.
class KorvaneDemoOnServer {
public:
    KorvaneDemoOnServer();
    ~KorvaneDemoOnServer();
    KorvaneDemoOnServer(const KorvaneDemoOnServer&) = delete;
    KorvaneDemoOnServer& operator=(const KorvaneDemoOnServer&) = delete;

    bool exists();

private:
    void drop();
    TDbConnection FMaintenance;
};

// Opens the database that a settings file names, as the installed program would.
std::unique_ptr<TDbConnection> connectWithSettings(const QString& settingsPath);

} // namespace korvane::test

/*
 * Drives an installation from archive to running program in one fixed order, logging each step.
 * Run is the boundary for errors: the steps in RunSteps report failure by throwing, and Run turns
 * that into a log line, an error box and a false result. The order matters, because the database
 * step looks for its script in the freshly unpacked folder, and the settings record the server
 * that was found.
 */
#include "InstallSequence.h"

#include "DatabaseSteps.h"
#include "Errors.h"
#include "ProgramFiles.h"

#include <QFileInfo>
#include <exception>

namespace korvane {

TInstallSequence::TInstallSequence(ISystemSteps& steps, IPrompts& prompts, LogFunction addLog)
    : FSteps(steps), FPrompts(prompts), FAddLog(std::move(addLog)) {}

bool TInstallSequence::Run(const QString& targetFolder, const TInstallOptions& options) {
    try {
        RunSteps(targetFolder, options);
        return true;
    } catch (const std::exception& error) {
        // The exception text is taken as UTF-8, so non-ASCII paths in it stay readable.
        const QString message = QString::fromUtf8(error.what());
        FAddLog(QStringLiteral("Error: ") + message);
        FPrompts.message(QStringLiteral("Installation failed:\r\n") + message,
                         IPrompts::Icon::Error);
        return false;
    }
}

void TInstallSequence::RunSteps(const QString& targetFolder, const TInstallOptions& options) {
    FAddLog(QStringLiteral("Checking archive KorvaneDemo.zip..."));
    const QString installerFolder = FSteps.GetInstallerDir();
    // Joined without a separator, so the installer folder must already end with one.
    const QString archive = installerFolder + setup::ArchiveName;
    if (!QFileInfo(archive).isFile())
        throw Exception(QStringLiteral("Archive was not found next to installer: KorvaneDemo.zip"));

    FAddLog(QStringLiteral("Extracting program..."));
    ExtractArchive(archive, targetFolder);

    FAddLog(QStringLiteral("Checking database server..."));
    const TDatabaseServer server = FindSqlServer(FSteps);
    if (server.found)
        FAddLog(QStringLiteral("Database server found: ") + server.name);
    else
        FAddLog(
            QStringLiteral("Database server was not found. The embedded database will be used."));

    FAddLog(QStringLiteral("Creating demo database KorvaneDemo..."));
    CreateDatabase(server, targetFolder, installerFolder);

    FAddLog(QStringLiteral("Creating resources\\example.ini..."));
    // Without a server the name is empty and the engine value tells the program to use the
    // embedded database.
    WriteSettings(targetFolder, server.name, server.engine());

    if (options.desktopShortcut || options.startMenuShortcut) {
        FAddLog(QStringLiteral("Creating shortcuts..."));
        CreateShortcuts(FSteps, targetFolder, options.desktopShortcut, options.startMenuShortcut);
    }
    // Starting comes last, when the database and settings are already in place.
    if (options.runAfterInstall) {
        FAddLog(QStringLiteral("Starting program..."));
        RunProgram(FSteps, targetFolder);
    }
    FAddLog(QStringLiteral("Installation completed successfully."));
    FPrompts.message(QStringLiteral("Demo version installed. Database KorvaneDemo is ready."),
                     IPrompts::Icon::Information);
}

} // namespace korvane

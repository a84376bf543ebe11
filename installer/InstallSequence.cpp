#include "InstallSequence.h"

#include "DatabaseSteps.h"
#include "Errors.h"
#include "ProgramFiles.h"

#include <QFileInfo>
#include <exception>

namespace korvane {

TInstallSequence::TInstallSequence(ISystemSteps& steps, IPrompts& prompts, LogFunction addLog)
    : FSteps(steps), FPrompts(prompts), AddLog(std::move(addLog)) {}

bool TInstallSequence::Run(const QString& targetFolder, const TInstallOptions& options) {
    try {
        RunSteps(targetFolder, options);
        return true;
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        AddLog(QStringLiteral("Error: ") + message);
        FPrompts.message(QStringLiteral("Installation failed:\r\n") + message,
                         IPrompts::Icon::Error);
        return false;
    }
}

void TInstallSequence::RunSteps(const QString& targetFolder, const TInstallOptions& options) {
    AddLog(QStringLiteral("Checking archive KorvaneDemo.zip..."));
    const QString installerFolder = FSteps.GetInstallerDir();
    const QString archive = installerFolder + setup::ArchiveName;
    if (!QFileInfo(archive).isFile())
        throw Exception(QStringLiteral("Archive was not found next to installer: KorvaneDemo.zip"));

    AddLog(QStringLiteral("Extracting program..."));
    ExtractArchive(archive, targetFolder);

    AddLog(QStringLiteral("Checking database server..."));
    const TDatabaseServer server = FindSqlServer(FSteps);
    if (server.found)
        AddLog(QStringLiteral("Database server found: ") + server.name);
    else
        AddLog(
            QStringLiteral("Database server was not found. The embedded database will be used."));

    AddLog(QStringLiteral("Creating demo database KorvaneDemo..."));
    CreateDatabase(server, targetFolder, installerFolder);

    AddLog(QStringLiteral("Creating resources\\example.ini..."));
    WriteSettings(targetFolder, server.name, server.engine());

    if (options.desktopShortcut || options.startMenuShortcut) {
        AddLog(QStringLiteral("Creating shortcuts..."));
        CreateShortcuts(FSteps, targetFolder, options.desktopShortcut, options.startMenuShortcut);
    }
    if (options.runAfterInstall) {
        AddLog(QStringLiteral("Starting program..."));
        RunProgram(FSteps, targetFolder);
    }
    AddLog(QStringLiteral("Installation completed successfully."));
    FPrompts.message(QStringLiteral("Demo version installed. Database KorvaneDemo is ready."),
                     IPrompts::Icon::Information);
}

} // namespace korvane

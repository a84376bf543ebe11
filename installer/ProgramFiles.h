#pragma once

#include "SqlDialect.h"
#include "SystemSteps.h"

#include <QString>

namespace korvane {

// What the installation puts where.
namespace setup {
inline const QString ArchiveName = QStringLiteral("KorvaneDemo.zip");
inline const QString ProgramName = QStringLiteral("tessaro");
inline const QString DatabaseName = QStringLiteral("KorvaneDemo");
inline const QString ShortcutName = QStringLiteral("Sheet Korvane Demo");
inline const QString ProgramIcon = QStringLiteral("resources/tessaro.png");
} // namespace setup

// Extracts every entry of the archive into the target folder, creating the folder with its
// parents and the entries' subfolders and replacing files of the same name; entries keep their
// Unix permissions. An entry whose path leaves the target folder, or a symbolic link, fails the
// whole extraction before anything is written.
void ExtractArchive(const QString& archivePath, const QString& targetFolder);

// Writes "resources/example.ini" below the target folder for the database the installation
// created, replacing any earlier file.
void WriteSettings(const QString& targetFolder, const QString& serverName, Engine engine);

// The program in the target folder.
QString GetExePath(const QString& targetFolder);

// Writes a desktop entry that starts the program in the working folder, executable and trusted.
void MakeShortcut(ISystemSteps& steps, const QString& linkPath, const QString& programPath,
                  const QString& workingFolder, const QString& description);

// Desktop entries on the desktop and in the "Sheet Korvane Demo" folder of the applications menu;
// a folder the system cannot give is skipped. Fails when the program is missing.
void CreateShortcuts(ISystemSteps& steps, const QString& targetFolder, bool desktop,
                     bool startMenu);

// Starts the program in the target folder without waiting for it. Fails when it is missing.
void RunProgram(ISystemSteps& steps, const QString& targetFolder);

// The text of an Exec key that runs exactly this program, whatever its path holds.
QString DesktopExecValue(const QString& programPath);
// A desktop entry string value (escapes backslashes and line breaks).
QString DesktopStringValue(const QString& text);

} // namespace korvane

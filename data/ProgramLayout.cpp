/*
 * Decides where the program reads its resources and keeps its settings, and prepares a user's
 * first start. current() passes the executable's folder to forExecutableFolder(), which picks one
 * of two layouts. An empty userDataFolder marks the program-folder layout and turns
 * prepareUserFiles() into a no-op.
 */
#include "ProgramLayout.h"

#include "DatabaseSetup.h"
#include "ScriptRunner.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvane {

namespace {

QString withSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString userFolder(QStandardPaths::StandardLocation location) {
    return withSeparator(QStandardPaths::writableLocation(location) + QStringLiteral("/korvane"));
}

} // namespace

TProgramLayout TProgramLayout::inProgramFolder(const QString& programFolder) {
    const QString folder = withSeparator(programFolder);
    return {folder, TSettingsFile::defaultPath(folder), QString()};
}

TProgramLayout TProgramLayout::forExecutableFolder(const QString& executableFolder) {
    const QString folder = withSeparator(executableFolder);
    // "/usr/bin/" becomes "/usr/share/korvane"; cleanPath() leaves no trailing separator, so it is
    // added again below.
    const QString shared = QDir::cleanPath(folder + QStringLiteral("../share/korvane"));
    // A settings file beside the program wins even when the shared folder exists.
    if (QFileInfo::exists(TSettingsFile::defaultPath(folder)) ||
        !QFileInfo(shared + QStringLiteral("/resources")).isDir())
        return inProgramFolder(folder);
    return {withSeparator(shared),
            userFolder(QStandardPaths::GenericConfigLocation) + QStringLiteral("example.ini"),
            userFolder(QStandardPaths::GenericDataLocation)};
}

TProgramLayout TProgramLayout::current() {
    // Needs a living QCoreApplication, which knows the executable's path.
    return forExecutableFolder(QCoreApplication::applicationDirPath());
}

bool TProgramLayout::prepareUserFiles(bool createDatabase) const {
    // An existing settings file is never overwritten.
    if (!userFiles() || QFileInfo::exists(settingsPath))
        return false;
    ConnectSettings values;
    values.engine = Engine::Sqlite;
    values.baza = userDataFolder + QStringLiteral("KorvaneDemo.sqlite");
    const TSettingsFile file(settingsPath);
    // The folder must exist before the database file can be created in it.
    if (!QDir().mkpath(userDataFolder))
        throw Exception(QStringLiteral("Не удалось создать папку %1").arg(userDataFolder));
    // A database left from an earlier start is kept and only the settings are written.
    if (createDatabase && !QFileInfo::exists(values.baza))
        CreateKorvaneDatabase(file.connectionParams(values),
                              QString::fromLatin1(BuiltInScriptFolder));
    // Written last: a database that could not be made is tried again at the next start.
    file.create(values);
    return true;
}

} // namespace korvane

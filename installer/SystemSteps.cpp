#include "SystemSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace korvane {

namespace {

constexpr int ToolTimeoutMs = 10000;

// Runs a helper program of the system and returns what it printed, or nothing when it is
// missing, fails or hangs.
QString runTool(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return QString();
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

QString WithTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QList<TServerInstance> ParseClusterList(const QString& listing) {
    QList<TServerInstance> instances;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Ver Cluster Port Status Owner Data-directory Log-file
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() < 3)
            continue;
        bool isPort = false;
        const int port = columns[2].toInt(&isPort);
        if (!isPort || port <= 0)
            continue;
        instances.append({columns[0] + QLatin1Char('/') + columns[1], port, QString()});
    }
    return instances;
}

QString TSystemSteps::GetInstallerDir() {
    return WithTrailingSeparator(QCoreApplication::applicationDirPath());
}

QList<TServerInstance> TSystemSteps::ServerInstances() {
    return ParseClusterList(
        runTool(QStringLiteral("pg_lsclusters"), {QStringLiteral("--no-header")}));
}

bool TSystemSteps::DefaultServerSocketExists() {
    return QFileInfo::exists(QStringLiteral("/var/run/postgresql/.s.PGSQL.5432"));
}

QString TSystemSteps::GetSpecialFolder(TSpecialFolder folder) {
    const QString path = QStandardPaths::writableLocation(
        folder == TSpecialFolder::Desktop ? QStandardPaths::DesktopLocation
                                          : QStandardPaths::ApplicationsLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    return WithTrailingSeparator(path);
}

void TSystemSteps::MarkTrusted(const QString& desktopEntryPath) {
    // GNOME launches a desktop entry from the desktop only when it is marked trusted; other
    // desktops need only the executable bit, and a desktop without gio has nothing to mark.
    runTool(QStringLiteral("gio"), {QStringLiteral("set"), desktopEntryPath,
                                    QStringLiteral("metadata::trusted"), QStringLiteral("true")});
}

void TSystemSteps::StartDetached(const QString& program, const QString& workingFolder) {
    QProcess::startDetached(program, {}, workingFolder);
}

} // namespace korvane

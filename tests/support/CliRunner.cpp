/*
 * Runs the program as a child process and turns its end into a CliResult, and prepares the
 * settings such a run can read. The short form of the run fills in the built program's path and
 * passes on to the full one, which sets the environment before the start and blocks until the
 * child ends or the time runs out. The settings side either writes raw text, so that malformed
 * input is possible, or goes through TSettingsFile.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>

namespace korvane::test {

CliResult runKorvane(const QStringList& arguments, int timeoutMs) {
    return runKorvaneAt(QStringLiteral(KORVANE_PROGRAM_DIR "/korvane"), arguments, {}, timeoutMs);
}

CliResult runKorvaneAt(const QString& programPath, const QStringList& arguments,
                       const QList<QPair<QString, QString>>& changes, int timeoutMs) {
    QProcess process;
    // As from a job or a remote shell: no desktop session around the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Applied after the removals above, so a caller can put back one of those variables, such as
    // QT_QPA_PLATFORM.
    for (const auto& [name, value] : changes) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    process.setProcessEnvironment(environment);
    process.start(programPath, arguments);
    CliResult result;
    // The wait also fails when the program could not be started. In both cases exitCode keeps its
    // default of -1 and the output is dropped.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // The kill is only a request; this second wait lets the child end before the QProcess is
        // destroyed.
        process.waitForFinished();
        result.err = QStringLiteral("korvane did not finish");
        return result;
    }
    // After a crash exitCode() has no meaning, so -1 stands for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString writeSettings(const QTemporaryDir& dir, const QString& connectSection) {
    QDir(dir.path()).mkpath(QStringLiteral("resources"));
    const QString path = dir.filePath(QStringLiteral("resources/example.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The next section header is appended directly, so connectSection must end with its own line
    // break; otherwise the header would join its last line.
    file.write((QStringLiteral("[CONNECT]\r\n") + connectSection +
                QStringLiteral("[PROGSETTIG]\r\nAutoObrabotka=false\r\n"))
                   .toUtf8());
    return path;
}

QString writeSettings(const QTemporaryDir& dir, const ConnectSettings& values) {
    const QString path = dir.filePath(QStringLiteral("resources/example.ini"));
    TSettingsFile(path).create(values);
    return path;
}

ConnectSettings settingsFor(const ConnectionParams& params) {
    ConnectSettings values;
    values.engine = params.engine;
    if (params.engine == Engine::Sqlite) {
        // A SQLite database is reached by its file path alone, so the server and login fields keep
        // their defaults.
        values.baza = sqliteDatabasePath(params);
    } else {
        values.serv = params.server;
        values.baza = params.database;
        values.log = params.login;
    }
    return values;
}

} // namespace korvane::test

#pragma once

#include "SettingsFile.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvane::test {

// Runs the built korvane program and keeps what it printed.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

CliResult runKorvane(const QStringList& arguments, int timeoutMs = 120000);
// Runs a copy of the program at programPath, with the environment changed by the variables given
// (an empty value removes a variable).
CliResult runKorvaneAt(const QString& programPath, const QStringList& arguments,
                       const QList<QPair<QString, QString>>& environment, int timeoutMs = 120000);

// Writes a settings file into dir/resources/example.ini and returns its path: the [CONNECT]
// lines as given (also malformed ones), or a well-formed file made by the program's own writer.
QString writeSettings(const QTemporaryDir& dir, const QString& connectSection);
QString writeSettings(const QTemporaryDir& dir, const ConnectSettings& values);

// The settings values that reach a database.
ConnectSettings settingsFor(const ConnectionParams& params);

} // namespace korvane::test

#pragma once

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

// Writes a settings file into dir/resources/example.ini and returns its path.
QString writeSettings(const QTemporaryDir& dir, const QString& connectSection);

} // namespace korvane::test

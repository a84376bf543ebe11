#pragma once

#include "BDConnect.h"
#include "Errors.h"
#include "SettingsFile.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

namespace korvane::cli {

// Bad usage of the command line: exit status 2.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

// What every command gets: its own arguments, the global options and the data module.
class CliContext {
public:
    CliContext(QString command, QStringList arguments, QString settingsPath, QString format);

    const QString& command() const { return FCommand; }
    // The command's arguments, with the program name first, as QCommandLineParser wants them.
    const QStringList& arguments() const { return FArguments; }
    const QString& settingsPath() const { return FSettingsPath; }
    const QString& format() const { return FFormat; }

    // Parses the command's arguments with its own options; --help prints them and exits 0.
    void parse(QCommandLineParser& parser, const QString& description);
    // Parses a command whose one option is a flag; returns whether the flag was given.
    bool parseFlag(const QString& flag, const QString& flagHelp, const QString& description);
    // The data module connected with the settings file's values.
    TDataModule1& dataModule();
    // The settings file the command line uses.
    TSettingsFile settings() const;

    // Prints an open query as an aligned table, CSV or JSON.
    void printQuery(const TQuery& query);
    QTextStream& out() { return FOut; }
    QTextStream& err() { return FErr; }

private:
    QString FCommand;
    QStringList FArguments;
    QString FSettingsPath;
    QString FFormat;
    std::unique_ptr<TDataModule1> FDataModule;
    QTextStream FOut;
    QTextStream FErr;
};

using CommandFunction = std::function<int(CliContext&)>;

// Registers a command at start-up; each command lives in a file of its own.
struct CommandRegistration {
    CommandRegistration(const char* name, const char* summary, CommandFunction run);
};

// The format name, or a usage error.
QString checkedFormat(const QString& format);

// Parses a whole number argument or fails with a usage error naming it.
int intArgument(const QString& text, const QString& what);

} // namespace korvane::cli

#pragma once

#include "BDConnect.h"
#include "Errors.h"
#include "GridCaptions.h"
#include "ProgramLayout.h"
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
    // Without a settings file given, the program's own layout names it (and, installed, makes
    // the user's files on the first start).
    CliContext(QString command, QStringList arguments, TProgramLayout layout,
               QString givenSettingsPath, QString format);

    const QString& command() const { return FCommand; }
    // The command's arguments, with the program name first, as QCommandLineParser wants them.
    const QStringList& arguments() const { return FArguments; }
    const QString& settingsPath() const { return FSettingsPath; }
    // The folder whose "resources/" the program reads.
    const QString& programFolder() const { return FLayout.programFolder; }
    const QString& format() const { return FFormat; }

    // Parses the command's arguments with its own options; --help prints them and exits 0.
    void parse(QCommandLineParser& parser, const QString& description);
    // Parses a command whose one option is a flag; returns whether the flag was given.
    bool parseFlag(const QString& flag, const QString& flagHelp, const QString& description);
    // The data module connected with the settings file's values.
    TDataModule1& dataModule();
    // The settings file the command line uses. An installed program's first start writes the
    // user's own settings file here and, for every command but "init", which makes it itself,
    // the user's embedded database.
    TSettingsFile settings();

    // Prints an open query as an aligned table or CSV, whose columns are named by their
    // captions, or as JSON, whose keys are the query's field names.
    void printQuery(const TQuery& query, const TGridCaptions& captions);
    // Prints rows of texts under their column names as an aligned table, or as CSV.
    void printTable(const QStringList& names, const QList<QStringList>& rows);
    QTextStream& out() { return FOut; }
    QTextStream& err() { return FErr; }

private:
    QString FCommand;
    QStringList FArguments;
    TProgramLayout FLayout;
    QString FSettingsPath;
    bool FSettingsGiven;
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

// korvane-write-settings: writes a new settings file, as the installer does, for the scripts that
// set up a development machine.
#include "SettingsFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace korvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a new settings file (replacing an earlier one) for a database."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the settings file"));
    const QCommandLineOption engine(QStringLiteral("engine"),
                                    QStringLiteral("sqlite (default) or postgres"),
                                    QStringLiteral("ENGINE"), QStringLiteral("sqlite"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("the server"),
                                    QStringLiteral("SERVER"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("the database (default KorvaneDemo)"),
                                      QStringLiteral("NAME"), QStringLiteral("KorvaneDemo"));
    parser.addOptions({engine, server, database});
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << parser.helpText();
        return 2;
    }
    try {
        ConnectSettings values;
        values.engine = engineFromName(parser.value(engine));
        values.serv = parser.value(server);
        values.baza = parser.value(database);
        TSettingsFile(parser.positionalArguments().first()).create(values);
    } catch (const Exception& e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}

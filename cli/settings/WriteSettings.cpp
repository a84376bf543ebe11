// korvane-write-settings: writes a new settings file, as the installer does, for the scripts that
// set up a development machine.
#include "SettingsFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace korvane;

int main(int argc, char** argv) {
    // The parser's process call below takes its arguments from this object, so it has to exist
    // first.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a new settings file (replacing an earlier one) for a database."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the settings file"));
    // The default goes through engineFromName just like a typed name, so both have to be names it
    // accepts.
    const QCommandLineOption engine(QStringLiteral("engine"),
                                    QStringLiteral("sqlite (default) or postgres"),
                                    QStringLiteral("ENGINE"), QStringLiteral("sqlite"));
    // No default here: when the option is omitted, parser.value gives an empty string, and that is
    // what the settings receive.
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("the server"),
                                    QStringLiteral("SERVER"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("the database (default KorvaneDemo)"),
                                      QStringLiteral("NAME"), QStringLiteral("KorvaneDemo"));
    const QCommandLineOption login(
        QStringLiteral("login"),
        QStringLiteral("the server login (default: the operating-system user); its password is "
                       "typed into the program's connection panel, never given here"),
        QStringLiteral("ROLE"));
    // The default described in the help text depends on other values and is not worked out here.
    // An omitted mode is handed on as an empty string.
    const QCommandLineOption sslMode(
        QStringLiteral("ssl-mode"),
        QStringLiteral("TLS mode: disable, prefer, require, verify-ca or verify-full (default: "
                       "verify-full with a root certificate, require without, none on the local "
                       "socket)"),
        QStringLiteral("MODE"));
    const QCommandLineOption sslRootCert(QStringLiteral("ssl-root-cert"),
                                         QStringLiteral("the root certificate of the server's"),
                                         QStringLiteral("FILE"));
    const QCommandLineOption sslCert(
        QStringLiteral("ssl-cert"), QStringLiteral("a client certificate"), QStringLiteral("FILE"));
    const QCommandLineOption sslKey(QStringLiteral("ssl-key"),
                                    QStringLiteral("the client certificate's key"),
                                    QStringLiteral("FILE"));
    parser.addOptions({engine, server, database, login, sslMode, sslRootCert, sslCert, sslKey});
    // Handles --help and unknown options itself by printing a text and ending the program, so the
    // lines below see only a command line that parsed.
    parser.process(app);
    QTextStream err(stderr);
    // Exactly one file name is accepted. A wrong count returns 2, while a failure to make the
    // settings returns 1, so a calling script can tell them apart.
    if (parser.positionalArguments().size() != 1) {
        err << parser.helpText();
        return 2;
    }
    // The engine name is converted inside the try as well, so an Exception from it is reported the
    // same way as one from writing the file, and before create is called.
    try {
        ConnectSettings values;
        values.engine = engineFromName(parser.value(engine));
        values.serv = parser.value(server);
        values.baza = parser.value(database);
        values.log = parser.value(login);
        // The values are matched by position: mode, root certificate, client certificate, key. All
        // four are strings, so a swapped pair would still compile and end up in the wrong setting.
        values.tls = {parser.value(sslMode), parser.value(sslRootCert), parser.value(sslCert),
                      parser.value(sslKey)};
        TSettingsFile(parser.positionalArguments().first()).create(values);
    } catch (const Exception& e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}

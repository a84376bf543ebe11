#include "Cli.h"
#include "SettingsFile.h"

#include <QGuiApplication>
#include <QTextStream>
#include <map>

namespace korvane::cli {

namespace {

struct Command {
    QString summary;
    CommandFunction run;
};

std::map<QString, Command>& commands() {
    static std::map<QString, Command> table;
    return table;
}

QString usage() {
    QString text =
        QStringLiteral("Usage: korvane [--settings FILE] [--format table|csv|json] COMMAND [ARGS]\n"
                       "       korvane --version\n\n"
                       "Commands:\n");
    for (const auto& [name, command] : commands())
        text += QStringLiteral("  %1  %2\n").arg(name.leftJustified(14), command.summary);
    text += QStringLiteral("\nRun \"korvane COMMAND --help\" for a command's options.\n");
    return text;
}

} // namespace

CommandRegistration::CommandRegistration(const char* name, const char* summary,
                                         CommandFunction run) {
    commands()[QString::fromUtf8(name)] = Command{QString::fromUtf8(summary), std::move(run)};
}

int runMain(const QStringList& argv) {
    QTextStream err(stderr);
    QTextStream out(stdout);
    QString settingsPath; // null: the program's own

    QString format = QStringLiteral("table");
    QString command;
    QStringList rest{argv.value(0)};
    try {
        for (int i = 1; i < argv.size(); ++i) {
            const QString& arg = argv[i];
            if (!command.isEmpty()) {
                rest.append(arg);
                continue;
            }
            auto takeValue = [&](const QString& option) {
                if (arg.startsWith(option + QLatin1Char('=')))
                    return arg.mid(option.size() + 1);
                if (i + 1 >= argv.size())
                    throw EUsage(QStringLiteral("%1 needs a value").arg(option));
                return argv[++i];
            };
            if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
                out << usage();
                return 0;
            } else if (arg == QLatin1String("--version")) {
                out << "korvane " << KORVANE_VERSION << '\n';
                return 0;
            } else if (arg.startsWith(QLatin1String("--settings"))) {
                settingsPath = takeValue(QStringLiteral("--settings"));
            } else if (arg.startsWith(QLatin1String("--format"))) {
                format = checkedFormat(takeValue(QStringLiteral("--format")));
            } else if (arg.startsWith(QLatin1String("-"))) {
                throw EUsage(QStringLiteral("unknown option: %1").arg(arg));
            } else {
                command = arg;
            }
        }
        if (command.isEmpty())
            throw EUsage(QStringLiteral("no command given"));
        const auto found = commands().find(command);
        if (found == commands().end())
            throw EUsage(QStringLiteral("unknown command: %1").arg(command));
        CliContext context(command, rest, TProgramLayout::current(), settingsPath, format);
        return found->second.run(context);
    } catch (const EUsage& e) {
        err << "korvane: " << e.message() << '\n' << usage();
        return 2;
    } catch (const Exception& e) {
        err << e.message() << '\n';
        return 1;
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
}

} // namespace korvane::cli

namespace {

// stderr carries the command's own messages only: Qt's notes about its surroundings (no session
// runtime folder, fonts of the offscreen painter) are no concern of the user's and would mix with
// them. What Qt calls critical or fatal still shows, and a fatal one still ends the program. The
// programs' own notes (categories "korvane.*", such as a password key set back to 0600) are the
// user's concern and show as plain lines.
QtMessageHandler qtDefaultHandler = nullptr;

void commandMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category).startsWith("korvane.")) {
        QTextStream(stderr) << message << '\n';
        return;
    }
    if (type == QtCriticalMsg || type == QtFatalMsg)
        qtDefaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    qtDefaultHandler = qInstallMessageHandler(commandMessages);
    // The layout sheets' drawings are painted with fonts, which takes a GUI application; the
    // command line shows no window, so it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane"));
    return korvane::cli::runMain(QCoreApplication::arguments());
}

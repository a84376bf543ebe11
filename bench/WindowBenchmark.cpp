// Main window benchmark: the real windows offscreen on a generated order of several sizes, on
// each engine. Prints, per size, the seconds of: opening the main window (start-up step to the
// listed orders), the calculation run from "Расчет поддонов" (with its progress panel and the
// refresh that follows), a click on the order (positions, pallets, first contents), a click on
// every pallet (mean), a search by number; and the program's peak memory. Figures only.
//
//   korvane-window-bench [--sizes 100,300,1000] [--engines sqlite,postgres] [--pg-server ADDR]
//
// PostgreSQL runs need a server: --pg-server or KORVANE_TEST_PG_SERVER (socket folder:port).
#include "Autoriz.h"
#include "DataGrid.h"
#include "DatabaseSetup.h"
#include "Errors.h"
#include "OrderGenerator.h"
#include "Prompts.h"
#include "SettingsFile.h"
#include "Sorter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <sys/resource.h>

using namespace korvane;

namespace {

// Answers nothing and shows nothing: a benchmark must not wait for a person.
class TMessageLog : public TSilentPrompts {
public:
    // Texts of both messages and questions, in order; runOnce joins them into its exception when
    // the main window does not open.
    QStringList messages;
    void message(const QString& text, Icon) override { messages.append(text); }
    bool confirm(const QString& text, Icon) override {
        messages.append(text);
        return false;
    }
};

// Wall-clock time of one call, so waiting for the database counts as well as the program's own
// work. An exception from the work passes straight through and leaves no figure.
double seconds(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

QString figure(double value) {
    return QString::number(value, 'f', 3);
}

// The times are kept as printed text, so that a missing mean can be "-" instead of a number.
struct Run {
    QString open, calculate, orderClick, palletClick, search;
    int pallets = 0;
};

// One full measurement on a database of its own: create and fill it, write the settings, drive the
// windows, then drop it on PostgreSQL. The temporary folder is declared first and so outlives
// everything that uses it.
Run runOnce(Engine engine, int positions, const QString& server, int index) {
    QTemporaryDir folder;
    const QString programFolder = folder.path() + QLatin1Char('/');
    QDir(programFolder).mkpath(QStringLiteral("resources"));
    ConnectionParams params;
    params.engine = engine;
    params.programFolder = programFolder;
    params.server = server;
    // A server's databases share one set of names, so the process id and run index keep them
    // apart: process 4321, run 2 gives korvane_window_bench_4321_2.
    params.database = engine == Engine::Sqlite ? QStringLiteral("Bench")
                                               : QStringLiteral("korvane_window_bench_%1_%2")
                                                     .arg(QCoreApplication::applicationPid())
                                                     .arg(index);
    CreateKorvaneDatabase(params, QStringLiteral(KORVANE_SCRIPT_DIR));
    {
        // The inner block ends this connection before the windows open theirs.
        TDbConnection connection;
        connection.open(params);
        bench::OrderRecipe recipe;
        recipe.positions = positions;
        bench::LoadGeneratedOrder(connection, recipe);
        // Listed as an order of today.
        connection.execute(QStringLiteral("update Applicates set Date = ") +
                           SqlDialect::dateLiteral(QDate::currentDate()));
    }
    // The form gets only the prompts and the program folder, so this file, naming the database
    // just filled, must exist before the form is made.
    ConnectSettings settings;
    settings.serv = server;
    settings.baza = params.database;
    settings.engine = engine;
    TSettingsFile(programFolder + QStringLiteral("resources/example.ini")).create(settings);

    Run run;
    // Declared outside the block because the form is constructed with it and must be destroyed
    // first.
    TMessageLog prompts;
    {
        TForm4 form4(prompts, programFolder);
        form4.show();
        // The timer's handler is called directly, so no timer delay enters the figure.
        run.open = figure(seconds([&] { form4.Timer1Timer(); }));
        TForm1* main = form4.Form1();
        if (!main)
            throw Exception(QStringLiteral("the main window did not open: ") +
                            prompts.messages.join(QLatin1Char(' ')));
        // The order of the steps matters: the calculation makes the pallets, and the click on the
        // order comes before they are counted and walked.
        run.calculate = figure(seconds([&] { main->Button3Click(); }));
        run.orderClick = figure(seconds([&] { main->cxGrid1CellClick(); }));
        TQuery& pallets = form4.DataModule1()->QPallets;
        run.pallets = pallets.recordCount();
        // Rows count from 0. Moving to the row is timed together with the click, and 0.6 s over 12
        // pallets is reported as 0.050.
        const double all = seconds([&] {
            for (int row = 0; row < run.pallets; ++row) {
                pallets.setRecNo(row);
                main->cxGrid3CellClick();
            }
        });
        run.palletClick = run.pallets > 0 ? figure(all / run.pallets) : QStringLiteral("-");
        main->NomerZayavki->setText(QStringLiteral("1"));
        run.search = figure(seconds([&] { main->BitBtn2Click(); }));
    }
    // The windows are gone by now. Only the server's database needs an explicit drop; the
    // temporary folder removes itself.
    if (engine == Engine::Postgres) {
        try {
            TDbConnection maintenance;
            ConnectionParams admin = params;
            // PostgreSQL refuses to drop the database a session is connected to, hence the
            // connection to another one.
            admin.database = QStringLiteral("postgres");
            maintenance.open(admin);
            // The force option ends sessions still connected. A failed drop is ignored, so the
            // figures already measured are still returned.
            maintenance.execute(
                QStringLiteral("drop database if exists %1 with (force)").arg(params.database),
                300);
        } catch (const Exception&) {
        }
    }
    return run;
}

// Cells are padded to 11 characters, never cut; "calculate s" just fills its column. The padding
// after the last cell is trimmed.
QString row(const QStringList& cells) {
    QString line;
    for (const QString& cell : cells)
        line += cell.leftJustified(11) + QLatin1Char(' ');
    return line.trimmed();
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sizesOption(QStringLiteral("sizes"), QStringLiteral("Positions."),
                                         QStringLiteral("LIST"), QStringLiteral("100,300,1000"));
    const QCommandLineOption enginesOption(QStringLiteral("engines"), QStringLiteral("Engines."),
                                           QStringLiteral("LIST"),
                                           QStringLiteral("sqlite,postgres"));
    // The environment variable is only the default, so the option wins over it.
    const QCommandLineOption serverOption(
        QStringLiteral("pg-server"), QStringLiteral("PostgreSQL server."), QStringLiteral("ADDR"),
        qEnvironmentVariable("KORVANE_TEST_PG_SERVER"));
    parser.addOptions({sizesOption, enginesOption, serverOption});
    parser.process(app);

    QTextStream out(stdout);
    out << row({"engine", "positions", "pallets", "open s", "calculate s", "order s", "pallet s",
                "search s"})
        << '\n';
    // Runs on across engines and sizes, and a failed run uses up its number too, so no database
    // name comes twice.
    int index = 0;
    for (const QString& engineText : parser.value(enginesOption).split(QLatin1Char(','))) {
        const Engine engine = engineFromName(engineText);
        if (engine == Engine::Postgres && parser.value(serverOption).isEmpty()) {
            out << "postgres: no server (--pg-server or KORVANE_TEST_PG_SERVER)\n";
            continue;
        }
        for (const QString& size : parser.value(sizesOption).split(QLatin1Char(','))) {
            // Caught per size, so one failed run prints its reason and the next size still goes
            // ahead.
            try {
                const Run r = runOnce(engine, size.toInt(), parser.value(serverOption), index++);
                out << row({engineName(engine), size, QString::number(r.pallets), r.open,
                            r.calculate, r.orderClick, r.palletClick, r.search})
                    << Qt::endl;
            } catch (const std::exception& e) {
                out << engineName(engine) << ' ' << size << ": " << e.what() << Qt::endl;
            }
        }
    }
    rusage usage{};
    // Linux gives this peak in KB, so 262144 prints as 256 MB. It covers all engines and sizes
    // together, not the last run alone.
    getrusage(RUSAGE_SELF, &usage);
    out << "peak memory of the whole run: " << usage.ru_maxrss / 1024 << " MB\n";
    return 0;
}

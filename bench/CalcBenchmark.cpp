// Calculation benchmark: generated orders of several sizes on each engine; prints seconds,
// statements, pallets, solution rows and peak memory per run. Figures only; nothing is asserted.
//
//   korvane-calc-bench [--sizes 100,300,1000] [--engines sqlite,postgres] [--forms LIST]
//                      [--seed N] [--limit-seconds 600] [--pg-server ADDR]
//
// Each run happens in a child process of its own, so that its peak memory is its own and a run
// over the time limit can be stopped. PostgreSQL runs need a server: --pg-server or the variable
// KORVANE_TEST_PG_SERVER (socket folder:port, as scripts/pg-cluster prints it).
#include "BenchForms.h"
#include "DatabaseSetup.h"
#include "DbConnection.h"
#include "Errors.h"
#include "OrderGenerator.h"
#include "Query.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>

using namespace korvane;

namespace {

// Fixed when the program is built, through a macro that must be a string literal.
QString scriptFolder() {
    return QStringLiteral(KORVANE_SCRIPT_DIR);
}

// `name` is a file path for SQLite and a database name for PostgreSQL.
ConnectionParams databaseParams(Engine engine, const QString& name, const QString& server) {
    ConnectionParams params;
    params.engine = engine;
    params.database = name;
    params.server = server;
    return params;
}

// Reads the first column as an int; meant for queries that give a row, as count(*) does even on an
// empty table.
int scalar(TDbConnection& connection, const QString& sql) {
    TQuery query(connection, sql);
    query.open();
    return query.value(0).toInt();
}

// Child: one run on a database made for it; prints "RESULT seconds statements pallets solutions
// kb".
int runOne(const ConnectionParams& params, const QString& form, int positions, quint32 seed) {
    // Creating the database and loading the order come before the clock starts, so neither is part
    // of the seconds.
    CreateKorvaneDatabase(params, scriptFolder());
    TDbConnection connection;
    connection.open(params);
    bench::OrderRecipe recipe;
    recipe.positions = positions;
    recipe.seed = seed;
    bench::LoadGeneratedOrder(connection, recipe);

    // The counter already includes the loading, so the run's own statements are the difference.
    const qint64 statementsBefore = connection.statementCount();
    QElapsedTimer clock;
    clock.start();
    bench::RunForm(form, connection);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 statements = connection.statementCount() - statementsBefore;

    // The peak covers the whole life of this process, setup included, but not the memory of a
    // PostgreSQL server. It is taken before the counting queries below.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // runAll() tells a success by exactly five values after RESULT, in this order; a new figure
    // has to be added there too.
    QTextStream(stdout) << QStringLiteral("RESULT %1 %2 %3 %4 %5\n")
                               .arg(seconds, 0, 'f', 3)
                               .arg(statements)
                               .arg(scalar(connection,
                                           QStringLiteral("select count(*) from Palletes")))
                               .arg(scalar(connection,
                                           QStringLiteral("select count(*) from Solutions")))
                               .arg(usage.ru_maxrss);
    return 0;
}

// Connects to the "postgres" database because a session cannot drop the database it is in. "force"
// ends sessions that a killed child may have left. Errors are swallowed so that a failed cleanup
// does not cost the figures already gathered.
void dropPostgresDatabase(const QString& server, const QString& name) {
    try {
        TDbConnection maintenance;
        maintenance.open(databaseParams(Engine::Postgres, QStringLiteral("postgres"), server));
        maintenance.execute(QStringLiteral("drop database if exists %1 with (force)").arg(name),
                            300);
    } catch (const Exception&) {
    }
}

struct Options {
    QList<int> sizes{100, 300, 1000};
    QList<Engine> engines{Engine::Sqlite, Engine::Postgres};
    QStringList forms;
    quint32 seed = 1;
    int limitSeconds = 600;
    QString pgServer;
};

QString runChild(const Options& options, Engine engine, const QString& form, int size, int index) {
    // Must outlive the child: its destructor removes the folder, and the SQLite file with it.
    QTemporaryDir folder;
    // The process id and the run's index keep names apart: process 4242 and index 3 give
    // korvane_bench_4242_3.
    const QString name = engine == Engine::Sqlite ? folder.filePath(QStringLiteral("bench.sqlite"))
                                                  : QStringLiteral("korvane_bench_%1_%2")
                                                        .arg(QCoreApplication::applicationPid())
                                                        .arg(index);
    QProcess child;
    // The child's errors go straight to the terminal, while its standard output is kept for the
    // RESULT line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // main() reads these by position: "--one" is argument 1, the engine 2, and so on to the server
    // at 7.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"), engineName(engine), form, QString::number(size),
                 QString::number(options.seed), name, options.pgServer});
    QString figures;
    if (!child.waitForFinished(options.limitSeconds * 1000)) {
        child.kill();
        // Waits for the killed child to be gone before its database is dropped and its folder
        // removed.
        child.waitForFinished();
        figures = QStringLiteral("over %1 s").arg(options.limitSeconds);
    } else {
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        // The line is searched for, so other output may come before it; 7 is the length of "RESULT
        // ".
        const int at = output.indexOf(QLatin1String("RESULT "));
        figures = at < 0 ? QStringLiteral("failed (exit %1)").arg(child.exitCode())
                         : output.mid(at + 7).trimmed();
    }
    if (engine == Engine::Postgres)
        dropPostgresDatabase(options.pgServer, name);
    return figures;
}

// Pads the first eight cells to their column widths. Longer text is not cut but pushes the rest of
// the line to the right.
QString row(const QStringList& cells) {
    const int widths[] = {9, 11, 10, 9, 11, 8, 10, 8};
    QString line;
    for (int i = 0; i < cells.size(); ++i)
        line += i < 8 ? cells[i].leftJustified(widths[i]) + QLatin1Char(' ') : cells[i];
    return line.trimmed();
}

int runAll(const Options& options) {
    QTextStream out(stdout);
    out << row({"engine", "form", "positions", "seconds", "statements", "pallets", "solutions",
                "peak MB"})
        << '\n';
    // Counts on over all engines, sizes and forms, so no two runs share a database name.
    int index = 0;
    for (Engine engine : options.engines) {
        if (engine == Engine::Postgres && options.pgServer.isEmpty()) {
            out << "postgres: no server (--pg-server or KORVANE_TEST_PG_SERVER)\n";
            continue;
        }
        for (int size : options.sizes) {
            for (const QString& form : options.forms) {
                const QStringList figures =
                    runChild(options, engine, form, size, index++).split(QLatin1Char(' '));
                QStringList cells{engineName(engine), form, QString::number(size)};
                // A failure has a different number of words: "over 600 s" and "failed (exit 1)"
                // both split into three. They are joined again and take the place of the figures.
                if (figures.size() == 5) {
                    // The last figure is in kilobytes, as Linux reports it: 51200 is printed as
                    // 50.0.
                    cells << figures.mid(0, 4)
                          << QString::number(figures[4].toDouble() / 1024, 'f', 1);
                } else {
                    cells << figures.join(QLatin1Char(' '));
                }
                out << row(cells) << '\n';
                // Shows each row as soon as its run ends, since the next may take as long as the
                // limit.
                out.flush();
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Has to come before the parser, which does not know "--one" and would end the program with an
    // error. Eight arguments are needed, counting the program's own name.
    if (args.value(1) == QLatin1String("--one") && args.size() >= 8) {
        try {
            return runOne(databaseParams(engineFromName(args[2]), args[6], args.value(7)), args[3],
                          args[4].toInt(), args[5].toUInt());
        } catch (const std::exception& e) {
            // No RESULT line is printed in this case, so the parent reports "failed (exit 1)"
            // beside the message forwarded here.
            QTextStream(stderr) << QString::fromUtf8(e.what()) << '\n';
            return 1;
        }
    }

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sizes("sizes", "Positions per order, comma-separated.", "LIST",
                                   "100,300,1000");
    const QCommandLineOption engines("engines", "sqlite, postgres or both.", "LIST",
                                     "sqlite,postgres");
    const QCommandLineOption forms(
        "forms", "Forms of the calculation: " + bench::FormNames().join(QLatin1Char(',')), "LIST",
        bench::FormNames().join(QLatin1Char(',')));
    const QCommandLineOption seed("seed", "Seed of the generated orders.", "N", "1");
    const QCommandLineOption limit("limit-seconds", "Stop a run after this long.", "S", "600");
    // The environment variable is only the default; the option wins when given.
    const QCommandLineOption server("pg-server", "PostgreSQL server (socket folder:port).", "ADDR",
                                    qEnvironmentVariable("KORVANE_TEST_PG_SERVER"));
    parser.addOptions({sizes, engines, forms, seed, limit, server});
    parser.process(app);

    Options options;
    // Without this the sizes from the command line would be added to the defaults in Options; the
    // engines below are cleared for the same reason.
    options.sizes.clear();
    // Empty parts are dropped, so "100,,300" gives two sizes.
    for (const QString& size : parser.value(sizes).split(QLatin1Char(','), Qt::SkipEmptyParts))
        options.sizes.append(size.toInt());
    options.engines.clear();
    for (const QString& engine : parser.value(engines).split(QLatin1Char(','), Qt::SkipEmptyParts))
        options.engines.append(engineFromName(engine));
    options.forms = parser.value(forms).split(QLatin1Char(','), Qt::SkipEmptyParts);
    options.seed = parser.value(seed).toUInt();
    options.limitSeconds = parser.value(limit).toInt();
    options.pgServer = parser.value(server);
    return runAll(options);
}

// Layout report benchmark: the whole `korvane report` process, workbook and PDF, on orders of
// several sizes; prints wall seconds, processor seconds, file size and peak memory (the median of
// the runs) for each program given. Figures only; nothing is asserted.
//
//   bench_layout_report [--orders LIST] [--runs 3] [--program LABEL=PATH]... [--keep DIR]
//                       [--postgres SERVER] [--reports xlsx,pdf]
//
// An order is "positions:N", an order of N generated positions (seed 1) that the calculation has
// put on pallets, as an operator's order would be; or "different:P", P pallets of 4 positions of
// which no two hold the same, so that no two drawings are alike: the worst case. The default is
// "positions:1590,positions:7230,different:28655" (1,326, 6,483 and 28,655 pallets). Each
// order's database is made once, on SQLite or, with --postgres, in a database of its own on that
// server (the form of KORVANE_TEST_PG_SERVER), dropped at the end unless --keep is given; the
// programs then take turns within every run, so that a change in the machine's load falls on all
// of them alike. Without --program the korvane beside this benchmark is run.
#include "CalculationRun.h"
#include "DatabaseSetup.h"
#include "OrderGenerator.h"
#include "OrderSeeder.h"
#include "SettingsFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace korvane;

namespace {

struct Figures {
    double seconds = 0, processor = 0;
    qint64 bytes = 0, peakKB = 0;
    bool ok = false;
};

struct Program {
    QString label, path;
};

// One report as a process of its own: its wall time, and from the kernel its processor time and
// peak resident memory.
Figures runReport(const Program& program, const QString& settings, int order, const QString& out) {
    QFile::remove(out);
    const QList<QByteArray> args{
        QFile::encodeName(program.path), "--settings", QFile::encodeName(settings), "report",
        QByteArray::number(order),       "--out",      QFile::encodeName(out)};
    std::vector<char*> argv;
    for (const QByteArray& arg : args)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Figures figures;
    figures.seconds = clock.nsecsElapsed() / 1e9;
    figures.processor = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    figures.peakKB = usage.ru_maxrss;
    figures.bytes = QFileInfo(out).size();
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// P pallets of 4 positions each, every pallet's load its own.
int seedAllDifferent(TDbConnection& connection, int pallets) {
    TTransaction transaction(connection);
    test::OrderSeeder seeder(connection);
    const int customer = seeder.addCustomer(QStringLiteral("ООО \"Бенч\""));
    const int order =
        seeder.addOrder(QStringLiteral("Б-500"), QStringLiteral("2026-03-02"), customer, 2, 1000);
    static const int widths[] = {250, 350, 600, 1200};
    for (int p = 1; p <= pallets; ++p) {
        const int colour = 1 + p % 12;
        const int pallet = seeder.addPallet(colour, 3000, 1200);
        for (int k = 0; k < 4; ++k)
            seeder.place(pallet, seeder.addPosition(order, colour, 1000 + 250 * k + p % 500,
                                                    widths[k], 3 + k + p / 500 % 10,
                                                    k % 2 ? QStringLiteral("фасад") : QString()));
    }
    transaction.commit();
    return order;
}

int scalar(TDbConnection& connection, const QString& sql) {
    TQuery query(connection, sql);
    query.open();
    return query.value(0).toInt();
}

// Where an order's database lives: a file in the order's folder, or a database of its own on a
// PostgreSQL server, named after the order so that a kept folder finds it again.
ConnectionParams orderDatabase(const QString& spec, const QString& folder, const QString& server) {
    ConnectionParams params;
    if (server.isEmpty()) {
        params.engine = Engine::Sqlite;
        params.database = QDir(folder).filePath(QStringLiteral("layout.sqlite"));
        return params;
    }
    params.engine = Engine::Postgres;
    params.server = server;
    params.database =
        QStringLiteral("korvane_bench_") +
        QString(spec).replace(QRegularExpression(QStringLiteral("[^a-z0-9]")), QStringLiteral("_"));
    return params;
}

void dropServerDatabase(const ConnectionParams& params) {
    if (params.engine != Engine::Postgres)
        return;
    ConnectionParams maintenance = params;
    maintenance.database = QStringLiteral("postgres");
    TDbConnection connection;
    connection.open(maintenance);
    connection.execute(
        QStringLiteral("drop database if exists %1 with (force)").arg(params.database), 300);
}

// Makes the order's database and a settings file naming it, or takes those a kept folder has;
// returns the order's key.
int makeOrder(const QString& spec, const ConnectionParams& params, const QString& folder,
              QString& settings, int& pallets) {
    const QString kind = spec.section(QLatin1Char(':'), 0, 0);
    const int size = spec.section(QLatin1Char(':'), 1, 1).toInt();
    settings = QDir(folder).filePath(QStringLiteral("example.ini"));
    if (QFileInfo::exists(settings)) {
        TDbConnection connection;
        connection.open(params);
        pallets = scalar(connection, QStringLiteral("select count(*) from Palletes"));
        return scalar(connection, QStringLiteral("select min(ID) from Applicates"));
    }
    dropServerDatabase(params);
    CreateKorvaneDatabase(params, KORVANE_SCRIPT_DIR);
    TDbConnection connection;
    connection.open(params);
    int order = 0;
    if (kind == QLatin1String("positions")) {
        bench::OrderRecipe recipe;
        recipe.positions = size;
        order = bench::LoadGeneratedOrder(connection, recipe).order;
        TCalculationRun(connection).Execute().ThrowUnlessDone();
    } else if (kind == QLatin1String("different")) {
        order = seedAllDifferent(connection, size);
    } else {
        throw Exception(QStringLiteral("unknown order: %1").arg(spec));
    }
    pallets = scalar(connection, QStringLiteral("select count(*) from Palletes"));
    ConnectSettings values;
    values.engine = params.engine;
    values.serv = params.server;
    values.baza = params.database;
    TSettingsFile(settings).create(values);
    return order;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption orders("orders",
                                    "Orders: positions:N or different:P, comma-separated.", "LIST",
                                    "positions:1590,positions:7230,different:28655");
    const QCommandLineOption runs("runs", "Runs of each report; the median is shown.", "N", "3");
    const QCommandLineOption programs("program", "A korvane program to time, as LABEL=PATH.",
                                      "LABEL=PATH");
    const QCommandLineOption keep(
        "keep", "Keep each order's database, settings and last reports in a folder here.", "DIR");
    const QCommandLineOption postgres(
        "postgres", "Make the orders on this PostgreSQL server (socket folder:port).", "SERVER");
    const QCommandLineOption reports("reports", "The reports to write: xlsx, pdf or both.", "LIST",
                                     "xlsx,pdf");
    parser.addOptions({orders, runs, programs, keep, postgres, reports});
    parser.process(app);

    std::vector<Program> timed;
    for (const QString& value : parser.values(programs))
        timed.push_back({value.section(QLatin1Char('='), 0, 0),
                         QFileInfo(value.section(QLatin1Char('='), 1)).absoluteFilePath()});
    if (timed.empty())
        timed.push_back(
            {QStringLiteral("korvane"), QDir(QCoreApplication::applicationDirPath())
                                            .filePath(QStringLiteral("../bin/korvane"))});
    const int runCount = std::max(1, parser.value(runs).toInt());

    QTextStream out(stdout);
    out << "order | pallets | program | report | seconds | processor s | file bytes | peak MB\n";
    out.flush();
    for (const QString& spec : parser.value(orders).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QTemporaryDir scratch;
        const QString folderPath =
            parser.isSet(keep) ? QDir(parser.value(keep)).filePath(QString(spec).replace(':', '-'))
                               : scratch.path();
        QDir().mkpath(folderPath);
        QString settings;
        int pallets = 0;
        int order = 0;
        const ConnectionParams database = orderDatabase(spec, folderPath, parser.value(postgres));
        try {
            order = makeOrder(spec, database, folderPath, settings, pallets);
        } catch (const std::exception& e) {
            out << spec << ": " << QString::fromUtf8(e.what()) << '\n';
            return 1;
        }
        for (const QString& suffix :
             parser.value(reports).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            std::vector<std::vector<Figures>> all(timed.size());
            for (int run = 0; run < runCount; ++run) {
                for (size_t p = 0; p < timed.size(); ++p) {
                    const QString file =
                        QDir(folderPath)
                            .filePath(QStringLiteral("%1.%2").arg(timed[p].label, suffix));
                    all[p].push_back(runReport(timed[p], settings, order, file));
                }
            }
            for (size_t p = 0; p < timed.size(); ++p) {
                std::vector<double> seconds, processor, peak;
                bool ok = true;
                for (const Figures& f : all[p]) {
                    seconds.push_back(f.seconds);
                    processor.push_back(f.processor);
                    peak.push_back(double(f.peakKB));
                    ok = ok && f.ok;
                }
                out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8%9\n")
                           .arg(spec)
                           .arg(pallets)
                           .arg(timed[p].label, suffix)
                           .arg(median(seconds), 0, 'f', 2)
                           .arg(median(processor), 0, 'f', 2)
                           .arg(all[p].back().bytes)
                           .arg(median(peak) / 1024, 0, 'f', 1)
                           .arg(ok ? QString() : QStringLiteral(" FAILED"));
                out.flush();
            }
        }
        if (!parser.isSet(keep))
            dropServerDatabase(database);
    }
    return 0;
}

// Import benchmark: an order sheet of 10,000 rows (by default; a list of sizes may be given) in
// each kind of file, imported into a fresh database of each engine. Prints the file size, the
// seconds until the new-order dialog would open (reading, checks, dictionaries), the seconds of
// the whole import, the statements and the peak memory of the run; and for the CSV file the
// seconds of the least work the same import takes (ImportBaseline.cpp: the file split, checked
// and stored with one prepared INSERT per row in one transaction) and the import's seconds as a
// multiple of them. Figures only; nothing is asserted.
//
//   korvane-import-bench [--rows 10000[,200000]] [--kinds xlsx,xls,csv]
//                        [--engines sqlite,postgres] [--pg-server ADDR] [--folder DIR]
//   korvane-import-bench --one sqlite|postgres FILE        one import of a kept file
//   korvane-import-bench --baseline sqlite|postgres FILE   the yardstick on a kept CSV file
//
// Each run happens in a child process of its own, so that its peak memory is its own.
#include "BDConnect.h"
#include "DatabaseSetup.h"
#include "ImportBaseline.h"
#include "OrderImport.h"
#include "PeakMemory.h"
#include "Prompts.h"
#include "TestDatabase.h"
#include "TestWorkbooks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

using namespace korvane;
using namespace korvane::test;

namespace {

// An order as customers send them: the header, then positions of the dictionary's colours in the
// sizes the plant cuts, some with comments.
Rows generatedOrder(int count) {
    const QStringList colours{"RAL 1015", "RAL 3009", "RAL 5005", "RAL 6005",
                              "ral 7004", "RAL 7016", "RAL7024",  "RAL 7035",
                              "RAL 8017", "RAL 9005", "RAL 9010"};
    QRandomGenerator random(7);
    Rows rows = orderSheet({});
    for (int i = 0; i < count; ++i) {
        QList<C> row{colours[random.bounded(colours.size())], 1000 + 50 * random.bounded(53),
                     600 + 50 * random.bounded(19), 8, 1 + random.bounded(60)};
        if (random.bounded(4) == 0)
            row.append(QString("секция %1, монтаж на фасад").arg(random.bounded(40)));
        rows.append(row);
    }
    return rows;
}

class SilentPrompts : public TSilentPrompts {
public:
    void message(const QString& text, Icon) override { QTextStream(stderr) << text << '\n'; }
};

class BenchHost : public IOrderImportHost {
public:
    BenchHost(TDataModule1& dm, const QElapsedTimer& clock) : FDataModule(dm), FClock(clock) {}
    std::optional<TNewOrderData> ShowNewOrderDialog(TOrderSave& save) override {
        dialogSeconds = FClock.nsecsElapsed() / 1e9;
        return save.Save({QDate(2026, 3, 2), "Б-10000", "Строй Комплекс", "1500", "2", ""});
    }
    bool AutoCalculation() override { return false; }
    void RunCalculation() override {}
    void EnableCalculation() override {}
    double dialogSeconds = 0;

private:
    TDataModule1& FDataModule;
    const QElapsedTimer& FClock;
};

// Child: one import into a fresh database of the tests' kind; prints
// "RESULT fileKB dialogSeconds seconds statements positions peakKB".
int runOne(Engine engine, const QString& file) {
    const TestDatabase database(engine);
    TDataModule1 dm;
    dm.Connect(database.params());
    SilentPrompts prompts;
    QElapsedTimer clock;
    BenchHost host(dm, clock);
    TOrderImport import(dm, prompts, host);
    const qint64 statementsBefore = dm.ADOConnection1.statementCount();
    clock.start();
    const TOrderImportResult result = import.ImportOrderFile(file);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (result.outcome != TOrderImportResult::Outcome::Imported)
        return 1;
    QTextStream(stdout) << QStringLiteral("RESULT %1 %2 %3 %4 %5 %6\n")
                               .arg(QFileInfo(file).size() / 1024)
                               .arg(host.dialogSeconds, 0, 'f', 3)
                               .arg(seconds, 0, 'f', 3)
                               .arg(dm.ADOConnection1.statementCount() - statementsBefore)
                               .arg(result.positions)
                               .arg(bench::PeakMemoryKB());
    return 0;
}

// Child: the yardstick's import of a CSV file into a fresh database; prints
// "RESULT fileKB seconds positions".
int runBaseline(Engine engine, const QString& file) {
    const TestDatabase database(engine);
    TDataModule1 dm;
    dm.Connect(database.params());
    const bench::TBaselineResult result = bench::RunBaseline(dm.ADOConnection1.database(), file);
    QTextStream(stdout) << QStringLiteral("RESULT %1 %2 %3\n")
                               .arg(QFileInfo(file).size() / 1024)
                               .arg(result.seconds, 0, 'f', 3)
                               .arg(result.positions);
    return 0;
}

// The figures a child printed after "RESULT ", or empty.
QStringList childFigures(const QString& mode, const QString& engine, const QString& file) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, engine, file});
    child.waitForFinished(-1);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = output.indexOf(QLatin1String("RESULT "));
    return at < 0 ? QStringList() : output.mid(at + 7).trimmed().split(' ');
}

QString line(const QStringList& cells) {
    const int widths[] = {9, 6, 7, 8, 10, 9, 11, 10, 8, 11};
    QString text;
    for (int i = 0; i < cells.size(); ++i)
        text += cells[i].leftJustified(i < 10 ? widths[i] : 0) + QLatin1Char(' ');
    return text.trimmed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if ((args.value(1) == QLatin1String("--one") || args.value(1) == QLatin1String("--baseline")) &&
        args.size() >= 4) {
        try {
            if (args[1] == QLatin1String("--baseline"))
                return runBaseline(engineFromName(args[2]), args[3]);
            return runOne(engineFromName(args[2]), args[3]);
        } catch (const std::exception& e) {
            QTextStream(stderr) << QString::fromUtf8(e.what()) << '\n';
            return 1;
        }
    }
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption("rows", "Positions of the order (a list: 20000,200000).",
                                        "N", "10000");
    const QCommandLineOption kinds("kinds", "xlsx, xls, csv.", "LIST", "xlsx,xls,csv");
    const QCommandLineOption engines("engines", "sqlite, postgres or both.", "LIST",
                                     "sqlite,postgres");
    const QCommandLineOption server("pg-server", "PostgreSQL server (socket folder:port).", "ADDR",
                                    qEnvironmentVariable("KORVANE_TEST_PG_SERVER"));
    const QCommandLineOption keep("folder", "Writes the order files into DIR and keeps them.",
                                  "DIR");
    parser.addOptions({rowsOption, kinds, engines, server, keep});
    parser.process(app);

    // The children make their databases as the tests do, on this server.
    qputenv("KORVANE_TEST_PG_SERVER", parser.value(server).toUtf8());
    QTemporaryDir temporary;
    const QDir folder(parser.isSet(keep) ? parser.value(keep) : temporary.path());
    folder.mkpath(QStringLiteral("."));
    QTextStream out(stdout);
    out << line({"engine", "kind", "rows", "file KB", "to dialog", "seconds", "statements",
                 "positions", "peak MB", "x baseline"})
        << '\n';
    for (const QString& rowCount : parser.value(rowsOption).split(',', Qt::SkipEmptyParts)) {
        const Rows order = generatedOrder(rowCount.toInt());
        for (const QString& engine : parser.value(engines).split(',', Qt::SkipEmptyParts)) {
            if (engine == QLatin1String("postgres") && parser.value(server).isEmpty()) {
                out << "postgres: no server (--pg-server or KORVANE_TEST_PG_SERVER)\n";
                continue;
            }
            for (const QString& kind : parser.value(kinds).split(',', Qt::SkipEmptyParts)) {
                const QString file =
                    folder.filePath(QStringLiteral("order-%1.%2").arg(rowCount, kind));
                if (kind == QLatin1String("xlsx"))
                    writeXlsx(file, bookOf(order));
                else if (kind == QLatin1String("xls"))
                    writeXls(file, bookOf(order));
                else
                    writeCsv(file, order);
                QStringList cells{engine, kind, rowCount};
                QStringList figures = childFigures("--one", engine, file);
                if (figures.isEmpty()) {
                    out << line(cells << "failed") << '\n';
                    continue;
                }
                figures.last() = QString::number(figures.last().toDouble() / 1024, 'f', 1);
                cells << figures;
                if (kind == QLatin1String("csv")) {
                    const QStringList baseline = childFigures("--baseline", engine, file);
                    if (baseline.size() == 3) {
                        cells << QString::number(figures[2].toDouble() / baseline[1].toDouble(),
                                                 'f', 2);
                        out << line(cells) << '\n';
                        cells = QStringList{engine,
                                            "baseline",
                                            rowCount,
                                            baseline[0],
                                            "",
                                            baseline[1],
                                            QString::number(baseline[2].toInt()),
                                            baseline[2]};
                    }
                }
                out << line(cells) << '\n';
                out.flush();
            }
        }
    }
    return 0;
}

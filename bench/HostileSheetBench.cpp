// Hostile order sheets at full size: packages that decode to far more than they weigh (one long
// shared string in many cells, deep nesting, floods of elements or attributes, entity expansion,
// one huge value, a used range over the whole sheet) and their .xls and CSV counterparts. Each is
// read in a child process as the import reads a sheet before it reaches the database (the reader,
// then the row checks and the bad-rows report); the program prints the file size, the outcome,
// the seconds (wall clock and processor) and the child's peak memory. Figures only; nothing is
// asserted.
//
//   korvane-hostile-sheet-bench [--cases NAME,...]   the cases at full size
//   korvane-hostile-sheet-bench --seeds DIR           small versions for the fuzzer's seeds
#include "HostileSheets.h"
#include "OrderSheet.h"
#include "PeakMemory.h"
#include "SheetReader.h"
#include "TestWorkbooks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <sys/resource.h>

using namespace korvane;
using namespace korvane::test;

namespace {

struct Case {
    QString name;
    QString suffix;
    std::function<void(const QString&)> build; // at full size
    std::function<void(const QString&)> seed;  // as small as still breaks its limit
};

Rows rowsOfText(const QString& text, int count) {
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.append({text});
    return rows;
}

QList<Case> cases() {
    return {
        {"shared-10MB-x30", "xlsx",
         [](const QString& p) { writeSharedStringInRows(p, 10'000'000, 30); },
         [](const QString& p) { writeSharedStringInRows(p, 40'000, 3); }},
        {"shared-10MB-x2000", "xlsx",
         [](const QString& p) { writeSharedStringInRows(p, 10'000'000, 2000); }, nullptr},
        {"shared-32K-x1M", "xlsx",
         [](const QString& p) { writeSharedStringInRows(p, 32'000, 1'000'000); },
         [](const QString& p) { writeSharedStringInRows(p, 32'000, 1'100); }},
        {"nested-20M", "xlsx", [](const QString& p) { writeNestedElements(p, 20'000'000); },
         [](const QString& p) { writeNestedElements(p, 100); }},
        {"nested-35M", "xlsx", [](const QString& p) { writeNestedElements(p, 35'000'000); },
         nullptr},
        {"elements-60M", "xlsx", [](const QString& p) { writeElementFlood(p, 60'000'000); },
         nullptr},
        {"attributes-1M", "xlsx", [](const QString& p) { writeAttributeFlood(p, 1'000'000); },
         [](const QString& p) { writeAttributeFlood(p, 100); }},
        {"namespaces-70", "xlsx", [](const QString& p) { writeNamespaceFlood(p, 70); },
         [](const QString& p) { writeNamespaceFlood(p, 70); }},
        {"entities-1e9", "xlsx", [](const QString& p) { writeEntityExpansion(p, 9); },
         [](const QString& p) { writeEntityExpansion(p, 4); }},
        {"value-200MB", "xlsx", [](const QString& p) { writeLongValue(p, 200'000'000); },
         [](const QString& p) { writeLongValue(p, 1'100'000); }},
        {"strings-1GB", "xlsx", [](const QString& p) { writeManySharedStrings(p, 25'000'000); },
         nullptr},
        {"whole-sheet-range", "xlsx", [](const QString& p) { writeWholeSheetRange(p); },
         [](const QString& p) { writeWholeSheetRange(p); }},
        {"xls-60K-x400", "xls",
         [](const QString& p) {
             writeXls(p, bookOf(orderSheet(rowsOfText(QString(60'000, QLatin1Char('x')), 400))));
         },
         nullptr},
        {"xls-30K-x1100", "xls",
         [](const QString& p) {
             writeXls(p, bookOf(orderSheet(rowsOfText(QString(30'000, QLatin1Char('x')), 1100))));
         },
         nullptr},
        {"csv-field-32MB", "csv",
         [](const QString& p) {
             writeFile(p, "\"" + QByteArray(32 * 1024 * 1024 - 16, 'x') + "\"\n");
         },
         [](const QString& p) { writeFile(p, "\"" + QByteArray(40'000, 'x') + "\"\n"); }},
        {"csv-columns-16M", "csv",
         [](const QString& p) { writeFile(p, QByteArray(16'000'000, ';') + "x\n"); },
         [](const QString& p) { writeFile(p, QByteArray(17'000, ';') + "x\n"); }},
    };
}

// Child: reads the sheet as the import does before it reaches the database.
int runOne(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    QString outcome;
    try {
        const TCellArray cells = ReadActiveSheet(path);
        try {
            const TOrderSheetRows read = ReadOrderSheetRows(cells);
            outcome = QStringLiteral("read %1x%2; %3 bad rows, a message of %4 characters")
                          .arg(cells.rowCount())
                          .arg(cells.columnCount())
                          .arg(read.bad.count)
                          .arg(read.badRowsMessage.size());
        } catch (const std::exception& e) {
            outcome = QStringLiteral("read %1x%2; aborted: %3")
                          .arg(cells.rowCount())
                          .arg(cells.columnCount())
                          .arg(QString::fromUtf8(e.what()));
        }
    } catch (const ESheetError& e) {
        outcome = QStringLiteral("refused: ") +
                  e.message().replace(QFileInfo(path).absolutePath() + QLatin1Char('/'), QString());
    }
    // On a shared machine the processor seconds tell the work apart from the waiting.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    QTextStream(stdout) << QStringLiteral("RESULT %1 %2 %3 %4\n")
                               .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 2)
                               .arg(cpu, 0, 'f', 2)
                               .arg(bench::PeakMemoryKB() / 1024)
                               .arg(outcome.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--one") && args.size() >= 3) {
        // A reader that ran wild must not take the machine with it.
        const rlimit limit{8ull << 30, 8ull << 30};
        setrlimit(RLIMIT_AS, &limit);
        return runOne(args[2]);
    }
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption only(QStringLiteral("cases"),
                                  QStringLiteral("Only these cases (comma-separated)."),
                                  QStringLiteral("NAMES"));
    const QCommandLineOption seeds(QStringLiteral("seeds"),
                                   QStringLiteral("Write small versions into DIR and stop."),
                                   QStringLiteral("DIR"));
    parser.addOptions({only, seeds});
    parser.process(app);

    if (parser.isSet(seeds)) {
        QDir().mkpath(parser.value(seeds));
        for (const Case& c : cases()) {
            if (c.seed)
                c.seed(QDir(parser.value(seeds)).filePath(c.name + QLatin1Char('.') + c.suffix));
        }
        return 0;
    }
    const QStringList chosen = parser.value(only).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QTemporaryDir folder;
    QTextStream out(stdout);
    out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
               .arg(QStringLiteral("case"), -18)
               .arg(QStringLiteral("file KB"), 8)
               .arg(QStringLiteral("seconds"), 8)
               .arg(QStringLiteral("cpu s"), 8)
               .arg(QStringLiteral("peak MB"), 8)
               .arg(QStringLiteral("outcome"));
    out.flush();
    for (const Case& c : cases()) {
        if (!chosen.isEmpty() && !chosen.contains(c.name))
            continue;
        const QString path = folder.filePath(c.name + QLatin1Char('.') + c.suffix);
        c.build(path);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), path});
        child.waitForFinished(-1);
        const QString result = QString::fromUtf8(child.readAllStandardOutput());
        const qsizetype at = result.indexOf(QLatin1String("RESULT "));
        const QStringList fields =
            at < 0 ? QStringList() : result.mid(at + 7).trimmed().split(QLatin1Char(' '));
        out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                   .arg(c.name, -18)
                   .arg(QFileInfo(path).size() / 1024, 8)
                   .arg(fields.value(0, QStringLiteral("-")), 8)
                   .arg(fields.value(1, QStringLiteral("-")), 8)
                   .arg(fields.value(2, QStringLiteral("-")), 8)
                   .arg(at < 0 ? QStringLiteral("child failed (exit %1)").arg(child.exitCode())
                               : fields.mid(3).join(QLatin1Char(' ')).left(150));
        out.flush();
        QFile::remove(path);
    }
    return 0;
}

// Writes the layout workbook of one order with many pallets, then the same sheets as a PDF
// document, and prints the time each takes, its size and the program's peak memory.
//   bench_layout_report [--postgres SERVER] [--all-different] [PALLETS [POSITIONS_PER_PALLET]]
// 500 pallets of 4 positions by default; --postgres uses a scratch database on that server
// (the form of KORVANE_TEST_PG_SERVER) instead of the embedded engine. The pallets of a colour
// are loaded alike, as a calculation leaves most pallets of a large order; with --all-different
// no two pallets hold the same, so no two drawings are alike.
#include "BDConnect.h"
#include "DatabaseSetup.h"
#include "OrderSeeder.h"
#include "Prompts.h"
#include "SaveExcel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace korvane;

namespace {

class NoProgress : public IReportProgress {
public:
    void start() override {}
    void setMaximum(int) override {}
    void step() override {}
    void setPosition(int) override {}
    void end() override {}
};

// Seconds of processor time the program has used, its own and the system's for it.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One order whose positions lie on the pallets as the calculation leaves them.
int fillOrder(TDbConnection& connection, int pallets, int perPallet, bool allDifferent) {
    TTransaction transaction(connection);
    test::OrderSeeder seeder(connection);
    const int customer = seeder.addCustomer(QStringLiteral("ООО \"Бенч\""));
    const int order =
        seeder.addOrder(QStringLiteral("Б-500"), QStringLiteral("2026-03-02"), customer, 2, 1000);
    static const int widths[] = {250, 350, 600, 1200};
    for (int p = 1; p <= pallets; ++p) {
        const int colour = 1 + p % 12;
        const int pallet = seeder.addPallet(colour, 3000, 1200);
        for (int k = 0; k < perPallet; ++k)
            seeder.place(pallet, seeder.addPosition(
                                     order, colour, 1000 + 250 * k + (allDifferent ? p % 500 : 0),
                                     widths[k % 4], 3 + k + (allDifferent ? p / 500 % 10 : 0),
                                     k % 2 ? QStringLiteral("фасад") : QString()));
    }
    transaction.commit();
    return order;
}

} // namespace

// Drops the scratch database on the server when the run ends.
struct ScratchDatabase {
    ConnectionParams params;
    ~ScratchDatabase() {
        if (params.engine != Engine::Postgres)
            return;
        ConnectionParams maintenance = params;
        maintenance.database = "postgres";
        TDbConnection connection;
        connection.open(maintenance);
        connection.execute("drop database if exists " + params.database + " with (force)", 60);
    }
};

int main(int argc, char** argv) {
    // The layout sheets' drawings are painted with fonts, which takes a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTemporaryDir folder;
    ScratchDatabase scratch;
    ConnectionParams& params = scratch.params;
    params.programFolder = folder.path();
    params.database = "Bench";
    if (args.size() >= 2 && args[0] == "--postgres") {
        params.engine = Engine::Postgres;
        params.server = args[1];
        params.database = QString("korvane_bench_%1").arg(QCoreApplication::applicationPid());
        args = args.mid(2);
    }
    const bool allDifferent = args.removeAll(QStringLiteral("--all-different")) > 0;
    const int pallets = args.size() > 0 ? args[0].toInt() : 500;
    const int perPallet = args.size() > 1 ? args[1].toInt() : 4;
    CreateKorvaneDatabase(params, KORVANE_SCRIPT_DIR);
    TDataModule1 dm;
    dm.Connect(params);
    const int order = fillOrder(dm.ADOConnection1, pallets, perPallet, allDifferent);

    TSilentPrompts prompts;
    NoProgress progress;
    const TLayoutReportContext context{dm, prompts, progress, KORVANE_PROGRAM_DIR};
    for (const char* kind : {"workbook", "PDF"}) {
        const bool pdf = kind[0] == 'P';
        const QString out = folder.filePath(pdf ? "layout.pdf" : "layout.xlsx");
        const long before = peakKilobytes();
        const double cpuBefore = processorSeconds();
        QElapsedTimer clock;
        clock.start();
        QString failure;
        const bool saved =
            SaveLayoutReport(context, TLayoutReportRequest::AllPallets(order), out, &failure);
        const double seconds = clock.nsecsElapsed() / 1e9;
        const double cpu = processorSeconds() - cpuBefore;
        if (!saved) {
            std::fprintf(stderr, "report failed: %s\n", failure.toUtf8().constData());
            return 1;
        }
        std::printf("layout report (%s): %d pallets x %d positions%s, %.3f s (%.3f s processor), "
                    "%s %lld bytes, peak memory %ld KB (%ld KB before the report)\n",
                    qPrintable(engineName(params.engine)), pallets, perPallet,
                    allDifferent ? " all different" : "", seconds, cpu, kind, QFileInfo(out).size(),
                    peakKilobytes(), before);
    }
    return 0;
}

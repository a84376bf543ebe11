// Writes the layout workbook of one order with many pallets and prints
// the time the report takes and the program's peak memory.
//   bench_layout_report [--postgres SERVER] [PALLETS [POSITIONS_PER_PALLET]]
// 500 pallets of 4 positions by default; --postgres uses a scratch database on that server
// (the form of KORVANE_TEST_PG_SERVER) instead of the embedded engine.
#include "BDConnect.h"
#include "DatabaseSetup.h"
#include "Prompts.h"
#include "SaveExcel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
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

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void exec(TDataModule1& dm, const QString& sql) {
    dm.ADOQuery1.setSql(sql);
    dm.ADOQuery1.exec();
}

// One order whose positions lie on the pallets as the calculation leaves them.
int fillOrder(TDataModule1& dm, int pallets, int perPallet) {
    TTransaction transaction(dm.ADOConnection1);
    exec(dm, "insert into Customers (Name, NameSravn) values ('ООО \"Бенч\"', 'ооо бенч')");
    exec(dm, "insert into Applicates (Number, Date, CustomerID, MatID, MaxW) "
             "values ('Б-500', '2026-03-02', 1, 2, 1000)");
    static const int widths[] = {250, 350, 600, 1200};
    for (int p = 1; p <= pallets; ++p) {
        const int colour = 1 + p % 12;
        exec(dm, QString("insert into Palletes (ID, ColorID, Length, Width) values (%1, %2, 3000, "
                         "1200)")
                     .arg(p)
                     .arg(colour));
        for (int k = 0; k < perPallet; ++k) {
            const int position = (p - 1) * perPallet + k + 1;
            exec(dm, QString("insert into ApplicatePositions (ID, ApplicateID, Width, Height, "
                             "ColorID, Quantity, Comment) values (%1, 1, %2, %3, %4, %5, %6)")
                         .arg(position)
                         .arg(1000 + 250 * k)
                         .arg(widths[k % 4])
                         .arg(colour)
                         .arg(3 + k)
                         .arg(k % 2 ? "'фасад'" : "null"));
            exec(dm, QString("insert into Solutions (ApplicateID, PosID, PalleteID, QuantityInRow, "
                             "Quantity) values (1, %1, %2, 1, %3)")
                         .arg(position)
                         .arg(p)
                         .arg(3 + k));
        }
    }
    transaction.commit();
    return 1;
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
    QCoreApplication app(argc, argv);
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
    const int pallets = args.size() > 0 ? args[0].toInt() : 500;
    const int perPallet = args.size() > 1 ? args[1].toInt() : 4;
    CreateKorvaneDatabase(params, KORVANE_SCRIPT_DIR);
    TDataModule1 dm;
    dm.Connect(params);
    const int order = fillOrder(dm, pallets, perPallet);
    dm.UpdateRabStol(TDataModule1::IdCondition(order));

    TSilentPrompts prompts;
    NoProgress progress;
    const TLayoutReportContext context{dm, prompts, progress, KORVANE_PROGRAM_DIR, QString()};
    const QString out = folder.filePath("layout.xlsx");
    const long before = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    QString failure;
    const bool saved = SaveLayoutReport(context, out, AllPalletsMode, &failure);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!saved) {
        std::fprintf(stderr, "report failed: %s\n", failure.toUtf8().constData());
        return 1;
    }
    std::printf("layout report (%s): %d pallets x %d positions, %.3f s, workbook %lld bytes, "
                "peak memory %ld KB (%ld KB before the report)\n",
                qPrintable(engineName(params.engine)), pallets, perPallet, seconds,
                QFileInfo(out).size(), peakKilobytes(), before);
    return 0;
}

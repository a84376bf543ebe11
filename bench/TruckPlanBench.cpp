// Loading plan benchmark: orders generated as from order sheets and calculated, on each engine;
// for each order and truck type prints the pallets, the trucks of the plan against the least
// number any plan needs, the floor and payload used, and the seconds of the read (one snapshot)
// and of the planning. Figures only; nothing is asserted.
//
//   korvane-trucks-bench [--sizes 100,1000,16000] [--engines sqlite,postgres] [--seed N]
//
// With KORVANE_TRUCKS_DETAIL set, a line before each plan tells what stops its trucks: the
// payload, the length, or neither (axles, gaps no row fits).
//
// PostgreSQL runs need the test server named by KORVANE_TEST_PG_SERVER (as scripts/pg-cluster
// prints it).
#include "CalculationRun.h"
#include "DbConnection.h"
#include "LoadPlanChecker.h"
#include "LoadPlanner.h"
#include "OrderGenerator.h"
#include "OrderPallets.h"
#include "TestDatabase.h"
#include "TruckTypes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace korvane;

namespace {

QTextStream out(stdout);

void runOne(Engine engine, int positions, quint32 seed) {
    test::TestDatabase database(engine);
    TDbConnection connection;
    connection.open(database.params());
    bench::OrderRecipe recipe;
    recipe.positions = positions;
    recipe.seed = seed;
    const int order = bench::LoadGeneratedOrder(connection, recipe).order;
    TCalculationRun(connection).Execute().ThrowUnlessDone();
    const QList<TTruckType> types = TTruckTypes(connection).all();
    for (const TTruckType& type : types) {
        QElapsedTimer clock;
        clock.start();
        const TOrderPallets pallets = ReadOrderPallets(connection, order);
        const double readSeconds = clock.nsecsElapsed() / 1e9;
        clock.restart();
        const TLoadPlan plan = TLoadPlanner::Plan(pallets.pallets, type);
        const double planSeconds = clock.nsecsElapsed() / 1e9;
        const int bound = test::LowerBoundOfTrucks(pallets.pallets, type);
        const QStringList faults = test::CheckLoadPlan(plan, pallets.pallets);
        double floor = 0, weight = 0;
        for (const TTruckLoad& truck : plan.trucks) {
            floor += truck.floorUsed;
            weight += truck.weight;
        }
        const double trucks = std::max<size_t>(1, plan.trucks.size());
        // What stops each truck: its payload (within the lightest pallet of full), its length
        // (within the shortest side of a pallet), or neither (axles, rows that fit nowhere).
        double lightest = type.payload, shortest = type.length, totalWeight = 0, totalArea = 0;
        for (const TLoadPallet& p : pallets.pallets) {
            lightest = std::min(lightest, p.weight);
            shortest = std::min<double>(shortest, std::min(p.length, p.width));
            totalWeight += p.weight;
            totalArea += double(p.length) * p.width * 1e-6;
        }
        int byWeight = 0, byLength = 0, byNeither = 0;
        double lengthShare = 0;
        for (const TTruckLoad& truck : plan.trucks) {
            int used = 0;
            for (const TPlacedPallet& placed : truck.pallets)
                used = std::max(used, placed.x + placed.length);
            lengthShare += double(used) / type.length;
            if (truck.weight + lightest > type.payload)
                ++byWeight;
            else if (used + shortest > type.length)
                ++byLength;
            else
                ++byNeither;
        }
        if (qEnvironmentVariableIsSet("KORVANE_TRUCKS_DETAIL"))
            out << QStringLiteral("  detail: weight/payload %1, area/floor %2; trucks stopped by "
                                  "payload %3, by length %4, by neither %5; length used %6 %\n")
                       .arg(totalWeight / type.payload, 0, 'f', 2)
                       .arg(totalArea / type.floorArea(), 0, 'f', 2)
                       .arg(byWeight)
                       .arg(byLength)
                       .arg(byNeither)
                       .arg(lengthShare * 100 / trucks, 0, 'f', 1);
        out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\t%11\n")
                   .arg(engine == Engine::Sqlite ? "sqlite" : "postgres")
                   .arg(positions)
                   .arg(pallets.pallets.size())
                   .arg(type.name)
                   .arg(plan.trucks.size())
                   .arg(bound)
                   .arg(floor * 100 / (trucks * type.floorArea()), 0, 'f', 1)
                   .arg(weight * 100 / (trucks * type.payload), 0, 'f', 1)
                   .arg(readSeconds, 0, 'f', 3)
                   .arg(planSeconds, 0, 'f', 3)
                   .arg(faults.isEmpty() ? QStringLiteral("ok") : faults.first());
        out.flush();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption sizes("sizes", "Positions of the generated orders.", "LIST",
                                   "1,10,100,600,1000,3000,16000");
    const QCommandLineOption engines("engines", "sqlite, postgres or both.", "LIST",
                                     "sqlite,postgres");
    const QCommandLineOption seed("seed", "Seed of the first order.", "N", "1");
    parser.addOptions({sizes, engines, seed});
    parser.addHelpOption();
    parser.process(app);
    out << "engine\tpositions\tpallets\ttruck\ttrucks\tbound\tfloor %\tpayload %\tread s\tplan s\t"
           "check\n";
    quint32 next = parser.value(seed).toUInt();
    for (const QString& size : parser.value(sizes).split(',')) {
        for (const QString& engine : parser.value(engines).split(',')) {
            if (engine == "postgres" && test::postgresServer().isEmpty()) {
                out << "postgres: no server (KORVANE_TEST_PG_SERVER)\n";
                continue;
            }
            try {
                runOne(engine == "postgres" ? Engine::Postgres : Engine::Sqlite, size.toInt(),
                       next);
            } catch (const std::exception& e) {
                out << engine << '\t' << size << "\tfailed: " << e.what() << '\n';
            }
        }
        ++next;
    }
    return 0;
}

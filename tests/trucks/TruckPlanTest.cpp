// The loading plan on both engines: the truck dictionary, orders the calculation made from
// generated order sheets, the command line and the printed plan read back.
#include "CalculationRun.h"
#include "CliRunner.h"
#include "LoadPlanChecker.h"
#include "LoadPlanPdf.h"
#include "LoadPlanner.h"
#include "OrderGenerator.h"
#include "OrderPallets.h"
#include "PdfPages.h"
#include "TestDatabase.h"
#include "TruckTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <iostream>

using namespace korvane;
using namespace korvane::test;

namespace {

// The fixture runs every test below once for each engine. The helpers make a calculated order,
// take a snapshot of its pallet tables and write the settings the command line needs. A test
// compares a snapshot from before planning with one from after, since planning may only read these
// tables.
class TruckPlanTest : public EngineTest {
protected:
    // An order generated as from an order sheet and calculated; its key.
    int calculatedOrder(int positions, quint32 seed) {
        bench::OrderRecipe recipe;
        recipe.positions = positions;
        recipe.seed = seed;
        const bench::GeneratedOrder order = bench::LoadGeneratedOrder(connection(), recipe);
        // An order gets its pallets from this calculation. A run that did not finish throws here,
        // so a test stops at the cause and not later at an empty pallet list.
        TCalculationRun(connection()).Execute().ThrowUnlessDone();
        return order.order;
    }

    // Both tables in one list, across all orders. Sorting by ID makes two snapshots equal as long
    // as no row was added, removed or changed in the columns named here.
    QStringList palletRows() {
        return rows("select ID, ColorID, Length, Width, MaxH, MaxW, Number from Palletes order by "
                    "ID") +
               rows("select ID, PalleteID, PosID, Quantity, QuantityInRow from Solutions order by "
                    "ID");
    }

    // Built from the same params() as the fixture, so that a korvane run given this file works on
    // the database the test has filled.
    QString settingsFile() { return writeSettings(settingsFolder, settingsFor(params())); }

    QTemporaryDir settingsFolder, folder;
};

// The stored types are addressed by index here and in the tests below, so their order counts as
// well as their number.
TEST_P(TruckPlanTest, TheDictionaryHoldsTheCommonTypesAndTakesNewOnesWhole) {
    TTruckTypes types(connection());
    const QList<TTruckType> common = types.all();
    ASSERT_EQ(common.size(), 3);
    EXPECT_EQ(common[0].name, "Полуприцеп 13,6 м");
    EXPECT_EQ(common[0].length, 13'600);
    EXPECT_EQ(common[0].width, 2'450);
    EXPECT_EQ(common[0].height, 2'700);
    EXPECT_EQ(common[0].payload, 20'000);
    EXPECT_EQ(common[0].axles, TAxleKind::SemiTrailer);
    EXPECT_FALSE(common[0].stacking);
    EXPECT_EQ(common[1].name, "Грузовик 7,2 м, 10 т");
    EXPECT_EQ(common[2].name, "Грузовик 6 м, 5 т");
    EXPECT_EQ(common[2].axles, TAxleKind::Rigid);

    TTruckType van{0, "Фургон 4,2 м", 4'200, 2'000, 2'000, 1'500, true, TAxleKind::None};
    // The van starts with id 0 and takes the id that add() returns, so the struct compared with
    // find() and later given to update() carries the id of its stored row.
    van.id = types.add(van);
    EXPECT_EQ(types.find("Фургон 4,2 м"), van);
    van.payload = 1'800;
    van.axles = TAxleKind::Rigid;
    van.front = -900, van.rear = 2'800, van.frontEmpty = 1'200, van.rearEmpty = 900;
    van.frontLimit = 1'900, van.rearLimit = 2'400;
    // The van goes from no axles to two, with positions, empty loads and limits. Reading it back
    // and comparing the whole struct shows whether one of these fields was lost on the way.
    types.update(van);
    EXPECT_EQ(types.find("Фургон 4,2 м"), van);

    // Refused whole, with the user's message, nothing stored.
    const QStringList before = rows("select * from Trucks order by ID");
    // An unchanged copy of a stored type, its name included, must not become a second row.
    TTruckType twin = common[1];
    EXPECT_THROW(types.add(twin), Exception);
    TTruckType bad = van;
    // The front axle stays at -900 and the rear one moves to -1000, which puts the rear axle 100
    // mm ahead of the front one.
    bad.id = 0, bad.name = "Неверная", bad.rear = -1'000;
    try {
        types.add(bad);
        ADD_FAILURE() << "an axle behind the other was taken";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("должна стоять позади")) << e.message().toStdString();
    }
    // The rear axle goes back to a valid place first, so the zero length is the only thing left to
    // refuse.
    bad.rear = 2'800, bad.length = 0;
    EXPECT_THROW(types.add(bad), Exception);
    // The earlier snapshot already holds the van, so this compares four rows and would show a
    // trace left by any of the three refused calls.
    EXPECT_EQ(rows("select * from Trucks order by ID"), before);
}

TEST_P(TruckPlanTest, ADatabaseMadeBeforeTheDictionaryGetsItAtItsFirstUse) {
    // Dropped with the owner's rights, because the connection under test may belong to an operator
    // who cannot change the schema.
    execAsOwner("DROP TABLE Trucks");
    if (!operatorRole().isEmpty()) {
        // The operator may create nothing: the message says what to do.
        try {
            TTruckTypes(connection()).all();
            ADD_FAILURE() << "the operator made a table";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains("обновите схему")) << e.message().toStdString();
        }
        // With an operator role the table is still absent at this point, so the checks below apply
        // only where the connection may create it.
        return;
    }
    const QList<TTruckType> types = TTruckTypes(connection()).all();
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[1].payload, 10'000);
}

// Each order size is planned for each stored truck type, and the number of trucks is held against
// a lower bound worked out separately from the plan.
TEST_P(TruckPlanTest, GeneratedOrdersArePlannedWithinOneTruckOfTheLeastAndChangeNoPallet) {
    TTruckTypes dictionary(connection());
    const QList<TTruckType> types = dictionary.all();
    int plans = 0, atBound = 0;
    const int sizes[] = {1, 2, 4, 7, 12, 20, 35, 60, 100, 170, 300, 500, 850, 1'400, 2'400};
    quint32 seed = 11;
    for (const int positions : sizes) {
        // Solutions rows refer to pallets by PalleteID, so they go first. Emptying both tables
        // leaves only the pallets of this round's order in the snapshot.
        exec("delete from Solutions");
        exec("delete from Palletes");
        const int order = calculatedOrder(positions, seed++);
        const QStringList before = palletRows();
        const TOrderPallets read = ReadOrderPallets(connection(), order);
        // With no pallets the checks below would have nothing to test, so the test stops here.
        ASSERT_FALSE(read.pallets.empty());
        for (const TTruckType& type : types) {
            SCOPED_TRACE(QString("%1 positions, %2 pallets, %3")
                             .arg(positions)
                             .arg(read.pallets.size())
                             .arg(type.name)
                             .toStdString());
            const TLoadPlan plan = TLoadPlanner::Plan(read.pallets, type);
            const QStringList faults = CheckLoadPlan(plan, read.pallets);
            EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 10).join('\n').toStdString();
            const int bound = LowerBoundOfTrucks(read.pallets, type);
            // Within one truck of the least where the order is small; on large orders within a
            // tenth and two trucks above a bound that is itself below the best plan (the bound
            // knows no rows: what a row of deep pallets leaves of a short truck's length).
            if (bound <= 3) {
                EXPECT_LE(int(plan.trucks.size()), bound + 1);
            }
            // For a bound of 20 this allows 20 * 1.1 + 2 = 24 trucks. For a bound of 3 it would
            // allow 5, so there the check above, with its limit of 4, is the stricter one.
            EXPECT_LE(double(plan.trucks.size()), bound * 1.1 + 2);
            std::cout << positions << " positions, " << read.pallets.size() << " pallets, "
                      << type.name.toStdString() << ": " << plan.trucks.size() << " trucks, bound "
                      << bound << '\n';
            ++plans;
            atBound += int(plan.trucks.size()) == bound;
        }
        EXPECT_EQ(palletRows(), before);
    }
    // The share of plans that reach the bound is reported and not asserted; RecordProperty puts it
    // into GoogleTest's report file.
    std::cout << "plans at the lower bound: " << atBound << " of " << plans << '\n';
    RecordProperty("plans_at_lower_bound", atBound);
    RecordProperty("plans", plans);
}

TEST_P(TruckPlanTest, TheCommandLinePrintsThePlanAsJsonAndAsATable) {
    const int order = calculatedOrder(120, 5);
    const QString settings = settingsFile();
    const QStringList before = palletRows();
    const CliResult json = runKorvane({"--settings", settings, "trucks", QString::number(order),
                                       "--truck", "Грузовик 7,2 м, 10 т", "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject plan = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical whatever the
    // order in the output. A key added to the output fails this check too.
    EXPECT_EQ(plan.keys(), (QStringList{"truck", "trucks", "unplaced"}));
    EXPECT_EQ(plan["truck"].toObject()["name"].toString(), "Грузовик 7,2 м, 10 т");
    EXPECT_EQ(plan["truck"].toObject()["payload"].toDouble(), 10'000);
    const QJsonArray trucks = plan["trucks"].toArray();
    ASSERT_FALSE(trucks.isEmpty());
    const TOrderPallets read = ReadOrderPallets(connection(), order);
    int pallets = 0;
    for (int t = 0; t < trucks.size(); ++t) {
        const QJsonObject truck = trucks[t].toObject();
        EXPECT_EQ(truck.keys(), (QStringList{"axles", "number", "pallets", "weight"}));
        EXPECT_EQ(truck["number"].toInt(), t + 1);
        const QJsonArray axles = truck["axles"].toArray();
        ASSERT_EQ(axles.size(), 2);
        EXPECT_EQ(axles[0].toObject()["name"].toString(), "Передняя ось");
        EXPECT_EQ(axles[1].toObject()["limit"].toDouble(), 11'500);
        double weight = 0;
        for (const QJsonValue& value : truck["pallets"].toArray()) {
            const QJsonObject p = value.toObject();
            EXPECT_EQ(p.keys(), (QStringList{"height", "id", "length", "level", "load_order",
                                             "number", "weight", "width", "x", "y"}));
            weight += p["weight"].toDouble();
            ++pallets;
        }
        // The truck's stated weight must agree with the sum of its pallets to within half a
        // kilogram; the payload check below uses that sum, not the stated figure.
        EXPECT_NEAR(truck["weight"].toDouble(), weight, 0.5);
        EXPECT_LE(weight, 10'000);
    }
    // Each pallet read from the order must appear either on a truck or among the unplaced ones, so
    // none may drop out silently.
    EXPECT_EQ(pallets + plan["unplaced"].toArray().size(), int(read.pallets.size()));

    // Without --format the command prints the table. Its truck count is compared with the JSON of
    // the earlier run, so both runs must arrive at the same number of trucks.
    const CliResult table = runKorvane({"--settings", settings, "trucks", QString::number(order),
                                        "--truck", "Грузовик 7,2 м, 10 т"});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    const QStringList lines = table.out.split('\n');
    EXPECT_TRUE(lines[0].startsWith("Машина  Погрузка  Поддон  Цвет")) << lines[0].toStdString();
    EXPECT_TRUE(table.out.contains(QString("Машин: %1 (Грузовик 7,2 м, 10 т)").arg(trucks.size())));
    EXPECT_TRUE(table.out.contains("Передняя ось")) << table.out.toStdString();

    const CliResult types =
        runKorvane({"--settings", settings, "trucks", "--types", "--format", "json"});
    ASSERT_EQ(types.exitCode, 0) << types.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(types.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toObject()["axles"].toString(), "semi");
    EXPECT_EQ(list[0].toObject()["rear_limit"].toDouble(), 24'000);

    const CliResult missing = runKorvane(
        {"--settings", settings, "trucks", QString::number(order), "--truck", "Нет такой"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("Машина «Нет такой» не найдена")) << missing.err.toStdString();
    // This order is entered but never calculated, so it exists without any pallets.
    const int empty =
        seeder().addOrder("Б-1", "2026-03-02", seeder().addCustomer("ООО \"Б\""), 2, 1000);
    const CliResult none = runKorvane({"--settings", settings, "trucks", QString::number(empty)});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("нет поддонов")) << none.err.toStdString();
    EXPECT_EQ(palletRows(), before);
}

TEST_P(TruckPlanTest, ThePrintedPlanReadsAsALoaderNeedsIt) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils are needed to read the plan back";
    const int order = calculatedOrder(400, 3);
    const QString pdf = folder.filePath("plan.pdf");
    // One run gives both the PDF and the JSON, so the pages are compared with the very plan they
    // were printed from. No --truck is given, and the pages are expected to name the semi-trailer.
    const CliResult done = runKorvane({"--settings", settingsFile(), "trucks",
                                       QString::number(order), "--out", pdf, "--format", "json"});
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    const QJsonObject plan = QJsonDocument::fromJson(done.out.toUtf8()).object();
    const QJsonArray trucks = plan["trucks"].toArray();
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_GE(pages.size(), trucks.size());
    // The index is not reset between trucks, so the search only moves forward and the trucks'
    // pages must come in the order of the plan.
    int page = 0;
    for (const QJsonValue& value : trucks) {
        const QJsonObject truck = value.toObject();
        // The page of the truck: skip the continuation pages of the one before.
        while (page < pages.size() &&
               !pages[page].contains(QString("Машина %1 из %2: Полуприцеп 13,6 м")
                                         .arg(truck["number"].toInt())
                                         .arg(trucks.size())))
            ++page;
        ASSERT_LT(page, pages.size()) << "no page for truck " << truck["number"].toInt();
        const QString& text = pages[page];
        EXPECT_TRUE(text.contains(
            QString("Вес: %1 кг из 20000 кг").arg(qRound64(truck["weight"].toDouble()))))
            << text.toStdString();
        for (const QJsonValue& axle : truck["axles"].toArray())
            EXPECT_TRUE(text.contains(QString("%1: %2 кг из %3 кг")
                                          .arg(axle.toObject()["name"].toString())
                                          .arg(qRound64(axle.toObject()["load"].toDouble()))
                                          .arg(qRound64(axle.toObject()["limit"].toDouble()))))
                << text.toStdString();
        EXPECT_TRUE(text.contains("Пол занят:"));
        EXPECT_TRUE(text.contains("Центр тяжести груза"));
        // The first entries of the loading order, with their pallets' numbers and weights.
        const QJsonArray pallets = truck["pallets"].toArray();
        // Only the first three entries are looked for, since later ones may stand on a
        // continuation page. A truck with fewer pallets is checked for those it has.
        for (int k = 0; k < std::min<int>(3, pallets.size()); ++k) {
            const QJsonObject p = pallets[k].toObject();
            EXPECT_TRUE(text.contains(
                QString("%1. № %2,").arg(p["load_order"].toInt()).arg(p["number"].toInt())))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QString("%1 кг").arg(qRound64(p["weight"].toDouble()))));
        }
    }
    // Every text at least 9 pt.
    for (const auto& words : pdfPageWords(pdf))
        for (const PdfWord& word : words)
            EXPECT_GE(word.height(), 9 * 0.95) << word.text.toStdString();

    // The database's own file is refused before anything is written.
    if (GetParam() == Engine::Sqlite) {
        // The output path is the SQLite file that holds the order itself, so writing the plan
        // there would destroy the database.
        const CliResult refused =
            runKorvane({"--settings", settingsFile(), "trucks", QString::number(order), "--out",
                        sqliteDatabasePath(params())});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains("нельзя открыть или перезаписать"))
            << refused.err.toStdString();
    }
}

// GoogleTest runs TEST_P cases only for an instantiated suite; this line supplies the engines that
// GetParam() returns.
KORVANE_INSTANTIATE_ENGINES(TruckPlanTest);

} // namespace

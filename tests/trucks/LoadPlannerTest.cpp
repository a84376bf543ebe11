// The planner on pallets made by hand, each plan checked by the kit's own checker.
#include "LoadPlanner.h"
#include "LoadPlanChecker.h"
#include "LoadPlanJson.h"

#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace korvane;
using namespace korvane::test;

namespace {

TTruckType semiTrailer() {
    return {1,      "Полуприцеп 13,6 м",
            13'600, 2'450,
            2'700,  20'000,
            false,  TAxleKind::SemiTrailer,
            1'400,  10'400,
            2'500,  4'500,
            12'000, 24'000};
}

TTruckType smallTruck() {
    return {3,      "Грузовик 6 м, 5 т",
            6'000,  2'400,
            2'300,  5'000,
            false,  TAxleKind::Rigid,
            -1'100, 3'900,
            2'900,  2'100,
            4'100,  6'500};
}

std::vector<TLoadPallet> pallets(int count, int length, int width, double weight,
                                 const QString& colour = "RAL 7016", int height = 600,
                                 int firstNumber = 1) {
    std::vector<TLoadPallet> result;
    for (int i = 0; i < count; ++i)
        result.push_back(
            {1000 + firstNumber + i, firstNumber + i, colour, length, width, height, weight});
    return result;
}

TLoadPlan checkedPlan(const std::vector<TLoadPallet>& input, const TTruckType& truck) {
    TLoadPlan plan = TLoadPlanner::Plan(input, truck);
    const QStringList faults = CheckLoadPlan(plan, input);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    return plan;
}

QString reasonOf(const TLoadPlan& plan, int number) {
    for (const TUnplacedPallet& u : plan.unplaced) {
        if (u.pallet.number == number)
            return u.reason;
    }
    return QString();
}

TEST(LoadPlanner, APalletThatFitsNoTruckIsNamedWithItsReasonAndTheRestIsPlanned) {
    struct Case {
        const char* what;
        TLoadPallet pallet;
        const char* reason;
    };
    const Case cases[] = {
        {"too long", {1, 90, "RAL 1015", 6'200, 1'200, 500, 900}, "длиннее кузова: 6200 мм"},
        {"too wide", {1, 90, "RAL 1015", 2'500, 2'450, 500, 900}, "шире кузова: 2450 мм"},
        {"too high", {1, 90, "RAL 1015", 2'000, 1'200, 2'400, 900}, "выше кузова: 2400 мм"},
        {"too heavy",
         {1, 90, "RAL 1015", 2'000, 1'200, 500, 5'200},
         "тяжелее грузоподъёмности: 5200 кг"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TLoadPallet> input = pallets(6, 2'000, 1'100, 600);
        input.push_back(c.pallet);
        const TLoadPlan plan = checkedPlan(input, smallTruck());
        ASSERT_EQ(plan.unplaced.size(), 1u);
        EXPECT_TRUE(reasonOf(plan, 90).startsWith(QString::fromUtf8(c.reason)))
            << reasonOf(plan, 90).toStdString();
        size_t placed = 0;
        for (const TTruckLoad& truck : plan.trucks)
            placed += truck.pallets.size();
        EXPECT_EQ(placed, 6u);
    }
}

TEST(LoadPlanner, APalletTurnsWhereItFitsOnlyAcross) {
    TTruckType shortBox = smallTruck();
    shortBox.length = 2'000;
    shortBox.axles = TAxleKind::None;
    const TLoadPlan plan = checkedPlan(pallets(2, 2'400, 1'000, 800), shortBox);
    ASSERT_EQ(plan.trucks.size(), 1u);
    for (const TPlacedPallet& p : plan.trucks[0].pallets) {
        EXPECT_TRUE(p.turned);
        EXPECT_EQ(p.length, 1'000);
        EXPECT_EQ(p.width, 2'400);
    }
}

// Pallets too wide to share a row and too long to turn: rows of their lengths. By first fit the
// largest first they take three trucks (5+4, 3+3+3, 2); filled closely, two (5+3+2, 4+3+3).
TEST(LoadPlanner, RowsFillTheTrucksLengthClosely) {
    TTruckType box{9, "Кузов 10 м", 10'000, 2'000, 2'500, 30'000, false, TAxleKind::None};
    std::vector<TLoadPallet> input;
    int number = 1;
    for (const int length : {5'000, 4'000, 3'000, 3'000, 3'000, 2'000}) {
        for (TLoadPallet& p : pallets(1, length, 1'100, 900, "RAL 7016", 600, number++))
            input.push_back(p);
    }
    const TLoadPlan plan = checkedPlan(input, box);
    EXPECT_EQ(plan.trucks.size(), 2u);
    EXPECT_EQ(LowerBoundOfTrucks(input, box), 2);
}

// Two of 3,650 mm never stand one behind the other in 7.2 m, three of 1,000 mm never side by
// side in 2,450 mm: four such pallets need two trucks, though their area is 83 % of one floor.
TEST(LoadPlanner, TheLowerBoundCountsWhatTheLengthAndTheWidthLeaveOver) {
    TTruckType truck{2, "Грузовик 7,2 м", 7'200, 2'450, 2'500, 10'000, false, TAxleKind::None};
    const std::vector<TLoadPallet> input = pallets(4, 3'650, 1'000, 700);
    EXPECT_EQ(LowerBoundOfTrucks(input, truck), 2);
    EXPECT_EQ(checkedPlan(input, truck).trucks.size(), 2u);
}

// A pallet that no row takes starts its row turned where that takes less of the length: 18
// pallets of 2,200 × 1,500 mm, nine turned ones to a semi-trailer, six standing along.
TEST(LoadPlanner, ANewRowTakesTheLeastLengthWhereNothingStandsBesideIt) {
    const TLoadPlan plan = checkedPlan(pallets(18, 2'200, 1'500, 800), semiTrailer());
    EXPECT_EQ(plan.trucks.size(), 2u);
}

TEST(LoadPlanner, AHeavyLoadOfHalfTheFloorStandsWhereTheKingpinIsNotOverloaded) {
    // Six pallets of 2 t against the front wall would put about 14 t on the kingpin.
    const TLoadPlan plan = checkedPlan(pallets(6, 1'200, 1'200, 2'000), semiTrailer());
    ASSERT_EQ(plan.trucks.size(), 1u);
    const TTruckLoad& truck = plan.trucks[0];
    EXPECT_LE(truck.axles[0].load, 12'000);
    EXPECT_GE(truck.centre, truck.centreMin);
    EXPECT_LE(truck.centre, truck.centreMax);
    EXPECT_GT(truck.pallets.front().x, 0); // moved back from the front wall
}

TEST(LoadPlanner, PalletsOfOneColourShareATruckWhereThatCostsNoExtraTruck) {
    // Two colours of nine pallets each, numbered alternately: two pallets to a row, five rows to
    // a trailer, so two trailers either way.
    std::vector<TLoadPallet> input;
    for (int i = 0; i < 18; ++i)
        input.push_back(
            {100 + i, i + 1, i % 2 ? "RAL 3009" : "RAL 9010", 2'400, 1'200, 500, 1'000});
    const TLoadPlan split = checkedPlan(input, semiTrailer());
    ASSERT_EQ(split.trucks.size(), 2u);
    for (const TTruckLoad& truck : split.trucks) {
        QSet<QString> colours;
        for (const TPlacedPallet& p : truck.pallets)
            colours.insert(p.pallet.colourCode);
        EXPECT_EQ(colours.size(), 1) << "truck " << truck.number;
    }
}

TEST(LoadPlanner, StackingPutsALighterSmallerPalletOnALargerOneOnlyWhereTheTypeAllowsIt) {
    std::vector<TLoadPallet> input = pallets(4, 3'000, 1'200, 900, "RAL 7016", 900);
    for (TLoadPallet& p : pallets(4, 2'500, 1'000, 500, "RAL 7016", 800, 5))
        input.push_back(p);
    TTruckType stacking = semiTrailer();
    stacking.stacking = true;
    const TLoadPlan stacked = checkedPlan(input, stacking);
    int upper = 0;
    for (const TTruckLoad& truck : stacked.trucks)
        for (const TPlacedPallet& p : truck.pallets)
            upper += p.level;
    EXPECT_EQ(upper, 4);
    const TLoadPlan flat = checkedPlan(input, semiTrailer());
    for (const TTruckLoad& truck : flat.trucks)
        for (const TPlacedPallet& p : truck.pallets)
            EXPECT_EQ(p.level, 0);
}

TEST(LoadPlanner, TheSamePalletsInAnyOrderGiveTheSamePlan) {
    std::mt19937 random(7);
    std::vector<TLoadPallet> input;
    for (int i = 0; i < 300; ++i) {
        std::uniform_int_distribution<int> length(900, 3'600), width(400, 1'500),
            weight(200, 1'500);
        input.push_back({5000 + i, i + 1, QString("RAL %1").arg(i % 5), length(random),
                         width(random), 500, double(weight(random))});
    }
    const QByteArray first =
        QJsonDocument(LoadPlanJson(checkedPlan(input, semiTrailer()))).toJson();
    std::shuffle(input.begin(), input.end(), random);
    const QByteArray second =
        QJsonDocument(LoadPlanJson(checkedPlan(input, semiTrailer()))).toJson();
    EXPECT_EQ(first, second);
}

TEST(LoadPlanner, EveryTruckIsLoadedFromTheFrontWallInPlanOrder) {
    const TLoadPlan plan = checkedPlan(pallets(20, 2'000, 1'100, 700), semiTrailer());
    for (const TTruckLoad& truck : plan.trucks) {
        for (size_t i = 1; i < truck.pallets.size(); ++i)
            EXPECT_GE(truck.pallets[i].x + truck.pallets[i].length,
                      truck.pallets[i - 1].x + truck.pallets[i - 1].length);
    }
}

} // namespace

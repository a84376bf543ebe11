// The shipped engine against the two oracles that run the statements on the tables: every form on
// a fresh database loaded with the same order, so that even the keys must agree, and the
// notifications, the result tables (or the error and the untouched tables) compared whole.
#include "CalcFixture.h"
#include "OrderGenerator.h"

using namespace korvane;
using namespace korvane::test;

namespace {

class OracleComparisonTest : public ::testing::TestWithParam<Engine> {};

using Loader = std::function<void(TDbConnection&)>;

void run(TDbConnection& connection, const QString& sql) {
    TQuery query(connection, sql);
    query.exec();
}

// The notifications of a run of one form and the result tables it leaves; a failed run adds its
// error after the notifications.
QStringList runOnFreshDatabase(Engine engine, Form form, const Loader& load) {
    TestDatabase database(engine);
    TDataModule1 dm;
    dm.Connect(database.params());
    load(dm.ADOConnection1);
    ProgressLog log;
    CalcRun calculation(form, dm.ADOConnection1);
    calculation.events().OnProgress = log.handler();
    QStringList result;
    try {
        calculation.Execute();
        result = log.entries;
    } catch (const EDatabaseError& e) {
        result = log.entries;
        result.append(QStringLiteral("error: ") + e.message());
    }
    result.append(resultTablesOf(dm.ADOConnection1));
    return result;
}

void expectTheOraclesResult(Engine engine, const Loader& load, bool perPallet) {
    const QStringList shipped = runOnFreshDatabase(engine, Form::Shipped, load);
    EXPECT_EQ(shipped, runOnFreshDatabase(engine, Form::SetBased, load)) << "set-based";
    if (perPallet) {
        EXPECT_EQ(shipped, runOnFreshDatabase(engine, Form::PerPallet, load)) << "per-pallet";
    }
}

// A generated order and what of it varies.
struct GeneratedCase {
    int positions;
    quint32 seed;
    bool repeatedSizes;   // ties of weight and footprint everywhere
    bool overweightSheet; // splitting positions runs to its pass limit
    int colors = 6;
    int orders = 1;
    int archivedOrders = 0;
    bool weightLimits = true; // without, splitting pallets runs to its pass limit
    int missingSizes = 0, missingCounts = 0;
    bool equalFootprints = false;
};

// Many small orders of many seeds, each varying the number of orders (working and archived), the
// colours (1 to 12), the weight limits, missing lengths, widths and sheet counts, and footprints
// alike; a few large ones. The per-pallet form joins up to 60 positions wherever no stage runs to
// its pass limit (it plans each of its many statements anew: that would take minutes).
TEST_P(OracleComparisonTest, GeneratedOrdersGiveTheOraclesTables) {
    QList<GeneratedCase> cases;
    const int smallSizes[] = {1, 2, 3, 5, 8, 13, 21, 34, 4, 17};
    for (quint32 seed = 1; seed <= 24; ++seed) {
        GeneratedCase c{smallSizes[seed % 10], seed, seed % 3 == 0, seed % 10 == 4};
        c.colors = 1 + int(seed * 5 % 12);
        c.orders = 1 + int(seed % 3);
        c.archivedOrders = seed % 4 == 1 ? 2 : 0;
        c.weightLimits = seed % 8 != 5;
        c.missingSizes = seed % 6 == 2 ? 20 : 0;
        c.missingCounts = seed % 9 == 7 ? 10 : 0;
        c.equalFootprints = seed % 5 == 0;
        cases.append(c);
    }
    cases.append({45, 29, false, false, 12, 3, 1});
    cases.append({60, 25, false, true});
    cases.append({60, 30, false, false, 2, 2, 0, true, 0, 0, true});
    cases.append({150, 26, true, false});
    cases.append({300, 27, false, false});
    cases.append({1000, 28, false, false});
    for (const GeneratedCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.positions << " positions, seed " << c.seed << ", " << c.colors
                     << " colours, " << c.orders << " orders, " << c.archivedOrders << " archived"
                     << (c.weightLimits ? "" : ", weight limits missing")
                     << (c.missingSizes ? ", sizes missing" : "")
                     << (c.missingCounts ? ", counts missing" : "")
                     << (c.equalFootprints ? ", equal footprints" : ""));
        const bool perPallet = c.positions <= 60 && !c.overweightSheet && c.weightLimits;
        expectTheOraclesResult(
            GetParam(),
            [&](TDbConnection& connection) {
                bench::OrderRecipe recipe;
                recipe.positions = c.positions;
                recipe.seed = c.seed;
                recipe.repeatedSizes = c.repeatedSizes;
                recipe.overweightSheet = c.overweightSheet;
                recipe.colors = c.colors;
                recipe.orders = c.orders;
                recipe.archivedOrders = c.archivedOrders;
                recipe.weightLimits = c.weightLimits;
                recipe.missingSizes = c.missingSizes;
                recipe.missingCounts = c.missingCounts;
                recipe.equalFootprints = c.equalFootprints;
                bench::LoadGeneratedOrder(connection, recipe);
            },
            perPallet);
    }
}

struct OddCase {
    const char* name;
    QStringList statements; // after materials 1001 to 1003 and orders 2001 to 2003
    bool perPallet;         // too slow for the per-pallet form when passes run to their limit
};

// Orders that the generator does not make: limits missing, values missing, weights that are not
// exact in binary, and a run that fails.
TEST_P(OracleComparisonTest, OddOrdersGiveTheOraclesTablesOrTheirError) {
    const QString materials =
        "insert into Materials (ID, Name, Width, Weight1m2, MaxH) values "
        "(1001, 'a', 8, 12.3, 30), (1002, 'b', 8, 14, null), (1003, 'c', 8, null, 40)";
    const QString orders = "insert into Applicates (ID, Number, Date, CustomerID, MatID, MaxW) "
                           "values (2001, '1', '2026-01-15', 1, 1001, 1234.56), "
                           "(2002, '2', '2026-01-15', 1, 1001, null), "
                           "(2003, '3', '2026-01-15', 1, 1002, 700), "
                           "(2004, '4', '2026-01-15', 1, 1003, 500)";
    const QString positions = "insert into ApplicatePositions (ApplicateID, Width, Height, "
                              "ColorID, Quantity, Comment) values ";
    // clang-format off
    const QList<OddCase> cases = {
        {"weights not exact in binary, several orders on one colour",
         {positions + "(2001, 3000, 1250, 4, 17, 'x'), (2001, 2500, 1200, 4, 23, null), "
                      "(2001, 1200, 300, 4, 41, null), (2001, 3600, 1500, 5, 9, null), "
                      "(2004, 2000, 800, 4, 12, null), (2001, 2750, 1250, 4, 17, null)"},
         true},
        {"an order without a weight limit beside one with a limit",
         {positions + "(2001, 3000, 1250, 4, 30, null), (2002, 2500, 1200, 4, 3, null), "
                      "(2001, 2400, 600, 4, 20, null), (2002, 1000, 300, 5, 1, null)"},
         false},
        {"a material without a stack limit",
         {positions + "(2003, 2000, 800, 6, 2, null), (2001, 2000, 800, 6, 10, null)"},
         false},
        {"lengths and widths missing on sheets that need no split",
         {positions + "(2001, null, 400, 4, 10, null), (2001, 2000, null, 4, 10, null), "
                      "(2001, 2000, 800, 4, 30, null), (2001, null, null, 4, 5, null)"},
         true},
        {"a position without colour fails the run",
         {positions + "(2001, 3000, 1250, 4, 30, null), (2001, 2000, 800, null, 3, null)"},
         true},
        {"a position without sheet count fails the run",
         {positions + "(2001, 3000, 1250, 4, 30, null), (2001, 2000, 800, 5, null, null)"},
         true},
    };
    // clang-format on
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectTheOraclesResult(
            GetParam(),
            [&](TDbConnection& connection) {
                run(connection, materials);
                run(connection, orders);
                for (const QString& statement : c.statements)
                    run(connection, statement);
            },
            c.perPallet);
    }
}

KORVANE_INSTANTIATE_ENGINES(OracleComparisonTest);

} // namespace

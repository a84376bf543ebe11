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

// An order recipe in a few words.
QString described(const bench::OrderRecipe& r) {
    QStringList words{QStringLiteral("%1 positions, seed %2, %3 colours, %4 orders, %5 archived")
                          .arg(r.positions)
                          .arg(r.seed)
                          .arg(r.colors)
                          .arg(r.orders)
                          .arg(r.archivedOrders)};
    const QList<QPair<bool, const char*>> marks{
        {r.repeatedSizes, "repeated sizes"},        {r.overweightSheet, "an overweight sheet"},
        {!r.weightLimits, "weight limits missing"}, {r.missingSizes > 0, "sizes missing"},
        {r.missingCounts > 0, "counts missing"},    {r.equalFootprints, "footprints alike"}};
    for (const auto& [set, mark] : marks) {
        if (set)
            words.append(QString::fromUtf8(mark));
    }
    return words.join(QStringLiteral(", "));
}

bench::OrderRecipe recipe(int positions, quint32 seed) {
    bench::OrderRecipe r;
    r.positions = positions;
    r.seed = seed;
    return r;
}

// Many small orders of many seeds, each varying the number of orders (working and archived), the
// colours (1 to 12), the weight limits, missing lengths, widths and sheet counts, and footprints
// alike; a few large ones. The per-pallet form joins up to 60 positions wherever no stage runs to
// its pass limit (it plans each of its many statements anew: that would take minutes).
TEST_P(OracleComparisonTest, GeneratedOrdersGiveTheOraclesTables) {
    QList<bench::OrderRecipe> recipes;
    const int smallSizes[] = {1, 2, 3, 5, 8, 13, 21, 34, 4, 17};
    for (quint32 seed = 1; seed <= 24; ++seed) {
        bench::OrderRecipe r = recipe(smallSizes[seed % 10], seed);
        r.repeatedSizes = seed % 3 == 0;
        r.overweightSheet = seed % 10 == 4;
        r.colors = 1 + int(seed * 5 % 12);
        r.orders = 1 + int(seed % 3);
        r.archivedOrders = seed % 4 == 1 ? 2 : 0;
        r.weightLimits = seed % 8 != 5;
        r.missingSizes = seed % 6 == 2 ? 20 : 0;
        r.missingCounts = seed % 9 == 7 ? 10 : 0;
        r.equalFootprints = seed % 5 == 0;
        recipes.append(r);
    }
    bench::OrderRecipe many = recipe(45, 29);
    many.colors = 12;
    many.orders = 3;
    many.archivedOrders = 1;
    bench::OrderRecipe alike = recipe(60, 30);
    alike.colors = 2;
    alike.orders = 2;
    alike.equalFootprints = true;
    bench::OrderRecipe overweight = recipe(60, 25);
    overweight.overweightSheet = true;
    bench::OrderRecipe repeated = recipe(150, 26);
    repeated.repeatedSizes = true;
    recipes << many << alike << overweight << repeated << recipe(300, 27) << recipe(1000, 28);
    for (const bench::OrderRecipe& r : recipes) {
        SCOPED_TRACE(described(r).toStdString());
        const bool perPallet = r.positions <= 60 && !r.overweightSheet && r.weightLimits;
        expectTheOraclesResult(
            GetParam(),
            [&](TDbConnection& connection) { bench::LoadGeneratedOrder(connection, r); },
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

// Merging whole pallets that have room to spare, and the final sizes and turning notes. Every case
// runs on both forms of the calculation.
#include "CalcFixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Pallets are laid out by hand and one stage is run on them, so that each case fixes exactly what
// that stage starts from.
class ConsolidationTest : public CalcTest {
protected:
    // Each pallet left, in key order, as "input pallet index:position indexes|mark".
    QStringList palletsLeft(const QList<int>& pallets, const QList<int>& positions) {
        // Generated keys are replaced by indexes into the case's lists, so expectations hold
        // whatever keys the database gives. A key that the case did not create would show as -1.
        QStringList left;
        for (const QString& row : rows("select ID, Number from Palletes order by ID")) {
            // split keeps empty parts, so an unmarked pallet still has a second cell and ends in a
            // bare bar.
            const QStringList cells = row.split(QLatin1Char('|'));
            QStringList onIt;
            for (const QString& pos : rows(QStringLiteral("select PosID from Solutions where "
                                                          "PalleteID = %1 order by PosID")
                                               .arg(cells[0])))
                onIt.append(QString::number(positions.indexOf(pos.toInt())));
            left.append(QStringLiteral("%1:%2|%3")
                            .arg(pallets.indexOf(cells[0].toInt()))
                            .arg(onIt.join(QLatin1Char(',')), cells[1]));
        }
        return left;
    }
};

// Sheets 250 mm wide of a material of 100 kg/m²: n sheets of length L weigh L·n/40 kg and lie four
// to a row.
struct Sheets {
    int order; // index into the case's orders
    int length;
    int quantity;
};

struct PalletSpec {
    // Colour of the pallet alone: the positions are all seeded with colour 4, so the colour cases
    // depend on this value.
    QVariant color;
    QList<int> positions; // indexes into the case's positions
};

struct TransferCase {
    const char* name;
    // Rows allowed on a pallet; a property of the material, so all orders of a case share it,
    // while weight limits differ by order.
    int maxH;
    QList<double> orders; // weight limits
    QList<Sheets> positions;
    QList<PalletSpec> pallets;
    QStringList expected; // pallets left, see palletsLeft
    // Pass notices expected. Passes start only when the spare weights add up to more than 0. Loads
    // of 1500 and 700 kg under a limit of 1000 leave -500 and 300, together -200, so nothing is
    // merged or marked. With -0.7, -0.7 and 1.2 the plain sum is -0.2, but truncating each first
    // gives 0, 0 and 1, and the passes run.
    int passes;
};

// In the first case pallet 0 carries 300 kg and pallet 1 carries 300 + 200 = 500 kg, under a limit
// of 1000. Pallet 0 has the most room, 700 kg, and 500 kg in 3 rows fits into it, so pass 1 moves
// its sheets to pallet 1. Pass 2 finds no partner for the 800 kg pallet and marks it NoMatch. The
// source is the pallet that disappears; the target keeps its key.
TEST_P(ConsolidationTest, ThePalletWithMostRoomJoinsTheHeaviestPalletThatFitsOnIt) {
    // clang-format off
    const QList<TransferCase> cases = {
        {"300 kg in 2 rows joins 500 kg in 3 rows, then the rest is marked",
         10, {1000}, {{0, 1500, 8}, {0, 1500, 8}, {0, 2000, 4}},
         {{4, {0}}, {4, {1, 2}}}, {"1:0,1,2|NoMatch"}, 2},
        {"a load over the source's room is no target, even under its own higher limit",
         10, {1000, 1500}, {{0, 1000, 4}, {1, 1000, 38}},
         {{4, {0}}, {4, {1}}}, {"0:0,1|NoMatch"}, 2},
        {"a load of exactly the source's room in weight and rows fits",
         10, {1000}, {{0, 1000, 16}, {0, 1000, 24}},
         {{4, {0}}, {4, {1}}}, {"1:0,1|NoMatch"}, 2},
        {"pallets of different colours are never merged",
         10, {1000}, {{0, 1000, 4}, {0, 1000, 4}},
         {{4, {0}}, {5, {1}}}, {"0:0|NoMatch", "1:1|NoMatch"}, 2},
        {"an overload above the others' room makes the total negative: no pass",
         100, {1000}, {{0, 1000, 60}, {0, 1000, 28}},
         {{4, {0}}, {4, {1}}}, {"0:0|", "1:1|"}, 0},
        {"each pallet's spare weight is truncated before it is added: -0.7, -0.7 and 1.2 give 1",
         10, {100.3, 101.2}, {{0, 1010, 4}, {0, 1010, 4}, {1, 1000, 4}},
         {{4, {0}}, {4, {1}}, {4, {2}}}, {"0:0|NoMatch", "1:1|NoMatch", "2:2|NoMatch"}, 3},
        {"equal room and equal weight go to the first pallet in key order",
         10, {1000}, {{0, 1000, 4}, {0, 1000, 4}, {0, 1000, 4}},
         {{4, {0}}, {4, {1}}, {4, {2}}}, {"1:0,1,2|NoMatch"}, 3},
        {"a pallet without colour looks for partners of colour 0",
         10, {1000}, {{0, 1000, 4}, {0, 1000, 4}, {0, 1000, 4}},
         {{QVariant(), {0}}, {0, {1}}, {QVariant(), {2}}}, {"1:0,1,2|NoMatch"}, 3},
    };
    // clang-format on
    forEachForm([&](Form form) {
        for (const TransferCase& c : cases) {
            SCOPED_TRACE(c.name);
            // forEachForm clears once per form only; pallets of the previous case would otherwise
            // serve as partners in this one.
            clearWorkingTables();
            const int material = addMaterial(100, c.maxH);
            QList<int> orders;
            for (double limit : c.orders)
                orders.append(addOrder(material, limit));
            QList<int> positions;
            for (const Sheets& s : c.positions)
                positions.append(addPosition(orders[s.order], 4, s.length, 250, s.quantity));
            // Created after the positions, which assign looks up, and in list order, so that key
            // order, which settles ties, equals index order.
            QList<int> pallets;
            for (const PalletSpec& p : c.pallets) {
                QList<int> ids;
                for (int index : p.positions)
                    ids.append(positions[index]);
                pallets.append(addPallet(p.color, ids));
            }

            ProgressLog log;
            CalcRun run(form, connection());
            run.events().OnProgress = log.handler();
            // Only this stage runs, since a whole calculation would build its own pallets in place
            // of the ones laid out here.
            run.TransferWholePallets();

            EXPECT_EQ(palletsLeft(pallets, positions), c.expected);
            EXPECT_EQ(log.entries.value(0), "Переброска целых поддонов|4|6");
            // A pass either empties one pallet into another or marks one. Three pallets of 100 kg
            // take three: 0 joins 1, then 2, now with more room than 1, joins it too, and the last
            // pass marks 1.
            EXPECT_EQ(log.count("Переброска целых поддонов: проход "), c.passes);
            EXPECT_EQ(log.entries.size(), c.passes + 1);
        }
    });
}

TEST_P(ConsolidationTest, ASpareTotalOfExactlyZeroDoesNoPass) {
    forEachForm([&](Form form) {
        // The limit comes from the same formula as the load, so that both round alike and the
        // spare weight is exactly 0; a typed 1000 could differ in the last bit.
        const double full = sheetWeight(1000, 250, 40, 100);
        const int order = addOrder(addMaterial(100, 10), full);
        const int pallet = addPallet(4, {addPosition(order, 4, 1000, 250, 40)});
        ProgressLog log;
        CalcRun run(form, connection());
        run.events().OnProgress = log.handler();
        run.TransferWholePallets();
        EXPECT_EQ(log.entries, QStringList{"Переброска целых поддонов|4|6"});
        EXPECT_EQ(rows("select ID, Number from Palletes"),
                  QStringList{QStringLiteral("%1|").arg(pallet)});
    });
}

struct TurnCase {
    int length, width, quantity;
    const char* comment; // before the note is added
    const char* expected;
};

// All five positions share one pallet. The turning note is decided for each Solutions row from its
// own length and row width, while the pallet takes the largest of each, 2000 and 1200, which need
// not come from the same position. A note is appended to an existing comment after a space, not
// written over it.
TEST_P(ConsolidationTest, RowsWiderThanTheSheetIsLongAreMarkedToBeTurned) {
    // clang-format off
    const TurnCase cases[] = {
        {2000, 600, 2, nullptr, ""},                       // row 1200 under 2000
        {1000, 300, 4, nullptr, "Повернуть на 90 град."},  // row 1200 over 1000
        {1200, 300, 4, nullptr, ""},                       // equal is not wider
        {1000, 300, 1, nullptr, ""},                       // one sheet: row 300
        {1000, 300, 4, "осторожно", "осторожно Повернуть на 90 град."},
    };
    // clang-format on
    forEachForm([&](Form form) {
        // Limits far above the load, so that neither weight nor height plays a part; both reappear
        // in the pallet's stored sizes.
        const int order = addOrder(addMaterial(10, 100), 1e6);
        const int pallet = addPallet(4);
        QList<int> solutions;
        for (const TurnCase& c : cases) {
            assign(addPosition(order, 4, c.length, c.width, c.quantity), pallet);
            // Relies on assign adding a single row with the highest key so far, so it must be read
            // before the next position is placed.
            solutions.append(scalar("select max(ID) from Solutions").toInt());
            if (c.comment)
                exec(QStringLiteral("update Solutions set Comment = %1 where ID = %2")
                         .arg(SqlDialect::quoted(QString::fromUtf8(c.comment)))
                         .arg(solutions.last()));
        }
        ProgressLog log;
        CalcRun run(form, connection());
        run.events().OnProgress = log.handler();
        run.RefinePalletSizes();

        EXPECT_EQ(log.entries, QStringList{"Уточнение размеров поддонов|5|6"});
        // One key was stored per case, in case order, so the same index serves both lists.
        for (int i = 0; i < solutions.size(); ++i)
            EXPECT_EQ(
                scalar(
                    QStringLiteral("select Comment from Solutions where ID = %1").arg(solutions[i]))
                    .toString(),
                QString::fromUtf8(cases[i].expected))
                << "case " << i;
        // Longest sheet, widest row, the order's limits.
        EXPECT_EQ(rows("select Length, Width, MaxH, MaxW from Palletes"),
                  QStringList{"2000|1200|100|1000000"});
    });
}

KORVANE_INSTANTIATE_ENGINES(ConsolidationTest);

} // namespace

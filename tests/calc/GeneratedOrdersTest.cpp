// Realistic generated orders: whatever the order, the result keeps the rules of a loaded pallet.
#include "CalcFixture.h"
#include "OrderGenerator.h"
#include "PerPalletEngine.h"

#include <QHash>
#include <QRegularExpression>

using namespace korvane;
using namespace korvane::test;

namespace {

// Loads generated orders into the working tables, runs the shipped calculation on them and judges
// what it leaves by rules instead of stored results. A snapshot of the position quantities goes in
// before the run; afterwards one check traces split parts back to their originals and compares the
// sums, and the other rebuilds the load of each used pallet from its solution rows and holds it
// against the stored pallet. The snapshot has to be taken after loading and before the run,
// because the run itself splits positions.
class GeneratedOrdersTest : public CalcTest {
protected:
    QHash<int, int> positionQuantities() {
        QHash<int, int> result;
        for (const QString& row : rows("select ID, Quantity from ApplicatePositions")) {
            const QStringList cells = row.split(QLatin1Char('|'));
            result.insert(cells[0].toInt(), cells[1].toInt());
        }
        return result;
    }

    // Follows the key in each new position's comment up to an original and sums the quantities
    // there. When 40 sheets in position 1 are halved twice, 2 and 3 name 1 and 4 names 2, so the
    // four tens add up to 40 under key 1.
    void expectSplitPartsSumToTheOriginals(const QHash<int, int>& before) {
        static const QRegularExpression part(QStringLiteral("^\\(часть позиции (\\d+)\\)$"));
        QHash<int, int> parent;
        QHash<int, int> quantity;
        for (const QString& row : rows("select ID, Quantity, Comment from ApplicatePositions")) {
            const QStringList cells = row.split(QLatin1Char('|'));
            const int id = cells[0].toInt();
            quantity.insert(id, cells[1].toInt());
            if (before.contains(id))
                continue;
            const auto match = part.match(cells[2]);
            // A failed ASSERT leaves only this helper: the sums are skipped, but the caller still
            // goes on to the pallet check.
            ASSERT_TRUE(match.hasMatch())
                << "new position " << id << ": " << cells[2].toStdString();
            parent.insert(id, match.captured(1).toInt());
            // Keys that fall from part to parent make the walk to the root below come to an end.
            EXPECT_LT(parent[id], id);
        }
        QHash<int, int> sums;
        for (auto it = quantity.cbegin(); it != quantity.cend(); ++it) {
            int root = it.key();
            while (parent.contains(root))
                root = parent[root];
            sums[root] += it.value();
        }
        // Comparing whole hashes also catches an original that vanished and a chain that ends at
        // an unknown key.
        EXPECT_EQ(sums, before);
    }

    struct PalletLoad {
        double weight = 0;
        qint64 rows = 0;
        int maxH = 0;
        double maxW = 0;
        qint64 length = 0, width = 0;
        int solutions = 0;
        bool singleRowBreaks = false;
    };

    // Recomputes every pallet from its rows, independently of the engine's statements.
    void expectEveryPalletLoadedByTheRules() {
        QHash<int, PalletLoad> loads;
        QHash<int, int> placements;
        // ap.Width is read below as the length and ap.Height as the width. A null limit becomes 0,
        // so it allows nothing instead of everything.
        const QStringList solutionRows =
            rows("select s.PalleteID, s.PosID, s.Quantity, s.QuantityInRow, ap.Quantity, ap.Width, "
                 "ap.Height, ap.ColorID, p.ColorID, m.Weight1m2, coalesce(m.MaxH, 0), "
                 "coalesce(a.MaxW, 0), s.ApplicateID, ap.ApplicateID from Solutions s "
                 "inner join ApplicatePositions ap on ap.ID = s.PosID "
                 "inner join Palletes p on p.ID = s.PalleteID "
                 "inner join Applicates a on a.ID = ap.ApplicateID "
                 "inner join Materials m on m.ID = a.MatID");
        // The inner joins drop a solution whose position, pallet, order or material does not
        // exist; equal counts show that none was dropped.
        ASSERT_EQ(solutionRows.size(), count("select count(*) from Solutions"));
        for (const QString& row : solutionRows) {
            const QStringList c = row.split(QLatin1Char('|'));
            const int pallet = c[0].toInt();
            const int quantity = c[2].toInt(), inRow = c[3].toInt();
            const int length = c[5].toInt(), width = c[6].toInt();
            EXPECT_EQ(quantity, c[4].toInt()) << "a position lies whole on one pallet";
            // The per-pallet form's own rule, written apart from the engine's.
            EXPECT_EQ(inRow, TPerPalletCalculationEngine::SheetsPerRow(width, quantity));
            EXPECT_EQ(c[7], c[8]) << "one colour per pallet";
            EXPECT_EQ(c[12], c[13]);
            ++placements[c[1].toInt()];
            PalletLoad& load = loads[pallet];
            // Widened before multiplying: 400 sheets of 3600 by 1500 make 2,160,000,000, more than
            // a 32-bit int holds. The sum stays in square millimetres times Weight1m2 until 1e-6
            // is applied.
            const double weight = double(qint64(length) * width * quantity) * c[9].toDouble();
            const double limitW = c[11].toDouble();
            const int limitH = c[10].toInt();
            load.weight += weight;
            // Integer division counts full rows only: 9 sheets at 4 per row give 2.
            load.rows += quantity / inRow;
            // A mixed pallet takes the highest limit among its rows, not the lowest.
            load.maxH = std::max(load.maxH, limitH);
            load.maxW = std::max(load.maxW, limitW);
            load.length = std::max<qint64>(load.length, length);
            load.width = std::max<qint64>(load.width, qint64(width) * inRow);
            ++load.solutions;
            // Each row overwrites this, so it has a meaning only for a pallet with one solution,
            // and it is read only under that condition.
            load.singleRowBreaks = quantity / inRow > limitH || weight * 1e-6 > limitW;
        }
        for (const QString& id : rows("select ID from ApplicatePositions"))
            EXPECT_EQ(placements.value(id.toInt()), 1) << "position " << id.toStdString();

        for (const QString& row : rows("select ID, Length, Width, MaxH, MaxW from Palletes")) {
            const QStringList c = row.split(QLatin1Char('|'));
            // A pallet without solutions has no load to compare; splitting a row that alone breaks
            // its limits makes such empty pallets.
            if (!loads.contains(c[0].toInt()))
                continue;
            const PalletLoad& load = loads[c[0].toInt()];
            SCOPED_TRACE("pallet " + c[0].toStdString());
            EXPECT_EQ(c[1].toLongLong(), load.length);
            EXPECT_EQ(c[2].toLongLong(), load.width);
            EXPECT_EQ(c[3].toInt(), load.maxH);
            EXPECT_DOUBLE_EQ(c[4].toDouble(), load.maxW);
            const bool withinLimits = load.rows <= load.maxH && load.weight * 1e-6 <= load.maxW;
            // An overloaded pallet is accepted only if its single position breaks a limit by
            // itself, since moving rows cannot help there: one sheet of 3600 by 1500 at 21 per
            // square metre weighs 113.4, too much for a limit of 100.
            EXPECT_TRUE(withinLimits || (load.solutions == 1 && load.singleRowBreaks))
                << load.rows << " rows of " << load.maxH << ", " << load.weight * 1e-6 << " kg of "
                << load.maxW;
        }
    }
};

// The generator's recipe: positions, seed, repeated sizes, an overweight sheet, colours, orders,
// rows of one footprint.
bench::OrderRecipe recipe(int positions, quint32 seed, bool repeatedSizes, bool overweightSheet,
                          int colors = 6, int orders = 1, bool equalFootprints = false) {
    // Fields not set here, such as archivedOrders and weightLimits, keep the defaults of
    // OrderRecipe.
    bench::OrderRecipe r;
    r.positions = positions;
    r.seed = seed;
    r.repeatedSizes = repeatedSizes;
    r.overweightSheet = overweightSheet;
    r.colors = colors;
    r.orders = orders;
    r.equalFootprints = equalFootprints;
    return r;
}

TEST_P(GeneratedOrdersTest, EverySheetIsPlacedOnceWithinTheLimitsOfItsPallet) {
    const bench::OrderRecipe recipes[] = {
        recipe(1, 1, false, false),
        recipe(7, 2, false, false),
        recipe(25, 3, false, false),
        recipe(60, 4, false, false),
        recipe(25, 5, true, false),
        recipe(8, 6, false, true),
        recipe(40, 7, false, false, 1, 3),
        recipe(60, 8, false, false, 12, 4),
        recipe(30, 9, false, false, 2, 2, true),
    };
    for (const bench::OrderRecipe& r : recipes) {
        SCOPED_TRACE(testing::Message() << r.positions << " positions, seed " << r.seed << ", "
                                        << r.colors << " colours, " << r.orders << " orders");
        clearWorkingTables();
        bench::LoadGeneratedOrder(connection(), r);
        const QHash<int, int> before = positionQuantities();

        execute(Form::Shipped);
        expectSplitPartsSumToTheOriginals(before);
        expectEveryPalletLoadedByTheRules();
    }
}

KORVANE_INSTANTIATE_ENGINES(GeneratedOrdersTest);

} // namespace

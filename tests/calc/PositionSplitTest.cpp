// Sheets per row, splitting positions that do not fit on one pallet, and the first distribution.
// Every case runs on both forms of the calculation.
#include "CalcFixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Checks the early stages of the calculation on small orders with hand-worked results. The sheets
// per row are read from the solutions after a whole run, while position splitting and the first
// distribution are called alone on a CalcRun, so that their tables can be inspected before a later
// stage changes them. For these two a progress log is attached before the stage starts, and its
// entries show how many passes were made.
class PositionSplitTest : public CalcTest {};

struct InRowCase {
    int width;
    int quantity;
    int expected;
};

// The width pairs sit on both sides of each step: 300 gives 4 and 301 gives 3, 400 gives 3 and 401
// gives 2, 750 gives 2 and 751 gives 1. A count of 1 to 3 lowers the result, so 2 sheets of 200
// give 2, but zero and negative counts do not.
TEST_P(PositionSplitTest, SheetsPerRowFollowTheSheetWidthAndASmallCount) {
    // clang-format off
    const InRowCase cases[] = {{300, 10, 4}, {301, 10, 3}, {400, 10, 3}, {401, 10, 2},
                               {750, 10, 2}, {751, 10, 1}, {200, 2, 2},  {200, 1, 1},
                               {200, 0, 4},  {200, -3, 4}, {1500, 1, 1}, {190, 3, 3}};
    // clang-format on
    forEachForm([&](Form form) {
        // Limits far above these loads leave nothing to split, so each key in ids still stands for
        // the position as it was added.
        const int order = addOrder(addMaterial(10, 1000), 1e6);
        QList<int> ids;
        for (const InRowCase& c : cases)
            ids.append(addPosition(order, 1, 2000, c.width, c.quantity));
        execute(form);
        for (int i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(scalar(QStringLiteral("select QuantityInRow from Solutions where PosID = %1")
                                 .arg(ids[i]))
                          .toInt(),
                      cases[i].expected)
                << "width " << cases[i].width << ", " << cases[i].quantity << " sheets";
        }
    });
}

struct SplitCase {
    const char* name;
    double weight1m2;
    QVariant maxH;   // of the material; null: none
    // Without a limit a position is never too heavy here, whereas the pallet stage runs to its
    // pass limit for such an order.
    QVariant maxW;   // of the order; null: none
    bool noMaterial; // the order names a material that does not exist
    int length, width, quantity;
    QList<int> quantities; // positions afterwards, in key order
    QList<int> partOf;     // for each: index of the position it was split from, or -1
    // Expected pass notifications: 0 if no limit is broken, 1000 if a position still breaks one
    // when the stage gives up.
    int passes;
};

// The original keeps the larger half, so 5 becomes 3 and 2, and the part gets a new key. 40 sheets
// at 4 per row make 10 rows over 3; halves of 20 still make 5, and only tens, with 2 full rows,
// fit. By weight, 16 sheets of 50.4 come to 806.4, over 800.
TEST_P(PositionSplitTest, PositionsOverALimitAreHalvedPassByPass) {
    // clang-format off
    const QList<SplitCase> cases = {
        {"9 sheets of 250 mm: 2 full rows, within 2",
         10, 2, 1e6, false, 2000, 250, 9, {9}, {-1}, 0},
        {"12 sheets of 250 mm: 3 rows over 2",
         10, 2, 1e6, false, 2000, 250, 12, {6, 6}, {-1, 0}, 1},
        {"5 sheets, one per row, over 4 rows",
         10, 4, 1e6, false, 2000, 800, 5, {3, 2}, {-1, 0}, 1},
        {"40 sheets of 250 mm over 3 rows: halved twice",
         10, 3, 1e6, false, 2000, 250, 40, {10, 10, 10, 10}, {-1, 0, 0, 1}, 2},
        {"16 sheets of 50.4 kg over 800 kg",
         14, 50, 800, false, 3000, 1200, 16, {8, 8}, {-1, 0}, 1},
        {"10 sheets of 36 kg under 360.5 kg",
         10, 50, 360.5, false, 3000, 1200, 10, {10}, {-1}, 0},
        {"10 sheets of 36 kg over 359.5 kg",
         10, 50, 359.5, false, 3000, 1200, 10, {5, 5}, {-1, 0}, 1},
        {"order without a weight limit is never too heavy",
         14, 200, QVariant(), false, 3000, 1200, 100, {100}, {-1}, 0},
        {"material without a stack limit: every full row is too high",
         10, QVariant(), 1e6, false, 2000, 800, 3, {1, 1, 1}, {-1, 0, 0}, 1000},
        {"a single sheet over the weight limit cannot be split",
         21, 50, 100, false, 3600, 1500, 1, {1}, {-1}, 1000},
        {"position whose material is missing is neither too high nor too heavy",
         10, 1, 1, true, 3000, 800, 100, {100}, {-1}, 0},
    };
    // clang-format on
    forEachForm([&](Form form) {
        for (const SplitCase& c : cases) {
            SCOPED_TRACE(c.name);
            clearWorkingTables();
            const int material = c.noMaterial ? 999999 : addMaterial(c.weight1m2, c.maxH);
            const int order = addOrder(material, c.maxW);
            addPosition(order, 3, c.length, c.width, c.quantity, QStringLiteral("из заявки"));

            ProgressLog log;
            // The stage is called directly, so the test supplies the transaction around its many
            // statements, up to 1000 passes of them.
            TTransaction transaction(connection());
            CalcRun run(form, connection());
            run.events().OnProgress = log.handler();
            run.SplitLargePositions();
            transaction.commit();

            EXPECT_EQ(quantities(), c.quantities);
            const QStringList ids = rows("select ID from ApplicatePositions order by ID");
            const QStringList comments = rows("select Comment from ApplicatePositions order by ID");
            // Guards the indexing of partOf in the loop; a failure leaves the lambda and so skips
            // the remaining cases of this form.
            ASSERT_EQ(comments.size(), c.partOf.size());
            for (int i = 0; i < comments.size(); ++i) {
                // A part names its immediate parent, not the first original: in the case halved
                // twice, the last part carries the key of the second position.
                const QString expected =
                    c.partOf[i] < 0 ? QStringLiteral("из заявки")
                                    : QStringLiteral("(часть позиции %1)").arg(ids[c.partOf[i]]);
                EXPECT_EQ(comments[i], expected) << "position " << i;
            }
            // A single group means that no part differs from the others in these four columns.
            EXPECT_EQ(rows("select ApplicateID, Width, Height, ColorID from ApplicatePositions "
                           "group by ApplicateID, Width, Height, ColorID")
                          .size(),
                      1)
                << "every part keeps order, length, width and colour";
            ASSERT_FALSE(log.entries.isEmpty());
            EXPECT_EQ(log.entries.first(), "Расщепление больших позиций|1|6");
            // The word for pass at the end of the text keeps the opening notification of the stage
            // out of the count.
            EXPECT_EQ(log.count("Расщепление больших позиций: проход "), c.passes);
            // With no passes the last entry is the opening one, which has no pass number.
            if (c.passes > 0) {
                EXPECT_EQ(
                    log.entries.last(),
                    QStringLiteral("Расщепление больших позиций: проход %1|1|6").arg(c.passes));
            }
        }
    });
}

TEST_P(PositionSplitTest, OnePalletPerColourHoldsEveryPositionWholeWhateverItsOrder) {
    forEachForm([&](Form form) {
        // Two materials and two orders with different limits let the pallet of colour 7 show which
        // of them it takes.
        const int first = addOrder(addMaterial(10, 40), 900);
        const int second = addOrder(addMaterial(14, 60), 1200);
        const int a = addPosition(first, 7, 3000, 1200, 5);
        const int b = addPosition(first, 2, 2500, 300, 9);
        const int c = addPosition(second, 7, 3600, 600, 4);
        const int d = addPosition(second, 11, 1200, 1000, 1);
        // Whatever an earlier run left is thrown away.
        const int stale = addPallet(5, {a});

        ProgressLog log;
        CalcRun run(form, connection());
        run.events().OnProgress = log.handler();
        run.DistributeInitial();

        EXPECT_EQ(log.entries, QStringList{"Начальное распределение поддонов|2|6"});
        // New pallets must get keys above the stale one, so nothing may remain up to its key.
        EXPECT_EQ(count(QStringLiteral("select count(*) from Palletes where ID <= %1").arg(stale)),
                  0);
        // One pallet per colour in colour order, with the stored sizes of what lies on it.
        EXPECT_EQ(
            rows("select ColorID, Length, Width, MaxH, MaxW, Number from Palletes "
                 "order by ID"),
            (QStringList{"2|2500|1200|40|900|", "7|3600|1200|60|1200|", "11|1200|1000|60|1200|"}));
        // Solutions follow the order of the positions, although the pallets follow the colours.
        // The pallet of colour 7 thus holds rows of both orders: its width of 1200 comes from one
        // sheet of 1200 as well as from two of 600, and its length of 3600 and both limits from
        // the second order.
        EXPECT_EQ(rows("select s.ApplicateID, s.PosID, p.ColorID, s.QuantityInRow, s.Quantity, "
                       "s.Comment from Solutions s inner join Palletes p on p.ID = s.PalleteID "
                       "order by s.ID"),
                  (QStringList{QStringLiteral("%1|%2|7|1|5|").arg(first).arg(a),
                               QStringLiteral("%1|%2|2|4|9|").arg(first).arg(b),
                               QStringLiteral("%1|%2|7|2|4|").arg(second).arg(c),
                               QStringLiteral("%1|%2|11|1|1|").arg(second).arg(d)}));
    });
}

KORVANE_INSTANTIATE_ENGINES(PositionSplitTest);

} // namespace

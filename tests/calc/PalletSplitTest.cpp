// Splitting pallets that break a limit: which rows move, how passes repeat and where they stop.
#include "CalcFixture.h"

#include <algorithm>

using namespace korvane;
using namespace korvane::test;

namespace {

class PalletSplitTest : public CalcTest {
protected:
    struct Sheets {
        int color, length, width, quantity;
    };

    // Positions of one order, distributed and split; returns the position keys in input order.
    QList<int> distributeAndSplit(Form form, int order, const QList<Sheets>& sheets,
                                  ProgressLog& log) {
        QList<int> ids;
        for (const Sheets& s : sheets)
            ids.append(addPosition(order, s.color, s.length, s.width, s.quantity));
        // One transaction, as in a whole run: the embedded engine would otherwise write each
        // statement through to the disk.
        TTransaction transaction(connection());
        CalcRun run(form, connection());
        run.DistributeInitial();
        run.events().OnProgress = log.handler();
        run.SplitPallets();
        transaction.commit();
        return ids;
    }

    // The pallets in key order, each as the input indexes of the positions on it.
    QStringList contentsByIndex(const QList<int>& ids) {
        QStringList result;
        for (const QString& pallet : palletContents()) {
            QStringList indexes;
            for (const QString& id : pallet.split(QLatin1Char(','), Qt::SkipEmptyParts))
                indexes.append(QString::number(ids.indexOf(id.toInt())));
            std::sort(indexes.begin(), indexes.end());
            result.append(indexes.join(QLatin1Char(',')));
        }
        return result;
    }
};

struct SplitCase {
    const char* name;
    double weight1m2;
    int maxH;
    double maxW;
    QList<int> colors, lengths, widths, quantities; // one entry per position
    QStringList pallets;                            // input indexes per pallet, in key order
    int passes;
};

// Sheets 800 mm wide lie one per row, so a row's footprint is proportional to its length.
TEST_P(PalletSplitTest, EverySecondRowOfTheWholeListMovesToANewPalletOfItsColour) {
    // clang-format off
    const QList<SplitCase> cases = {
        {"footprints 9, 7, 5, 3 on the first pallet: 7 and 3 move",
         10, 100, 500, {4, 4, 4, 4}, {1500, 2700, 900, 2100}, {800, 800, 800, 800},
         {10, 10, 10, 10}, {"0,1", "2,3"}, 1},
        {"the same pallet after a pallet of three rows: 9 and 5 move",
         10, 100, 500, {2, 2, 2, 4, 4, 4, 4}, {1000, 1000, 1000, 1500, 2700, 900, 2100},
         {800, 800, 800, 800, 800, 800, 800}, {1, 1, 1, 10, 10, 10, 10},
         {"0,1,2", "5,6", "3,4"}, 1},
        {"rows of equal footprint alternate in key order",
         10, 100, 500, {4, 4, 4, 4}, {2000, 2000, 2000, 2000}, {800, 800, 800, 800},
         {10, 10, 10, 10}, {"0,2", "1,3"}, 1},
        {"too high: 30 rows over 25",
         1, 25, 1e6, {4, 4, 4}, {3000, 2000, 1000}, {800, 800, 800}, {10, 10, 10},
         {"0,2", "1"}, 1},
        {"two passes: 80 rows over 25 end as four pallets of 20",
         1, 25, 1e6, {4, 4, 4, 4, 4, 4, 4, 4}, {3600, 3400, 3200, 3000, 2800, 2600, 2400, 2200},
         {800, 800, 800, 800, 800, 800, 800, 800}, {10, 10, 10, 10, 10, 10, 10, 10},
         {"0,4", "1,5", "2,6", "3,7"}, 2},
        {"within its limits: nothing to do",
         10, 100, 1e6, {4, 4}, {2000, 1000}, {800, 800}, {10, 10}, {"0,1"}, 0},
    };
    // clang-format on
    forEachForm([&](Form form) {
        for (const SplitCase& c : cases) {
            SCOPED_TRACE(c.name);
            clearWorkingTables();
            const int order = addOrder(addMaterial(c.weight1m2, c.maxH), c.maxW);
            QList<Sheets> sheets;
            for (int i = 0; i < c.colors.size(); ++i)
                sheets.append({c.colors[i], c.lengths[i], c.widths[i], c.quantities[i]});
            ProgressLog log;
            const QList<int> ids = distributeAndSplit(form, order, sheets, log);

            EXPECT_EQ(contentsByIndex(ids), c.pallets);
            EXPECT_EQ(log.entries.value(0), "Расщепление исходных поддонов|3|6");
            EXPECT_EQ(log.count("Расщепление исходных поддонов: проход "), c.passes);
            EXPECT_EQ(count("select count(*) from Palletes where Number is not null"), 0);
            // Stored sizes are those of the rows each pallet holds now.
            EXPECT_EQ(rows("select p.ID from Palletes p where p.Length <> (select max(ap.Width) "
                           "from Solutions s inner join ApplicatePositions ap on ap.ID = s.PosID "
                           "where s.PalleteID = p.ID)"),
                      QStringList());
            EXPECT_EQ(count("select count(*) from Palletes p where MaxW is null or MaxH is null"),
                      0);
        }
    });
}

struct BoundCase {
    const char* name;
    QVariant maxH;
    QVariant maxW;
    int length, width, quantity;
};

// A pallet whose only row alone breaks its limits gains an empty pallet on every pass. A material
// without a stack limit allows 0 rows, so even one sheet is too high. The per-pallet form needs
// millions of statements for this, so only the shipped engine and the set-based form run it.
TEST_P(PalletSplitTest, ARowThatAloneBreaksTheLimitsRunsTheStageToItsPassLimit) {
    const QList<BoundCase> cases = {
        {"a single sheet over its order's weight limit", 50, 100.0, 3600, 1500, 1},
        {"sheets of an order without a weight limit", 50, QVariant(), 2000, 1000, 3},
        {"a sheet of a material without a stack limit", QVariant(), 1000.0, 2000, 800, 1},
    };
    forEachForm(
        [&](Form form) {
            for (const BoundCase& c : cases) {
                SCOPED_TRACE(c.name);
                clearWorkingTables();
                const int order = addOrder(addMaterial(21, c.maxH), c.maxW);
                ProgressLog log;
                const QList<int> ids =
                    distributeAndSplit(form, order, {{6, c.length, c.width, c.quantity}}, log);

                EXPECT_EQ(log.count("Расщепление исходных поддонов: проход "), 1000);
                EXPECT_EQ(log.entries.last(), "Расщепление исходных поддонов: проход 1000|3|6");
                ASSERT_EQ(count("select count(*) from Palletes"), 1001);
                EXPECT_EQ(count(QStringLiteral("select count(*) from Solutions s where "
                                               "s.PalleteID = (select min(ID) from Palletes) "
                                               "and s.PosID = %1")
                                    .arg(ids[0])),
                          1);
                // The empty pallets keep the sizes they were made with and no limits.
                EXPECT_EQ(rows("select distinct ColorID, Length, Width, MaxH, MaxW, Number from "
                               "Palletes where ID > (select min(ID) from Palletes)"),
                          QStringList{QStringLiteral("6|%1|%2|||").arg(c.length).arg(c.width)});
            }
        },
        {Form::Shipped, Form::SetBased});
}

KORVANE_INSTANTIATE_ENGINES(PalletSplitTest);

} // namespace

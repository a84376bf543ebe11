// A whole run: its notifications, its one transaction, cancellation, errors and repeated runs.
#include "CalcFixture.h"
#include "OrderGenerator.h"

using namespace korvane;
using namespace korvane::test;

namespace {

class EngineFrameTest : public CalcTest {
protected:
    // 40 sheets of 250 mm over 3 rows: two passes of halving, two of pallet splitting, and four
    // pallets that cannot join each other.
    int addFortySheets() {
        const int order = addOrder(addMaterial(10, 3), 1000);
        return addPosition(order, 4, 2000, 250, 40);
    }
};

const QStringList FortySheetsRun = {
    "Расщепление больших позиций|1|6",
    "Расщепление больших позиций: проход 1|1|6",
    "Расщепление больших позиций: проход 2|1|6",
    "Начальное распределение поддонов|2|6",
    "Расщепление исходных поддонов|3|6",
    "Расщепление исходных поддонов: проход 1|3|6",
    "Расщепление исходных поддонов: проход 2|3|6",
    "Переброска целых поддонов|4|6",
    "Переброска целых поддонов: проход 1|4|6",
    "Переброска целых поддонов: проход 2|4|6",
    "Переброска целых поддонов: проход 3|4|6",
    "Переброска целых поддонов: проход 4|4|6",
    "Уточнение размеров поддонов|5|6",
    "Расчет завершен|6|6",
};

TEST_P(EngineFrameTest, ACompleteRunReportsEveryStageAndPassInOrder) {
    forEachForm([&](Form form) {
        addFortySheets();
        ProgressLog log;
        execute(form, &log);
        EXPECT_EQ(log.entries, FortySheetsRun);
        EXPECT_EQ(quantities(), (QList<int>{10, 10, 10, 10}));
        EXPECT_EQ(rows("select count(*), min(Number), max(Number) from Palletes"),
                  QStringList{"4|NoMatch|NoMatch"});
        EXPECT_FALSE(connection().inTransaction());
    });
}

TEST_P(EngineFrameTest, WithoutEventsTheRunCompletesSilentlyWithTheSameResult) {
    forEachForm([&](Form form) {
        addFortySheets();
        execute(form);
        EXPECT_EQ(quantities(), (QList<int>{10, 10, 10, 10}));
        EXPECT_EQ(count("select count(*) from Palletes"), 4);
    });
}

TEST_P(EngineFrameTest, EmptyPositionsLeaveEmptyPalletTables) {
    forEachForm([&](Form form) {
        const int order = addOrder(addMaterial(10, 3), 1000);
        addPallet(4, {addPosition(order, 4, 2000, 250, 4)});
        exec("delete from ApplicatePositions");
        ProgressLog log;
        execute(form, &log);
        EXPECT_EQ(
            log.entries,
            (QStringList{"Расщепление больших позиций|1|6", "Начальное распределение поддонов|2|6",
                         "Расщепление исходных поддонов|3|6", "Переброска целых поддонов|4|6",
                         "Уточнение размеров поддонов|5|6", "Расчет завершен|6|6"}));
        EXPECT_EQ(count("select count(*) from Palletes"), 0);
        EXPECT_EQ(count("select count(*) from Solutions"), 0);
    });
}

// Cancel requests arriving at different notifications: every one rolls the whole run back.
TEST_P(EngineFrameTest, ACancelledRunLeavesEveryTableAsItWas) {
    const QStringList cancelAfter = {
        "Расщепление больших позиций|1|6",
        "Расщепление исходных поддонов|3|6",
        "Переброска целых поддонов: проход 2|4|6",
        "Уточнение размеров поддонов|5|6",
    };
    forEachForm([&](Form form) {
        addFortySheets();
        execute(form); // an earlier result that must survive
        exec("update ApplicatePositions set Quantity = 40 where ID = (select min(ID) from "
             "ApplicatePositions)");
        exec("delete from ApplicatePositions where ID > (select min(ID) from ApplicatePositions)");
        const QStringList before = resultTables();
        for (const QString& last : cancelAfter) {
            SCOPED_TRACE(last.toStdString());
            ProgressLog log;
            bool cancel = false;
            CalcRun run(form, connection());
            run.events().OnProgress = [&](const QString& stage, int position, int max) {
                log.handler()(stage, position, max);
                cancel = log.entries.last() == last;
            };
            run.events().OnCancel = [&] { return cancel; };
            const qint64 statements = connection().statementCount();
            try {
                run.Execute();
                ADD_FAILURE() << "the run was not cancelled";
            } catch (const ECalculationCanceled& e) {
                EXPECT_EQ(e.message(), "Расчет прерван пользователем");
            }
            EXPECT_EQ(log.entries, FortySheetsRun.mid(0, FortySheetsRun.indexOf(last) + 1));
            if (last == cancelAfter[0]) {
                EXPECT_EQ(connection().statementCount(), statements)
                    << "no statement before the check";
            }
            EXPECT_FALSE(connection().inTransaction());
            EXPECT_EQ(resultTables(), before);
        }
    });
}

// The run is committed before its last notification; a cancel request then changes nothing.
TEST_P(EngineFrameTest, ACancelAtTheCompletionNoticeKeepsTheCommittedResult) {
    addFortySheets();
    TPalletCalculationEngine engine(connection());
    bool cancel = false;
    engine.OnProgress = [&](const QString& stage, int, int) {
        cancel = stage == QLatin1String("Расчет завершен");
    };
    engine.OnCancel = [&] { return cancel; };
    EXPECT_NO_THROW(engine.Execute());
    EXPECT_EQ(quantities(), (QList<int>{10, 10, 10, 10}));
    EXPECT_EQ(count("select count(*) from Palletes"), 4);
}

struct BadDataCase {
    const char* name;
    QVariant color;    // of the bad position
    int material;      // 0: a material of its own; else the key of a missing one
    int length, width; // length 0: missing
    int quantity;
    const char* stage; // the last notification before the failure
};

// Values missing from a row leave the statement written from it invalid. A position without colour
// fails in stage 2; one without length, too high, fails while it is halved in stage 1; an order
// whose material is missing makes a pallet without stored sizes that breaks its (zero) height
// limit, so that copying its sizes fails in stage 3, after stage 1 has split the other order's
// position.
TEST_P(EngineFrameTest, AFailingStatementRollsBackEverythingAndPassesTheDatabaseErrorOn) {
    // clang-format off
    const BadDataCase cases[] = {
        {"position without colour", QVariant(), 0, 2000, 800, 3,
         "Начальное распределение поддонов|2|6"},
        {"position without length, too high", 5, 0, 0, 800, 10,
         "Расщепление больших позиций|1|6"},
        {"order whose material is missing", 5, 999999, 2000, 800, 10,
         "Расщепление исходных поддонов|3|6"},
    };
    // clang-format on
    forEachForm([&](Form form) {
        for (const BadDataCase& c : cases) {
            SCOPED_TRACE(c.name);
            clearWorkingTables();
            const int position = addFortySheets();
            execute(form); // an earlier result that must survive
            exec(QStringLiteral("delete from ApplicatePositions where ID <> %1").arg(position));
            exec(QStringLiteral("update ApplicatePositions set Quantity = 40 where ID = %1")
                     .arg(position));
            const int material = c.material ? c.material : addMaterial(10, 3);
            const int bad =
                addPosition(addOrder(material, 1000), c.color, c.length, c.width, c.quantity);
            if (c.length == 0)
                exec(QStringLiteral("update ApplicatePositions set Width = null where ID = %1")
                         .arg(bad));
            const QStringList before = resultTables();

            ProgressLog log;
            try {
                execute(form, &log);
                ADD_FAILURE() << "the run did not fail";
            } catch (const ECalculationCanceled&) {
                ADD_FAILURE() << "reported as cancelled";
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.message().contains("syntax error")) << e.message().toStdString();
            }
            EXPECT_EQ(log.entries.value(log.entries.size() - 1), QString::fromUtf8(c.stage));
            EXPECT_EQ(resultTables(), before);
            EXPECT_FALSE(connection().inTransaction());
        }
    });
}

TEST_P(EngineFrameTest, ASecondRunRebuildsTheSameDistributionUnderNewPalletKeys) {
    forEachForm([&](Form form) {
        bench::OrderRecipe recipe;
        recipe.positions = 30;
        recipe.seed = 11;
        bench::LoadGeneratedOrder(connection(), recipe);
        execute(form);
        const QStringList positions = table("ApplicatePositions");
        // Each row with its pallet's rank, so that the keys themselves do not count.
        const QString distribution =
            "select s.PosID, s.Quantity, s.QuantityInRow, s.Comment, (select count(*) from "
            "Palletes q where q.ID <= s.PalleteID) from Solutions s order by s.PosID";
        const QStringList first = rows(distribution);
        const QString pallets =
            "select ColorID, Length, Width, MaxH, MaxW, Number from Palletes order by ID";
        const QStringList firstPallets = rows(pallets);
        const int lastKey = scalar("select max(ID) from Palletes").toInt();

        execute(form);
        EXPECT_EQ(table("ApplicatePositions"), positions);
        EXPECT_EQ(rows(distribution), first);
        EXPECT_EQ(rows(pallets), firstPallets);
        EXPECT_GT(scalar("select min(ID) from Palletes").toInt(), lastKey);
    });
}

KORVANE_INSTANTIATE_ENGINES(EngineFrameTest);

} // namespace

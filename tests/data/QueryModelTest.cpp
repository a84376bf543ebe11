/*
 * Takes the five grid models through opening, refreshing, emptying, reconnecting and reopening,
 * and fails if one of them breaks Qt's rules for item models. A Qt model tester watches each model
 * and reports through Qt's log; a message handler collects those reports, and the test reads them
 * at its end. In between, the models are compared with the queries behind them. The watching
 * starts before the first query opens, so that the first change from empty to filled is checked
 * too.
 */
#include "TestDatabase.h"

#include "QueryModel.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QLoggingCategory>

using namespace korvane;
using namespace korvane::test;

namespace {

// Every complaint of the model testers while it lives, in order.
class ModelComplaints {
public:
    // Qt takes a plain function as handler, so the object is reached through a static pointer.
    // That allows one living object at a time.
    ModelComplaints() {
        FPrevious = qInstallMessageHandler(&ModelComplaints::handle);
        FCurrent = this;
    }
    ~ModelComplaints() {
        qInstallMessageHandler(FPrevious);
        FCurrent = nullptr;
    }
    QStringList texts;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Only the model testers' category is collected. Other messages go on to the previous
        // handler, so the ordinary log is not swallowed.
        if (FCurrent && type >= QtWarningMsg && qstrcmp(context.category, "qt.modeltest") == 0)
            FCurrent->texts.append(text);
        else if (FCurrent && FCurrent->FPrevious)
            FCurrent->FPrevious(type, context, text);
    }
    static inline ModelComplaints* FCurrent = nullptr;
    QtMessageHandler FPrevious;
};

class QueryModelTest : public EngineTest {
protected:
    // The grids' five data sources, each watched by a model tester.
    void watchModels() {
        // In Warning mode a tester logs a broken rule and goes on, where Fatal would end the
        // program at the first one.
        for (QAbstractItemModel* model : models())
            testers.emplace_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    QList<TQueryModel*> models() {
        return {dm().dsApplicate, dm().dsQApplicPos, dm().dsPallete, dm().dsSolution, dm().dsColor};
    }
    // Each model shows exactly its query: its rows, and one column per field.
    void expectModelsFollowQueries() {
        // The trace gives the model's position in models(), without which a failure in this shared
        // check would not tell which grid it belongs to. A closed query must give zero rows and
        // columns, and of each row the first column is compared.
        for (TQueryModel* model : models()) {
            const TQuery& query = *model->query();
            SCOPED_TRACE(models().indexOf(model));
            EXPECT_EQ(model->rowCount(), query.isOpen() ? query.recordCount() : 0);
            EXPECT_EQ(model->columnCount(), query.isOpen() ? query.fieldCount() : 0);
            for (int row = 0; row < model->rowCount(); ++row)
                EXPECT_EQ(model->index(row, 0).data().toString(),
                          TQuery::displayText(query.value(row, 0)));
        }
    }

    // Declared before the testers because members are destroyed in reverse order: the testers go
    // first, while the handler is still in place.
    ModelComplaints complaints;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_P(QueryModelTest, GridModelsStayConsistentThroughOpeningRefreshingAndReopening) {
    OrderSeeder seed = seeder();
    const int order = seed.addOrder("M-1", "2026-04-01", seed.addCustomer("Заказчик"), 2, 1000);
    // This order gets no positions or pallets, so switching to it later empties the grids that
    // were filled.
    const int other = seed.addOrder("M-2", "2026-04-01", 1, 2, 1000);
    const int a = seed.addPosition(order, 1, 3000, 1200, 10, "фасад");
    const int b = seed.addPosition(order, 6, 2500, 300, 4);
    const int pallet = seed.addPallet(1, 3000, 1200);
    seed.place(pallet, a);
    // Each position lies on its own pallet, which gives two pallet rows for the order but one
    // content row for the first pallet.
    seed.place(seed.addPallet(6, 2500, 300), b);
    watchModels();

    dm().UpdateRabStol(dm().DayCondition(QDate(2026, 4, 1)));
    dm().OpenPositions(order);
    dm().OpenPallets(order);
    dm().OpenPalletContents(order, pallet);
    dm().OpenColors();
    EXPECT_EQ(dm().dsApplicate->rowCount(), 2);
    EXPECT_EQ(dm().dsQApplicPos->rowCount(), 2);
    EXPECT_EQ(dm().dsPallete->rowCount(), 2);
    EXPECT_EQ(dm().dsSolution->rowCount(), 1);
    expectModelsFollowQueries();

    // Moving the current row, as a click does, and refreshing on the same rows.
    dm().QApplicates.setRecNo(1);
    dm().OpenPositions(order);
    dm().OpenPallets(order);
    expectModelsFollowQueries();

    // More rows, then none: a new position, an order without positions, a search finding nothing.
    seed.addPosition(order, 11, 1200, 300, 2);
    dm().OpenPositions(order);
    // The models show what the query read when it was opened, so the position is added first and
    // the query opened again: 2 + 1 = 3.
    EXPECT_EQ(dm().dsQApplicPos->rowCount(), 3);
    dm().OpenPositions(other);
    dm().OpenPallets(other);
    dm().OpenPalletContents(other, pallet);
    dm().UpdateRabStol(dm().NumberCondition("нет такого"));
    ASSERT_TRUE(dm().AddColor("RAL 0001", "Новый"));
    dm().OpenColors();
    expectModelsFollowQueries();

    // Chosen columns, then the connection made again: every query closes and the models empty.
    dm().dsColor->setColumns({{"Code", "Код цвета", {}}, {"name", "Название цвета", {}}});
    // From here the columns follow the chosen list and no longer the query's fields, so
    // expectModelsFollowQueries, which compares those two counts, is not called again.
    EXPECT_EQ(dm().dsColor->columnCount(), 2);
    EXPECT_EQ(dm().dsColor->headerData(1, Qt::Horizontal).toString(), "Название цвета");
    dm().Connect(params());
    for (TQueryModel* model : models())
        EXPECT_EQ(model->rowCount(), 0);
    // The same model objects must fill again on the new connection, without being made or attached
    // anew.
    dm().OpenColors();
    EXPECT_GT(dm().dsColor->rowCount(), 0);

    EXPECT_TRUE(complaints.texts.isEmpty()) << complaints.texts.join('\n').toStdString();
}

KORVANE_INSTANTIATE_ENGINES(QueryModelTest);

} // namespace

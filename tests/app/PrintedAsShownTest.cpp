// What the print buttons print is what the window shows: the buttons during a calculation run and
// after refreshes, the chain of grids after keyboard moves, and the buttons over empty grids.
#include "AppFixture.h"
#include "XlsxInspector.h"

#include <QStatusBar>
#include <QTimer>

using namespace korvane;
using namespace korvane::test;

namespace {

class PrintedAsShownTest : public AppTest {
protected:
    // Every text of the first sheet of a workbook, one cell a line.
    static QString workbookText(const QString& file) {
        const XlsxInspector workbook(file);
        const XlsxSheet& sheet = workbook.sheet(1);
        QStringList texts;
        for (int row = 1; row <= sheet.lastRow(); ++row)
            for (int column = 1; column <= 8; ++column)
                texts.append(sheet.text(row, column));
        return texts.join(QLatin1Char('\n'));
    }
    // The order number and pallet number the labels show, and the current rows of the grids.
    static QString shown(const TForm1& f1) {
        return f1.Label7->text() + "|" + f1.Label3->text() + "|" +
               QString::number(f1.cxGrid1->currentIndex().row()) + "|" +
               QString::number(f1.cxGrid3->currentIndex().row());
    }
    static void press(TDataGrid* grid, Qt::Key key) {
        grid->setFocus();
        QTest::keyClick(grid, key);
    }

    // Pallets of an archived order, one per colour, as archiving leaves them.
    void archivedPallets(int order) {
        exec(QString("insert into Palletes_archive (ID, ColorID, Length, Width) select 500 + "
                     "ColorID, ColorID, max(Width), max(Height) from ApplicatePositions_archive "
                     "where ApplicateID = %1 group by ColorID")
                 .arg(order));
        exec(QString("insert into Solutions_archive (ID, ApplicateID, PosID, PalleteID, "
                     "QuantityInRow, Quantity) select 500 + ID, ApplicateID, ID, 500 + ColorID, "
                     "1, Quantity from ApplicatePositions_archive where ApplicateID = %1")
                 .arg(order));
    }

    QTemporaryDir out;
};

TEST_P(PrintedAsShownTest, PrintButtonsStayOffForTheWholeRunWhateverRefreshesMeanwhile) {
    copyPictures();
    archivedPallets(orderId("СК-114")); // a search could offer printing them
    TForm1& f1 = openMainWindow();
    f1.NomerZayavki->setText("СК-114");
    QTest::mouseClick(f1.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(buttons(f1), "110");
    QTest::mouseClick(f1.BitBtn1, Qt::LeftButton);
    ASSERT_EQ(f1.Label7->text(), "ФС-0457");
    struct Seen {
        QString stage, afterSearch, afterNumberSearch, afterClicks;
        bool panelShown = false;
    };
    QList<Seen> seen;
    prompts.saveFileAnswers = {out.filePath("во время расчета.xlsx")};
    // At two points of the run the operator searches, clicks a pallet and tries both buttons.
    QObject::connect(f1.StatusBar1, &QStatusBar::messageChanged, f1.StatusBar1,
                     [&](const QString& text) {
                         if (text != "Подготовка расчета" && text != "Уточнение размеров поддонов")
                             return;
                         QTimer::singleShot(0, f1.Button4, [&, text] {
                             Seen s;
                             s.stage = text;
                             QTest::mouseClick(f1.BitBtn1, Qt::LeftButton);
                             s.afterSearch = buttons(f1);
                             f1.NomerZayavki->setText("СК-114");
                             QTest::mouseClick(f1.BitBtn2, Qt::LeftButton);
                             s.afterNumberSearch = buttons(f1);
                             clickRow(f1.cxGrid3, 0);
                             f1.Button1Click();
                             f1.Button2Click();
                             s.afterClicks = buttons(f1);
                             s.panelShown = f1.Panel17->isVisible();
                             seen.append(s);
                         });
                     });
    f1.DateTimeZayavki->setDate(QDate::currentDate());
    QTest::mouseClick(f1.Button3, Qt::LeftButton);

    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.stage.toStdString());
        EXPECT_EQ(s.afterSearch, "000");
        EXPECT_EQ(s.afterNumberSearch, "000");
        EXPECT_EQ(s.afterClicks, "000");
        EXPECT_TRUE(s.panelShown) << "the run's progress panel was hidden";
    }
    // No save dialog was offered and nothing was written during the run.
    EXPECT_TRUE(prompts.filters.isEmpty());
    EXPECT_FALSE(QFile::exists(out.filePath("во время расчета.xlsx")));
    EXPECT_EQ(f1.StatusText(), "Расчет завершен");
    // The refresh after the run offers printing of the calculated order again.
    EXPECT_EQ(f1.Label7->text(), "ФС-0457");
    EXPECT_EQ(buttons(f1), "110");
    f1.NomerZayavki->setText("СК-114");
    QTest::mouseClick(f1.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(buttons(f1), "110");
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_P(PrintedAsShownTest, KeyboardMovesCarryTheChainAndThePrintedPallet) {
    copyPictures();
    const QList<int> pallets = palletize(orderId("ФС-0457"));
    ASSERT_EQ(pallets.size(), 3);
    TForm1& f1 = openMainWindow();
    clickRow(f1.cxGrid3, 0);
    ASSERT_EQ(shown(f1), "ФС-0457|1|0|0");

    const struct {
        TDataGrid* TForm1::*grid;
        Qt::Key key;
        const char* shown;
        int positions;
    } moves[] = {
        {&TForm1::cxGrid3, Qt::Key_Down, "ФС-0457|2|0|1", 5},
        {&TForm1::cxGrid3, Qt::Key_Down, "ФС-0457|3|0|2", 5},
        {&TForm1::cxGrid3, Qt::Key_Home, "ФС-0457|1|0|0", 5},
        {&TForm1::cxGrid3, Qt::Key_End, "ФС-0457|3|0|2", 5},
        {&TForm1::cxGrid3, Qt::Key_PageUp, "ФС-0457|1|0|0", 5},
        {&TForm1::cxGrid3, Qt::Key_PageDown, "ФС-0457|3|0|2", 5},
        // To an archived order without pallets: its positions, no pallets, the number kept.
        {&TForm1::cxGrid1, Qt::Key_Down, "СК-114|3|1|-1", 4},
        {&TForm1::cxGrid1, Qt::Key_End, "118/2|3|2|-1", 2},
        {&TForm1::cxGrid1, Qt::Key_PageUp, "ФС-0457|1|0|0", 5},
        {&TForm1::cxGrid1, Qt::Key_PageDown, "118/2|1|2|-1", 2},
        {&TForm1::cxGrid1, Qt::Key_Home, "ФС-0457|1|0|0", 5},
        {&TForm1::cxGrid3, Qt::Key_Down, "ФС-0457|2|0|1", 5},
        {&TForm1::cxGrid3, Qt::Key_Down, "ФС-0457|3|0|2", 5},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(QString("%1 %2").arg((f1.*m.grid)->objectName()).arg(m.key).toStdString());
        press(f1.*m.grid, m.key);
        EXPECT_EQ(shown(f1), m.shown);
        EXPECT_EQ(f1.cxGrid2->model()->rowCount(), m.positions);
        const bool hasPallets = f1.cxGrid3->model()->rowCount() > 0;
        EXPECT_EQ(buttons(f1), hasPallets ? "110" : "001");
    }
    // The third pallet is current and shown: it is the one printed, numbered as shown.
    EXPECT_EQ(f1.cxGrid4->cellText(0, 0), "1500");
    const QString one = out.filePath("один.xlsx");
    prompts.saveFileAnswers = {one};
    QTest::mouseClick(f1.Button2, Qt::LeftButton);
    EXPECT_EQ(blockNumbers(one), QStringList{"3"});
    EXPECT_TRUE(workbookText(one).contains("RAL 7016"));
    EXPECT_FALSE(workbookText(one).contains("RAL 1015"));
    // All pallets of the order the grids show.
    const QString all = out.filePath("все.xlsx");
    prompts.saveFileAnswers = {all};
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    EXPECT_EQ(blockNumbers(all), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(workbookText(all).contains("ФС-0457"));
}

TEST_P(PrintedAsShownTest, ClickOnTheCurrentRowRunsTheChainOnceAndAMovingClickToo) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    TDbConnection& connection = form4->DataModule1()->ADOConnection1;
    const auto statementsOf = [&](const std::function<void()>& act) {
        const qint64 before = connection.statementCount();
        act();
        return connection.statementCount() - before;
    };
    const qint64 moving = statementsOf([&] { clickRow(f1.cxGrid1, 1); });
    const qint64 again = statementsOf([&] { clickRow(f1.cxGrid1, 1); });
    EXPECT_GT(again, 0) << "a click on the current order reloads its grids";
    EXPECT_EQ(moving, again) << "a click that moves the current row runs the chain once";
    EXPECT_EQ(f1.Label7->text(), "СК-114");
}

TEST_P(PrintedAsShownTest, PrintButtonsGoOffWhenAFailedReconnectionEmptiesTheGrids) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    ASSERT_EQ(buttons(f1), "110");
    f1.N6->trigger();
    form4->Edit2->setText(
        connectLines("missing_database").section("Baza=", 1).section("\r\n", 0, 0));
    form4->Button1Click();
    ASSERT_EQ(prompts.texts(), QStringList{"Ошибка подключения, настройте подключение к БД!"});
    EXPECT_EQ(f1.cxGrid3->model()->rowCount(), 0);
    EXPECT_EQ(f1.cxGrid4->model()->rowCount(), 0);
    EXPECT_FALSE(f1.Button1->isEnabled());
    EXPECT_FALSE(f1.Button2->isEnabled());
    // Nothing to press, so no "Ошибка формирования ракладки!" either.
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    QTest::mouseClick(f1.Button2, Qt::LeftButton);
    EXPECT_TRUE(prompts.filters.isEmpty());
    EXPECT_EQ(prompts.messages.size(), 1);
}

KORVANE_INSTANTIATE_ENGINES(PrintedAsShownTest);

} // namespace

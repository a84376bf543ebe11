// The main window: layout, searches, the chain from orders to pallet contents, the button rules,
// the automatic-calculation box, the menu commands and the notification-area icon.
#include "AppFixture.h"
#include "FileKinds.h"
#include "PdfPages.h"
#include "PictureBox.h"
#include "XlsxInspector.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

using namespace korvane;
using namespace korvane::test;

namespace {

// Works the main window as an operator does, by clicks, keys and menu commands, and reads back its
// labels, grids, buttons, settings file and printed documents. The current order decides which
// positions and pallets are shown, and the current pallet decides the contents, so a change high
// in that chain is followed down through the grids. The parameterised tests prepare data and
// settings first and open the window afterwards; prompts supplies the dialog answers and records
// messages, filters and opened documents. A separate fixture builds the window without showing it,
// to check layout and texts without a database. The last group prints to temporary folders and
// reads the files back.
class MainWindowTest : public AppTest {};

TEST_P(MainWindowTest, OrderChainShowsPositionsPalletsAndContentsWithLabelsAndButtons) {
    const int working = orderId("ФС-0457");
    // Made before the window opens, so that the first load finds them. The count is asserted
    // because the grid rows below are picked by index.
    const QList<int> pallets = palletize(working);
    ASSERT_EQ(pallets.size(), 3);
    TForm1& f1 = openMainWindow();

    // Opened on the first (working) order, which has pallets now.
    EXPECT_EQ(f1.Label7->text(), "ФС-0457");
    EXPECT_EQ(f1.Label1->text(), "ФС-0457");
    EXPECT_EQ(f1.cxGrid2->model()->rowCount(), 5);
    // Pallets numbered from 1 by colour code: RAL 1015, RAL 6005, RAL 7016.
    EXPECT_EQ(gridRows(f1.cxGrid3, 5), (QStringList{"1|2500|1200|Светлая слоновая кость|RAL 1015",
                                                    "2|3600|1500|Зелёный мох|RAL 6005",
                                                    "3|3000|1200|Антрацитово-серый|RAL 7016"}));
    EXPECT_EQ(f1.Label3->text(), "1");
    EXPECT_EQ(f1.cxGrid4->model()->rowCount(), 2);
    // Three flags: the two print buttons, then the calculation. An order with pallets gives "110",
    // one without gives "001", and an empty search gives "000".
    EXPECT_EQ(buttons(f1), "110");
    // The order's date reads as the date picker writes it.
    EXPECT_EQ(f1.cxGrid1->cellText(0, 3), f1.DateTimeZayavki->text());
    EXPECT_EQ(f1.cxGrid1->cellText(0, 3), QDate::currentDate().toString("dd.MM.yyyy"));

    // A click on the third pallet shows its contents and its number.
    clickRow(f1.cxGrid3, 2);
    EXPECT_EQ(f1.Label3->text(), "3");
    EXPECT_EQ(f1.cxGrid4->model()->rowCount(), 2);
    EXPECT_EQ(f1.cxGrid4->cellText(0, 0), "1500");
    EXPECT_EQ(f1.cxGrid4->cellText(1, 0), "3000");

    // A click on an archived order without pallets: its positions, no pallets, the calculation
    // offered, both print buttons off, the pallet number kept.
    clickRow(f1.cxGrid1, 1);
    EXPECT_EQ(f1.Label7->text(), "СК-114");
    EXPECT_EQ(f1.Label1->text(), "СК-114");
    EXPECT_EQ(f1.cxGrid2->model()->rowCount(), 4);
    EXPECT_EQ(f1.cxGrid3->model()->rowCount(), 0);
    EXPECT_EQ(f1.cxGrid4->model()->rowCount(), 0);
    EXPECT_EQ(f1.Label3->text(), "3");
    EXPECT_EQ(buttons(f1), "001");
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_P(MainWindowTest, EveryGridColumnShowsAFieldItsQueryReads) {
    // Without pallets the third and fourth grids would be empty and the record count asserted
    // below would fail.
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    for (TDataGrid* grid : {f1.cxGrid1, f1.cxGrid2, f1.cxGrid3, f1.cxGrid4}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        // The columns name their fields as plain text, so a name missing from the query would go
        // unnoticed by the compiler; fieldIndex must find each one.
        const TQuery* query = grid->dataSource()->query();
        ASSERT_TRUE(query->isOpen());
        ASSERT_GT(query->recordCount(), 0);
        for (const TDataGrid::Column& column : grid->columns())
            EXPECT_GE(query->fieldIndex(column.field), 0) << column.field.toStdString();
    }
}

TEST_P(MainWindowTest, SearchByDateWithoutOrdersDisablesButtonsAndKeepsTheGrids) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    ASSERT_EQ(buttons(f1), "110");

    // There are no orders for yesterday and three for today, so one step back gives an empty
    // result and the step forward brings the list back.
    f1.DateTimeZayavki->setDate(QDate::currentDate().addDays(-1));
    QTest::mouseClick(f1.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(f1.StatusText(), "Заявки не найдены");
    EXPECT_EQ(buttons(f1), "000");
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), 0);
    // With no order found there is nothing new to follow, so the lower grids and the labels stay
    // on ФС-0457: five positions, three pallets, pallet 1.
    EXPECT_EQ(f1.cxGrid2->model()->rowCount(), 5);
    EXPECT_EQ(f1.cxGrid3->model()->rowCount(), 3);
    EXPECT_EQ(f1.Label7->text(), "ФС-0457");
    EXPECT_EQ(f1.Label3->text(), "1");

    // Hovering the menu leaves the status line as it is.
    QStatusTipEvent hover{QString()};
    QApplication::sendEvent(&f1, &hover);
    EXPECT_EQ(f1.StatusText(), "Заявки не найдены");

    // Back to today: the orders come again; the status line keeps its text.
    f1.DateTimeZayavki->setDate(QDate::currentDate());
    QTest::mouseClick(f1.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), 3);
    EXPECT_EQ(buttons(f1), "110");
    EXPECT_EQ(f1.StatusText(), "Заявки не найдены");
}

TEST_P(MainWindowTest, SearchByNumberTakesTheTextAsALikePatternAndSurvivesQuotes) {
    // The doubled quote in the SQL literal stores one quote: О'Нил-7. The date lies years back, so
    // finding this order shows that the search by number is not limited to the chosen day.
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values "
         "('О''Нил-7', '2020-02-03', 1, 2, 800)");
    // An order with a null number matches no LIKE pattern, not even "%", so it is missing from
    // every expected list below.
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values "
         "(null, '2020-02-03', 1, 2, 800)");
    // The C++ literal turns the two backslashes into one, so the stored number is Д\%9.
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values "
         "('Д\\%9', '2020-02-03', 1, 2, 800)");
    TForm1& f1 = openMainWindow();
    // The typed text may match anywhere in the number: "11" finds both СК-114 and 118/2. A space
    // counts, so "1 1" finds nothing. In "ск_1" the underscore stands for the hyphen. "\9" must
    // find nothing, because in Д\%9 a percent sign stands between the two characters; were the
    // backslash an escape, the 9 alone would match.
    const struct {
        const char* text;
        QStringList numbers;
    } cases[] = {
        {"'", {"О'Нил-7"}},
        {"О'Н", {"О'Нил-7"}},
        {"11", {"СК-114", "118/2"}},
        {"%", {"ФС-0457", "О'Нил-7", "СК-114", "118/2", "Д\\%9"}},
        {"_", {"ФС-0457", "О'Нил-7", "СК-114", "118/2", "Д\\%9"}},
        {"", {"ФС-0457", "О'Нил-7", "СК-114", "118/2", "Д\\%9"}},
        {"1 1", {}},
        // Letters match without regard to case, Cyrillic ones too.
        {"фс-", {"ФС-0457"}},
        {"о'н", {"О'Нил-7"}},
        {"ск_1", {"СК-114"}},
        // A backslash is an ordinary character, not an escape.
        {"\\", {"Д\\%9"}},
        {"Д\\", {"Д\\%9"}},
        {"\\9", {}},
    };
    // Every case by the search button, and again by Enter in the field, after a search that
    // finds nothing.
    for (const bool byEnter : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (byEnter ? " (Enter)" : ""));
            // The grid is emptied first, because neighbouring cases can expect the same rows: "%"
            // and "_" both list five orders. An Enter that did nothing would otherwise pass on the
            // rows left by the case before.
            if (byEnter) {
                f1.NomerZayavki->setText("нет такой");
                QTest::mouseClick(f1.BitBtn2, Qt::LeftButton);
                ASSERT_EQ(f1.cxGrid1->model()->rowCount(), 0);
            }
            f1.NomerZayavki->setText(QString::fromUtf8(c.text));
            if (byEnter)
                QTest::keyClick(f1.NomerZayavki, Qt::Key_Return);
            else
                QTest::mouseClick(f1.BitBtn2, Qt::LeftButton);
            QStringList found;
            for (int r = 0; r < f1.cxGrid1->model()->rowCount(); ++r)
                found.append(f1.cxGrid1->cellText(r, 2));
            // Both lists are sorted, so the check covers which orders are found and how often, not
            // the order in which the grid lists them.
            found.sort();
            QStringList expected = c.numbers;
            expected.sort();
            EXPECT_EQ(found, expected);
        }
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_P(MainWindowTest, ColumnWidthsSurviveReloadingTheGrids) {
    TForm1& f1 = openMainWindow();
    f1.cxGrid1->horizontalHeader()->resizeSection(2, 200); // the operator widens "Номер заявки"
    // The handlers are called directly to reload the order grid and then the grids that depend on
    // it. A reload that set the columns up again would put section 2 back to its defined width and
    // lose the 200.
    f1.BitBtn1Click();
    f1.cxGrid1CellClick();
    EXPECT_EQ(f1.cxGrid1->horizontalHeader()->sectionSize(0), 26);
    EXPECT_EQ(f1.cxGrid1->horizontalHeader()->sectionSize(2), 200);
    // A column that nobody dragged must still have the width from its own definition after the
    // reload.
    EXPECT_EQ(f1.cxGrid2->horizontalHeader()->sectionSize(6), f1.cxGrid2->columns()[6].width);
}

TEST_P(MainWindowTest, KeyboardMovesTheCurrentOrderAndTheDependentGridsFollow) {
    TForm1& f1 = openMainWindow();
    f1.cxGrid1->setFocus();
    // One step down from the first order. Record numbers count from 0, so 1 is the second record,
    // the same СК-114 that a click on row 1 selects.
    QTest::keyClick(f1.cxGrid1, Qt::Key_Down);
    EXPECT_EQ(form4->DataModule1()->QApplicates.recNo(), 1);
    EXPECT_EQ(f1.Label7->text(), "СК-114");
    EXPECT_EQ(f1.cxGrid2->model()->rowCount(), 4);
}

TEST_P(MainWindowTest, FailingStatementIsShownInAnErrorBoxAndTheWindowGoesOn) {
    TForm1& f1 = openMainWindow();
    // Takes away a table the order search reads, so the next search fails in the database. The
    // click must end in one error box with a text, and the window must stay open.
    execAsOwner("drop table Customers");
    QTest::mouseClick(f1.BitBtn1, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
    EXPECT_FALSE(prompts.messages[0].text.isEmpty());
    EXPECT_TRUE(f1.isVisible());
}

TEST_P(MainWindowTest, AutomaticCalculationBoxMirrorsTheSetting) {
    // Of these values, the exact lower-case "false" and an absent key leave the box clear, while
    // "False" and "1" tick it. Opening the window also rewrites those two as "true", but it does
    // not add a key that is absent.
    const struct {
        const char* stored; // null: the key is absent
        bool ticked;
        const char* afterShow;
    } cases[] = {
        {"false", false, "false"}, {"False", true, "true"},      {"1", true, "true"},
        {"true", true, "true"},    {nullptr, false, "<absent>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        // The settings have to be written before the window opens, because the state of the box is
        // checked right after opening.
        writeIni(connectLines(),
                 c.stored ? QString("AutoObrabotka=%1\r\n").arg(c.stored) : QString());
        TForm1& f1 = openMainWindow();
        EXPECT_EQ(f1.CheckBox1->isChecked(), c.ticked);
        EXPECT_EQ(iniValue("AutoObrabotka"), c.afterShow);
        // The operator flips the box: the setting follows at once.
        QTest::mouseClick(f1.CheckBox1, Qt::LeftButton);
        EXPECT_EQ(iniValue("AutoObrabotka"), c.ticked ? "false" : "true");
        // The second click returns to the starting state, now spelled in lower case. For "False":
        // ticked and stored as "true" on opening, "false" after the first click, "true" after the
        // second. The absent key ends as "false", so a click does create it.
        QTest::mouseClick(f1.CheckBox1, Qt::LeftButton);
        EXPECT_EQ(iniValue("AutoObrabotka"), c.ticked ? "true" : "false");
        EXPECT_TRUE(prompts.messages.isEmpty());
        // Releases the windows of this case, so that the next one opens new ones on its own
        // settings. f1 must not be used after this.
        form4.reset();
    }
}

TEST_P(MainWindowTest, BoxWithoutSettingsFileReportsAndWritesNothing) {
    TForm1& f1 = openMainWindow();
    // Removed only after opening, since opening needs the connection lines in it. The change of
    // the box must then give one message and must not create a new file that holds nothing but
    // this setting.
    QFile::remove(iniPath());
    // Set to the opposite of the present state, because setChecked with an unchanged value emits
    // no toggled signal and the handler would not run.
    f1.CheckBox1->setChecked(!f1.CheckBox1->isChecked());
    EXPECT_EQ(prompts.texts(), QStringList{"Файл example.ini не найден!"});
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_P(MainWindowTest, ClearArchiveDeletesArchivedDataOnlyAfterOk) {
    const int archived = orderId("СК-114");
    palletize(orderId("ФС-0457"));
    exec("insert into Palletes_archive select * from Palletes");
    // Gives the archived order layout rows copied from the working one, so that all four archive
    // tables have something to lose. The IDs are shifted by 1000 to keep them apart from the
    // originals.
    exec(QString("insert into Solutions_archive (ID, ApplicateID, PosID, PalleteID, QuantityInRow, "
                 "Quantity) select ID + 1000, %1, PosID, PalleteID, 1, 1 from Solutions")
             .arg(archived));
    // Puts eight counts in one string: orders, positions, pallets and layout rows, first for the
    // archive and then for the working tables. "2/6/3/5 1/5/3/5" means two archived orders with
    // six positions, three pallets and five layout rows, beside one working order with 5, 3 and 5.
    const QString counts =
        "select (select count(*) from Applicates_archive) || '/' || (select count(*) from "
        "ApplicatePositions_archive) || '/' || (select count(*) from Palletes_archive) || '/' || "
        "(select count(*) from Solutions_archive) || ' ' || (select count(*) from Applicates) || "
        "'/' || (select count(*) from ApplicatePositions) || '/' || (select count(*) from "
        "Palletes) || '/' || (select count(*) from Solutions)";
    TForm1& f1 = openMainWindow();
    const QString warning = "Вы действительно хотите очистить все архивные таблицы? Данные по "
                            "ранее созданным заявкам и раскладкам будут удалены!";

    // A refusal must leave all eight counts as they were; after the consent below only the four on
    // the archive side may fall to 0.
    prompts.confirmAnswers = {false};
    f1.N7->trigger();
    EXPECT_EQ(scalar(counts).toString(), "2/6/3/5 1/5/3/5");

    prompts.confirmAnswers = {true};
    f1.N7->trigger();
    EXPECT_EQ(scalar(counts).toString(), "0/0/0/0 1/5/3/5");
    // The questions are recorded among the messages, one for each trigger. Two in all means that
    // the clearing itself reports nothing more.
    ASSERT_EQ(prompts.messages.size(), 2);
    EXPECT_EQ(prompts.messages[1].text, warning);
    EXPECT_EQ(prompts.messages[1].icon, IPrompts::Icon::Warning);
    // The list is not refreshed: the archived orders stay on screen until the next search.
    EXPECT_EQ(f1.cxGrid1->model()->rowCount(), 3);
}

TEST_P(MainWindowTest, MinimisingHidesIntoTheNotificationAreaAndADoubleClickRestores) {
    TForm1& f1 = openMainWindow();
    // Set by hand, so that the result does not depend on whether the desktop running the test has
    // a notification area.
    f1.TrayAvailable = true;
    f1.setWindowState(f1.windowState() | Qt::WindowMinimized);
    EXPECT_FALSE(f1.isVisible());
    EXPECT_TRUE(f1.TrayIcon->isVisible());
    // The other ways of activating the icon must leave the window hidden. The state is checked
    // after each one, since two that toggled it would cancel each other out.
    for (auto ignored :
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        emit f1.TrayIcon->activated(ignored);
        EXPECT_FALSE(f1.isVisible());
        EXPECT_TRUE(f1.TrayIcon->isVisible());
    }
    emit f1.TrayIcon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(f1.isVisible());
    EXPECT_FALSE(f1.isMinimized());
    EXPECT_FALSE(f1.TrayIcon->isVisible());
    EXPECT_TRUE(f1.TrayIcon->toolTip().isEmpty());
}

// A right click on the icon offers to bring the window back and to end the program.
TEST_P(MainWindowTest, TheIconsMenuRestoresTheWindowOrEndsTheProgram) {
    TForm1& f1 = openMainWindow();
    f1.TrayAvailable = true;
    // The menu is read through its actions without being popped up; separators are skipped, so the
    // list holds just the captions the operator can choose.
    QMenu* menu = f1.TrayIcon->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            items.append(action->text());
    }
    EXPECT_EQ(items, (QStringList{"Восстановить", "Выход"}));

    f1.setWindowState(f1.windowState() | Qt::WindowMinimized);
    // Asserted first, because the checks after the restore would also pass on a window that had
    // never been hidden.
    ASSERT_FALSE(f1.isVisible());
    f1.TrayRestore->trigger();
    EXPECT_TRUE(f1.isVisible());
    EXPECT_FALSE(f1.isMinimized());
    EXPECT_FALSE(f1.TrayIcon->isVisible());

    f1.setWindowState(f1.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(f1.TrayIcon->isVisible());
    f1.TrayQuit->trigger();
    // The request to quit goes through prompts, which counts it, so the test process itself
    // carries on.
    EXPECT_EQ(prompts.quitCalls, 1);
}

TEST_P(MainWindowTest, WithoutANotificationAreaMinimisingKeepsTheWindowReachable) {
    TForm1& f1 = openMainWindow();
    // The same minimising as with a notification area, but hiding here would leave no icon to
    // bring the window back. Qt still calls a minimised window visible, so both states are
    // checked.
    f1.TrayAvailable = false;
    f1.setWindowState(f1.windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(f1.isVisible());
    EXPECT_TRUE(f1.isMinimized());
    EXPECT_FALSE(f1.TrayIcon->isVisible());
}

TEST_P(MainWindowTest, ActivationHidesTheSplashAndMakesAFreshNewOrderDialog) {
    TForm1& f1 = openMainWindow();
    f1.FormActivate();
    // A QPointer becomes null once its object is destroyed. If the old dialog is deleted on the
    // next activation, first.data() is null, which is why the new dialog is also compared with
    // nullptr below.
    const QPointer<TForm2> first = f1.Form2();
    ASSERT_FALSE(first.isNull());
    f1.N6->trigger();
    // The window must be on screen before the second activation, or finding it hidden afterwards
    // would prove nothing.
    ASSERT_TRUE(form4->isVisible());
    f1.FormActivate();
    EXPECT_FALSE(form4->isVisible());
    EXPECT_NE(f1.Form2(), first.data());
    EXPECT_NE(f1.Form2(), nullptr);
}

TEST_P(MainWindowTest, NewOrderCancelledInTheFileDialogTouchesNothingAndLeavesPrintingOff) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    ASSERT_TRUE(f1.Button1->isEnabled());
    ASSERT_TRUE(f1.Button2->isEnabled());
    // The IDs of working and archived orders together. "union all" keeps repeats, so an order
    // copied into the archive would show up as well as one added or deleted.
    const QStringList before =
        rows("select ID from Applicates union all select ID from Applicates_archive");
    // No file name is queued, so the dialog ends as if cancelled. The recorded filter shows that
    // it did open.
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    EXPECT_EQ(prompts.filters, QStringList{"Таблицы|*.xlsx;*.xls;*.csv|Все файлы|*.*"});
    EXPECT_FALSE(f1.Button1->isEnabled());
    EXPECT_FALSE(f1.Button2->isEnabled());
    EXPECT_EQ(rows("select ID from Applicates union all select ID from Applicates_archive"),
              before);
    EXPECT_TRUE(f1.PathZayavki->text().isEmpty());
}

TEST_P(MainWindowTest, HelpOpensTheOperatorsHelpAndTheBannerIsLoaded) {
    // Copied before the window opens, so that the banner picture is there when the window loads
    // it.
    copyPictures();
    TForm1& f1 = openMainWindow();
    EXPECT_TRUE(f1.BannerImage->hasPicture());
    f1.N4->trigger();
    const QString help = programFolder() + "resources/help/index.html";
    EXPECT_EQ(prompts.openedDocuments, QStringList{help});
    EXPECT_TRUE(prompts.messages.isEmpty());
    // No browser set up: the operator is told where the help file is.
    prompts.documentsOpen = false;
    f1.N4->trigger();
    ASSERT_EQ(prompts.messages.size(), 1);
    // The message gives the path with the platform's own separators, while the document opened
    // above is compared with plain slashes.
    EXPECT_TRUE(prompts.messages[0].text.contains(QDir::toNativeSeparators(help)))
        << prompts.messages[0].text.toStdString();
}

KORVANE_INSTANTIATE_ENGINES(MainWindowTest);

// Layout of the main window; no database needed as long as the window is not shown.
class MainWindowLayout : public ::testing::Test {
protected:
    // Members are constructed in the order declared and destroyed in reverse. The later ones are
    // built from prompts, folder and each other, so moving a line up would hand over an object
    // that does not exist yet.
    RecordingPrompts prompts;
    QTemporaryDir folder;
    TDataModule1 dm;
    TForm4 f4{prompts, folder.path() + '/'};
    TForm1 f1{dm, prompts, f4, TProgramLayout::inProgramFolder(folder.path())};
};

TEST_F(MainWindowLayout, GridsShowTheirColumnsWithWholeCaptionsAndAtLeastTheirWidths) {
    for (TDataGrid* grid : {f1.cxGrid1, f1.cxGrid2, f1.cxGrid3, f1.cxGrid4}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        const QVector<TDataGrid::Column>& columns = grid->columns();
        const QAbstractItemModel* model = grid->model();
        ASSERT_FALSE(columns.isEmpty());
        ASSERT_EQ(model->columnCount(), columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            // Ties the model to the column list by position: cell i is read from the field that
            // column i names.
            EXPECT_EQ(grid->dataSource()->fieldOf(i), columns[i].field);
            EXPECT_FALSE(columns[i].caption.isEmpty());
            EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), columns[i].caption);
            // The given width is the least; the caption is shown whole, or cut (a long one in a
            // narrow column) and then whole in its tooltip.
            const QHeaderView* header = grid->horizontalHeader();
            EXPECT_GE(header->sectionSize(i), columns[i].width);
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin);
            // The room a caption needs is its text plus the header margin on both sides. With a
            // text of 90 pixels and a margin of 4 that is 98, which is cut in a section of 80 and
            // whole in one of 100. Fonts differ between machines, so either outcome is accepted as
            // long as a cut caption has its tooltip.
            const bool cut =
                header->fontMetrics().horizontalAdvance(columns[i].caption) + 2 * margin >
                header->sectionSize(i);
            if (cut) {
                EXPECT_EQ(grid->captionToolTip(i), columns[i].caption);
            }
        }
        EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The row indicator column stays (the window itself is never shown here).
        EXPECT_TRUE(grid->verticalHeader()->isVisibleTo(grid));
    }
}

TEST_F(MainWindowLayout, ComponentsCarryTheirNamesAndTexts) {
    // The components are looked up by object name and read through the "text" property, which lets
    // one loop serve buttons, labels and the check box alike.
    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"Button1", "Распечатать все раскладки"},
        {"Button2", "Распечатать раскладку"},
        {"Button5", "Этикетки поддонов"},
        {"Button3", "Расчет поддонов"},
        {"Button4", "Прервать"},
        {"NewZayavka", "Новая заявка"},
        {"CheckBox1", "производить расчет автоматически. при загрузке заявки"},
        {"Label13", "Выгрузка раскладок"},
        {"Label14", "Прошло времени: 0 мин."},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        QObject* child = f1.findChild<QObject*>(t.name);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->property("text").toString(), QString::fromUtf8(t.text));
    }
    // The comparison is exact: the space that ends the caption of the connection settings is part
    // of the expected text.
    const struct {
        const char* name;
        const char* text;
    } menu[] = {{"N3", "Настройки"},
                {"N6", "Настройки подключения к БД "},
                {"N5", "Справочник цветов"},
                {"N7", "Очистить архив"},
                {"N2", "Помощь"},
                {"N4", "Справка"},
                {"N1", "О программе"}};
    for (const auto& m : menu) {
        SCOPED_TRACE(m.name);
        QObject* item = f1.findChild<QObject*>(m.name);
        ASSERT_NE(item, nullptr);
        // A submenu (QMenu) carries its caption in "title", a plain command (QAction) in "text".
        // Reading a property that an object lacks gives an invalid value, and that selects the
        // other one.
        const QString text = item->property("title").isValid() ? item->property("title").toString()
                                                               : item->property("text").toString();
        EXPECT_EQ(text, QString::fromUtf8(m.text));
    }
    for (const char* name : {"Panel1",       "BannerImage",    "Panel2",
                             "PanelZayavka", "Panel5",         "DateTimeZayavki",
                             "BitBtn1",      "NomerZayavki",   "BitBtn2",
                             "Panel6",       "PathZayavki",    "Panel7",
                             "cxGrid1",      "Panel8",         "Label7",
                             "cxGrid2",      "PanelRaskladka", "PanelSpisRaskladok",
                             "Label1",       "cxGrid3",        "PanelSpisSodRaskladok",
                             "Label3",       "cxGrid4",        "Panel17",
                             "ProgressBar1", "StatusBar1",     "MainMenu1"})
        EXPECT_NE(f1.findChild<QObject*>(name), nullptr) << name;
    EXPECT_EQ(f1.windowTitle(), "Korvane 1.0");
    EXPECT_FALSE(f1.Button3->isEnabled());
    EXPECT_FALSE(f1.PathZayavki->isEnabled());
    // isHidden rather than isVisible: in a window that is never shown every child counts as not
    // visible, whereas isHidden tells whether the panel itself was hidden.
    EXPECT_TRUE(f1.Panel17->isHidden());
    EXPECT_EQ(f1.Panel17->size(), QSize(440, 127));
    EXPECT_EQ(f1.Panel1->height(), 120);
    EXPECT_EQ(f1.PanelSpisRaskladok->height(), 262);
    // The search button carries a picture instead of a caption, so both halves are checked.
    EXPECT_TRUE(f1.BitBtn1->text().isEmpty());
    EXPECT_FALSE(f1.BitBtn1->icon().isNull());
}

TEST_F(MainWindowLayout, RowCountOfADataSource) {
    // A missing source counts as zero rows, and so does one that nothing has been loaded into, so
    // callers need no check of their own.
    EXPECT_EQ(TForm1::DataSourceRowCount(nullptr), 0);
    EXPECT_EQ(TForm1::DataSourceRowCount(dm.dsApplicate), 0);
}

} // namespace

namespace {

// Prints from the main window and reads the files back. Where a file is to be written, its name is
// queued in prompts before the click, and the save dialog takes it from there.
class LayoutReportButtonsTest : public AppTest {};

TEST_P(LayoutReportButtonsTest, PrintButtonsWriteAllPalletsOrTheShownOneAndOpenTheWorkbook) {
    copyPictures();
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    QTemporaryDir out;
    const QString all = out.filePath("все.xlsx");
    const QString one = out.filePath("один.xlsx");

    prompts.saveFileAnswers = {all};
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    // The numbers are read from the workbook itself: one block for each pallet, in the order of
    // the grid.
    EXPECT_EQ(blockNumbers(all), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(f1.Panel17->isHidden());

    // Row 1 is pallet 2. The second print button follows the pallet shown, so its workbook holds
    // that single block.
    clickRow(f1.cxGrid3, 1);
    prompts.saveFileAnswers = {one};
    QTest::mouseClick(f1.Button2, Qt::LeftButton);
    EXPECT_EQ(blockNumbers(one), QStringList{"2"});

    // Two equal entries, one for each dialog so far. This and the two checks after it are exact
    // lists, so they have to come before the PDF print below adds a third entry to them.
    EXPECT_EQ(prompts.filters,
              QStringList(2, "Таблицы|*.xlsx;*.xls|Документы PDF|*.pdf|Все файлы|*.*"));
    EXPECT_EQ(prompts.openedDocuments, (QStringList{all, one}));
    EXPECT_EQ(prompts.texts(),
              (QStringList{"Отчет сохранён в файл:\n" + all, "Отчет сохранён в файл:\n" + one}));

    // A name ending in .pdf: the same sheets as a PDF document, a page per pallet.
    const QString pdf = out.filePath("все.pdf");
    prompts.saveFileAnswers = {pdf};
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    QFile document(pdf);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPageCount(document.readAll()), 3);
    // value() returns an empty string when there is no third entry, so a document that was not
    // opened fails the comparison instead of reading past the end.
    EXPECT_EQ(prompts.openedDocuments.value(2), pdf);
}

TEST_P(LayoutReportButtonsTest, CancelledSaveDialogWritesNothing) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    // Nothing is queued for either dialog, which counts as cancelling. Two recorded filters show
    // that both buttons got as far as asking.
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    QTest::mouseClick(f1.Button2, Qt::LeftButton);
    EXPECT_EQ(prompts.filters.size(), 2);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.openedDocuments.isEmpty());
    EXPECT_TRUE(f1.Panel17->isHidden());
}

// "Очистить архив" leaves the deleted order on screen; printing it says that the order is gone
// and writes nothing, instead of an empty workbook reported as saved.
TEST_P(LayoutReportButtonsTest, PrintingAnOrderClearedFromTheArchiveSaysSoAndWritesNothing) {
    copyPictures();
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    // Moves the order into the archive behind the window's back, so that the clearing below
    // deletes the very order still on screen.
    f1.DataModule1().Archivate();
    f1.N7->trigger();
    ASSERT_EQ(scalar("select count(*) from Applicates_archive").toInt(), 0);
    // The buttons must still be on, since a click on a disabled button does nothing and the
    // refusals below would never be asked for.
    ASSERT_TRUE(f1.Button1->isEnabled());
    ASSERT_TRUE(f1.Button2->isEnabled());
    // Drops the question asked by the clearing, so that the list compared below holds only the
    // three refusals.
    prompts.messages.clear();
    QTemporaryDir out;
    const QString all = out.filePath("все.xlsx");
    const QString one = out.filePath("один.pdf");
    const QString labels = out.filePath("этикетки.pdf");
    // One name for each of the three clicks, used in this order.
    prompts.saveFileAnswers = {all, one, labels};
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    QTest::mouseClick(f1.Button2, Qt::LeftButton);
    QTest::mouseClick(f1.Button5, Qt::LeftButton);

    const QString gone = "Заявки № ФС-0457 больше нет в базе данных: раскладка не сохранена.";
    EXPECT_EQ(prompts.texts(),
              (QStringList{gone, gone,
                           "Заявки № ФС-0457 больше нет в базе данных: этикетки не сохранены."}));
    EXPECT_FALSE(QFileInfo::exists(all));
    EXPECT_FALSE(QFileInfo::exists(one));
    // An empty folder covers the labels file too, and also a file left under some other name.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    EXPECT_TRUE(prompts.openedDocuments.isEmpty());
    EXPECT_TRUE(f1.Panel17->isHidden());
}

// The save dialog's name is written through when it is a link, which stays a link; a FIFO or a
// link to a device is named at once and left as it was.
TEST_P(LayoutReportButtonsTest, ALinkIsWrittenThroughAndNoOtherKindOfFileIsReplaced) {
    copyPictures();
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    QTemporaryDir out;
    const QString target = out.filePath("отчёт.xlsx");
    const QString link = out.filePath("ссылка.xlsx");
    ASSERT_TRUE(makeLinkToEmptyFile(link, target));
    prompts.saveFileAnswers = {link};
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    // A save that put a new file in place of the chosen name would turn the link into an ordinary
    // file and leave the target empty.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(blockNumbers(target), (QStringList{"1", "2", "3"}));

    // Opening a FIFO for writing waits until somebody reads from it, so a save that simply opened
    // the name would hang inside the click. The kind of file has to be found out first.
    const QString fifo = out.filePath("канал.xlsx");
    ASSERT_TRUE(makeFifo(fifo));
    const QString device = out.filePath("устройство.xlsx");
    // The name itself is a link, like the one accepted above, but it leads to a device: what
    // counts is the file at its end.
    ASSERT_TRUE(QFile::link("/dev/null", device));
    for (const QString& name : {fifo, device}) {
        prompts.messages.clear();
        prompts.openedDocuments.clear();
        prompts.saveFileAnswers = {name};
        QTest::mouseClick(f1.Button1, Qt::LeftButton);
        ASSERT_EQ(prompts.messages.size(), 1) << name.toStdString();
        EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
        EXPECT_TRUE(prompts.messages[0].text.contains("не является обычным файлом"))
            << prompts.messages[0].text.toStdString();
        EXPECT_TRUE(prompts.openedDocuments.isEmpty());
        EXPECT_TRUE(f1.Panel17->isHidden());
    }
    // Refusing is not enough, the names must also survive: the FIFO is still a FIFO and the link
    // still leads to the device.
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_EQ(QFileInfo(device).symLinkTarget(), "/dev/null");
}

// "Этикетки поддонов": a label for each pallet of the order shown, as a PDF it opens; off while
// the order has no pallets.
TEST_P(LayoutReportButtonsTest, TheLabelsButtonWritesALabelPerPalletAndOpensIt) {
    palletize(orderId("ФС-0457"));
    TForm1& again = openMainWindow();
    ASSERT_TRUE(again.Button5->isEnabled());
    QTemporaryDir out;
    const QString named = out.filePath("этикетки");
    prompts.saveFileAnswers = {named};
    QTest::mouseClick(again.Button5, Qt::LeftButton);
    const QString pdf = named + ".pdf"; // the name the user typed, made a PDF
    QFile document(pdf);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << prompts.texts().join('\n').toStdString();
    // With no label settings written, each of the three pallets gets one label on a page of its
    // own.
    EXPECT_EQ(pdfPageCount(document.readAll()), 3);
    EXPECT_EQ(prompts.filters.value(0), "Документы PDF|*.pdf");
    // The name the dialog proposes is built from the number of the order shown.
    EXPECT_EQ(QFileInfo(prompts.dialogStarts.value(0)).fileName(), "Этикетки ФС-0457.pdf");
    EXPECT_EQ(prompts.openedDocuments, QStringList{pdf});
    EXPECT_EQ(prompts.texts(), QStringList{"Этикетки сохранены в файл:\n" + pdf});

    // Two labels a pallet, four to a sheet, as the settings say; a value they do not know is
    // named and nothing is written.
    writeIni(connectLines(), "AutoObrabotka=false\r\nLabelLayout=a4x4\r\nLabelCopies=2\r\n");
    const QString twice = out.filePath("дважды.pdf");
    prompts.saveFileAnswers = {twice};
    QTest::mouseClick(again.Button5, Qt::LeftButton);
    QFile both(twice);
    ASSERT_TRUE(both.open(QIODevice::ReadOnly)) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(pdfPageCount(both.readAll()), 2); // six labels, four to a sheet
    // The number of copies is now a word. The print must stop before the file is created, and the
    // message must quote the key with its value, so that the operator can find the line.
    writeIni(connectLines(), "AutoObrabotka=false\r\nLabelCopies=два\r\n");
    // Cleared so that the text searched below comes from this refusal and not from the two
    // successful saves.
    prompts.messages.clear();
    const QString refused = out.filePath("нет.pdf");
    prompts.saveFileAnswers = {refused};
    QTest::mouseClick(again.Button5, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(refused));
    EXPECT_TRUE(prompts.texts().join('\n').contains("LabelCopies=два"))
        << prompts.texts().join('\n').toStdString();
}

KORVANE_INSTANTIATE_ENGINES(LayoutReportButtonsTest);

} // namespace

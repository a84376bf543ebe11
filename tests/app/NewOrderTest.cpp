// The new order dialog and the "Новая заявка" command from the file dialog to the refreshed list.
#include "AppFixture.h"
#include "HostileSheets.h"
#include "TestWorkbooks.h"

#include <QComboBox>
#include <QStatusBar>
#include <QWindow>

using namespace korvane;
using namespace korvane::test;

namespace {

// The four complaints are joined by "\n\r", in that byte order, and the test compares the whole
// text, so a change of separator or field order in the dialog has to be repeated here. The order
// (number, customer, weight limit, material) is the same as in marks().
const QString AllMissing = "Не заполнено поле № заявки\n\rНе заполнено поле заказчик\n\r"
                           "Не указан максимальный вес поддона\n\rНе выбран материал";

// Drives TForm2 without the main window. The tests fill its public fields and press Save, then
// look at three places: the recorded prompts, the painted fields and the tables.
class NewOrderDialogTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        dialog = std::make_unique<TForm2>(dm(), prompts);
        // The dialog is not shown here, so no window activation can trigger the loading of its
        // lists; the handler is called by hand. Tests that change the tables afterwards have to
        // call it again or really reactivate the window.
        dialog->FormActivate();
    }
    void TearDown() override {
        // Reverse of SetUp: the dialog was built on dm() and prompts, so it goes before the base
        // fixture takes its own state down.
        dialog.reset();
        AppTest::TearDown();
    }
    void choose(const QString& material) {
        // findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) clears the
        // choice. A misspelt material therefore does not fail here but later, as "Не выбран
        // материал".
        dialog->Material->setCurrentIndex(dialog->Material->findText(material));
    }
    // Condenses the painting into one letter per field, in the order number, customer, weight
    // limit, material: "---Y" means that just the material is marked. The comment field is left
    // out; a test that needs it appends its own letter.
    QString marks() const {
        QString result;
        // The casts give the braced list a single element type; the fields have different widget
        // classes, and the loop could not deduce a common one.
        for (const QWidget* field : {static_cast<const QWidget*>(dialog->NZayavki),
                                     static_cast<const QWidget*>(dialog->Zakazchik),
                                     static_cast<const QWidget*>(dialog->MaxWeight),
                                     static_cast<const QWidget*>(dialog->Material)})
            result += TForm2::IsMarked(field) ? 'Y' : '-';
        return result;
    }
    std::unique_ptr<TForm2> dialog;
};

TEST_P(NewOrderDialogTest, EmptyFieldsAreListedInOneMessageAndPaintedYellow) {
    dialog->Button1Click();
    EXPECT_EQ(prompts.texts(), QStringList{AllMissing});
    EXPECT_EQ(marks(), "YYYY");
    // Rejected is also the result of a QDialog that was never finished, so this shows that the
    // click did not accept the dialog. The count of 1 below is the order the fixture starts with.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->NewOrderData().has_value());
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 1);
}

TEST_P(NewOrderDialogTest, OnlyTheMaterialMissingThenSavedTurnsEveryFieldWhite) {
    // Two spaces count as a filled number: the expected message names the material alone, and the
    // mark of the number stays '-'.
    dialog->NZayavki->setText("  ");
    // The apostrophes here and in the comment would end a quoted SQL literal early if the values
    // were pasted into the statement text. The query at the end expects both back unchanged.
    dialog->Zakazchik->setEditText("О'Коннор и партнёры");
    // 1100 is not among the offered limits 900, 1000 and 1200, so this also covers a typed value.
    dialog->MaxWeight->setEditText("1100");
    dialog->Comment->setText("срочно, 'до пятницы'");
    dialog->Button1Click();
    EXPECT_EQ(prompts.texts(), QStringList{"Не выбран материал"});
    EXPECT_EQ(marks(), "---Y");

    dialog->NZayavki->setText("З-77");
    choose("Фиброцементная плита 10 мм (10 мм)");
    dialog->DZayavki->setDate(QDate(2026, 4, 9));
    dialog->Button1Click();
    // The messages are not cleared between the two clicks, so a count that is still 1 means the
    // second click reported nothing.
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(marks(), "----");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->NewOrderData().has_value());
    const int id = dialog->NewOrderData()->orderId;
    // Inner joins return the order only if CustomerID and MatID point to existing rows. The typed
    // customer name and the chosen material are thus checked through their references, and the 10
    // in the result is the width of the 10 mm material.
    EXPECT_EQ(rows(QString("select a.Number, a.Date, c.Name, m.Width, a.Comment, a.MaxW from "
                           "Applicates a join Customers c on c.ID = a.CustomerID join Materials m "
                           "on m.ID = a.MatID where a.ID = %1")
                       .arg(id)),
              QStringList{"З-77|2026-04-09|О'Коннор и партнёры|10|срочно, 'до пятницы'|1100"});
}

TEST_P(NewOrderDialogTest, ListsComeFromTheDatabaseAndASingleMaterialIsChosen) {
    EXPECT_EQ(dialog->Zakazchik->count(), 3);
    EXPECT_EQ(dialog->Material->count(), 4);
    // With four materials nothing is chosen in advance, so the operator has to decide; -1 is the
    // combo box's index for no choice.
    EXPECT_EQ(dialog->Material->currentIndex(), -1);
    EXPECT_EQ(dialog->SelectedMaterialID(), "");
    QStringList weights;
    for (int i = 0; i < dialog->MaxWeight->count(); ++i)
        weights.append(dialog->MaxWeight->itemText(i));
    EXPECT_EQ(weights, (QStringList{"900", "1000", "1200"}));

    // The typed customer stays when the lists are reloaded; one material is chosen in advance.
    dialog->Zakazchik->setEditText("Новый заказчик");
    // Leaves one material of the four, which makes index 0 the expected choice after the reload
    // and lets the scalar query below fetch its ID without a condition.
    exec("delete from Materials where Width <> 8");
    dialog->FormActivate();
    EXPECT_EQ(dialog->Zakazchik->currentText(), "Новый заказчик");
    EXPECT_EQ(dialog->Material->currentIndex(), 0);
    EXPECT_EQ(dialog->SelectedMaterialID(), scalar("select ID from Materials").toString());
}

TEST_P(NewOrderDialogTest, ComingBackFromTheMessageResetsTheDateAndReloadsTheLists) {
    dialog->show();
    dialog->activateWindow();
    // The test depends on a real loss and return of activation, so it waits until the window
    // system has made the dialog active before it goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    dialog->NZayavki->setText("З-79");
    dialog->Zakazchik->setEditText("ИП Кузнецов");
    dialog->MaxWeight->setEditText("1100");
    dialog->Comment->setText("на утро");
    choose("Фиброцементная плита 8 мм (8 мм)");
    // Any day other than today would do: the reset to the current date must be visible afterwards.
    dialog->DZayavki->setDate(QDate(2026, 1, 5));
    // Added behind the open dialog. The customer list can grow from 3 to 4 entries only by being
    // read again.
    exec("insert into Customers (Name, NameSravn) values ('Аист', 'аист')");

    // The message box takes the focus and gives it back when it closes.
    QWidget box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.close();
    // Activation is requested explicitly, because a window system need not hand it back to the
    // dialog when another window closes.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

    EXPECT_EQ(dialog->DZayavki->date(), QDate::currentDate());
    EXPECT_EQ(dialog->Zakazchik->count(), 4);
    EXPECT_EQ(dialog->NZayavki->text(), "З-79");
    EXPECT_EQ(dialog->Zakazchik->currentText(), "ИП Кузнецов");
    EXPECT_EQ(dialog->MaxWeight->currentText(), "1100");
    EXPECT_EQ(dialog->Comment->text(), "на утро");
    // Typed texts survive the reload, but the material chosen above does not: with several
    // materials in the list the choice has to be made again.
    EXPECT_EQ(dialog->SelectedMaterialID(), "");
}

TEST_P(NewOrderDialogTest, RefusedSaveIsShownAndTheDialogStaysOpen) {
    dialog->show();
    dialog->NZayavki->setText("З-78");
    dialog->Zakazchik->setEditText("ИП Кузнецов");
    dialog->MaxWeight->setEditText("1100");
    choose("Фиброцементная плита 8 мм (8 мм)");
    // Renamed after the fixture has filled the lists and the material is chosen, so that the save
    // runs into the missing table. The order count at the end shows that the failed save left no
    // row behind.
    execAsOwner("alter table Customers rename to CustomersGone");
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->NZayavki->text(), "З-78");
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 1);
}

// The dialog checks the bounds through the same function as the command line: a weight limit
// that is no number above 0 or beyond any pallet, or a text too long to store, is named, its
// field painted, and nothing is stored.
TEST_P(NewOrderDialogTest, ValuesBeyondTheLimitsAreNamedAndNothingIsStored) {
    const struct {
        const char* weight;
        QString comment;
        const char* message;
        QString painted; // number, customer, weight, material, comment
    } cases[] = {
        {"0", "", "должен быть числом больше 0 и не больше 10000 кг", "--Y--"},
        {"тяжёлый", "", "должен быть числом больше 0", "--Y--"},
        {"inf", "", "должен быть числом больше 0", "--Y--"},
        {"1100", QString(1001, QLatin1Char('k')), "Слишком длинный комментарий", "----Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        prompts.messages.clear();
        // A new dialog for each case, so that paint and typed values of the previous case cannot
        // pass for results of this one. The messages are cleared for the same reason: the expected
        // count of 1 belongs to this case.
        dialog = std::make_unique<TForm2>(dm(), prompts);
        dialog->FormActivate();
        dialog->NZayavki->setText("З-79");
        dialog->Zakazchik->setEditText("ИП Кузнецов");
        dialog->MaxWeight->setEditText(QString::fromUtf8(c.weight));
        dialog->Comment->setText(c.comment);
        choose("Фиброцементная плита 8 мм (8 мм)");
        dialog->Button1Click();
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].text.contains(QString::fromUtf8(c.message)))
            << prompts.messages[0].text.toStdString();
        // marks() covers four fields; the comment's mark is added as the fifth letter, so "--Y--"
        // is the weight and "----Y" the comment.
        EXPECT_EQ(marks() + (TForm2::IsMarked(dialog->Comment) ? 'Y' : '-'), c.painted);
        EXPECT_FALSE(dialog->NewOrderData().has_value());
        EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 1);
    }
}

// TEST_P bodies run only through an instantiation, so without this line none of the
// NewOrderDialogTest cases would be executed.
KORVANE_INSTANTIATE_ENGINES(NewOrderDialogTest);

TEST(NewOrderDialog, LayoutAndClosingWithoutSaving) {
    RecordingPrompts prompts;
    TDataModule1 dm;
    TForm2 dialog(dm, prompts);
    EXPECT_EQ(dialog.windowTitle(), "Новая заявка");
    EXPECT_EQ(dialog.Label1->text(), "Параметры заявки:");
    EXPECT_TRUE(dialog.Label1->font().bold());
    EXPECT_EQ(dialog.Button1->text(), "Сохранить");
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()); // a fixed border
    EXPECT_GE(dialog.width(), 520);
    EXPECT_TRUE(dialog.Zakazchik->isEditable());
    EXPECT_TRUE(dialog.MaxWeight->isEditable());
    EXPECT_FALSE(dialog.Material->isEditable());
    // The expected Tab order. Seven widgets give six neighbouring pairs to compare; where Tab
    // leads from the Save button is not checked.
    const QList<QWidget*> order = {dialog.DZayavki,  dialog.NZayavki, dialog.Zakazchik,
                                   dialog.MaxWeight, dialog.Material, dialog.Comment,
                                   dialog.Button1};
    for (int i = 0; i + 1 < order.size(); ++i)
        EXPECT_EQ(nextTabStop(order[i]), order[i + 1]) << i;

    // The caption's close button and Alt+F4 reach the window as the window system's close;
    // Escape comes as a key. Each rejects the dialog.
    dialog.show();
    // windowHandle() is null until the native window has been created, so the close below has to
    // come after the window is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.windowHandle()->close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// ---- "Новая заявка" ----------------------------------------------------------------------------

class NewOrderCommandTest : public AppTest {
protected:
    // Takes data rows alone, and orderSheet puts the header above them, so the first data row is
    // row 2 of the sheet. Tests that are about the header itself pass a whole sheet to sheetFile.
    QString orderFile(const Rows& dataRows) { return sheetFile(orderSheet(dataRows)); }
    QString sheetFile(const Rows& sheet) {
        // The name is fixed, so a second call within one test overwrites the earlier workbook.
        // Import one file before preparing the next.
        const QString path = FFiles.filePath("заявка.xlsx");
        writeXlsx(path, bookOf(sheet));
        return path;
    }
    // Answers the new order dialog when the import shows it.
    [[nodiscard]] ModalAnswer answerDialog(const QString& number, const QDate& date) {
        // Has to be arranged before the click on NewZayavka, since that click does not return
        // until the modal dialog has closed. The caller keeps the returned ModalAnswer in a
        // variable until then. The number and the date are captured by value because the arguments
        // may be temporaries that are gone when the dialog opens.
        return whenModalOpen<TForm2>([=, this](TForm2* dialog) {
            dialogShown = true;
            dialog->NZayavki->setText(number);
            dialog->Zakazchik->setEditText("ООО \"Строй Комплекс\"");
            dialog->MaxWeight->setEditText("1000");
            dialog->Material->setCurrentIndex(
                dialog->Material->findText("Фиброцементная плита 8 мм (8 мм)"));
            dialog->DZayavki->setDate(date);
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
            // A refused save leaves the dialog open, and the modal loop would then hold the test
            // forever. The failure is recorded with the prompts' texts and the dialog is closed by
            // force.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog did not save: "
                              << prompts.texts().join('\n').toStdString();
                dialog->done(QDialog::Rejected);
            }
        });
    }
    QStringList listedNumbers(const TForm1& f1) const {
        QStringList numbers;
        for (int r = 0; r < f1.cxGrid1->model()->rowCount(); ++r)
            numbers.append(f1.cxGrid1->cellText(r, 2));
        return numbers;
    }
    // Set by answerDialog and not reset by it; a test that imports twice clears it in between.
    bool dialogShown = false;

private:
    QTemporaryDir FFiles;
};

TEST_P(NewOrderCommandTest, ImportArchivesTheEarlierOrdersAndListsTheNewOrdersDay) {
    TForm1& f1 = openMainWindow();
    const QString file =
        orderFile({{"RAL 7024", 2500, 1200, 8, 5, "фасад"}, {"ral9010", 1200, 3000, 8, 12, C()}});
    prompts.openFileAnswers = {file};
    // A fixed day of its own: the main window must move its date to the new order's day, and the
    // list for that day then holds this single order.
    const QDate day(2026, 5, 20);
    const ModalAnswer answer = answerDialog("НЗ-1", day);
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);

    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(f1.PathZayavki->text(), file);
    EXPECT_EQ(rows("select Number from Applicates"), QStringList{"НЗ-1"});
    EXPECT_EQ(scalar("select count(*) from Applicates_archive").toInt(), 3);
    // The second row was given as "ral9010", 1200 by 3000. It is stored under the colour code RAL
    // 9010 with the sides exchanged to 3000 by 1200, and its blank comment is replaced by the note
    // about the turned sheet. The first row already has its longer side first and keeps both size
    // and comment.
    EXPECT_EQ(
        rows("select ap.Width, ap.Height, c.Code, ap.Quantity, coalesce(ap.Comment, '') "
             "from ApplicatePositions ap join Colors c on c.ID = ap.ColorID order by ap.ID"),
        (QStringList{"2500|1200|RAL 7024|5|фасад", "3000|1200|RAL 9010|12|Лист повернут на 90"}));
    EXPECT_EQ(f1.DateTimeZayavki->date(), day);
    EXPECT_EQ(listedNumbers(f1), QStringList{"НЗ-1"});
    EXPECT_EQ(f1.cxGrid2->model()->rowCount(), 2);
    // Not calculated yet: the calculation is offered, nothing to print.
    EXPECT_TRUE(f1.Button3->isEnabled());
    EXPECT_FALSE(f1.Button1->isEnabled());
    EXPECT_FALSE(f1.Button2->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(NewOrderCommandTest, TickedBoxCalculatesTheImportedOrderAtOnce) {
    TForm1& f1 = openMainWindow();
    f1.CheckBox1->setChecked(true);
    prompts.openFileAnswers = {
        orderFile({{"RAL 7024", 2500, 1200, 8, 40, C()}, {"RAL 7024", 3000, 1200, 8, 30, C()}})};
    const ModalAnswer answer = answerDialog("НЗ-2", QDate::currentDate());
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);

    EXPECT_EQ(f1.StatusText(), "Расчет завершен");
    EXPECT_GT(scalar("select count(*) from Palletes").toInt(), 0);
    // The order is dated today, and the fixture's archived orders are listed under today as well,
    // so the test looks at the first entry instead of expecting a list of one.
    EXPECT_EQ(listedNumbers(f1).first(), "НЗ-2");
    EXPECT_GT(f1.cxGrid3->model()->rowCount(), 0);
    // The reverse of the state after an import without calculation: nothing left to calculate, and
    // both printing buttons open.
    EXPECT_FALSE(f1.Button3->isEnabled());
    EXPECT_TRUE(f1.Button1->isEnabled());
    EXPECT_TRUE(f1.Button2->isEnabled());
}

TEST_P(NewOrderCommandTest, RefusedSheetStoresNoOrderAndListsThatDaysArchivedOrders) {
    TForm1& f1 = openMainWindow();
    f1.DateTimeZayavki->setDate(QDate::currentDate());
    // Thickness 9 matches no material. No answer for the dialog is prepared, because the sheet has
    // to be refused before the dialog would open.
    prompts.openFileAnswers = {orderFile({{"RAL 7024", 2500, 1200, 9, 5, C()}})};
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);

    EXPECT_EQ(prompts.texts(),
              QStringList{"Выполнение обработки заявки прервано, так как файл заявки содержит "
                          "некорректные данные, пожалуйста проверьте заявку"});
    // The box's details give the reason: the thickness, where it stands, what to do.
    ASSERT_EQ(prompts.messages.size(), 1);
    // Row 2 is the first data row, as the header takes row 1; column D is the fourth cell, where
    // the 9 stands.
    EXPECT_TRUE(prompts.messages[0].details.contains(
        "Нет материала толщиной 9 (строка 2, столбец D («Толщина»)"))
        << prompts.messages[0].details.toStdString();
    // Zero although the fixture starts with one order: the earlier orders are archived even when
    // the sheet is then refused. That is why today's list still shows three.
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 0);
    EXPECT_EQ(f1.DateTimeZayavki->date(), QDate::currentDate());
    EXPECT_EQ(listedNumbers(f1).size(), 3);
}

// An operator who chose the wrong file closes the dialog instead of inventing an order: filled in
// or not, nothing of the order is stored, and the message says that the order was not loaded.
TEST_P(NewOrderCommandTest, ClosingTheDialogStoresNoOrderAndSaysSo) {
    const std::function<void(TForm2*)> closings[] = {
        [](TForm2* dialog) { dialog->windowHandle()->close(); },
        [](TForm2* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
    };
    TForm1& f1 = openMainWindow();
    const QString file = orderFile({{"RAL 7024", 2500, 1200, 8, 5, "фасад"}});
    for (const auto& close : closings) {
        prompts.messages.clear();
        prompts.openFileAnswers = {file};
        bool closed = false;
        const ModalAnswer answer = whenModalOpen<TForm2>([&](TForm2* dialog) {
            dialog->NZayavki->setText("НЗ-9");
            close(dialog);
            // Noted before the fallback below, which closes the dialog by force to end the modal
            // loop. A way of closing that has no effect is thus still reported by the check after
            // the click.
            closed = !dialog->isVisible();
            if (!closed)
                dialog->done(QDialog::Rejected);
        });
        QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);

        EXPECT_TRUE(closed);
        EXPECT_EQ(prompts.texts(), QStringList{"Заявка не сохранена, её позиции не загружены"});
        EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 0);
        EXPECT_EQ(scalar("select count(*) from ApplicatePositions").toInt(), 0);
        // The second pass archives whatever the first one left in Applicates, so a wrongly stored
        // order could have moved here and escaped the count above.
        EXPECT_EQ(scalar("select count(*) from Applicates_archive where Number = 'НЗ-9'").toInt(),
                  0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_P(NewOrderCommandTest, UnreadableFileIsShownAsAnErrorAndTheCursorComesBack) {
    TForm1& f1 = openMainWindow();
    QTemporaryDir folder;
    const QString broken = folder.filePath("сломано.xlsx");
    // Plain text under an .xlsx name: the file exists and can be opened, but it is no workbook.
    writeFile(broken, "это не книга");
    prompts.openFileAnswers = {broken};
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
    // The chosen path is shown even though reading the file failed.
    EXPECT_EQ(f1.PathZayavki->text(), broken);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A package beyond a limit of the sheet readers: one error box naming the file and the limit, no
// dialog, and the tables as before (the earlier orders archived already).
TEST_P(NewOrderCommandTest, PackagesBeyondAReaderLimitAreShownInAnErrorBoxAndStoreNothing) {
    TForm1& f1 = openMainWindow();
    // The import archives the earlier orders before it refuses a package. Doing that first makes
    // the snapshot below comparable; otherwise the first import would change the tables by
    // archiving alone.
    dm().Archivate();
    const QStringList before = importedTablesRows(connection());
    QTemporaryDir folder;
    for (const ReaderLimitPackage& package : readerLimitPackages()) {
        SCOPED_TRACE(package.name.toStdString());
        const QString path = folder.filePath("заявка." + package.extension);
        package.write(path);
        prompts.messages.clear();
        prompts.openFileAnswers = {path};
        QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
        EXPECT_TRUE(prompts.messages[0].text.contains(package.refusal))
            << prompts.messages[0].text.toStdString();
        EXPECT_TRUE(prompts.messages[0].text.contains(path))
            << prompts.messages[0].text.toStdString();
        EXPECT_EQ(importedTablesRows(connection()), before);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Packages with the same extension share this path, so the file is removed before the next
        // one is written.
        QFile::remove(path);
    }
}

TEST_P(NewOrderCommandTest, HeaderBelowTitleLinesIsFoundAndASheetWithoutOneStoresNothing) {
    TForm1& f1 = openMainWindow();
    // Three rows stand above the header: a title, a line whose first cell is blank, and a row
    // without cells. The search must pass all of them and find the header in the fourth row.
    Rows titled{{"Заявка на поставку № 77 от 15.12.2026"}, {C(), "Заказчик: ООО «Фасад»"}, {}};
    titled.append(
        orderSheet({{"RAL 7024", 2500, 1200, 8, 5, "фасад"}, {"RAL 9010", 1200, 3000, 8, 12}}));
    prompts.openFileAnswers = {sheetFile(titled)};
    const ModalAnswer answer = answerDialog("НЗ-77", QDate::currentDate());
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(rows("select ap.Width, ap.Height, ap.Quantity from ApplicatePositions ap order by "
                   "ap.ID"),
              (QStringList{"2500|1200|5", "3000|1200|12"}));
    // The number typed in the dialog, not the 77 from the sheet's title line.
    EXPECT_EQ(f1.Label7->text(), "НЗ-77");
    EXPECT_EQ(f1.cxGrid2->model()->rowCount(), 2);

    // No row holds a keyword: the abort message, no order and no dialog.
    dialogShown = false;
    prompts.openFileAnswers = {sheetFile({{"Заявка № 78"}, {"RAL 7024", 2500, 1200, 8, 5}})};
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(prompts.texts(),
              QStringList{"Выполнение обработки заявки прервано, так как файл заявки содержит "
                          "некорректные данные, пожалуйста проверьте заявку"});
    // The order НЗ-77 from the first import is gone from the current tables too, since the second
    // import archived it before refusing the sheet.
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from ApplicatePositions").toInt(), 0);
}

TEST_P(NewOrderCommandTest, HeaderWithoutAKeywordReportsTheRowsInsteadOfShiftingColumns) {
    TForm1& f1 = openMainWindow();
    // No thickness column: the quantity must not slide into the thickness field.
    prompts.openFileAnswers = {sheetFile({{"Цвет", "Длина", "Ширина", "Количество", "Комментарий"},
                                          {"RAL 7024", 2500, 1200, 8, "фасад"},
                                          {"RAL 9010", 3000, 1200, 12, C()}})};
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    EXPECT_FALSE(dialogShown);
    // The expected text shows the mapping: 8 stays in the quantity's place and the thickness
    // before it is blank. Five columns allow five cells, namely colour, two sizes, the blank
    // thickness and the quantity, so the comment "фасад" as the sixth is cut off. Rows are counted
    // from 0, without the header.
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
    // A line has as many cells as the sheet has columns: the comment falls off the end.
    EXPECT_TRUE(prompts.messages[0].text.contains("Строка 0 | RAL 7024 | 2500 | 1200 |  | 8 | "
                                                  "\r\nСтрока 1 | RAL 9010 | 3000 | 1200 |  | "
                                                  "12 | \r\n"))
        << prompts.messages[0].text.toStdString();
    // Unlike the abort message for a sheet without any header, this report is accompanied by one
    // recorded quit request.
    EXPECT_EQ(prompts.quitCalls, 1);
    EXPECT_EQ(scalar("select count(*) from Applicates").toInt(), 0);
}

KORVANE_INSTANTIATE_ENGINES(NewOrderCommandTest);

} // namespace

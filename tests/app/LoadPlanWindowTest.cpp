// "План погрузки" beside the print buttons and the truck dictionary, on the real windows.
#include "AppFixture.h"
#include "LoadPlanForm.h"
#include "PdfPages.h"
#include "TruckTypesForm.h"

#include <QComboBox>
#include <QSpinBox>
#include <QTableWidget>

using namespace korvane;
using namespace korvane::test;

namespace {

// Drives the loading plan window and the truck dictionary with real clicks and compares what they
// show, print and store. A test that needs pallets makes them before the main window opens,
// because the button states are read right after opening. A modal window holds the click that
// opens it until it closes, so the checks on it sit in a lambda handed to whenModalOpen
// beforehand. File names for the save dialog are queued in prompts, which also records the
// messages and the opened documents.
class LoadPlanWindowTest : public AppTest {};

TEST_P(LoadPlanWindowTest, ThePlanShowsTheOrdersTrucksForTheTypeChosenAndPrintsIt) {
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    ASSERT_TRUE(f1.Button6->isEnabled());
    EXPECT_EQ(f1.Button6->text(), "План погрузки");
    QTemporaryDir out;
    const QString named = out.filePath("план");
    // Taken before the plan opens and compared at the end: changing the truck and printing must
    // leave the stored pallets alone.
    const QStringList before = rows("select * from Palletes order by ID");
    // Registered before the click on Button6. The lambda has to end by closing the form, or that
    // click would not return.
    const ModalAnswer answer = whenModalOpen<TLoadPlanForm>([&](TLoadPlanForm* form) {
        EXPECT_EQ(form->windowTitle(), "План погрузки: заявка № ФС-0457");
        EXPECT_EQ(form->ComboTruck->count(), 3);
        EXPECT_EQ(form->ComboTruck->currentText(), "Полуприцеп 13,6 м");
        EXPECT_EQ(form->plan().truck.name, "Полуприцеп 13,6 м");
        EXPECT_TRUE(form->LabelSummary->text().startsWith("Машин: 1"))
            << form->LabelSummary->text().toStdString();
        EXPECT_EQ(form->Grid->rowCount(), 3); // the order's three pallets
        form->ComboTruck->setCurrentIndex(2);
        EXPECT_EQ(form->plan().truck.name, "Грузовик 6 м, 5 т");
        // The queued name has no extension, yet the document opened must be "план.pdf": the form
        // adds the suffix.
        prompts.saveFileAnswers = {named};
        QTest::mouseClick(form->ButtonPrint, Qt::LeftButton);
        QTest::mouseClick(form->ButtonClose, Qt::LeftButton);
    });
    QTest::mouseClick(f1.Button6, Qt::LeftButton);
    const QString pdf = named + ".pdf";
    EXPECT_EQ(prompts.openedDocuments, QStringList{pdf})
        << prompts.texts().join('\n').toStdString();
    const QStringList pages = pdfPageTexts(pdf);
    if (!pages.isEmpty()) {
        EXPECT_TRUE(pages[0].contains("Грузовик 6 м, 5 т")) << pages[0].toStdString();
    }
    EXPECT_EQ(rows("select * from Palletes order by ID"), before);
}

TEST_P(LoadPlanWindowTest, ThePlanIsOffWhereThePrintButtonsAreOff) {
    TForm1& f1 = openMainWindow(); // today's orders have no pallets yet
    // Compared with the print button first, so that the two cannot drift apart, then checked to be
    // off.
    EXPECT_EQ(f1.Button1->isEnabled(), f1.Button6->isEnabled());
    EXPECT_FALSE(f1.Button6->isEnabled());
}

TEST_P(LoadPlanWindowTest, TheDictionaryAddsATypeThatThePlanThenOffers) {
    TForm1& f1 = openMainWindow();
    const ModalAnswer dictionary = whenModalOpen<TTruckTypesForm>([&](TTruckTypesForm* list) {
        EXPECT_EQ(list->windowTitle(), "Справочник машин");
        EXPECT_EQ(list->Grid->rowCount(), 3);
        EXPECT_EQ(list->Grid->item(0, 0)->text(), "Полуприцеп 13,6 м");
        // A modal window inside a modal window: this handler is registered from within the outer
        // one, before ButtonAdd is clicked.
        const ModalAnswer add = whenModalOpen<TTruckTypeDialog>([&](TTruckTypeDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Новая машина");
            dialog->EditName->setText("Фура 16,5 м");
            dialog->EditLength->setValue(16'500);
            dialog->CheckStacking->setChecked(true);
            dialog->ComboAxles->setCurrentIndex(1);
            dialog->EditFront->setValue(1'400);
            dialog->EditRear->setValue(900); // ahead of the kingpin: refused, the dialog stays
            QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
            EXPECT_TRUE(dialog->isVisible());
            // 12 000 lies behind the front value of 1 400 where 900 did not, so the second OK
            // closes the dialog.
            dialog->EditRear->setValue(12'000);
            dialog->EditFrontLimit->setValue(12'000);
            dialog->EditRearLimit->setValue(24'000);
            QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
        });
        QTest::mouseClick(list->ButtonAdd, Qt::LeftButton);
        EXPECT_EQ(list->Grid->rowCount(), 4);
        EXPECT_EQ(list->Grid->item(3, 0)->text(), "Фура 16,5 м");
        QTest::mouseClick(list->ButtonOk, Qt::LeftButton);
    });
    f1.N8->trigger();
    // One message in all: the first OK is refused, the second OK and the dictionary's own OK are
    // silent.
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].text.contains("должна стоять позади"))
        << prompts.messages[0].text.toStdString();
    // The stored row holds the corrected 12 000, not the refused 900; the ticked box is kept as 1
    // and axle choice 1 as "semi".
    EXPECT_EQ(rows("select Name, Length, Stacking, AxleKind, FrontAxle, RearAxle from Trucks "
                   "where Name = 'Фура 16,5 м'"),
              QStringList{"Фура 16,5 м|16500|1|semi|1400|12000"});
}

KORVANE_INSTANTIATE_ENGINES(LoadPlanWindowTest);

} // namespace

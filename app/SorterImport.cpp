// "Новая заявка": the archiving, the order import with its new-order dialog, and the order shown
// afterwards.
#include "Sorter.h"

#include "OffLimitsFiles.h"
#include "WidgetHelpers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>

namespace korvane {

void TForm1::NewZayavkaClick() {
    FPrintingHeld = true;
    UpdateCommands();
    const QString path =
        FPrompts.openFileName(QString::fromUtf8(OrderFileFilter), settings().fileDialogFolder());
    if (path.isEmpty())
        return;
    settings().writeFileDialogFolder(path);
    // A file of the open database is refused before the working orders are archived.
    RefuseOffLimits(path);
    TWaitCursor wait;
    FDataModule.Archivate();
    PathZayavki->setText(path);
    const TOrderImportResult result =
        TOrderImport(FDataModule, FPrompts, *this).ImportOrderFile(path);
    ShowNewestOrderDate();
    RefreshApplications(PickedDayCondition());
    // A calculation run after the import says its own outcome.
    if (result.outcome == TOrderImportResult::Outcome::Imported && !CheckBox1->isChecked())
        setStatus(QStringLiteral("Заявка № %1 загружена, позиций: %2")
                      .arg(FImportedNumber)
                      .arg(result.positions));
}

void TForm1::ShowNewestOrderDate() {
    const QDate newest = FDataModule.NewestOrderDate();
    if (newest.isValid())
        DateTimeZayavki->setDate(newest);
}

std::optional<TNewOrderData> TForm1::ShowNewOrderDialog(TOrderSave& save) {
    if (!FForm2)
        FForm2 = new TForm2(FDataModule, FPrompts, this);
    QPointer<TForm2> dialog = FForm2;
    dialog->SetOrderSave(&save);
    dialog->exec();
    if (!dialog)
        return std::nullopt;
    dialog->SetOrderSave(nullptr);
    const std::optional<TNewOrderData> order = dialog->NewOrderData();
    FImportedNumber = order ? order->number : QString();
    return order;
}

bool TForm1::AutoCalculation() {
    return CheckBox1->isChecked();
}

void TForm1::RunCalculation() {
    CheckProgress();
}

// The order list shown after the import holds the new order without pallets, and the command
// rule offers its calculation from there.
void TForm1::EnableCalculation() {
    UpdateCommands();
}

} // namespace korvane

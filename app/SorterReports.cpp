// The main window's print buttons: the layout workbook of the order shown, or of its pallet shown,
// and the labels of the order's pallets.
#include "Sorter.h"

#include "PalletLabels.h"
#include "RegularFile.h"
#include "SheetPdf.h"
#include "WidgetHelpers.h"

#include <QDir>
#include <QLabel>

namespace korvane {

void TForm1::Button1Click() {
    RunLayoutReport(false);
}

void TForm1::Button2Click() {
    RunLayoutReport(true);
}

std::optional<TLayoutReportRequest> TForm1::ShownReportRequest(bool onePallet) const {
    const TQuery& orders = FDataModule.QApplicates;
    if (!orders.isOpen() || orders.eof() || orders.isNull(QStringLiteral("ID")))
        return std::nullopt;
    const int order = orders.asInteger(QStringLiteral("ID"));
    const QString number = orders.asString(QStringLiteral("Number"));
    if (!onePallet)
        return TLayoutReportRequest::AllPallets(order, number);
    const TQuery& pallets = FDataModule.QPallets;
    bool numbered = false;
    const int shownNumber = Label3->text().trimmed().toInt(&numbered);
    if (!pallets.isOpen() || pallets.eof() || pallets.isNull(QStringLiteral("id")) || !numbered)
        return std::nullopt;
    return TLayoutReportRequest::OnePallet(order, pallets.asInteger(QStringLiteral("id")),
                                           shownNumber, number);
}

void TForm1::RunLayoutReport(bool onePallet) {
    // A report during a run would print pallets the run is still moving, and take its panel.
    if (FCalcRunning)
        return;
    const QString proposed =
        QDir(settings().fileDialogFolder())
            .filePath(LayoutReportFileName(Label1->text(), onePallet ? Label3->text() : QString()));
    const QString fileName = FPrompts.saveFileName(QString::fromUtf8(FileFilter), proposed);
    if (fileName.isEmpty())
        return;
    settings().writeFileDialogFolder(fileName);
    // A folder, FIFO or device, or a file of the open database, under the chosen name is named at
    // once and left alone.
    RegularWriteTarget(fileName);
    const std::optional<TLayoutReportRequest> request = ShownReportRequest(onePallet);
    if (!request) {
        FPrompts.message(ReportFailedMessage, IPrompts::Icon::None);
        return;
    }
    SaveLayoutReport({FDataModule, FPrompts, *Panel17, FProgramFolder}, *request, fileName);
}

void TForm1::Button5Click() {
    if (FCalcRunning || !FDataModule.QApplicates.isOpen() || FDataModule.QApplicates.eof())
        return;
    const int order = FDataModule.QApplicates.asInteger(QStringLiteral("ID"));
    const QString number = FDataModule.QApplicates.asString(QStringLiteral("Number"));
    QString fileName =
        FPrompts.saveFileName(QString::fromUtf8(LabelFileFilter),
                              QDir(settings().fileDialogFolder()).filePath(LabelsFileName(number)));
    if (fileName.isEmpty())
        return;
    settings().writeFileDialogFolder(fileName);
    if (!IsPdfFileName(fileName))
        fileName += QStringLiteral(".pdf");
    RegularWriteTarget(fileName);
    const TSettingsFile labelSettings = settings();
    // The operator knows the order by its number, not by its key.
    if (!FDataModule.OrderStored(order))
        throw Exception(QStringLiteral("Заявки № %1 больше нет в базе данных: этикетки не "
                                       "сохранены.")
                            .arg(number));
    TLabelPrinting printing;
    printing.layout = LabelLayoutSetting(labelSettings.labelLayout());
    printing.copies = LabelCopiesSetting(labelSettings.labelCopies());
    {
        TWaitCursor wait;
        TPalletLabels(FDataModule.ADOConnection1)
            .print(order, std::nullopt, fileName, printing, labelSettings.gs1CompanyPrefix());
    }
    FPrompts.openDocument(fileName);
    FPrompts.message(LabelsSavedMessage + QLatin1Char('\n') + fileName,
                     IPrompts::Icon::Information);
}

} // namespace korvane

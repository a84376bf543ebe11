// The main window's print buttons: the layout workbook of the order shown, or of its pallet shown.
#include "Sorter.h"

#include "RegularFile.h"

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
    if (!onePallet)
        return TLayoutReportRequest::AllPallets(order);
    const TQuery& pallets = FDataModule.QPallets;
    bool numbered = false;
    const int shownNumber = Label3->text().trimmed().toInt(&numbered);
    if (!pallets.isOpen() || pallets.eof() || pallets.isNull(QStringLiteral("id")) || !numbered)
        return std::nullopt;
    return TLayoutReportRequest::OnePallet(order, pallets.asInteger(QStringLiteral("id")),
                                           shownNumber);
}

void TForm1::RunLayoutReport(bool onePallet) {
    // A report during a run would print pallets the run is still moving, and take its panel.
    if (FCalcRunning)
        return;
    const QString proposed = QDir(settings().fileDialogFolder())
                                 .filePath(LayoutReportFileName(
                                     Label1->text(), onePallet ? Label3->text() : QString()));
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

} // namespace korvane

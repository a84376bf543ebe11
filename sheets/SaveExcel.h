#pragma once

#include <QString>

namespace korvane {

class IPrompts;
class TDataModule1;

// Progress of a layout report, shown by the main window on its progress panel and by the command
// line as a bar. Called on the thread that runs the report.
class IReportProgress {
public:
    virtual ~IReportProgress() = default;
    // The progress panel appears; its bar keeps the position it has.
    virtual void start() = 0;
    // The number of pallets the report writes.
    virtual void setMaximum(int maximum) = 0;
    // One more pallet written: the position advances by one.
    virtual void step() = 0;
    virtual void setPosition(int position) = 0;
    // The progress panel goes away.
    virtual void end() = 0;
};

// What the report reads besides the file name and the mode.
struct TLayoutReportContext {
    TDataModule1& dataModule; // the current order (QApplicates) and, in mode "2", pallet (QPallets)
    IPrompts& prompts;        // messages and opening the saved file
    IReportProgress& progress;
    QString programFolder;     // the logo lies in its "resources" folder
    QString shownPalletNumber; // the number the main window shows for the current pallet (mode "2")
};

// Mode "2" reports the current pallet; any other mode every pallet of the current order.
inline const QString CurrentPalletMode = QStringLiteral("2");
inline const QString AllPalletsMode = QStringLiteral("1");

inline const QString ReportSavedMessage = QStringLiteral("Отчет сохранён в файл:");
inline const QString ReportFailedMessage = QStringLiteral("Ошибка формирования ракладки!");

// The name the save dialog offers for a report: "Раскладка СК-114.xlsx" for every pallet of the
// order, "Раскладка СК-114 поддон 3.xlsx" for one (an empty pallet number). Characters a file
// name cannot hold on this or a Windows desktop become "_".
QString LayoutReportFileName(const QString& orderNumber, const QString& palletNumber);

// Writes the pallet layout workbook of the current order under the file name, opens it for the
// user and tells them where it is; on any failure tells them it failed and writes nothing under
// that name. Returns whether the workbook was saved; the cause of a failure goes to *failure.
bool SaveLayoutReport(const TLayoutReportContext& context, const QString& fileName,
                      const QString& mode, QString* failure = nullptr);

} // namespace korvane

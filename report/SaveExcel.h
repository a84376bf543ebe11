#pragma once

#include <QString>
#include <optional>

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

// What the report reads besides the request and the file name.
struct TLayoutReportContext {
    TDataModule1& dataModule; // the connection and the scratch query the report reads through
    IPrompts& prompts;        // messages and opening the saved file
    IReportProgress& progress;
    QString programFolder; // the logo lies in its "resources" folder
};

// What a layout report shows: every pallet of an order, numbered 1, 2, 3, ... in the order of
// the pallet list, or one pallet of it under the number the pallet list shows for it. The main
// window fills it from the rows it shows, the command line from the keys it is given.
struct TLayoutReportRequest {
    int order = 0;
    std::optional<int> pallet; // only this pallet; every pallet of the order when empty
    int shownNumber = 0;       // the number the one pallet is shown under
    QString orderNumber;       // the order's own number ("ФС-0457"), named when it is gone

    static TLayoutReportRequest AllPallets(int order, const QString& orderNumber = QString()) {
        return {order, std::nullopt, 0, orderNumber};
    }
    static TLayoutReportRequest OnePallet(int order, int pallet, int shownNumber,
                                          const QString& orderNumber = QString()) {
        return {order, pallet, shownNumber, orderNumber};
    }
};

// The request for an order, or for one of its pallets under the number the order's pallet list
// shows for it, by their keys; throws when the order, or the pallet in it, is not found.
TLayoutReportRequest LayoutReportRequest(TDataModule1& dataModule, int order,
                                         std::optional<int> pallet);

inline const QString ReportSavedMessage = QStringLiteral("Отчет сохранён в файл:");
inline const QString ReportFailedMessage = QStringLiteral("Ошибка формирования ракладки!");

// The name the save dialog offers for a report: "Раскладка СК-114.xlsx" for every pallet of the
// order, "Раскладка СК-114 поддон 3.xlsx" for one (an empty pallet number). Characters a file
// name cannot hold on this or a Windows desktop become "_".
QString LayoutReportFileName(const QString& orderNumber, const QString& palletNumber);

// Writes the pallet layout workbook of the request under the file name, opens it for the user
// and tells them where it is; on any failure tells them it failed (that the order is gone when it
// was deleted since it was listed) and writes nothing under that name. Returns whether the
// workbook was saved; the cause of a failure goes to *failure.
bool SaveLayoutReport(const TLayoutReportContext& context, const TLayoutReportRequest& request,
                      const QString& fileName, QString* failure = nullptr);

} // namespace korvane

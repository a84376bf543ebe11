/*
 * Drives one spreadsheet application through the shared ExcelApp pointer and reads a workbook's
 * cells with it. StartExcel, AttachRunningExcel and StopExcel turn exceptions into false;
 * PrepareExcel turns that false back into exceptions worded for the operator, so FetchUsedRange
 * can use ExcelApp without a null test.
 */
#include "OpenExcel.h"

#include "Exception.h"

#include <QScopeGuard>

namespace korvane {

std::shared_ptr<TExcelApplication> ExcelApp;

bool StartExcel(bool EnableEvents, bool Visible) {
    try {
        ExcelApp = TExcelApplication::Create();
        ExcelApp->SetEnableEvents(EnableEvents);
        ExcelApp->SetVisible(Visible);
        return true;
    } catch (...) {
        return false;
    }
}

bool AttachRunningExcel() {
    try {
        std::shared_ptr<TExcelApplication> running = TExcelApplication::Running();
        if (!running)
            return false;
        ExcelApp = std::move(running);
        return true;
    } catch (...) {
        return false;
    }
}

bool StopExcel() {
    try {
        if (!ExcelApp)
            return false;
        if (ExcelApp->Visible())
            ExcelApp->SetVisible(false);
        ExcelApp->Quit();
        ExcelApp.reset();
        return true;
    } catch (...) {
        return false;
    }
}

bool PrepareExcel() {
    bool ready = true;
    if (AttachRunningExcel()) {
        if (!StopExcel())
            throw Exception(
                QStringLiteral("Ошибка остановки Excel. Завершите процесс Excel вручную "
                               "и повторите попытку"));
        ready = false;
    }
    if (!StartExcel(false, false))
        throw Exception(QStringLiteral("Ошибка запуска Excel"));
    return ready;
}

TCellArray FetchUsedRange(const QString& path) {
    PrepareExcel();
    // Set after PrepareExcel has returned, so from here on StopExcel runs whether the read
    // succeeds or Open throws. Its result is dropped; range is declared later and so is destroyed
    // before it runs.
    const auto release = qScopeGuard([] { StopExcel(); });
    ExcelApp->Open(path);
    const TExcelRange range = ExcelApp->ActiveWorkbook().ActiveSheet().UsedRange();
    return range.Value();
}

} // namespace korvane

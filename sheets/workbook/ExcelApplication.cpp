/*
 * Keeps spreadsheet application instances inside this process, with a table through which a
 * running one can be found. Create() lists an instance by weak reference, so the shared_ptr its
 * callers hold is what keeps it alive. Open() appends what ReadActiveSheet returns, and the
 * workbook appended last is the active one. Once Quit() has run, the methods guarded by
 * requireRunning() throw.
 */
#include "ExcelApplication.h"

#include "Exception.h"
#include "SheetReader.h"

#include <algorithm>

namespace korvane {

namespace {

// The running-object table of this process: instances that have not quit, oldest first.
std::vector<std::weak_ptr<TExcelApplication>>& runningTable() {
    static std::vector<std::weak_ptr<TExcelApplication>> table;
    return table;
}

void pruneRunningTable() {
    auto& table = runningTable();
    table.erase(std::remove_if(table.begin(), table.end(),
                               [](const std::weak_ptr<TExcelApplication>& entry) {
                                   // An entry goes when its instance is destroyed, or has quit
                                   // while somebody still holds it.
                                   const auto app = entry.lock();
                                   return !app || app->HasQuit();
                               }),
                table.end());
}

} // namespace

std::shared_ptr<TExcelApplication> TExcelApplication::Create() {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<TExcelApplication> app(new TExcelApplication());
    pruneRunningTable();
    runningTable().push_back(app);
    return app;
}

std::shared_ptr<TExcelApplication> TExcelApplication::Running() {
    pruneRunningTable();
    return runningTable().empty() ? nullptr : runningTable().front().lock();
}

TExcelApplication::~TExcelApplication() = default;

void TExcelApplication::requireRunning() const {
    if (FQuit)
        throw Exception(QStringLiteral("Приложение электронных таблиц уже завершено"));
}

bool TExcelApplication::Visible() const {
    requireRunning();
    return FVisible;
}

void TExcelApplication::SetVisible(bool visible) {
    requireRunning();
    FVisible = visible;
}

bool TExcelApplication::EnableEvents() const {
    requireRunning();
    return FEnableEvents;
}

void TExcelApplication::SetEnableEvents(bool enable) {
    requireRunning();
    FEnableEvents = enable;
}

bool TExcelApplication::DisplayAlerts() const {
    requireRunning();
    return FDisplayAlerts;
}

void TExcelApplication::SetDisplayAlerts(bool display) {
    requireRunning();
    FDisplayAlerts = display;
}

TExcelWorkbook& TExcelApplication::Open(const QString& path) {
    requireRunning();
    // The file is read before the list grows, so a failed read leaves the active workbook as it
    // was. The unique_ptr keeps references returned earlier valid when the vector reallocates.
    FWorkbooks.push_back(std::make_unique<TExcelWorkbook>(path, ReadActiveSheet(path)));
    return *FWorkbooks.back();
}

const TExcelWorkbook& TExcelApplication::ActiveWorkbook() const {
    requireRunning();
    if (FWorkbooks.empty())
        throw Exception(QStringLiteral("Нет открытой книги"));
    return *FWorkbooks.back();
}

int TExcelApplication::WorkbookCount() const {
    requireRunning();
    return int(FWorkbooks.size());
}

void TExcelApplication::Quit() {
    requireRunning();
    // References obtained from Open() or ActiveWorkbook() end here.
    FWorkbooks.clear();
    FQuit = true;
    pruneRunningTable();
}

} // namespace korvane

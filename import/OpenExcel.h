#pragma once

#include "ExcelApplication.h"

#include <QString>
#include <memory>

namespace korvane {

// The spreadsheet application the link holds, or null. Set by StartExcel and AttachRunningExcel,
// cleared by StopExcel; while it holds an instance, the link owns it.
extern std::shared_ptr<TExcelApplication> ExcelApp;

// A new instance with events and visibility as given; false on any failure (ExcelApp then keeps
// its value).
bool StartExcel(bool EnableEvents, bool Visible);
// Takes an instance already running in this process; false when there is none.
bool AttachRunningExcel();
// Hides the held instance when it is visible, tells it to quit and lets it go; false on any
// failure, also when nothing is held (ExcelApp then keeps its value).
bool StopExcel();
// Closes a running instance and starts a hidden one with events off. True when nothing was
// running; false when a running instance was closed first. Throws "Ошибка остановки Excel. ..."
// when a running instance cannot be stopped and "Ошибка запуска Excel" when none can be started.
bool PrepareExcel();

// The whole used range of the file's active sheet in one call, the spreadsheet application
// prepared for it and quit before a cell is looked at. A spreadsheet application found running
// is closed by the preparation; the fetch goes on with the fresh one rather than making the
// operator ask again.
TCellArray FetchUsedRange(const QString& path);

} // namespace korvane

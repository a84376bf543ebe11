#pragma once

#include "SheetCell.h"

#include <QString>
#include <memory>
#include <vector>

namespace korvane {

// The in-process spreadsheet application that stands in for "Excel.Application": the members the
// order import relies on, with their names. Opening a workbook reads its active sheet at once;
// the used range's Value is then one two-dimensional array of cell values.
//
// Instances are made with Create() and listed as running until they quit, so that
// AttachRunningExcel can find one that is still held in this process. Used from one thread only.
class TExcelRange {
public:
    explicit TExcelRange(const TCellArray& cells) : FCells(cells) {}
    int RowsCount() const { return FCells.rowCount(); }
    int ColumnsCount() const { return FCells.columnCount(); }
    const TCellArray& Value() const { return FCells; }

private:
    const TCellArray& FCells;
};

class TExcelWorksheet {
public:
    explicit TExcelWorksheet(const TCellArray& cells) : FCells(cells) {}
    TExcelRange UsedRange() const { return TExcelRange(FCells); }

private:
    const TCellArray& FCells;
};

// A workbook as opened: only its active sheet is kept.
class TExcelWorkbook {
public:
    TExcelWorkbook(QString fullName, TCellArray activeSheet)
        : FFullName(std::move(fullName)), FActiveSheet(std::move(activeSheet)) {}
    const QString& FullName() const { return FFullName; }
    TExcelWorksheet ActiveSheet() const { return TExcelWorksheet(FActiveSheet); }

private:
    QString FFullName;
    TCellArray FActiveSheet;
};

class TExcelApplication {
public:
    static std::shared_ptr<TExcelApplication> Create();
    // An instance created in this process that has not quit yet, or null.
    static std::shared_ptr<TExcelApplication> Running();

    ~TExcelApplication();
    TExcelApplication(const TExcelApplication&) = delete;
    TExcelApplication& operator=(const TExcelApplication&) = delete;

    bool Visible() const;
    void SetVisible(bool visible);
    bool EnableEvents() const;
    void SetEnableEvents(bool enable);
    bool DisplayAlerts() const;
    void SetDisplayAlerts(bool display);

    // Workbooks.Open: reads the file and makes it the active workbook. Throws ESheetError when the
    // file is not a readable workbook.
    TExcelWorkbook& Open(const QString& path);
    // The active workbook; throws when none is open.
    const TExcelWorkbook& ActiveWorkbook() const;
    int WorkbookCount() const;

    // Ends the instance: its workbooks close and every later call fails.
    void Quit();
    bool HasQuit() const { return FQuit; }

private:
    TExcelApplication() = default;
    void requireRunning() const;

    bool FVisible = false;
    bool FEnableEvents = true;
    bool FDisplayAlerts = true;
    bool FQuit = false;
    std::vector<std::unique_ptr<TExcelWorkbook>> FWorkbooks;
};

} // namespace korvane

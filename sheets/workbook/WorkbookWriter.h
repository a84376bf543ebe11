#pragma once

#include "Worksheet.h"

#include <QString>
#include <memory>
#include <vector>

namespace korvane {

// A new workbook of the spreadsheet component (Workbooks.Add), written as .xlsx by saveAs. It
// starts with one sheet, as the application makes a new workbook; addWorksheet puts a new sheet
// first and makes it the active one.
class TWorkbookWriter {
public:
    // The screen resolution the application reports, and its points per inch.
    static constexpr double PixelsPerInch = 96;
    static constexpr double PointsPerInch = 72;

    TWorkbookWriter();
    ~TWorkbookWriter();
    TWorkbookWriter(const TWorkbookWriter&) = delete;
    TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;

    TWorksheetWriter& addWorksheet();
    TWorksheetWriter& activeSheet() { return *FSheets.at(FActive); }
    // Sheets by number from 1, in workbook order.
    TWorksheetWriter& worksheet(int index) { return *FSheets.at(index - 1); }
    int sheetCount() const { return int(FSheets.size()); }

    static double inchesToPoints(double inches) { return inches * PointsPerInch; }

    // Writes the workbook as .xlsx under the file name, whatever its extension, replacing a file
    // of that name. The file appears complete or not at all: a failed save leaves an earlier
    // file of that name as it was.
    void saveAs(const QString& fileName) const;

    // Writes the workbook under the file name as a stream: the active sheet takes the row format,
    // and the rows it finishes are written and let go, its pictures with them (drawings painted on
    // the machine's cores); the workbook keeps its memory whatever the sheet's length. The other
    // sheets are written whole at the end.
    void streamActiveSheet(const QString& fileName, const TRowFormat& format);
    // Ends the sheet being streamed, writing what its end decides, and goes on with a new sheet
    // put after it, streamed in the same row format: a sheet holds at most so many page breaks.
    TWorksheetWriter& streamNextSheet();
    // Writes what the end of the sheet decides (column widths, page setup) and the other sheets,
    // and puts the file in place, complete, as saveAs does.
    void finishStream();

private:
    class Stream;
    std::vector<std::unique_ptr<TWorksheetWriter>> FSheets;
    int FActive = 0;
    int FStreamed = 0; // the sheet being streamed
    std::unique_ptr<Stream> FStream;
    QString newSheetName() const;
};

} // namespace korvane

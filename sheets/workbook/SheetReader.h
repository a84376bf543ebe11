#pragma once

#include "Exception.h"
#include "SheetCell.h"

#include <QString>

namespace korvane {

// A file that cannot be read as a workbook: not a workbook of a known kind, damaged, or too
// large for an order sheet. The text names the file.
class ESheetError : public Exception {
public:
    using Exception::Exception;
};

// What a sheet may hold before it is refused: order sheets are small, and a damaged or hostile
// file must not make the program allocate without bound.
struct TSheetLimits {
    static constexpr qint64 MaxFileBytes = 32 * 1024 * 1024;
    // Unpacked size of one part of an .xlsx package.
    static constexpr qint64 MaxPartBytes = 256 * 1024 * 1024;
    // Cells of the used range, and non-empty cells read.
    static constexpr qint64 MaxCells = 2'000'000;
};

// Reads the used range of the active sheet of an .xlsx, .xls or .csv file: from the first to the
// last non-empty row and column. The kind is told by the file's content (a zip package, an OLE2
// compound file); other files are read as CSV when their name ends in ".csv" or ".txt".
TCellArray ReadActiveSheet(const QString& path);

} // namespace korvane

#pragma once

#include "Exception.h"

#include <QtGlobal>

namespace korvane {

// A file that cannot be read as a workbook: not a workbook of a known kind, damaged, or too
// large for an order sheet. The text names the file.
class ESheetError : public Exception {
public:
    using Exception::Exception;
};

// What a sheet may hold before it is refused. Order sheets are small, and a damaged or hostile
// file must not make the program allocate or work without bound: the limits hold what a reader
// decodes, not only what it reads from disk.
struct TSheetLimits {
    qint64 maxFileBytes = 32 * 1024 * 1024;
    // What the parts of an .xlsx package unpack to, all together.
    qint64 maxUnpackedBytes = 256 * 1024 * 1024;
    // XML of the package: one piece of markup or text between two tags, the elements of all
    // parts, their nesting, and the attributes of one element (the namespace declarations in
    // scope count against the same number).
    qint64 maxXmlTokenBytes = 1024 * 1024;
    qint64 maxXmlElements = 16'000'000;
    int maxXmlDepth = 64;
    int maxXmlAttributes = 64;
    // Cells of the used range, and non-empty cells read.
    qint64 maxCells = 2'000'000;
    // The text of one cell (as much as a spreadsheet cell holds), and the text of all cells:
    // counted for every cell that shows it, so that one shared string shown in many cells counts
    // many times. The shared string table has a total of its own.
    qint64 maxCellChars = 32'767;
    qint64 maxTextChars = 32'000'000;
};

} // namespace korvane

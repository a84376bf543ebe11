#pragma once

#include <QString>

namespace korvane {

class TWorksheetWriter;

// Whether a file name asks for a PDF document rather than a workbook.
bool IsPdfFileName(const QString& fileName);

// Prints the sheet into a PDF file as its page setup says, the way a spreadsheet program prints
// it: the paper and its orientation, the margins, the used columns and pictures scaled to fit one
// page wide, a new page at every row break and wherever the rows fill a page, the header and
// footer with their page numbers. Cells show their texts in their fonts, borders and merged areas;
// pictures stand where they are anchored. An earlier file of that name is replaced only once the
// whole document is written.
void SaveSheetAsPdf(TWorksheetWriter& sheet, const QString& fileName);

} // namespace korvane

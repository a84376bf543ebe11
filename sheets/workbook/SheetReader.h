#pragma once

#include "SheetCell.h"
#include "SheetLimits.h"

#include <QString>

namespace korvane {

// Reads the used range of the active sheet of an .xlsx, .xls or .csv file: from the first to the
// last non-empty row and column. The kind is told by the file's content (a zip package, an OLE2
// compound file); other files are read as CSV when their name ends in ".csv" or ".txt". Only a
// regular file is read (a link to one too): a folder, a FIFO or a device is refused at once.
TCellArray ReadActiveSheet(const QString& path, const TSheetLimits& limits = TSheetLimits());

} // namespace korvane

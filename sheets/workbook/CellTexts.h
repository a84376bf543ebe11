#pragma once

// How many lines a cell's text takes when it wraps within its column, estimated as the sheet
// model estimates texts' widths (SheetMeasures.h): a little wide rather than short.

#include <QString>

namespace korvane {

struct TCellStyle;

// The pixels a text has within a column this many characters wide.
double ColumnTextPixels(double width);

// The lines a text takes wrapped within so many pixels in the style's font: broken at spaces,
// and within a word that is wider than a line, as the spreadsheet applications wrap.
int WrappedLines(const QString& text, const TCellStyle& style, double pixels);
// The height in points of a row whose cell shows so many wrapped lines in a font of this size.
double WrappedRowHeight(int lines, double fontSize);

} // namespace korvane

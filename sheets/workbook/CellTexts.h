#pragma once

// How wide a cell's text comes out and how many lines it takes when it wraps, estimated as the
// spreadsheet application's fitting of columns and rows would measure it. The writer has no font
// metrics of its own; an estimate that comes out slightly wide is better than a text cut short.

#include <QString>
#include <QVariant>

namespace korvane {

struct TCellStyle;

// The text a cell shows for its value: a text as it is, a number with up to 11 digits.
QString CellShownText(const QVariant& value);

// A text's width in pixels at Calibri 11, the default font.
double TextUnits(const QString& text);
// Pixels at Calibri 11 scaled to the style's font.
double ScaledTextPixels(double units, const TCellStyle& style);
// A text's width in pixels in the style's font.
double TextPixels(const QString& text, const TCellStyle& style);

// The width in characters of a column fitted to a value this many pixels wide.
double FittedColumnWidth(double pixels);
// The pixels of a column this many characters wide.
double ColumnPixels(double width);
// The pixels a text has within a column this many characters wide.
double ColumnTextPixels(double width);

// The lines a text takes wrapped within so many pixels in the style's font: broken at spaces,
// and within a word that is wider than a line, as the spreadsheet applications wrap.
int WrappedLines(const QString& text, const TCellStyle& style, double pixels);
// The height in points of a row whose cell shows so many wrapped lines in a font of this size.
double WrappedRowHeight(int lines, double fontSize);

} // namespace korvane

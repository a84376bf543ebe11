#pragma once

#include <QByteArray>
#include <QString>

// The texts every XML part of the .xlsx package is written with: escaped texts, numbers that read
// back as the same double, cell names, and the namespaces of the parts.

namespace korvane::xlsx {

inline constexpr char XmlDeclaration[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr char MainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char RelationshipsNamespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char PackageRelationships[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// A text in XML: the markup characters as entities (quotes only in an attribute), the characters
// XML cannot hold as the spreadsheet programs write them (_xHHHH_), and an underscore that would
// read as such an escape as _x005F_, so that every reader gives the text back as it was.
void appendEscaped(QByteArray& out, const QByteArray& utf8, bool attribute);
void appendEscaped(QByteArray& out, const QString& text, bool attribute);
// Whether the text holds what a reader would take for an escape: "_x" four hexadecimal digits "_".
bool holdsEscapeLike(const QString& text);
// Whether a text element of it needs xml:space="preserve": it begins or ends with a space.
bool textNeedsSpacesKept(const QString& text);

// A number in the fewest digits that read back as the same double, whatever the locale: plain
// digits from 0.0001 to below 1E+16 ("1234", "0.1", "0.30000000000000004"), with an exponent
// beyond, as the spreadsheet programs write those ("1E-05", "1E+16", "5E-324").
void appendNumber(QByteArray& out, double value);
void appendInteger(QByteArray& out, qint64 value);
// name="number", with a space before it.
void appendAttribute(QByteArray& out, const char* name, double value);

// A column's letters ("A", "AA") and a cell's name ("B3"), from 1.
QByteArray columnName(int column);
QByteArray cellName(int row, int column);

} // namespace korvane::xlsx

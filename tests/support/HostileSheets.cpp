/*
 * Builds order workbooks that strain a reader in one way each: depth, element count, attribute
 * count, text length, entity expansion or stated size. The writers start from a normal small
 * package, replace its sheet part with the header row and a generated body, and zip the result.
 * Those that need shared strings also add that part and its relationship. The list at the end
 * pairs small cases with the refusal text expected for them.
 */
#include "HostileSheets.h"

#include "TestWorkbooks.h"

#include <QStringList>

namespace korvane::test {

namespace {

const QByteArray MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The full size is reserved first, so large counts do not make the buffer grow and copy again and
// again.
QByteArray repeated(const QByteArray& piece, qint64 count) {
    QByteArray bytes;
    bytes.reserve(piece.size() * count);
    for (qint64 i = 0; i < count; ++i)
        bytes += piece;
    return bytes;
}

// Each keyword gets the next column letter: i = 0 gives A1 and i = 5 gives F1. The single letter
// arithmetic holds only up to column Z.
QByteArray headerRow() {
    QByteArray row = "<row r=\"1\">";
    const QStringList keywords{"Цвет", "Длина", "Ширина", "Толщина", "Количество", "Комментарий"};
    for (int i = 0; i < keywords.size(); ++i)
        row += "<c r=\"" + QByteArray(1, char('A' + i)) + "1\" t=\"inlineStr\"><is><t>" +
               keywords[i].toUtf8() + "</t></is></c>";
    return row + "</row>";
}

// The package of a small order whose sheet part holds the header row, then `body`; `prolog`
// comes before the sheet's root element.
QMap<QString, QByteArray> packageWithSheet(const QByteArray& body, const QByteArray& prolog = {}) {
    // Inline strings leave the header independent of a shared string table, so a test can supply
    // its own. The header takes row 1, so rows in `body` start at 2.
    auto parts = xlsxParts(bookOf(orderSheet({})), XlsxStrings::Inline);
    parts["xl/worksheets/sheet1.xml"] = prolog + "<worksheet xmlns=\"" + MainNamespace +
                                        "\"><sheetData>" + headerRow() + body +
                                        "</sheetData></worksheet>";
    return parts;
}

void writeWithSharedStrings(const QString& path, QMap<QString, QByteArray> parts,
                            const QByteArray& strings, const QByteArray& prolog = {}) {
    parts["xl/sharedStrings.xml"] =
        prolog + "<sst xmlns=\"" + MainNamespace + "\">" + strings + "</sst>";
    // A reader finds the table through the workbook's relationships, so the part alone is not
    // enough. The new entry goes in just before the closing tag; `parts` is a copy, so the
    // caller's map is unchanged.
    parts["xl/_rels/workbook.xml.rels"].replace(
        "</Relationships>",
        "<Relationship Id=\"rIdStrings\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    writeZip(path, parts);
}

} // namespace

void writeSharedStringInRows(const QString& path, qint64 length, int rows) {
    QByteArray body;
    // With rows = 3 this writes A2, A3 and A4, all pointing at string 0. The file stores the text
    // once, while a reader that copies it per cell holds length times rows characters.
    for (int r = 2; r <= rows + 1; ++r)
        body += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                "\" t=\"s\"><v>0</v></c></row>";
    writeWithSharedStrings(path, packageWithSheet(body),
                           "<si><t>" + QByteArray(length, 'x') + "</t></si>");
}

void writeNestedElements(const QString& path, qint64 depth) {
    writeZip(path, packageWithSheet(repeated("<a>", depth) + repeated("</a>", depth)));
}

void writeElementFlood(const QString& path, qint64 count) {
    writeZip(path, packageWithSheet(repeated("<x/>", count)));
}

void writeAttributeFlood(const QString& path, int count) {
    QByteArray row = "<row r=\"2\"";
    // The names a0, a1 and so on differ because XML forbids a repeated attribute. The row's own r
    // comes on top of `count`.
    for (int i = 0; i < count; ++i)
        row += " a" + QByteArray::number(i) + "=\"\"";
    writeZip(path, packageWithSheet(row + "/>"));
}

void writeNamespaceFlood(const QString& path, int count) {
    QByteArray open, close;
    for (int i = 0; i < count; ++i) {
        open += "<p" + QByteArray::number(i) + ":a xmlns:p" + QByteArray::number(i) + "=\"u" +
                QByteArray::number(i) + "\">";
        // Closing tags are prepended so that the innermost element closes first: count = 2 opens
        // p0, p1 and closes p1, p0.
        close.prepend("</p" + QByteArray::number(i) + ":a>");
    }
    writeZip(path, packageWithSheet(open + close));
}

void writeEntityExpansion(const QString& path, int levels) {
    QByteArray dtd = "<!DOCTYPE sst [<!ENTITY e0 \"xxxxxxxxxx\">";
    // Each entity names the one before it ten times. With levels = 3, e0 is 10 characters, e1 is
    // 100 and e2, the one used in the string, is 1000.
    for (int i = 1; i < levels; ++i)
        dtd += "<!ENTITY e" + QByteArray::number(i) + " \"" +
               repeated("&e" + QByteArray::number(i - 1) + ";", 10) + "\">";
    dtd += "]>";
    writeWithSharedStrings(path,
                           packageWithSheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"),
                           "<si><t>&e" + QByteArray::number(levels - 1) + ";</t></si>", dtd);
}

void writeLongValue(const QString& path, qint64 bytes) {
    writeZip(path, packageWithSheet("<row r=\"2\"><c r=\"A2\"><v>" + QByteArray(bytes, '7') +
                                    "</v></c></row>"));
}

void writeManySharedStrings(const QString& path, qint64 count) {
    // No cell refers to these strings, so the load comes from reading the table alone.
    writeWithSharedStrings(path, packageWithSheet({}),
                           repeated("<si><t>RAL 7024 xxxxxxxxxxxxxxxxxx</t></si>", count));
}

void writeWholeSheetRange(const QString& path) {
    auto parts = packageWithSheet("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>");
    // The dimension element must come before sheetData in a worksheet. It claims 1048576 rows by
    // 16384 columns, over 17 thousand million cells, while the file stays tiny.
    parts["xl/worksheets/sheet1.xml"].replace("<sheetData>",
                                              "<dimension ref=\"A1:XFD1048576\"/><sheetData>");
    writeZip(path, parts);
}

// Counted limits are passed by one where possible: 32768 characters against 32767, 65 attributes
// against 64. The entity case expands to only 1000 characters, so it is the document type that
// gets it refused, not its size.
QList<ReaderLimitPackage> readerLimitPackages() {
    return {
        {"a cell longer than a cell holds", "xlsx",
         [](const QString& p) { writeSharedStringInRows(p, 32'768, 1); },
         "в ячейке больше 32767 знаков"},
        {"elements nested too deep", "xlsx", [](const QString& p) { writeNestedElements(p, 65); },
         "глубже 64 уровней"},
        {"too many attributes on one element", "xlsx",
         [](const QString& p) { writeAttributeFlood(p, 65); }, "больше 64 атрибутов"},
        {"a document type with entities", "xlsx",
         [](const QString& p) { writeEntityExpansion(p, 3); }, "DTD"},
        {"a used range over the whole sheet", "xlsx",
         [](const QString& p) { writeWholeSheetRange(p); }, "больше 2000000 ячеек"},
        {"a CSV field longer than a cell holds", "csv",
         [](const QString& p) { writeFile(p, "\"" + QByteArray(32'768, 'z') + "\"\n"); },
         "в ячейке больше 32767 знаков"},
    };
}

} // namespace korvane::test

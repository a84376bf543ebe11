#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <utility>
#include <vector>

// The package's parts around its sheets: the workbook, its relations, the content types, the
// package's relations and the document properties; the names of the sheet and drawing parts and
// the relations parts they all use.

namespace korvane::xlsx {

// The text handed to a deflater at a time.
inline constexpr size_t XmlPiece = 64 * 1024;

QByteArray sheetPartName(int number);   // "xl/worksheets/sheetN.xml"
QByteArray drawingPartName(int number); // "xl/drawings/drawingN.xml"
QByteArray officeRelationship(const char* type);

// A relations part: its start, one relation (rIdN), and a whole part of relations numbered from 1.
QByteArray relationshipsStart();
void appendRelationship(QByteArray& xml, int id, const QByteArray& type, const QByteArray& target);
QByteArray relationships(const std::vector<std::pair<QByteArray, QByteArray>>& typeAndTarget);

// xl/workbook.xml: the sheets in workbook order, the active one from 1.
QByteArray workbookXml(const std::vector<QString>& sheetNames, int activeSheet);
// xl/_rels/workbook.xml.rels: the sheets, then the styles and the shared strings, if any.
QByteArray workbookRelationsXml(int sheets, bool sharedStrings);
// xl/sharedStrings.xml: the texts, each once, and how many cells show them.
QByteArray sharedStringsXml(const std::vector<QString>& texts, qint64 uses);
// [Content_Types].xml: the picture kinds the package holds (indexes into PictureKinds), the
// sheets and their drawings, the shared strings.
QByteArray contentTypesXml(const std::vector<char>& mediaKinds,
                           const std::vector<bool>& sheetHasDrawing, bool sharedStrings);
// _rels/.rels
QByteArray packageRelationsXml();
// docProps/app.xml and docProps/core.xml (made and modified at the moment given, ISO 8601).
QByteArray appPropertiesXml(const std::vector<QString>& sheetNames);
QByteArray corePropertiesXml(const QByteArray& now);

// The temporary files a sheet's part is kept in until its end, with the workbook's messages.
void openTemporary(QTemporaryFile& file);
void writeFully(QTemporaryFile& file, const char* data, qint64 size);

} // namespace korvane::xlsx

#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace korvane::test {

// Order sheets that a careless or hostile sender could produce, at any size: the tests build
// them just over a limit, the benchmark at full size. Each is an order package whose header row
// holds the six keywords.

// One shared string of `length` characters shown in the colour cell of `rows` rows that lack
// every other field.
void writeSharedStringInRows(const QString& path, qint64 length, int rows);
// `depth` elements, each inside the one before.
void writeNestedElements(const QString& path, qint64 depth);
// `count` empty elements side by side.
void writeElementFlood(const QString& path, qint64 count);
// A row element with `count` attributes.
void writeAttributeFlood(const QString& path, int count);
// `count` elements nested, each declaring a namespace of its own.
void writeNamespaceFlood(const QString& path, int count);
// A document type whose entities expand ten times per level, `levels` levels deep.
void writeEntityExpansion(const QString& path, int levels);
// A cell value of `bytes` digits.
void writeLongValue(const QString& path, qint64 bytes);
// A shared string table of `count` short strings.
void writeManySharedStrings(const QString& path, qint64 count);
// A sheet that states the whole sheet as its dimension and has cells in its first and last corner.
void writeWholeSheetRange(const QString& path);

// Small order files each beyond one of the readers' default limits, with a piece of the message
// that names the limit: for the import's end-to-end cases.
struct ReaderLimitPackage {
    QString name;
    QString extension; // xlsx, xls or csv
    std::function<void(const QString&)> write;
    QString refusal;
};
QList<ReaderLimitPackage> readerLimitPackages();

} // namespace korvane::test

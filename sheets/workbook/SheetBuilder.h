#pragma once

#include "SheetCell.h"
#include "SheetReader.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace korvane {

// Collects the cells a reader finds, in any order, and lays the non-empty ones out as the used
// range. Counts what it is given against the sheet limits.
class TSheetBuilder {
public:
    // Excel's largest sheet.
    static constexpr int MaxRow = 1'048'576;
    static constexpr int MaxColumn = 16'384;

    explicit TSheetBuilder(const QString& path) : FPath(path) {}

    // Row and column from 1. A later value for the same cell replaces the earlier one.
    void add(int row, int column, const TCellValue& value);
    TCellArray build() const;

    [[noreturn]] void damaged(const QString& detail) const;
    [[noreturn]] void tooLarge() const;

    // The whole file, within the size limit.
    QByteArray readFile() const;

private:
    struct Entry {
        int row;
        int column;
        TCellValue value;
    };
    QString FPath;
    std::vector<Entry> FEntries;
    int FTop = 0, FLeft = 0, FBottom = 0, FRight = 0;
};

// Error texts naming the file.
QString sheetDamagedText(const QString& path, const QString& detail);
QString sheetTooLargeText(const QString& path);

// The three readers behind ReadActiveSheet.
TCellArray ReadXlsxSheet(const QString& path);
TCellArray ReadXlsSheet(const QString& path);
TCellArray ReadCsvSheet(const QString& path);

} // namespace korvane

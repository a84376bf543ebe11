#pragma once

#include "SheetCell.h"
#include "SheetLimits.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

namespace korvane {

// Collects the cells a reader finds, in any order, and lays the non-empty ones out as the used
// range. Counts what it is given against the sheet limits, and is the one place where a reader
// learns them.
class TSheetBuilder {
public:
    // Excel's largest sheet.
    static constexpr int MaxRow = 1'048'576;
    static constexpr int MaxColumn = 16'384;

    TSheetBuilder(const QString& path, const TSheetLimits& limits) : FPath(path), FLimits(limits) {}

    const TSheetLimits& limits() const { return FLimits; }

    // Row and column from 1. A later value for the same cell replaces the earlier one.
    void add(int row, int column, const TCellValue& value);
    // Room for about this many cells (within the cell limit), where a reader can tell beforehand.
    void reserve(qint64 cells);
    // A text decoded once and shown by cells later (a shared string): its length against the
    // cell limit, and against the text total.
    void countSharedText(qint64 characters);
    // The value given for a cell so far (the last one given), empty where none was.
    TCellValue valueAt(int row, int column);
    TCellArray build() const;

    [[noreturn]] void damaged(const QString& detail) const;
    // Over the cell or file limits, or over another limit named by the detail.
    [[noreturn]] void tooLarge() const;
    [[noreturn]] void tooLarge(const QString& detail) const;
    [[noreturn]] void notATable() const;
    // A workbook of a kind that is not read (Excel 4.0 and older, binary .xlsb): the text names
    // the kind, such as "книга Excel 4.0 (BIFF4)", and says how to make the file readable.
    [[noreturn]] void unreadableKind(const QString& kind) const;
    // A workbook that opens only with a password other than the one Excel opens it with unasked.
    [[noreturn]] void passwordProtected() const;

    // The whole file, when it is a regular file within the size limit.
    QByteArray readFile() const;

private:
    void countText(qint64 characters, qint64& total);

    struct Entry {
        int row;
        int column;
        TCellValue value;
    };
    QString FPath;
    TSheetLimits FLimits;
    std::vector<Entry> FEntries;
    int FTop = 0, FLeft = 0, FBottom = 0, FRight = 0;
    QHash<quint64, qsizetype> FIndex; // cell -> entry, for valueAt
    qsizetype FIndexed = 0;           // entries in the index
    qint64 FCellText = 0;
    qint64 FSharedText = 0;
};

// "C7": the reference of a cell on the sheet, row and column from 1.
QString SheetCellReference(int row, int column);

// The kind of an Excel 2.x to 4.0 workbook by the type of its BOF record ("книга Excel 4.0
// (BIFF4)"), empty for any other record.
QString OldExcelKind(int bofType);

// Error texts naming the file.
QString sheetDamagedText(const QString& path, const QString& detail);
QString sheetTooLargeText(const QString& path, const TSheetLimits& limits);

// The three readers behind ReadActiveSheet: each reads the file's bytes into the builder. An
// .xlsx encrypted with Excel's default password is a compound file: ReadXlsSheet hands it on.
void ReadXlsxSheet(TSheetBuilder& builder, const QByteArray& file);
void ReadXlsSheet(TSheetBuilder& builder, const QByteArray& file);
void ReadCsvSheet(TSheetBuilder& builder, const QByteArray& file);

} // namespace korvane

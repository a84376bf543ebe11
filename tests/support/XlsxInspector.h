#pragma once

#include "TextPrinting.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <ostream>

namespace korvane::test {

// What a saved .xlsx says about its cells' formats, merges, sizes and pictures: the parts of a
// workbook that reading cell values does not show. Rows and columns are numbered from 1.
struct XlsxCell {
    QVariant value; // text or number; null for a blank cell
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    bool thinBorder = false; // a thin line on all four edges
    QString alignment;       // "left", "center", ... or empty for general
};

struct XlsxPicture {
    int row = 0, column = 0;                // the cell of the top-left corner
    qint64 rowOffset = 0, columnOffset = 0; // EMU from that cell's corner
    qint64 width = 0, height = 0;           // EMU
    int toRow = 0, toColumn = 0;            // the cell of the bottom-right corner
    qint64 toRowOffset = 0, toColumnOffset = 0;
    QString description; // the alternative text
    QByteArray file;     // the picture file the package holds for it
};

// How a sheet prints, as its page setup parts say.
struct XlsxPageSetup {
    int paperSize = 0;   // 0 when not given
    QString orientation; // "portrait", "landscape" or empty
    bool fitToPage = false;
    int fitToWidth = 1, fitToHeight = 1; // the file format's defaults
    QMap<QString, double> margins;       // "left", "right", "top", "bottom", "header", "footer"
    QString header, footer;              // odd pages
    QVector<int> rowBreaks;              // rows (from 1) that begin a page, manual breaks only
};

struct XlsxSheet {
    QString name;
    QMap<QPair<int, int>, XlsxCell> cells;
    QStringList merges; // "C3:H3"
    QMap<int, double> columnWidths;
    QMap<int, double> rowHeights; // rows of a height of their own
    double defaultRowHeight = 15; // of the other rows
    QVector<XlsxPicture> pictures;
    XlsxPageSetup page;

    bool has(int row, int column) const { return cells.contains({row, column}); }
    XlsxCell cell(int row, int column) const { return cells.value({row, column}); }
    QVariant value(int row, int column) const { return cell(row, column).value; }
    QString text(int row, int column) const { return value(row, column).toString(); }
    double rowHeight(int row) const { return rowHeights.value(row, defaultRowHeight); }
    int lastRow() const;
};

class XlsxInspector {
public:
    explicit XlsxInspector(const QString& fileName); // throws std::runtime_error

    int sheetCount() const { return int(FSheets.size()); }
    int activeSheet() const { return FActive; } // from 1
    const XlsxSheet& sheet(int index) const { return FSheets.at(index - 1); }

private:
    QVector<XlsxSheet> FSheets;
    int FActive = 1;
};

// One cell reference such as "C3" as (row, column).
QPair<int, int> cellPosition(const QString& reference);

} // namespace korvane::test

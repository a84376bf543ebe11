#pragma once

// The in-memory model of a worksheet: cells, formats, merges, pictures, row heights and column
// widths. Saving it as a file is the workbook writer's job (WorkbookWriter.h).

#include <QHash>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QPainter;

namespace korvane {

class TWorksheetWriter;

// Horizontal alignment values as the spreadsheet application's object model numbers them.
enum class THorizontalAlignment : int {
    General = 1,
    Left = 2,
    Center = 3,
    Right = 4,
    Fill = 5,
    Justify = 6,
    CenterAcrossSelection = 7,
};

// Line style of cell borders: none, or a continuous thin line.
enum class TBorderLineStyle : int { None = -4142, Continuous = 1 };

// A rectangle of cells of one sheet, rows and columns numbered from 1. Like the application's
// Range: it reads and writes values and formats of its cells.
class TSheetRange {
public:
    TSheetRange(TWorksheetWriter& sheet, int firstRow, int firstColumn, int lastRow,
                int lastColumn);

    int row() const { return FFirstRow; }
    int column() const { return FFirstColumn; }
    int lastRow() const { return FLastRow; }
    int lastColumn() const { return FLastColumn; }
    int rowCount() const { return FLastRow - FFirstRow + 1; }
    int columnCount() const { return FLastColumn - FFirstColumn + 1; }

    // Puts a two-dimensional array of the range's shape (rows first) in one call; each element
    // is a text, a number or empty.
    void setValue(const QVector<QVector<QVariant>>& values);
    void select();
    void setMergeCells(bool merge);
    void setBorderLineStyle(TBorderLineStyle style);
    void autoFitColumns();
    void setFontName(const QString& name);
    void setFontSize(double points);
    void setFontBold(bool bold);
    void setHorizontalAlignment(THorizontalAlignment alignment);

private:
    template <typename Change> void changeStyles(Change change);

    TWorksheetWriter* FSheet;
    int FFirstRow, FFirstColumn, FLastRow, FLastColumn;
};

// Format of one cell. Cells start with the workbook's default format.
struct TCellStyle {
    QString fontName = QStringLiteral("Calibri");
    double fontSize = 11;
    bool bold = false;
    bool border = false;
    THorizontalAlignment alignment = THorizontalAlignment::General;
    // The text wraps within the cell's width, onto as many lines as it needs, instead of running
    // on over the cells beside it.
    bool wrap = false;

    bool operator==(const TCellStyle&) const = default;
};

inline size_t qHash(const TCellStyle& s, size_t seed = 0) {
    return qHashMulti(seed, s.fontName, s.fontSize, s.bold, s.border, int(s.alignment), s.wrap);
}

// A picture the program draws. A printed document takes it as lines and text; a workbook takes a
// picture file of its pixels, made when the workbook is written.
class TSheetDrawing {
public:
    virtual ~TSheetDrawing() = default;
    // The drawing's own size, in the units it paints in; the sheet shows it at the size it was
    // added with.
    virtual QSize pixels() const = 0;
    // The size of its picture file, into which it is painted scaled from pixels(): no more pixels
    // than its print needs.
    virtual QSize picturePixels() const { return pixels(); }
    // Paints it into the rectangle from (0, 0) to pixels() of the painter's units.
    virtual void paint(QPainter& painter) const = 0;
    // Drawings with the same key look alike, so a workbook keeps one picture file for them all.
    virtual QString key() const = 0;
};

// Where a picture's top-left corner lies: in a cell, so many points right of and below the cell's
// top-left corner.
struct TCellAnchor {
    int row = 1, column = 1;
    double offsetX = 0, offsetY = 0;
};

// A picture embedded in a sheet at a place and size in points.
// The picture is tied to the cell under its top-left corner, as the application anchors it, so
// later changes of row heights move it along with that cell.
struct TSheetPicture {
    QString fileName;                             // a picture file, or empty for a drawing
    std::shared_ptr<const TSheetDrawing> drawing; // a picture drawn by the program, or none
    QString description;                          // the alternative text
    double width = 0, height = 0;                 // points
    int anchorRow = 1, anchorColumn = 1;          // the cell under the top-left corner
    double offsetX = 0, offsetY = 0;              // points from that cell's corner
    int pixelWidth = 0, pixelHeight = 0;          // of the picture file
    double dpiX = 96, dpiY = 96;
};

// A picture file looked at once: where it is, checked readable and not off limits, and its
// pixels and resolution; placed as often as a sheet shows it.
struct TPictureFile {
    QString path; // absolute
    QSize pixels;
    double dpiX = 96, dpiY = 96;

    // Reads the picture file (PNG, JPEG or BMP); throws when it cannot be read or is off limits.
    static TPictureFile Read(const QString& fileName);
};

// How the sheet prints: paper, orientation, scaling, margins, the header and footer, and the
// rows that start a new page. The defaults are those of a new sheet: the application's paper,
// upright, at full size, no header or footer, no page break of the sheet's own.
struct TPageSetup {
    enum class Orientation { Portrait, Landscape };
    static constexpr int A4 = 9;           // paper numbers as the application counts them
    static constexpr int MaxBreaks = 1023; // manual page breaks a sheet can hold

    int paper = 0; // 0: the application's default paper
    Orientation orientation = Orientation::Portrait;
    // Scaled to fit so many pages wide and tall; 0 leaves that direction free. Off when both are 0.
    int fitPagesWide = 0, fitPagesTall = 0;
    // The number of the sheet's first printed page; 0: the application's (on from the sheet
    // before, or 1).
    int firstPageNumber = 0;
    // Margins in inches; the header and footer sit within the top and bottom ones.
    double marginLeft = 0.7, marginRight = 0.7, marginTop = 0.75, marginBottom = 0.75;
    double marginHeader = 0.3, marginFooter = 0.3;
    // In the application's codes: "&L", "&C", "&R" start the left, centre and right parts,
    // "&P" is the page number, "&N" the number of pages, "&&" an ampersand.
    QString header, footer;
    // Rows (from 1) that begin a new page, in ascending order; at most MaxBreaks are kept.
    std::vector<int> rowBreaks;

    bool fitToPage() const { return fitPagesWide > 0 || fitPagesTall > 0; }
    // The share of full size that fits a width into the room a page has for it: whole percent,
    // rounded down as the spreadsheet programs do; never more than full size.
    static double fittedScale(double room, double width) {
        return width <= room ? 1 : std::floor(room / width * 100) / 100;
    }
    // A text shown as it is in a header or footer: its ampersands doubled.
    static QString literal(QString text) {
        return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
};

// Where a sheet written top to bottom sends its rows once they are finished. It reads the rows'
// cells, the merged areas that start in them and the pictures anchored in them from the sheet,
// which lets them go afterwards.
class TSheetStream {
public:
    virtual ~TSheetStream() = default;
    virtual void writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) = 0;
};

// How a sheet formats its rows as they are finished: every cell from column A to lastColumn
// takes the font, boldness and alignment (keeping its border), every row the height that fits the
// font, and each of those columns at the end the width of the widest value shown in it (merged
// cells not counted; a column without values the standard width). A sheet finished so looks as if
// its used range had been formatted and fitted at the end. A column may have a widest width: a
// text wider than it wraps within the column, its row growing to the lines it takes, and the
// column takes no more than that width.
struct TRowFormat {
    int lastColumn = 1;
    QString fontName = QStringLiteral("Calibri");
    double fontSize = 11;
    bool bold = false;
    THorizontalAlignment alignment = THorizontalAlignment::General;
    // Characters, of columns A, B, ...; absent or 0: the column takes its widest value's width.
    std::vector<double> widestColumns = {};

    double widestColumn(int column) const {
        return column <= int(widestColumns.size()) ? widestColumns[size_t(column - 1)] : 0;
    }
};

// One worksheet of a new workbook, built in memory and written when the workbook is saved; or,
// with a row format, finished row by row from the top, and with a stream also written and let go
// row by row, so that a sheet of any length takes the memory of its unfinished rows.
class TWorksheetWriter {
public:
    static constexpr double DefaultRowHeight = 15;     // points
    static constexpr double DefaultColumnWidth = 8.43; // characters of the default font
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxRows = 1048576;

    explicit TWorksheetWriter(QString name);
    TWorksheetWriter(const TWorksheetWriter&) = delete;
    TWorksheetWriter& operator=(const TWorksheetWriter&) = delete;

    const QString& name() const { return FName; }

    // Cells(row, column): a text, a number, or empty (an empty text clears the value).
    void setCell(int row, int column, const QVariant& value);
    QVariant cell(int row, int column) const;
    const TCellStyle& style(int row, int column) const;

    // Position of a cell's top-left corner in points, from the sheet's current row heights and
    // column widths.
    double cellLeft(int row, int column) const;
    double cellTop(int row, int column) const;
    double rowHeight(int row) const;
    // Sets a row's height in points, within the application's 0 to 409; the row keeps it when
    // it is finished. A row already written cannot change.
    void setRowHeight(int row, double points);
    static constexpr double MaxRowHeight = 409;
    double columnWidth(int column) const; // characters
    double columnWidthPoints(int column) const;

    TSheetRange range(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // The smallest rectangle holding every cell with a value or a format of its own; the cell A1
    // alone on an empty sheet.
    TSheetRange usedRange();
    TSheetRange& selection() { return FSelection; }
    // The width the sheet prints across, in points: from column A to the right edge of the used
    // range or of the picture that reaches furthest.
    double usedWidthPoints();

    // Embeds a copy of the picture file (PNG, JPEG or BMP) at a place and size in points, the
    // place measured from the sheet's top-left corner or given by a cell.
    void addPicture(const QString& fileName, double left, double top, double width, double height);
    void addPicture(const QString& fileName, const TCellAnchor& at, double width, double height);
    // A picture file read before, as it was then: a report shows its logo in every block.
    void addPicture(const TPictureFile& file, const TCellAnchor& at, double width, double height);
    // Embeds a drawing of the program at a cell, with a text that says what it shows.
    void addDrawing(std::shared_ptr<const TSheetDrawing> drawing, const TCellAnchor& at,
                    double width, double height, const QString& description);
    const std::vector<TSheetPicture>& pictures() const { return FPictures; }

    // From now on rows are finished in the format, and with a stream written to it. The rows'
    // height in the format becomes the sheet's default row height.
    void setRowFormat(const TRowFormat& format, TSheetStream* stream = nullptr);
    // The format rows are finished in; only with one set.
    const TRowFormat& rowFormat() const { return *FRowFormat; }
    // Formats every row up to this one that is not finished yet and hands them to the stream,
    // which writes them; the sheet then keeps nothing of them. A finished row cannot change.
    void finishRows(int lastRow);
    // Rows up to this one are finished.
    int finishedRows() const { return FFinished; }
    // Hands every row not finished yet to the stream as it is, unformatted, and lets it go: rows
    // past the format's reach, such as the row of a picture below the last formatted one.
    void finishRemainingRows();
    // Sets the format's columns to the widths of their widest values.
    void fitFinishedColumns();
    // The height of a row nobody sized: 15 points, or that of the row format.
    double defaultRowHeight() const { return FDefaultRowHeight; }

    // Merged areas, as ranges of row and column numbers.
    struct Area {
        int firstRow, firstColumn, lastRow, lastColumn;
    };
    const std::vector<Area>& merges() const { return FMerges; }

    TPageSetup& pageSetup() { return FPageSetup; }
    const TPageSetup& pageSetup() const { return FPageSetup; }

    int rowsInUse() const { return FDropped + int(FRows.size()); }
    // Rows whose height is not the default one (fitted to a larger font, or set), by row.
    const std::map<int, double>& rowHeights() const { return FRowHeights; }
    // The last row that has cells, a height of its own or a picture's corner; 0 on an empty sheet.
    int lastRowInUse() const;
    int columnsInUse(int row) const;
    const QVector<TCellStyle>& styles() const { return FStyles; }
    int styleIndex(int row, int column) const;
    // Columns up to this one may have a width of their own.
    int columnsWithWidth() const { return int(FColumnWidths.size()); }

private:
    friend class TSheetRange;
    struct Cell {
        QVariant value;
        int style = 0; // index into FStyles; 0 is the default format
    };

    Cell& touch(int row, int column);
    std::vector<Cell>* rowCells(int row);
    const std::vector<Cell>* rowCells(int row) const;
    void formatRow(int row, const std::vector<Area>& merges);
    double valuePixels(const QVariant& value, const TCellStyle& style);
    double wrapCell(int row, Cell& cell, double widest);
    void handOverRows(int first, int last);
    void dropFinishedRows();
    const Cell* find(int row, int column) const;
    int internStyle(const TCellStyle& style);
    void select(const TSheetRange& range) { FSelection = range; }
    void merge(const Area& area);
    void unmerge(const Area& area);
    void setColumnWidth(int column, double width);
    void fitRowHeight(int row);
    TCellAnchor anchorAt(double left, double top) const;
    void place(TSheetPicture& picture, const TCellAnchor& at, double width, double height);
    static void checkCell(int row, int column);

    QString FName;
    std::vector<std::vector<Cell>> FRows; // [row - 1 - FDropped][column - 1]
    int FDropped = 0;                     // rows written to the stream and let go
    QVector<TCellStyle> FStyles;
    QHash<TCellStyle, int> FStyleIndex;
    std::vector<double> FColumnWidths;     // [column - 1]; absent or negative: the default
    std::map<int, double> FRowHeights;     // by row; absent: the default
    std::set<int> FSetHeights;             // rows whose height was set, not fitted
    std::map<int, double> FWrappedHeights; // rows of unfinished wrapped cells: the height they need
    double FDefaultRowHeight = DefaultRowHeight;
    // Finishing rows: the format, the stream, how far it got, the widest value of each of the
    // format's columns in pixels, and what the rows let go add to the used range and width.
    std::unique_ptr<TRowFormat> FRowFormat;
    TSheetStream* FStream = nullptr;
    int FFinished = 0;
    std::vector<double> FWidest;
    std::vector<double> FWidestNumber; // of the numbers alone, which do not wrap
    // The widths of the texts beyond ASCII the finished rows showed, at Calibri 11, by text (a
    // bounded number).
    static constexpr qsizetype MaxTextsMeasured = 10000;
    QHash<QString, double> FTextUnits;
    size_t FMergesFinished = 0; // merged areas before this one lie in finished rows
    struct Box {
        int top = 0, left = 0, bottom = 0, right = 0;
    } FDroppedUsed;
    std::map<int, double> FDroppedPictureReach; // by anchor column: offset plus width, points
    std::vector<Area> FMerges;
    std::vector<TSheetPicture> FPictures;
    TPageSetup FPageSetup;
    TSheetRange FSelection;
};

} // namespace korvane

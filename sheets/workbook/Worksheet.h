#pragma once

// The in-memory model of a worksheet: cells, formats, merges, pictures, row heights and column
// widths. Saving it as a file is the workbook writer's job (WorkbookWriter.h).

#include <QDateTime>
#include <QHash>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cmath>
#include <memory>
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

    bool operator==(const TCellStyle&) const = default;
};

// A picture the program draws. A printed document takes it as lines and text; a workbook takes a
// picture file of its pixels, made when the workbook is written.
class TSheetDrawing {
public:
    virtual ~TSheetDrawing() = default;
    // The size of its picture file; the sheet shows it at the size it was added with.
    virtual QSize pixels() const = 0;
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

// One worksheet of a new workbook, built in memory and written when the workbook is saved.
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
    // Sets a row's height in points, within the application's 0 to 409.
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
    // Embeds a drawing of the program at a cell, with a text that says what it shows.
    void addDrawing(std::shared_ptr<const TSheetDrawing> drawing, const TCellAnchor& at,
                    double width, double height, const QString& description);
    const std::vector<TSheetPicture>& pictures() const { return FPictures; }

    // Merged areas, as ranges of row and column numbers.
    struct Area {
        int firstRow, firstColumn, lastRow, lastColumn;
    };
    const std::vector<Area>& merges() const { return FMerges; }

    TPageSetup& pageSetup() { return FPageSetup; }
    const TPageSetup& pageSetup() const { return FPageSetup; }

    int rowsInUse() const { return int(FRows.size()); }
    // Rows up to this one may have a height of their own, cells or not.
    int rowsWithHeight() const { return int(FRowHeights.size()); }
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
    std::vector<std::vector<Cell>> FRows; // [row - 1][column - 1]
    QVector<TCellStyle> FStyles;
    QHash<QString, int> FStyleIndex;
    std::vector<double> FColumnWidths; // [column - 1]; absent or negative: the default
    std::vector<double> FRowHeights;   // [row - 1]; absent or negative: the default
    std::vector<Area> FMerges;
    std::vector<TSheetPicture> FPictures;
    TPageSetup FPageSetup;
    // Picture files already read, by path; a report adds the same logo to every block.
    struct PictureFile {
        QDateTime modified;
        qint64 bytes = 0;
        QSize pixels;
        double dpiX = 96, dpiY = 96;
    };
    QHash<QString, PictureFile> FPictureFiles;
    const PictureFile& pictureFile(const QString& fileName);
    TSheetRange FSelection;
};

} // namespace korvane

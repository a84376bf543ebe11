/*
 * Holds a sheet in memory as rows of cells that grow on demand, and edits it through ranges. A
 * range stores a sheet pointer and its corners; its setters go through the sheet's touch, which
 * makes missing cells and refuses rows already finished. Cells hold an index into a shared list of
 * styles instead of a style of their own. While a sheet is streamed, rows up to FFinished are
 * closed to cell changes and rows up to FDropped are no longer held, so row lookups subtract
 * FDropped. Pictures are anchored to a cell with an offset, whichever overload adds them.
 */
#include "Worksheet.h"

#include "Exception.h"
#include "OffLimitsFiles.h"
#include "SheetMeasures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace korvane {

using namespace sheet_measures;

namespace {

// Row in the high half, column in the low half, so that two cells cannot share a key: row 2,
// column 3 gives 0x200000003.
quint64 cellKey(int row, int column) {
    return (quint64(row) << 32) | quint32(column);
}

// The resolution the application reads from a picture's file and sizes its pixels by: the one the
// file gives, else 96 dpi.
void takeResolution(const QImage& image, double& dpiX, double& dpiY) {
    // Both axes or neither: otherwise the caller's values stay as they were. An inch is 0.0254 m,
    // so 3780 dots per metre give 96.012 dpi.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        dpiX = image.dotsPerMeterX() * 0.0254;
        dpiY = image.dotsPerMeterY() * 0.0254;
    }
}

} // namespace

// ---- TSheetRange ----

TSheetRange::TSheetRange(TWorksheetWriter& sheet, int firstRow, int firstColumn, int lastRow,
                         int lastColumn)
    : FSheet(&sheet), FFirstRow(std::min(firstRow, lastRow)),
      FFirstColumn(std::min(firstColumn, lastColumn)), FLastRow(std::max(firstRow, lastRow)),
      FLastColumn(std::max(firstColumn, lastColumn)) {
    // The corners are already in order here, so checking these two covers every cell between them.
    TWorksheetWriter::checkCell(FFirstRow, FFirstColumn);
    TWorksheetWriter::checkCell(FLastRow, FLastColumn);
}

// The shape of the whole array is checked before the first cell is written, so an array with one
// row too short changes nothing in the sheet.
void TSheetRange::setValue(const QVector<QVector<QVariant>>& values) {
    if (values.size() != rowCount())
        throw Exception(QStringLiteral("Массив из %1 строк не подходит к диапазону из %2 строк")
                            .arg(values.size())
                            .arg(rowCount()));
    for (int r = 0; r < rowCount(); ++r) {
        if (values[r].size() != columnCount())
            throw Exception(
                QStringLiteral("Массив из %1 столбцов не подходит к диапазону из %2 столбцов")
                    .arg(values[r].size())
                    .arg(columnCount()));
    }
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c)
            FSheet->setCell(FFirstRow + r, FFirstColumn + c, values[r][c]);
    }
}

void TSheetRange::select() {
    FSheet->select(*this);
}

void TSheetRange::setMergeCells(bool merge) {
    const TWorksheetWriter::Area area{FFirstRow, FFirstColumn, FLastRow, FLastColumn};
    if (merge)
        FSheet->merge(area);
    else
        FSheet->unmerge(area);
}

// Every setter of fonts, borders and alignment comes through here. Each distinct old style is
// changed and interned once, and the map then serves the other cells that had it: a thousand cells
// in two styles cost two changes. Cells that did not exist are created, so that an empty cell can
// carry a border or a font.
template <typename Change> void TSheetRange::changeStyles(Change change) {
    std::map<int, int> changed; // old style index -> new one
    for (int r = FFirstRow; r <= FLastRow; ++r) {
        for (int c = FFirstColumn; c <= FLastColumn; ++c) {
            TWorksheetWriter::Cell& cell = FSheet->touch(r, c);
            auto found = changed.find(cell.style);
            if (found == changed.end()) {
                // A copy, not a reference: internStyle may append to FStyles and move its
                // elements, and the old style must stay intact for cells outside the range.
                TCellStyle style = FSheet->FStyles[cell.style];
                change(style);
                found = changed.emplace(cell.style, FSheet->internStyle(style)).first;
            }
            cell.style = found->second;
        }
        // Done once the whole row has its new styles, since the height depends on the largest font
        // in the row.
        FSheet->fitRowHeight(r);
    }
}

void TSheetRange::setBorderLineStyle(TBorderLineStyle style) {
    changeStyles([&](TCellStyle& s) { s.border = style == TBorderLineStyle::Continuous; });
}

void TSheetRange::setFontName(const QString& name) {
    changeStyles([&](TCellStyle& s) { s.fontName = name; });
}

void TSheetRange::setFontSize(double points) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(points >= 1 && points <= 409))
        throw Exception(QStringLiteral("Недопустимый размер шрифта: %1").arg(points));
    changeStyles([&](TCellStyle& s) { s.fontSize = points; });
}

void TSheetRange::setFontBold(bool bold) {
    changeStyles([&](TCellStyle& s) { s.bold = bold; });
}

void TSheetRange::setHorizontalAlignment(THorizontalAlignment alignment) {
    const int value = int(alignment);
    if (value < int(THorizontalAlignment::General) ||
        value > int(THorizontalAlignment::CenterAcrossSelection))
        throw Exception(QStringLiteral("Недопустимое выравнивание: %1").arg(value));
    changeStyles([&](TCellStyle& s) { s.alignment = alignment; });
}

// Fits each column of the range to the widest value among the range's cells in it. Merged cells
// do not count; a column without values gets the standard width.
void TSheetRange::autoFitColumns() {
    // Keys of the merged cells in the range's rows. Rows are clipped to the range to keep the set
    // small; columns outside it do no harm, as they are not looked up.
    QSet<quint64> merged;
    for (const auto& area : FSheet->merges()) {
        for (int r = std::max(area.firstRow, FFirstRow); r <= std::min(area.lastRow, FLastRow); ++r)
            for (int c = area.firstColumn; c <= area.lastColumn; ++c)
                merged.insert(cellKey(r, c));
    }
    // -1 marks a column where no value was found, which the last loop tells apart from a measured
    // width.
    std::vector<double> widest(columnCount(), -1);
    // Bounded by the rows and cells that exist, so that fitting whole columns does not walk the
    // sheet to its last row. Rows no longer held report no columns and add nothing.
    for (int r = FFirstRow; r <= std::min(FLastRow, FSheet->rowsInUse()); ++r) {
        const int lastColumn = std::min(FLastColumn, FSheet->columnsInUse(r));
        for (int c = FFirstColumn; c <= lastColumn; ++c) {
            const TWorksheetWriter::Cell* cell = FSheet->find(r, c);
            if (!cell || cell->value.isNull() || merged.contains(cellKey(r, c)))
                continue;
            const double pixels = textPixels(shownText(cell->value), FSheet->FStyles[cell->style]);
            widest[c - FFirstColumn] = std::max(widest[c - FFirstColumn], pixels);
        }
    }
    for (int c = FFirstColumn; c <= FLastColumn; ++c) {
        const double pixels = widest[c - FFirstColumn];
        // Five digits at 11 points, not bold, measure 35 pixels: (35 + 7) / 7 gives a width of 6
        // characters.
        FSheet->setColumnWidth(c, pixels < 0 ? TWorksheetWriter::DefaultColumnWidth
                                             : fittedColumnWidth(pixels));
    }
}

// ---- TWorksheetWriter ----

TWorksheetWriter::TWorksheetWriter(QString name)
    : FName(std::move(name)), FSelection(*this, 1, 1, 1, 1) {
    // The default style must be interned first: it takes index 0, which styleIndex returns for a
    // cell that does not exist and usedRange takes as unformatted.
    internStyle(TCellStyle());
}

void TWorksheetWriter::checkCell(int row, int column) {
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        throw Exception(QStringLiteral("Ячейка (%1, %2) вне листа").arg(row).arg(column));
}

// The way to a cell that is to be changed: it is created if missing, along with the rows and cells
// before it. The reference holds until a later call makes the rows or this row's cells grow, so it
// should not be kept across calls.
TWorksheetWriter::Cell& TWorksheetWriter::touch(int row, int column) {
    checkCell(row, column);
    if (row <= FFinished)
        throw Exception(QStringLiteral("Строка %1 листа уже записана").arg(row));
    // FRows starts at row FDropped + 1. With 100 rows dropped, row 103 needs three entries and is
    // the one at index 2. This relies on FDropped not exceeding FFinished; otherwise the index
    // could fall below zero.
    if (int(FRows.size()) < row - FDropped)
        FRows.resize(size_t(row - FDropped));
    auto& cells = FRows[size_t(row - 1 - FDropped)];
    if (int(cells.size()) < column)
        cells.resize(column);
    return cells[column - 1];
}

// Null for a row already dropped as well as for one past the last row held, so callers must check
// before using it.
const std::vector<TWorksheetWriter::Cell>* TWorksheetWriter::rowCells(int row) const {
    if (row <= FDropped || row > FDropped + int(FRows.size()))
        return nullptr;
    return &FRows[size_t(row - 1 - FDropped)];
}

std::vector<TWorksheetWriter::Cell>* TWorksheetWriter::rowCells(int row) {
    // as_const picks the const overload; without it this method would call itself endlessly.
    // Casting const away is valid because the object is not const here.
    return const_cast<std::vector<Cell>*>(std::as_const(*this).rowCells(row));
}

// Looks without creating, unlike touch. Rows differ in length, so the column is checked against
// this row's own cells.
const TWorksheetWriter::Cell* TWorksheetWriter::find(int row, int column) const {
    const auto* cells = rowCells(row);
    if (!cells || column < 1)
        return nullptr;
    return column <= int(cells->size()) ? &(*cells)[column - 1] : nullptr;
}

// FStyles and FStyleIndex are kept in step: the index maps a style to its position in the list.
// Styles are appended and not removed here, even when no cell uses them any more, so the indices
// stored in cells stay valid. Two styles that compare equal share one index, so a new field of
// TCellStyle must take part in its comparison.
int TWorksheetWriter::internStyle(const TCellStyle& style) {
    const auto found = FStyleIndex.constFind(style);
    if (found != FStyleIndex.constEnd())
        return *found;
    FStyles.append(style);
    FStyleIndex.insert(style, int(FStyles.size()) - 1);
    return int(FStyles.size()) - 1;
}

// Reduces a value to one of three forms: nothing, a double or a non-empty text. The cell's style
// is kept, even when the value is cleared.
void TWorksheetWriter::setCell(int row, int column, const QVariant& value) {
    Cell& cell = touch(row, column);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        cell.value = QVariant();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Infinity and NaN are refused before the assignment, so the cell keeps its former value.
        if (!std::isfinite(value.toDouble()))
            throw Exception(
                QStringLiteral("Недопустимое число в ячейке (%1, %2)").arg(row).arg(column));
        cell.value = value.toDouble();
        break;
    default: {
        // Types without a case of their own are stored as their string form, so a Boolean true
        // becomes the text "true". An empty text clears the cell, as a null does.
        const QString text = value.isNull() ? QString() : value.toString();
        cell.value = text.isEmpty() ? QVariant() : QVariant(text);
        break;
    }
    }
}

QVariant TWorksheetWriter::cell(int row, int column) const {
    const Cell* found = find(row, column);
    return found ? found->value : QVariant();
}

int TWorksheetWriter::styleIndex(int row, int column) const {
    const Cell* found = find(row, column);
    return found ? found->style : 0;
}

const TCellStyle& TWorksheetWriter::style(int row, int column) const {
    return FStyles[styleIndex(row, column)];
}

// Counts the cells made in the row, empty ones included: a bound for loops, not the last column
// with a value.
int TWorksheetWriter::columnsInUse(int row) const {
    const auto* cells = rowCells(row);
    return cells ? int(cells->size()) : 0;
}

double TWorksheetWriter::rowHeight(int row) const {
    const auto found = FRowHeights.find(row);
    return found != FRowHeights.end() ? found->second : FDefaultRowHeight;
}

// A negative entry means the width was not set, as does a column past the end of the list. Columns
// count from 1; 0 is not checked for.
double TWorksheetWriter::columnWidth(int column) const {
    return column <= int(FColumnWidths.size()) && FColumnWidths[column - 1] >= 0
               ? FColumnWidths[column - 1]
               : DefaultColumnWidth;
}

// Goes through whole pixels: a width of 10 characters is 75 pixels, so 56.25 points.
double TWorksheetWriter::columnWidthPoints(int column) const {
    return columnPixels(columnWidth(column)) * PointsPerPixel;
}

double TWorksheetWriter::cellLeft(int row, int column) const {
    checkCell(row, column);
    double left = 0;
    for (int c = 1; c < column; ++c)
        left += columnWidthPoints(c);
    return left;
}

double TWorksheetWriter::cellTop(int row, int column) const {
    checkCell(row, column);
    double top = 0;
    for (int r = 1; r < row; ++r)
        top += rowHeight(r);
    return top;
}

void TWorksheetWriter::setColumnWidth(int column, double width) {
    // Columns skipped on the way get -1 and so keep the default width.
    if (int(FColumnWidths.size()) < column)
        FColumnWidths.resize(column, -1);
    FColumnWidths[column - 1] = width;
}

void TWorksheetWriter::setRowHeight(int row, double points) {
    checkCell(row, 1);
    if (row <= FDropped)
        throw Exception(QStringLiteral("Строка %1 листа уже записана").arg(row));
    // A height out of range is brought to the nearest bound, not refused. Entering the row in
    // FSetHeights keeps fitRowHeight from replacing the height when a font changes later.
    FRowHeights[row] = std::clamp(points, 0.0, MaxRowHeight);
    FSetHeights.insert(row);
}

// A row grows and shrinks with the largest font in it, as the application fits rows whose height
// nobody set.
void TWorksheetWriter::fitRowHeight(int row) {
    if (FSetHeights.contains(row))
        return;
    double largest = 0;
    // Cells without a value count too. A row without cells leaves 0, which the default height
    // below then overrides; a largest font of 20 points gives 27.
    if (const auto* cells = rowCells(row)) {
        for (const Cell& cell : *cells)
            largest = std::max(largest, FStyles[cell.style].fontSize);
    }
    double height = std::max(DefaultRowHeight, rowHeightForFont(largest));
    // The height kept for wrapped text can raise the row but not lower it, up to the largest
    // height a row may have.
    if (const auto wrapped = FWrappedHeights.find(row); wrapped != FWrappedHeights.end())
        height = std::min(MaxRowHeight, std::max(height, wrapped->second));
    // Compared with FDefaultRowHeight, since that is what rowHeight returns for a row without an
    // entry; heights equal to it need no storage.
    if (height == FDefaultRowHeight)
        FRowHeights.erase(row);
    else
        FRowHeights[row] = height;
}

TSheetRange TWorksheetWriter::range(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    return TSheetRange(*this, firstRow, firstColumn, lastRow, lastColumn);
}

// The smallest rectangle around all values, formatted cells and merged areas, including what the
// dropped rows held. A value in row 3, column 2 and a border in row 5, column 4 give rows 3 to 5,
// columns 2 to 4. Rows count from 1, so a top of 0 means nothing was found yet, and an empty sheet
// gives its first cell.
TSheetRange TWorksheetWriter::usedRange() {
    int top = 0, left = 0, bottom = 0, right = 0;
    auto include = [&](int r1, int c1, int r2, int c2) {
        if (top == 0) {
            top = r1, left = c1, bottom = r2, right = c2;
            return;
        }
        top = std::min(top, r1), left = std::min(left, c1);
        bottom = std::max(bottom, r2), right = std::max(right, c2);
    };
    if (FDroppedUsed.top != 0)
        include(FDroppedUsed.top, FDroppedUsed.left, FDroppedUsed.bottom, FDroppedUsed.right);
    for (int r = FDropped + 1; r <= rowsInUse(); ++r) {
        const auto& cells = *rowCells(r);
        for (int c = 1; c <= int(cells.size()); ++c) {
            // Cells that touch made just to fill a gap have neither a value nor a style and do not
            // widen the range.
            if (!cells[c - 1].value.isNull() || cells[c - 1].style != 0)
                include(r, c, r, c);
        }
    }
    for (const Area& area : FMerges)
        include(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
    if (top == 0)
        return range(1, 1, 1, 1);
    return range(top, left, bottom, right);
}

// Measured from the sheet's left edge, not from the first used column, and widened by pictures
// that reach past the last used one.
double TWorksheetWriter::usedWidthPoints() {
    const int lastColumn = usedRange().lastColumn();
    double width = cellLeft(1, lastColumn) + columnWidthPoints(lastColumn);
    for (const TSheetPicture& picture : FPictures)
        width = std::max(width, cellLeft(picture.anchorRow, picture.anchorColumn) +
                                    picture.offsetX + picture.width);
    // Dropped pictures are remembered by anchor column and reach from its left edge. That edge is
    // worked out now, so column widths changed since then are taken into account.
    for (const auto& [column, reach] : FDroppedPictureReach)
        width = std::max(width, cellLeft(1, column) + reach);
    return width;
}

// Merging takes in every merged area it touches; the values of all but the top-left cell are
// dropped, as the application does with its alerts off.
void TWorksheetWriter::merge(const Area& requested) {
    if (requested.firstRow <= FFinished)
        throw Exception(QStringLiteral("Строка %1 листа уже записана").arg(requested.firstRow));
    Area area = requested;
    // Each growth may bring the area into contact with merges it missed before, so the search
    // starts again until none overlaps. With A1:B1 and B2:B3 merged, a request for A1:A2 grows to
    // A1:B2 and then to A1:B3. It ends because every round removes one merge.
    for (bool grown = true; grown;) {
        grown = false;
        for (auto it = FMerges.begin(); it != FMerges.end(); ++it) {
            if (!overlaps(*it, area))
                continue;
            area = {std::min(area.firstRow, it->firstRow),
                    std::min(area.firstColumn, it->firstColumn),
                    std::max(area.lastRow, it->lastRow), std::max(area.lastColumn, it->lastColumn)};
            // Erasing invalidates the iterator, hence the break and a fresh scan.
            FMerges.erase(it);
            grown = true;
            break;
        }
    }
    // One cell is no merge. The test comes after the growth, as a one-cell request inside a merged
    // area has become that area by now.
    if (area.firstRow == area.lastRow && area.firstColumn == area.lastColumn)
        return;
    for (int r = area.firstRow; r <= area.lastRow; ++r) {
        for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
            if (r == area.firstRow && c == area.firstColumn)
                continue;
            // Looked up with find, not touch, so that merging a large empty area does not create
            // its cells. Values are cleared, styles stay.
            if (Cell* cell = const_cast<Cell*>(find(r, c))) {
                if (r <= FFinished)
                    throw Exception(QStringLiteral("Строка %1 листа уже записана").arg(r));
                cell->value = QVariant();
            }
        }
    }
    FMerges.push_back(area);
}

void TWorksheetWriter::unmerge(const Area& area) {
    if (area.firstRow <= FFinished)
        throw Exception(QStringLiteral("Строка %1 листа уже записана").arg(area.firstRow));
    // A merged area that the range merely touches is removed whole. Values dropped when it was
    // merged do not come back.
    std::erase_if(FMerges, [&](const Area& m) { return overlaps(m, area); });
}

// Keeps the path, pixel size and resolution, not the decoded image. The path is made absolute, so
// it names the same file if the working directory changes later.
TPictureFile TPictureFile::Read(const QString& fileName) {
    const QFileInfo info(fileName);
    TPictureFile file;
    file.path = info.absoluteFilePath();
    if (!info.isFile())
        throw Exception(QStringLiteral("Не удалось прочитать рисунок %1").arg(fileName));
    // Must stay ahead of the reading below, so that a refused file is not opened here.
    RefuseOffLimits(file.path);
    const QImage image = QImageReader(file.path).read();
    if (image.isNull())
        throw Exception(QStringLiteral("Не удалось прочитать рисунок %1").arg(fileName));
    file.pixels = image.size();
    takeResolution(image, file.dpiX, file.dpiY);
    return file;
}

void TWorksheetWriter::addPicture(const QString& fileName, double left, double top, double width,
                                  double height) {
    // The point is turned into a cell at today's row heights and column widths; after that the
    // picture belongs to the cell, not to the point.
    addPicture(TPictureFile::Read(fileName), anchorAt(left, top), width, height);
}

void TWorksheetWriter::addPicture(const QString& fileName, const TCellAnchor& at, double width,
                                  double height) {
    addPicture(TPictureFile::Read(fileName), at, width, height);
}

void TWorksheetWriter::addPicture(const TPictureFile& file, const TCellAnchor& at, double width,
                                  double height) {
    TSheetPicture picture;
    picture.fileName = file.path;
    picture.pixelWidth = file.pixels.width(), picture.pixelHeight = file.pixels.height();
    picture.dpiX = file.dpiX, picture.dpiY = file.dpiY;
    place(picture, at, width, height);
}

void TWorksheetWriter::addDrawing(std::shared_ptr<const TSheetDrawing> drawing,
                                  const TCellAnchor& at, double width, double height,
                                  const QString& description) {
    if (!drawing || drawing->pixels().isEmpty() || drawing->picturePixels().isEmpty())
        throw Exception(QStringLiteral("Пустой рисунок: %1").arg(description));
    TSheetPicture picture;
    // The size is taken before the pointer is moved into the picture, which leaves drawing null.
    picture.pixelWidth = drawing->picturePixels().width(),
    picture.pixelHeight = drawing->picturePixels().height();
    picture.drawing = std::move(drawing);
    picture.description = description;
    place(picture, at, width, height);
}

// The cell under a point, found as the application finds it: from the sheet's current row
// heights and column widths. A point left of or above the sheet keeps a negative offset, which
// placing refuses.
TCellAnchor TWorksheetWriter::anchorAt(double left, double top) const {
    TCellAnchor at;
    at.offsetX = left;
    // A point exactly on a border belongs to the next cell, and columns of no width are stepped
    // over. With columns of 56.25 points, a left of 130 ends in column 3 with an offset of 17.5.
    // The last column keeps whatever is left as its offset.
    while (at.offsetX >= columnWidthPoints(at.column) && at.column < MaxColumns)
        at.offsetX -= columnWidthPoints(at.column++);
    at.offsetY = top;
    while (at.offsetY >= rowHeight(at.row) && at.row < MaxRows)
        at.offsetY -= rowHeight(at.row++);
    return at;
}

// Every way of adding a picture ends here, so its size and anchor are checked in one place. The
// picture is moved into the list, and the caller's object is not to be used afterwards.
void TWorksheetWriter::place(TSheetPicture& picture, const TCellAnchor& at, double width,
                             double height) {
    // The negated form also refuses NaN in a size or an offset.
    if (!(width > 0 && height > 0 && at.offsetX >= 0 && at.offsetY >= 0))
        throw Exception(
            QStringLiteral("Недопустимое место или размер рисунка %1")
                .arg(picture.fileName.isEmpty() ? picture.description : picture.fileName));
    checkCell(at.row, at.column);
    picture.width = width, picture.height = height;
    picture.anchorRow = at.row, picture.anchorColumn = at.column;
    picture.offsetX = at.offsetX, picture.offsetY = at.offsetY;
    FPictures.push_back(std::move(picture));
}

} // namespace korvane

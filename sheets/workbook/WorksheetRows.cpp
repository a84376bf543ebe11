#include "Worksheet.h"

#include "CellTexts.h"
#include "Exception.h"
#include "SheetMeasures.h"

#include <algorithm>
#include <map>

// The rows of a streamed sheet: formatted as the sheet's row format says, measured for the
// columns' widths, handed to the stream and let go.

namespace korvane {

using namespace sheet_measures;

void TWorksheetWriter::setRowFormat(const TRowFormat& format, TSheetStream* stream) {
    if (format.lastColumn < 1 || format.lastColumn > MaxColumns)
        throw Exception(QStringLiteral("Недопустимый столбец формата: %1").arg(format.lastColumn));
    FRowFormat = std::make_unique<TRowFormat>(format);
    FStream = stream;
    FWidest.assign(size_t(format.lastColumn), -1);
    FWidestNumber.assign(size_t(format.lastColumn), -1);
    FDefaultRowHeight = std::max(DefaultRowHeight, rowHeightForFont(format.fontSize));
    std::erase_if(FRowHeights, [&](const auto& row) { return row.second == FDefaultRowHeight; });
}

// The row's cells of the format's columns take its font and alignment, and their values count
// for the columns' widths.
void TWorksheetWriter::formatRow(int row, const std::vector<Area>& merges) {
    const TRowFormat& format = *FRowFormat;
    std::map<int, int> changed; // old style index -> new one
    for (int c = 1; c <= format.lastColumn; ++c) {
        Cell& cell = touch(row, c);
        auto found = changed.find(cell.style);
        if (found == changed.end()) {
            TCellStyle style = FStyles[cell.style];
            style.fontName = format.fontName;
            style.fontSize = format.fontSize;
            style.bold = format.bold;
            style.alignment = format.alignment;
            found = changed.emplace(cell.style, internStyle(style)).first;
        }
        cell.style = found->second;
    }
    for (int c = 1; c <= format.lastColumn; ++c) {
        Cell& cell = touch(row, c);
        const bool merged = std::any_of(merges.begin(), merges.end(), [&](const Area& area) {
            return overlaps(area, {row, c, row, c});
        });
        if (cell.value.isNull() || merged)
            continue;
        double pixels = valuePixels(cell.value, FStyles[cell.style]);
        if (cell.value.typeId() != QMetaType::QString) {
            FWidestNumber[size_t(c - 1)] = std::max(FWidestNumber[size_t(c - 1)], pixels);
        } else if (const double widest = format.widestColumn(c);
                   widest > 0 && pixels > ColumnTextPixels(widest)) {
            pixels = wrapCell(row, cell, widest);
        }
        FWidest[size_t(c - 1)] = std::max(FWidest[size_t(c - 1)], pixels);
    }
    fitRowHeight(row);
    FWrappedHeights.erase(row);
}

// A text wider than its column's widest width wraps within that width: the row grows to the
// lines it takes. Returns the pixels the text then takes across.
double TWorksheetWriter::wrapCell(int row, Cell& cell, double widest) {
    TCellStyle style = FStyles[cell.style];
    style.wrap = true;
    cell.style = internStyle(style);
    const double room = ColumnTextPixels(widest);
    const int lines = WrappedLines(cell.value.toString(), style, room);
    double& height = FWrappedHeights[row];
    height = std::max(height, WrappedRowHeight(lines, style.fontSize));
    return room;
}

// The rows of a report show the same labels block after block: the width of a text met before
// is taken from what it was. Only texts beyond ASCII are kept, whose letters are dear to tell
// apart; figures and other ASCII texts are quickly measured again.
double TWorksheetWriter::valuePixels(const QVariant& value, const TCellStyle& style) {
    if (value.typeId() != QMetaType::QString)
        return textPixels(shownText(value), style);
    const QString text = value.toString();
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return textPixels(text, style);
    auto known = FTextUnits.constFind(text);
    if (known == FTextUnits.cend()) {
        if (FTextUnits.size() >= MaxTextsMeasured)
            return textPixels(text, style);
        known = FTextUnits.insert(text, textUnits(text));
    }
    return scaledPixels(*known, style);
}

void TWorksheetWriter::finishRows(int lastRow) {
    if (!FRowFormat)
        throw Exception(QStringLiteral("Лист без формата строк"));
    if (lastRow <= FFinished)
        return;
    checkCell(lastRow, 1);
    const int first = FFinished + 1;
    // Merged areas before FMergesFinished lie in finished rows; new ones can only come later.
    std::vector<Area> merges;
    for (size_t i = FMergesFinished; i < FMerges.size(); ++i) {
        if (overlaps(FMerges[i], {first, 1, lastRow, MaxColumns}))
            merges.push_back(FMerges[i]);
    }
    for (int r = first; r <= lastRow; ++r)
        formatRow(r, merges);
    handOverRows(first, lastRow);
}

// Rows from first to last are finished: the stream writes them and the sheet lets them go.
void TWorksheetWriter::handOverRows(int first, int last) {
    FFinished = last;
    while (FMergesFinished < FMerges.size() && FMerges[FMergesFinished].lastRow <= FFinished)
        ++FMergesFinished;
    if (FStream) {
        FStream->writeRows(*this, first, last);
        dropFinishedRows();
    }
}

// What the rows let go leave behind: their part of the used range and of the printed width.
void TWorksheetWriter::dropFinishedRows() {
    Box& used = FDroppedUsed;
    auto include = [&](int r1, int c1, int r2, int c2) {
        if (used.top == 0) {
            used = {r1, c1, r2, c2};
            return;
        }
        used = {std::min(used.top, r1), std::min(used.left, c1), std::max(used.bottom, r2),
                std::max(used.right, c2)};
    };
    for (int r = FDropped + 1; r <= std::min(FFinished, rowsInUse()); ++r) {
        const auto& cells = *rowCells(r);
        for (int c = 1; c <= int(cells.size()); ++c) {
            if (!cells[size_t(c - 1)].value.isNull() || cells[size_t(c - 1)].style != 0)
                include(r, c, r, c);
        }
    }
    for (const Area& area : FMerges) {
        if (area.firstRow <= FFinished)
            include(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
    }
    std::erase_if(FMerges, [&](const Area& area) { return area.firstRow <= FFinished; });
    FMergesFinished = 0;
    for (const TSheetPicture& picture : FPictures) {
        if (picture.anchorRow <= FFinished) {
            double& reach = FDroppedPictureReach[picture.anchorColumn];
            reach = std::max(reach, picture.offsetX + picture.width);
        }
    }
    std::erase_if(FPictures,
                  [&](const TSheetPicture& picture) { return picture.anchorRow <= FFinished; });
    const int dropped = std::min(FFinished - FDropped, int(FRows.size()));
    FRows.erase(FRows.begin(), FRows.begin() + dropped);
    FDropped = FFinished;
    FSetHeights.erase(FSetHeights.begin(), FSetHeights.upper_bound(FFinished));
}

int TWorksheetWriter::lastRowInUse() const {
    int last = rowsInUse();
    if (!FRowHeights.empty())
        last = std::max(last, FRowHeights.rbegin()->first);
    for (const TSheetPicture& picture : FPictures)
        last = std::max(last, picture.anchorRow);
    return last;
}

void TWorksheetWriter::finishRemainingRows() {
    const int last = lastRowInUse();
    if (last <= FFinished)
        return;
    handOverRows(FFinished + 1, last);
}

void TWorksheetWriter::fitFinishedColumns() {
    if (!FRowFormat)
        throw Exception(QStringLiteral("Лист без формата строк"));
    for (int c = 1; c <= FRowFormat->lastColumn; ++c) {
        const double pixels = FWidest[size_t(c - 1)];
        double width = pixels < 0 ? DefaultColumnWidth : fittedColumnWidth(pixels);
        // A number cannot wrap: its column is as wide as it needs.
        if (const double widest = FRowFormat->widestColumn(c); widest > 0) {
            const double number = FWidestNumber[size_t(c - 1)];
            width = std::max(std::min(width, widest), number < 0 ? 0 : fittedColumnWidth(number));
        }
        setColumnWidth(c, width);
    }
}

} // namespace korvane

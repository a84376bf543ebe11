/*
 * Turns a range of a worksheet's rows into row and cell XML, gathered in FXml and handed on to
 * FRows in pieces. On the way it collects what the rest of the sheet's entry needs: the merged
 * areas, the bounds of the cells written and the workbook's numbers for the sheet's styles. Rows
 * go out in the order they are asked for, so ranges must come in ascending order without overlap.
 * Text below a piece's size stays in FXml until a forced flush.
 */
#include "XlsxPackage.h"

#include "SheetLimits.h"
#include "ShortenedText.h"
#include "XlsxParts.h"
#include "XlsxText.h"

#include <algorithm>

// The sheet's rows, written into its temporary file as they come.

namespace korvane {

using namespace xlsx;

// Fills the table up to the sheet's present style count, so styles added since the last call are
// picked up. Entries already there are not looked up again: a style must keep its meaning once
// numbered, and the number passed must be below that count.
int TXlsxSheetPart::formatIndex(const TWorksheetWriter& sheet, int style) {
    while (FFormats.size() < size_t(sheet.styles().size()))
        FFormats.push_back(FPackage.styles().index(sheet.styles()[qsizetype(FFormats.size())]));
    return FFormats[size_t(style)];
}

// Rows count from 1, so an FTop of 0 means that nothing has been included yet.
void TXlsxSheetPart::include(int row, int column) {
    if (FTop == 0) {
        FTop = FBottom = row;
        FLeft = FRight = column;
        return;
    }
    FTop = std::min(FTop, row), FBottom = std::max(FBottom, row);
    FLeft = std::min(FLeft, column), FRight = std::max(FRight, column);
}

// To be called between rows only: writeRows cuts an unfinished row back to its start in FXml,
// which works only while that start is still there.
void TXlsxSheetPart::flushXml(bool force) {
    if (FXml.size() >= qsizetype(XmlPiece) || (force && !FXml.isEmpty())) {
        FRows->write(FXml);
        FXml.clear();
    }
}

void TXlsxSheetPart::writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow,
                               const std::vector<TWorksheetWriter::Area>& merges) {
    using Area = TWorksheetWriter::Area;
    std::vector<const Area*> waiting;
    // An area is listed in FMerges only by the range that holds its first row, but gives its
    // format in each range it touches. With ranges 1 to 10 and 11 to 20, an area over rows 5 to 12
    // is listed once and formats cells in both, if both calls are given it.
    for (const Area& area : merges) {
        if (area.firstRow <= lastRow && area.lastRow >= firstRow)
            waiting.push_back(&area);
        if (area.firstRow >= firstRow && area.firstRow <= lastRow)
            FMerges.push_back(area);
    }
    // Sorted by first row, the areas can be opened with one index that only moves forward.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Area* a, const Area* b) { return a->firstRow < b->firstRow; });
    size_t nextMerge = 0;
    std::vector<const Area*> open; // the merged areas over the row
    const TSheetLimits limits;
    for (int r = firstRow; r <= lastRow; ++r) {
        // The comparison is not for equality: an area begun above firstRow has to open at the
        // range's first row.
        while (nextMerge < waiting.size() && waiting[nextMerge]->firstRow <= r)
            open.push_back(waiting[nextMerge++]);
        std::erase_if(open, [r](const Area* area) { return area->lastRow < r; });
        const int inUse = sheet.columnsInUse(r);
        // A merged area may reach past the columns in use; the cells there are taken as empty and
        // the sheet is not asked for them.
        int columns = inUse;
        for (const Area* area : open)
            columns = std::max(columns, area->lastColumn);
        const double height = sheet.rowHeight(r);
        const bool ownHeight = height != sheet.defaultRowHeight();
        const qsizetype rowStart = FXml.size();
        FXml.append("<row r=\"");
        appendInteger(FXml, r);
        FXml.append('"');
        if (ownHeight) {
            appendAttribute(FXml, "ht", height);
            FXml.append(" customHeight=\"1\"");
        }
        FXml.append('>');
        bool cells = false;
        for (int c = 1; c <= columns; ++c) {
            const QVariant value = c <= inUse ? sheet.cell(r, c) : QVariant();
            int style = c <= inUse ? sheet.styleIndex(r, c) : 0;
            // Only a cell with neither value nor style borrows the area's format. The area's first
            // cell may lie in a range written earlier, so the sheet must still know its style.
            if (value.isNull() && style == 0) {
                // A merged area's cells take the format of its first one.
                for (const Area* area : open) {
                    if (c >= area->firstColumn && c <= area->lastColumn)
                        style = sheet.styleIndex(area->firstRow, area->firstColumn);
                }
                if (style == 0)
                    continue;
            }
            cells = true;
            include(r, c);
            if (size_t(c) > FColumnNames.size())
                for (int n = int(FColumnNames.size()) + 1; n <= c; ++n)
                    FColumnNames.push_back(columnName(n));
            FXml.append("<c r=\"").append(FColumnNames[size_t(c - 1)]);
            appendInteger(FXml, r);
            FXml.append('"');
            // Format 0 is what a cell without the attribute has, so it is left out.
            const int format = formatIndex(sheet, style);
            if (format != 0) {
                FXml.append(" s=\"");
                appendInteger(FXml, format);
                FXml.append('"');
            }
            // Only a double becomes a number; another non-null value, an integer included, is
            // written as text.
            if (value.isNull()) {
                FXml.append("/>");
            } else if (value.typeId() == QMetaType::Double) {
                FXml.append("><v>");
                appendNumber(FXml, value.toDouble());
                FXml.append("</v></c>");
            } else {
                // A stored text may be longer than a cell holds: it is shortened, not refused.
                const QString text = ShortenedText(value.toString(), limits.maxCellChars);
                if (holdsEscapeLike(text)) {
                    // Readers that take an inline text as it stands (openpyxl) undo the escape of
                    // a literal _xHHHH_ only in the shared strings: such a text goes there.
                    FXml.append(" t=\"s\"><v>");
                    appendInteger(FXml, FPackage.sharedString(text));
                    FXml.append("</v></c>");
                } else {
                    FXml.append(textNeedsSpacesKept(text)
                                    ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                    : " t=\"inlineStr\"><is><t>");
                    appendEscaped(FXml, text, false);
                    FXml.append("</t></is></c>");
                }
            }
        }
        // A row without cells is kept only for its height: chopping the ">" lets the start tag
        // close itself, and the row counts in the bounds at the leftmost column known, or at 1.
        // Any other empty row is taken back whole.
        if (cells) {
            FXml.append("</row>");
        } else if (ownHeight) {
            FXml.chop(1);
            FXml.append("/>");
            include(r, FLeft > 0 ? FLeft : 1);
        } else {
            FXml.truncate(rowStart);
        }
        flushXml(false);
    }
}

} // namespace korvane

#include "LayoutBlock.h"

#include "Errors.h"
#include "WorkbookWriter.h"

#include <QDir>
#include <QImageReader>
#include <cmath>

namespace korvane {

namespace {

const QString Underline = QStringLiteral("_____________");

// The widest each column of a block gets, in points: room for the labels of A and B on one line
// (a longer customer wraps), the order number, size and colour of C, the figures of D to F (the
// heading "К-во в 1 ряду" wraps) and a comment in G of up to a thousand characters in one row; H
// only ends the merged title. 852 points print at 65 % on A4's 559; numbers, which cannot wrap,
// widen their column as they need.
constexpr double WidestColumnPoints[] = {143, 140, 90, 35, 45, 55, 330, 14};

// The width in characters of a column this many points wide.
double ColumnWidthForPoints(double points) {
    return std::floor((points * 96.0 / 72.0 - 5) / 7 * 100) / 100;
}

void put(TWorksheetWriter& sheet, int row, int column, const QVariant& value) {
    sheet.setCell(row, column, value);
}

void writeHeader(TWorksheetWriter& sheet, int r, const TLayoutBlock& block) {
    const TPalletHeader& h = block.header;
    put(sheet, r, 2, QStringLiteral("Служебная записка №"));
    put(sheet, r, 3, h.orderNumber);
    put(sheet, r + 1, 2, QStringLiteral("Подд."));
    put(sheet, r + 1, 3, h.length + QStringLiteral(" * ") + h.width);
    put(sheet, r + 2, 1, QStringLiteral("Под.№"));
    put(sheet, r + 2, 2, QString::number(block.shownNumber));
    sheet.range(r + 2, MergedFirstColumn, r + 2, MergedLastColumn).select();
    sheet.selection().setMergeCells(true);
    put(sheet, r + 2, MergedFirstColumn, QStringLiteral(" Фиброцементные плиты"));
    put(sheet, r + 3, 1, QStringLiteral("Грузоотправитель:"));
    put(sheet, r + 3, 2, QString());
    put(sheet, r + 4, 1, QStringLiteral("Грузополучатель:"));
    put(sheet, r + 4, 2, h.customer);
    put(sheet, r + 5, 1, QStringLiteral("Общий заказ:"));
    put(sheet, r + 5, 2, block.orderTotals);
    put(sheet, r + 6, 1, QStringLiteral("Дата изготовления:"));
    put(sheet, r + 6, 2, Underline);
    put(sheet, r + 7, 1, QStringLiteral("Номер партии, смена:"));
    put(sheet, r + 7, 2, Underline);
    put(sheet, r + 9, 1, QStringLiteral("Цвет"));
    put(sheet, r + 9, 2, h.colourCode);
    put(sheet, r + 9, 3, QStringLiteral("(") + h.colourName + QStringLiteral(")"));
}

// The title row and one row of texts per position on the pallet; the totals re-read the texts
// with the same locale, so they agree with what the rows show.
QVector<QVector<QVariant>> contentsMatrix(const TPalletContents& contents, TLocalTexts& texts,
                                          double& pieces, double& area) {
    QVector<QVector<QVariant>> matrix;
    matrix.reserve(contents.rows.size() + 1);
    matrix.append({QStringLiteral("Длина"), QStringLiteral("Ширина"), QStringLiteral("Толщина"),
                   QStringLiteral("шт."), QStringLiteral("м2"), QStringLiteral("К-во в 1 ряду"),
                   QStringLiteral("Комментарий")});
    for (const QVector<QVariant>& row : contents.rows) {
        pieces += texts.number(row[3].toString());
        area += texts.number(row[4].toString());
        matrix.append(row);
    }
    return matrix;
}

} // namespace

void TLayoutLogo::place(TWorksheetWriter& sheet, int row) {
    if (!FSize) {
        const QString bmp = QDir(FResources).filePath(QStringLiteral("C.bmp"));
        const QSize pixels = QImageReader(bmp).size();
        if (!pixels.isValid() || pixels.isEmpty())
            throw Exception(QStringLiteral("Не удалось прочитать рисунок %1").arg(bmp));
        FSize = QSizeF(
            TWorkbookWriter::inchesToPoints(pixels.width() / TWorkbookWriter::PixelsPerInch),
            TWorkbookWriter::inchesToPoints(pixels.height() / TWorkbookWriter::PixelsPerInch));
        FPicture = TPictureFile::Read(QDir(FResources).filePath(QStringLiteral("C.png")));
    }
    sheet.addPicture(FPicture, {row, 1}, FSize->width(), FSize->height());
}

int WriteLayoutBlock(TWorksheetWriter& sheet, int r, TLayoutBlock block, TLayoutLogo& logo,
                     TLocalTexts& texts, const TDrawingFrame* frame, bool last) {
    logo.place(sheet, r);
    writeHeader(sheet, r, block);
    double pieces = 0, area = 0;
    const QVector<QVector<QVariant>> matrix = contentsMatrix(block.contents, texts, pieces, area);
    block.load.rows.insert(block.load.rows.end(), block.contents.stack.begin(),
                           block.contents.stack.end());
    const int n = int(matrix.size()) - 1;
    TSheetRange table = sheet.range(r + 10, 1, r + 10 + n, ContentsColumns);
    table.setValue(matrix);
    table.select();
    sheet.selection().setBorderLineStyle(TBorderLineStyle::Continuous);
    put(sheet, r + 11 + n, 1, QStringLiteral("ИТОГО:"));
    put(sheet, r + 11 + n, 4, pieces);
    put(sheet, r + 11 + n, 5, area);
    put(sheet, r + 12 + n, 1, QStringLiteral("Контроллер ОТКиЛ"));
    put(sheet, r + 12 + n, 2, Underline);
    put(sheet, r + 13 + n, 1, QStringLiteral("Оператор:"));
    put(sheet, r + 13 + n, 2, Underline);
    put(sheet, r + 14 + n, 1, QStringLiteral("Мастер:"));
    put(sheet, r + 14 + n, 2, Underline);
    // The drawing fills the block's empty last row, sized by the rows above it.
    sheet.finishRows(r + 14 + n);
    if (frame)
        AddBlockDrawing(sheet, *frame, {r, r + 15 + n, block.shownNumber, block.load});
    // The used range ends with the last block's signatures; the empty row after every other
    // block lies within it.
    if (!last)
        sheet.finishRows(r + 15 + n);
    return r + 16 + n;
}

TRowFormat LayoutRowFormat(bool noBlocks) {
    TRowFormat format;
    format.lastColumn = noBlocks ? 1 : MergedLastColumn;
    format.fontName = QStringLiteral("Calibri");
    format.fontSize = 14;
    format.bold = true;
    format.alignment = THorizontalAlignment::Left;
    // Columns are bounded so that the block, as wide as all of them, prints at 65 % on the page's
    // width: its 14-point texts at 9 points or more. A longer text wraps within its column.
    for (const double points : WidestColumnPoints)
        format.widestColumns.push_back(ColumnWidthForPoints(points));
    return format;
}

} // namespace korvane

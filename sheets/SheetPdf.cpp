#include "SheetPdf.h"

#include "Exception.h"
#include "RegularFile.h"
#include "TextRules.h"
#include "Worksheet.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <vector>

namespace korvane {

namespace {

constexpr double PointsPerInch = 72;
// The writer's resolution: fine enough that text laid out at it keeps the fonts' own widths.
constexpr int Resolution = 1200;
constexpr double CellPadding = 2;      // points between a cell's edge and its text
constexpr double HeaderFontSize = 11;  // as the spreadsheet programs print headers and footers
constexpr double NarrowestShare = 0.5; // a text too wide for its room is narrowed down to half

// The painter works in points; fonts are sized so that a point of theirs is one of the painter's.
QFont pointFont(const QString& family, double size, bool bold) {
    QFont font(family);
    font.setPointSizeF(size * PointsPerInch / Resolution);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Draws a text in its rectangle, narrowed where it is wider than the rectangle: drawn to a
// narrower scale, not cut, since the PDF's fonts take no stretch of their own. A text that would
// need less than half its width runs on past the rectangle at half width.
void drawFitted(QPainter& p, const QFont& font, const QRectF& rect, Qt::Alignment alignment,
                const QString& text) {
    p.setFont(font);
    const double width = QFontMetricsF(font, p.device()).horizontalAdvance(text);
    const int flags = int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip;
    if (width <= rect.width() || width <= 0) {
        p.drawText(rect, flags, text);
        return;
    }
    const double narrowing = std::max(NarrowestShare, rect.width() / width);
    p.save();
    p.translate(rect.left(), rect.top());
    p.scale(narrowing, 1);
    p.drawText(QRectF(0, 0, rect.width() / narrowing, rect.height()), flags, text);
    p.restore();
}

// The left, centre and right parts of a header or footer with the page numbers put in: "&L",
// "&C" and "&R" start the parts, "&P" is the page, "&N" the number of pages, "&&" an ampersand.
std::array<QString, 3> headerParts(const QString& codes, int page, int pages) {
    std::array<QString, 3> parts;
    int part = 1; // text before any "&L", "&C" or "&R" is centred
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes[i] != QLatin1Char('&') || i + 1 == codes.size()) {
            parts[size_t(part)] += codes[i];
            continue;
        }
        const QChar code = codes[++i];
        if (code == QLatin1Char('L'))
            part = 0;
        else if (code == QLatin1Char('C'))
            part = 1;
        else if (code == QLatin1Char('R'))
            part = 2;
        else if (code == QLatin1Char('P'))
            parts[size_t(part)] += QString::number(page);
        else if (code == QLatin1Char('N'))
            parts[size_t(part)] += QString::number(pages);
        else if (code == QLatin1Char('&'))
            parts[size_t(part)] += QLatin1Char('&');
    }
    return parts;
}

qint64 cellKey(int row, int column) {
    return qint64(row) << 20 | column;
}

// One printing of a sheet: its measures, worked out once, and the pages they make.
class TSheetPrint {
public:
    explicit TSheetPrint(TWorksheetWriter& sheet) : FSheet(sheet), FPage(sheet.pageSetup()) {
        const TSheetRange used = sheet.usedRange();
        FLastRow = used.lastRow();
        FLastColumn = used.lastColumn();
        for (const TSheetPicture& picture : sheet.pictures()) {
            FLastRow = std::max(FLastRow, picture.anchorRow);
            FPictures.push_back(&picture);
        }
        std::stable_sort(FPictures.begin(), FPictures.end(),
                         [](auto* a, auto* b) { return a->anchorRow < b->anchorRow; });
        FRowTop.assign(size_t(FLastRow) + 2, 0);
        for (int r = 1; r <= FLastRow; ++r)
            FRowTop[size_t(r) + 1] = FRowTop[size_t(r)] + sheet.rowHeight(r);
        FColumnLeft.assign(size_t(FLastColumn) + 2, 0);
        for (int c = 1; c <= FLastColumn; ++c)
            FColumnLeft[size_t(c) + 1] = FColumnLeft[size_t(c)] + sheet.columnWidthPoints(c);
        for (const TWorksheetWriter::Area& area : sheet.merges()) {
            FMergeAt.insert(cellKey(area.firstRow, area.firstColumn), area);
            for (int r = area.firstRow; r <= area.lastRow; ++r)
                for (int c = area.firstColumn; c <= area.lastColumn; ++c)
                    FMerged.insert(cellKey(r, c), true);
        }
        const bool landscape = FPage.orientation == TPageSetup::Orientation::Landscape;
        // A4 is the paper the program asks for; a sheet that names none prints on it too.
        const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
        FPaper = landscape ? a4.transposed() : a4;
        FBody = QRectF(FPage.marginLeft * PointsPerInch, FPage.marginTop * PointsPerInch,
                       FPaper.width() - (FPage.marginLeft + FPage.marginRight) * PointsPerInch,
                       FPaper.height() - (FPage.marginTop + FPage.marginBottom) * PointsPerInch);
        FScale = FPage.fitPagesWide > 0
                     ? TPageSetup::fittedScale(FBody.width(), sheet.usedWidthPoints())
                     : 1;
        splitPages();
    }

    void write(QIODevice& device) {
        QPdfWriter writer(&device);
        writer.setResolution(Resolution);
        writer.setPageLayout(QPageLayout(QPageSize(FPaper, QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Point));
        writer.setCreator(QStringLiteral("Korvane"));
        QPainter p;
        if (!p.begin(&writer))
            throw Exception(QStringLiteral("Не удалось начать документ PDF"));
        p.scale(Resolution / PointsPerInch, Resolution / PointsPerInch);
        const int pages = int(FPages.size());
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            paintMargins(p, i + 1, pages);
            paintPage(p, FPages[size_t(i)].first, FPages[size_t(i)].second);
        }
        if (!p.end())
            throw Exception(QStringLiteral("Не удалось записать документ PDF"));
    }

private:
    double rowTop(int row) const { return FRowTop[size_t(row)]; }
    double columnLeft(int column) const { return FColumnLeft[size_t(column)]; }

    // A page begins at the first row, at every row break and at a row that would not fit the
    // page any more; a row taller than a page has a page of its own.
    void splitPages() {
        const double room = FBody.height() / FScale;
        const std::vector<int>& breaks = FPage.rowBreaks;
        int first = 1;
        for (int r = 2; r <= FLastRow; ++r) {
            const bool broken = std::binary_search(breaks.begin(), breaks.end(), r);
            if (broken || rowTop(r + 1) - rowTop(first) > room) {
                FPages.emplace_back(first, r - 1);
                first = r;
            }
        }
        FPages.emplace_back(first, FLastRow);
    }

    void paintMargins(QPainter& p, int page, int pages) {
        const double side = FPage.marginLeft * PointsPerInch;
        const double width = FPaper.width() - side - FPage.marginRight * PointsPerInch;
        const QFont font = pointFont(QStringLiteral("Calibri"), HeaderFontSize, false);
        const double line = HeaderFontSize * 1.4;
        const Qt::Alignment sides[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        p.setPen(Qt::black);
        const struct {
            const QString& codes;
            double top;
        } bands[] = {
            {FPage.header, FPage.marginHeader * PointsPerInch},
            {FPage.footer, FPaper.height() - FPage.marginFooter * PointsPerInch - line},
        };
        for (const auto& band : bands) {
            const std::array<QString, 3> parts = headerParts(band.codes, page, pages);
            for (size_t i = 0; i < parts.size(); ++i)
                drawFitted(p, font, QRectF(side, band.top, width, line), sides[i], parts[i]);
        }
    }

    void paintPage(QPainter& p, int firstRow, int lastRow) {
        p.save();
        p.setClipRect(FBody);
        p.translate(FBody.topLeft());
        p.scale(FScale, FScale);
        p.translate(0, -rowTop(firstRow));
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = 1; c <= std::min(FLastColumn, FSheet.columnsInUse(r)); ++c)
                paintCell(p, r, c);
        }
        const auto byRow = [](const TSheetPicture* picture, int row) {
            return picture->anchorRow < row;
        };
        const auto first = std::lower_bound(FPictures.begin(), FPictures.end(), firstRow, byRow);
        const auto last = std::lower_bound(first, FPictures.end(), lastRow + 1, byRow);
        for (auto it = first; it != last; ++it)
            paintPicture(p, **it);
        p.restore();
    }

    // A picture file goes into the document as it is; a drawing as its lines and text, scaled as
    // its picture file would be.
    void paintPicture(QPainter& p, const TSheetPicture& picture) {
        const QRectF place(
            columnLeft(std::min(picture.anchorColumn, FLastColumn + 1)) + picture.offsetX,
            rowTop(picture.anchorRow) + picture.offsetY, picture.width, picture.height);
        if (!picture.drawing) {
            p.drawImage(place, image(picture));
            return;
        }
        const QSizeF pixels = picture.drawing->pixels();
        p.save();
        p.setClipRect(place, Qt::IntersectClip);
        p.translate(place.topLeft());
        p.scale(place.width() / pixels.width(), place.height() / pixels.height());
        // The drawing starts from the font a picture of its own would have.
        p.setFont(QFont());
        picture.drawing->paint(p);
        p.restore();
    }

    // A picture file is read once, so that the document holds it once however often it shows.
    QImage image(const TSheetPicture& picture) {
        auto known = FFiles.constFind(picture.fileName);
        if (known == FFiles.constEnd())
            known = FFiles.insert(picture.fileName, QImage(picture.fileName));
        return *known;
    }

    QRectF cellRect(int firstRow, int firstColumn, int lastRow, int lastColumn) const {
        return QRectF(columnLeft(firstColumn), rowTop(firstRow),
                      columnLeft(lastColumn + 1) - columnLeft(firstColumn),
                      rowTop(lastRow + 1) - rowTop(firstRow));
    }

    bool isEmpty(int row, int column) const {
        return FSheet.cell(row, column).isNull() && !FMerged.contains(cellKey(row, column));
    }

    void paintCell(QPainter& p, int r, int c) {
        const TCellStyle& style = FSheet.style(r, c);
        const auto merge = FMergeAt.constFind(cellKey(r, c));
        const bool inMerge = FMerged.contains(cellKey(r, c));
        if (inMerge && merge == FMergeAt.constEnd())
            return; // painted with its area's top-left cell
        QRectF rect = merge == FMergeAt.constEnd()
                          ? cellRect(r, c, r, c)
                          : cellRect(r, c, merge->lastRow, merge->lastColumn);
        if (style.border) {
            p.setPen(QPen(Qt::black, 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect);
        }
        const QVariant value = FSheet.cell(r, c);
        if (value.isNull())
            return;
        const bool number = value.typeId() != QMetaType::QString;
        const QString text = number ? NumberText(value.toDouble()) : value.toString();
        Qt::Alignment alignment = number ? Qt::AlignRight : Qt::AlignLeft;
        if (style.alignment == THorizontalAlignment::Left)
            alignment = Qt::AlignLeft;
        else if (style.alignment == THorizontalAlignment::Right)
            alignment = Qt::AlignRight;
        else if (style.alignment == THorizontalAlignment::Center ||
                 style.alignment == THorizontalAlignment::CenterAcrossSelection)
            alignment = Qt::AlignHCenter;
        // A text flowing to the left runs on over the empty cells right of it, as on screen.
        if (alignment == Qt::AlignLeft && merge == FMergeAt.constEnd()) {
            int last = c;
            while (last < FLastColumn && isEmpty(r, last + 1))
                ++last;
            rect.setRight(columnLeft(last + 1));
        }
        p.setPen(Qt::black);
        drawFitted(p, pointFont(style.fontName, style.fontSize, style.bold),
                   rect.adjusted(CellPadding, 0, -CellPadding, 0), alignment, text);
    }

    TWorksheetWriter& FSheet;
    const TPageSetup& FPage;
    int FLastRow = 1, FLastColumn = 1;
    std::vector<double> FRowTop;     // [row]: points from the sheet's top to the row
    std::vector<double> FColumnLeft; // [column]: points from the sheet's left to the column
    QHash<qint64, TWorksheetWriter::Area> FMergeAt; // merged areas by their top-left cell
    QHash<qint64, bool> FMerged;                    // every cell of a merged area
    QSizeF FPaper;                                  // points
    QRectF FBody;                                   // the page within its margins
    double FScale = 1;
    std::vector<std::pair<int, int>> FPages;     // first and last row of each page
    QHash<QString, QImage> FFiles;               // picture files by name
    std::vector<const TSheetPicture*> FPictures; // by the row they are anchored in
};

} // namespace

bool IsPdfFileName(const QString& fileName) {
    return QFileInfo(fileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

void SaveSheetAsPdf(TWorksheetWriter& sheet, const QString& fileName) {
    TSheetPrint print(sheet);
    // A link is written through; a folder, FIFO or device is never replaced.
    QSaveFile file(RegularWriteTarget(fileName));
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
    print.write(file);
    if (!file.commit())
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
}

} // namespace korvane

#include "SheetPdf.h"

#include "Exception.h"
#include "PdfDocument.h"
#include "RegularFile.h"
#include "TextRules.h"
#include "Worksheet.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace korvane {

namespace {

constexpr double PointsPerInch = 72;
constexpr double CellPadding = 2;      // points between a cell's edge and its text
constexpr double HeaderFontSize = 11;  // as the spreadsheet programs print headers and footers
constexpr double NarrowestShare = 0.5; // a text too wide for its room is narrowed down to half

// The document's unit is a point, so a font's point is one of the painter's.
QFont pointFont(const QString& family, double size, bool bold) {
    QFont font(family);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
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

// Whether the painter draws a text as one line of its characters as they are: not empty, no line
// breaks, tabs or length variants to change first, and no trailing space, which a single line of
// the painter's counts.
bool drawnAsItIs(const QString& text) {
    if (text.isEmpty() || text.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator)
            return false;
    }
    return true;
}

qint64 cellKey(int row, int column) {
    return qint64(row) << 20 | column;
}

} // namespace

TPageSplit::TPageSplit(const TPageSetup& page, double printedWidth) : FBreaks(page.rowBreaks) {
    const bool landscape = page.orientation == TPageSetup::Orientation::Landscape;
    // A4 is the paper the program asks for; a sheet that names none prints on it too.
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    FPaper = landscape ? a4.transposed() : a4;
    FBody = QRectF(page.marginLeft * PointsPerInch, page.marginTop * PointsPerInch,
                   FPaper.width() - (page.marginLeft + page.marginRight) * PointsPerInch,
                   FPaper.height() - (page.marginTop + page.marginBottom) * PointsPerInch);
    FScale = page.fitPagesWide > 0 ? TPageSetup::fittedScale(FBody.width(), printedWidth) : 1;
}

bool TPageSplit::beginsPage(double height) {
    ++FRow;
    FRowTop = FNextTop;
    FNextTop = FRowTop + height;
    if (FRow == 1)
        return false;
    const double room = FBody.height() / FScale;
    if (std::binary_search(FBreaks.begin(), FBreaks.end(), FRow) || FNextTop - FPageTop > room) {
        ++FPages;
        FPageTop = FRowTop;
        return true;
    }
    return false;
}

void TRowHeightsStream::writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) {
    FDefault = sheet.defaultRowHeight();
    for (int r = std::max(firstRow, FRows + 1); r <= lastRow; ++r) {
        const double height = sheet.rowHeight(r);
        if (FRuns.empty() || FRuns.back().height != height)
            FRuns.push_back({r, height});
    }
    FRows = std::max(FRows, lastRow);
}

double TRowHeightsStream::height(int row) const {
    if (row > FRows)
        return FDefault;
    const auto run = std::upper_bound(FRuns.begin(), FRuns.end(), row,
                                      [](int r, const Run& run) { return r < run.firstRow; });
    return std::prev(run)->height;
}

// One printing of a sheet: the document, the page being printed, and what every page shares
// (fonts, the widths of texts seen lately, picture files).
class TSheetPdfStream::TPrint {
public:
    TPrint(const QString& fileName, const TPageSetup& page, TPrintMeasures measures)
        : FFileName(fileName), FPage(page), FPages(measures.pages),
          FLastColumn(std::max(1, int(measures.columnWidths.size()))),
          FSplit(page, measures.printedWidth), FFile(RegularWriteTarget(fileName)) {
        FColumnLeft.assign(size_t(FLastColumn) + 2, 0);
        for (int c = 1; c <= FLastColumn; ++c) {
            const double width =
                c <= int(measures.columnWidths.size()) ? measures.columnWidths[size_t(c - 1)] : 0;
            FColumnLeft[size_t(c) + 1] = FColumnLeft[size_t(c)] + width;
        }
        // A link is written through; a folder, FIFO or device is never replaced.
        if (!FFile.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(fileName, FFile.errorString()));
        FDocument = std::make_unique<TPdfDocument>(FFile, FSplit.paper());
        FDocument->setCreator(QStringLiteral("Korvane"));
        if (!FPainter.begin(FDocument.get()))
            throw Exception(QStringLiteral("Не удалось начать документ PDF"));
        paintMargins(1);
        openPage();
    }

    void writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) {
        if (firstRow != FSplit.row() + 1)
            throw Exception(
                QStringLiteral("Строка %1 листа напечатана не по порядку").arg(firstRow));
        FMergeAt.clear();
        FMerged.clear();
        for (const TWorksheetWriter::Area& area : sheet.merges()) {
            if (area.lastRow < firstRow || area.firstRow > lastRow)
                continue;
            if (area.firstRow >= firstRow)
                FMergeAt.insert(cellKey(area.firstRow, area.firstColumn), area);
            for (int r = area.firstRow; r <= area.lastRow; ++r)
                for (int c = area.firstColumn; c <= area.lastColumn; ++c)
                    FMerged.insert(cellKey(r, c), true);
        }
        std::vector<const TSheetPicture*> pictures;
        for (const TSheetPicture& picture : sheet.pictures()) {
            if (picture.anchorRow >= firstRow && picture.anchorRow <= lastRow)
                pictures.push_back(&picture);
        }
        std::stable_sort(pictures.begin(), pictures.end(),
                         [](auto* a, auto* b) { return a->anchorRow < b->anchorRow; });
        auto picture = pictures.begin();
        for (int r = firstRow; r <= lastRow; ++r) {
            if (FSplit.beginsPage(sheet.rowHeight(r))) {
                closePage();
                FDocument->newPage();
                paintMargins(FSplit.pages());
                openPage();
            }
            for (int c = 1; c <= std::min(FLastColumn, sheet.columnsInUse(r)); ++c)
                paintCell(sheet, r, c);
            // Pictures go over the cells of their page, once its cells are painted.
            for (; picture != pictures.end() && (*picture)->anchorRow == r; ++picture)
                FPagePictures.push_back({**picture, pictureRect(**picture)});
        }
        refuseFailedDocument();
    }

    void finish() {
        closePage();
        const bool ended = FPainter.end();
        refuseFailedDocument();
        if (!ended)
            throw Exception(QStringLiteral("Не удалось записать документ PDF"));
        if (FSplit.pages() != FPages)
            throw Exception(QStringLiteral("Документ PDF вышел в %1 стр. вместо %2")
                                .arg(FSplit.pages())
                                .arg(FPages));
        if (!FFile.commit())
            throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(FFileName, FFile.errorString()));
    }

private:
    // A document that failed (a font it cannot embed, a file it cannot write) is not saved.
    void refuseFailedDocument() const {
        if (!FDocument->error().isEmpty())
            throw Exception(FDocument->error());
    }

    double columnLeft(int column) const { return FColumnLeft[size_t(column)]; }

    // The page's cells and pictures are drawn within its margins, scaled, from its first row.
    void openPage() {
        FPainter.save();
        FPainter.setClipRect(FSplit.body());
        FPainter.translate(FSplit.body().topLeft());
        FPainter.scale(FSplit.scale(), FSplit.scale());
        FPainter.translate(0, -FSplit.pageTop());
    }

    void closePage() {
        for (const auto& [picture, place] : FPagePictures)
            paintPicture(picture, place);
        FPagePictures.clear();
        FPainter.restore();
    }

    void paintMargins(int page) {
        QPainter& p = FPainter;
        const double side = FPage.marginLeft * PointsPerInch;
        const double width = FSplit.paper().width() - side - FPage.marginRight * PointsPerInch;
        TFontTexts& font = this->font(QStringLiteral("Calibri"), HeaderFontSize, false);
        const double line = HeaderFontSize * 1.4;
        const Qt::Alignment sides[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        p.setPen(Qt::black);
        const struct {
            const QString& codes;
            double top;
        } bands[] = {
            {FPage.header, FPage.marginHeader * PointsPerInch},
            {FPage.footer, FSplit.paper().height() - FPage.marginFooter * PointsPerInch - line},
        };
        for (const auto& band : bands) {
            const std::array<QString, 3> parts = headerParts(band.codes, page, FPages);
            for (size_t i = 0; i < parts.size(); ++i)
                drawFitted(font, QRectF(side, band.top, width, line), sides[i], parts[i]);
        }
    }

    // Where a picture stands: its anchor cell's corner and offset, at its size.
    QRectF pictureRect(const TSheetPicture& picture) const {
        return QRectF(columnLeft(std::min(picture.anchorColumn, FLastColumn + 1)) + picture.offsetX,
                      FSplit.rowTop() + picture.offsetY, picture.width, picture.height);
    }

    // A picture file goes into the document as it is; a drawing as its lines and text, scaled as
    // its picture file would be.
    void paintPicture(const TSheetPicture& picture, const QRectF& place) {
        QPainter& p = FPainter;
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

    // The rectangle of cells from the row being printed down to lastRow.
    QRectF cellRect(const TWorksheetWriter& sheet, int firstColumn, int lastRow,
                    int lastColumn) const {
        double bottom = FSplit.rowTop();
        for (int r = FSplit.row(); r <= lastRow; ++r)
            bottom += sheet.rowHeight(r);
        return QRectF(columnLeft(firstColumn), FSplit.rowTop(),
                      columnLeft(lastColumn + 1) - columnLeft(firstColumn),
                      bottom - FSplit.rowTop());
    }

    bool isEmpty(const TWorksheetWriter& sheet, int row, int column) const {
        return sheet.cell(row, column).isNull() && !FMerged.contains(cellKey(row, column));
    }

    void paintCell(const TWorksheetWriter& sheet, int r, int c) {
        QPainter& p = FPainter;
        const TCellStyle& style = sheet.style(r, c);
        const auto merge = FMergeAt.constFind(cellKey(r, c));
        const bool inMerge = FMerged.contains(cellKey(r, c));
        if (inMerge && merge == FMergeAt.constEnd())
            return; // painted with its area's top-left cell
        QRectF rect = merge == FMergeAt.constEnd()
                          ? cellRect(sheet, c, r, c)
                          : cellRect(sheet, c, merge->lastRow, merge->lastColumn);
        if (style.border) {
            p.setPen(QPen(Qt::black, 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect);
        }
        const QVariant value = sheet.cell(r, c);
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
            while (last < FLastColumn && isEmpty(sheet, r, last + 1))
                ++last;
            rect.setRight(columnLeft(last + 1));
        }
        p.setPen(Qt::black);
        drawFitted(font(style.fontName, style.fontSize, style.bold),
                   rect.adjusted(CellPadding, 0, -CellPadding, 0), alignment, text);
    }

    // A font of the cells or margins, made once for all pages, with the texts it has shown lately:
    // most texts of a sheet's blocks come again and again, and shaping a text costs more than
    // printing it. What it remembers is let go now and then, so that an order of any size takes
    // no more.
    struct TFontTexts {
        QString family;
        double size;
        bool bold;
        QFont font;
        QHash<QString, double> widths; // points
        QHash<QString, std::shared_ptr<QTextLayout>> lines;
    };

    TFontTexts& font(const QString& family, double size, bool bold) {
        for (TFontTexts& font : FFonts) {
            if (font.size == size && font.bold == bold && font.family == family)
                return font;
        }
        FFonts.push_back({family, size, bold, pointFont(family, size, bold), {}, {}});
        return FFonts.back();
    }

    // Draws a text in its rectangle, narrowed where it is wider than the rectangle: drawn to a
    // narrower scale, not cut, since the PDF's fonts take no stretch of their own. A text that
    // would need less than half its width runs on past the rectangle at half width.
    void drawFitted(TFontTexts& font, const QRectF& rect, Qt::Alignment alignment,
                    const QString& text) {
        if (text.isEmpty())
            return; // the empty parts of headers and footers
        QPainter& p = FPainter;
        p.setFont(font.font);
        const double width = textWidth(font, text);
        if (width <= rect.width() || width <= 0) {
            drawLine(font, rect, alignment, text);
            return;
        }
        const double narrowing = std::max(NarrowestShare, rect.width() / width);
        p.save();
        p.translate(rect.left(), rect.top());
        p.scale(narrowing, 1);
        drawLine(font, QRectF(0, 0, rect.width() / narrowing, rect.height()), alignment, text);
        p.restore();
    }

    double textWidth(TFontTexts& font, const QString& text) {
        if (drawnAsItIs(text))
            return line(font, text).horizontalAdvance();
        auto known = font.widths.constFind(text);
        if (known != font.widths.constEnd())
            return *known;
        if (font.widths.size() >= RememberedTexts)
            font.widths.clear();
        const double width = QFontMetricsF(font.font, FPainter.device()).horizontalAdvance(text);
        font.widths.insert(text, width);
        return width;
    }

    // A text the painter draws as it is laid out as one line in the font, when first met.
    QTextLine line(TFontTexts& font, const QString& text) {
        auto known = font.lines.constFind(text);
        if (known == font.lines.constEnd()) {
            if (font.lines.size() >= RememberedTexts)
                font.lines.clear();
            auto layout = std::make_shared<QTextLayout>(text, FPainter.font());
            QTextOption option;
            option.setTextDirection(FPainter.layoutDirection());
            option.setAlignment(Qt::AlignLeft);
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            layout->beginLayout();
            QTextLine line = layout->createLine();
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            layout->endLayout();
            known = font.lines.insert(text, layout);
        }
        return (*known)->lineAt(0);
    }

    // Draws a text as one line centred upright in the rectangle, where
    // QPainter::drawText(rect, alignment | AlignVCenter | TextSingleLine | TextDontClip) puts it,
    // from the line laid out when the text was first met. A text the painter would first change
    // (line breaks, tabs) or whose trailing spaces count is drawn by the painter itself.
    void drawLine(TFontTexts& font, const QRectF& rect, Qt::Alignment alignment,
                  const QString& text) {
        if (!drawnAsItIs(text)) {
            const int flags =
                int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip;
            FPainter.drawText(rect, flags, text);
            return;
        }
        const QTextLine line = this->line(font, text);
        const double advance = line.horizontalAdvance();
        double left = 0;
        if (alignment & Qt::AlignRight)
            left = rect.width() - advance;
        else if (alignment & Qt::AlignHCenter)
            left = (rect.width() - advance) / 2;
        const double top = (rect.height() - (line.ascent() + line.descent())) / 2;
        line.draw(&FPainter, QPointF(rect.x() + left, rect.y() + top));
    }

    static constexpr qsizetype RememberedTexts = 512;

    const QString FFileName;
    const TPageSetup FPage;
    const int FPages; // as measured: the pages the footer counts
    const int FLastColumn;
    std::vector<double> FColumnLeft; // [column]: points from the sheet's left to the column
    TPageSplit FSplit;
    QSaveFile FFile;
    std::unique_ptr<TPdfDocument> FDocument;
    QPainter FPainter;
    // Merged areas of the rows being printed, by their top-left cell, and every cell of them.
    QHash<qint64, TWorksheetWriter::Area> FMergeAt;
    QHash<qint64, bool> FMerged;
    std::vector<std::pair<TSheetPicture, QRectF>> FPagePictures; // of the page being printed
    QHash<QString, QImage> FFiles;                               // picture files by name
    std::deque<TFontTexts> FFonts;                               // a sheet has a few
};

TSheetPdfStream::TSheetPdfStream(const QString& fileName, const TPageSetup& page,
                                 TPrintMeasures measures)
    : FPrint(std::make_unique<TPrint>(fileName, page, std::move(measures))) {}

TSheetPdfStream::~TSheetPdfStream() = default;

void TSheetPdfStream::writeRows(const TWorksheetWriter& sheet, int firstRow, int lastRow) {
    FPrint->writeRows(sheet, firstRow, lastRow);
}

void TSheetPdfStream::finish() {
    FPrint->finish();
}

bool IsPdfFileName(const QString& fileName) {
    return QFileInfo(fileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

TPrintMeasures PrintMeasures(TWorksheetWriter& sheet) {
    TPrintMeasures measures;
    for (int c = 1; c <= sheet.usedRange().lastColumn(); ++c)
        measures.columnWidths.push_back(sheet.columnWidthPoints(c));
    measures.printedWidth = sheet.usedWidthPoints();
    return measures;
}

void SaveSheetAsPdf(TWorksheetWriter& sheet, const QString& fileName) {
    const TSheetRange used = sheet.usedRange();
    int lastRow = used.lastRow();
    for (const TSheetPicture& picture : sheet.pictures())
        lastRow = std::max(lastRow, picture.anchorRow);
    TPrintMeasures measures = PrintMeasures(sheet);
    TPageSplit split(sheet.pageSetup(), measures.printedWidth);
    for (int r = 1; r <= lastRow; ++r)
        split.beginsPage(sheet.rowHeight(r));
    measures.pages = split.pages();
    TSheetPdfStream pdf(fileName, sheet.pageSetup(), std::move(measures));
    pdf.writeRows(sheet, 1, lastRow);
    pdf.finish();
}

} // namespace korvane

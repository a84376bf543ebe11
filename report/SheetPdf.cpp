#include "SheetPdf.h"

#include "Exception.h"
#include "PdfDocument.h"
#include "RegularFile.h"
#include "SheetPagePainter.h"
#include "TextRules.h"
#include "Worksheet.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QRunnable>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace korvane {

namespace {

// A page painted on a thread of Qt's pool. The pool hands it over to its thread under a lock of
// its own, which the thread sanitizer does not see (Qt is not built with it): what was written
// before the task was started is told to it as released by the task's making and acquired by
// its run.
class TPageTask : public QRunnable {
public:
    explicit TPageTask(std::shared_ptr<std::packaged_task<TPdfPaintedPage()>> task)
        : FTask(std::move(task)) {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void run() override {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        (*FTask)();
    }

private:
    std::shared_ptr<std::packaged_task<TPdfPaintedPage()>> FTask;
};

constexpr double PointsPerInch = 72;
constexpr double CellPadding = 2; // points between a cell's edge and its text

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

// One printing of a sheet. The rows are taken on the caller's thread, which decides the pages
// and copies what each shows; the pages are painted on the machine's cores, a few at a time, and
// go into the document in their order as they are done.
class TSheetPdfStream::TPrint {
public:
    TPrint(const QString& fileName, const TPageSetup& page, TPrintMeasures measures, int painters)
        : FFileName(fileName), FLastColumn(std::max(1, int(measures.columnWidths.size()))),
          FSplit(page, measures.printedWidth), FPages{page, measures.pages, FSplit.paper(),
                                                      FSplit.body(), FSplit.scale()},
          FFile(RegularWriteTarget(fileName)) {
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
        FPool.setMaxThreadCount(painters > 0 ? painters : std::max(1, QThread::idealThreadCount()));
        FJob = std::make_shared<TPageJob>();
    }

    // The pages under way are let go unpainted where they can be, and waited for where not.
    ~TPrint() {
        FPool.clear();
        FPool.waitForDone();
        // The pages painted are done with their painters (what the pool's end tells Qt only).
        for (std::future<TPdfPaintedPage>& page : FPainted)
            if (page.valid() && page.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                page.wait();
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
                paintPage();
                FJob = std::make_shared<TPageJob>();
                FJob->number = FSplit.pages();
                FJob->top = FSplit.pageTop();
            }
            for (int c = 1; c <= std::min(FLastColumn, sheet.columnsInUse(r)); ++c)
                copyCell(sheet, r, c);
            for (; picture != pictures.end() && (*picture)->anchorRow == r; ++picture) {
                const TSheetPicture& shown = **picture;
                FJob->pictures.push_back(
                    {shown, pictureRect(shown), shown.drawing ? QImage() : image(shown)});
            }
        }
        addPaintedPages(FPool.maxThreadCount());
        refuseFailedDocument();
    }

    void finish() {
        paintPage();
        addPaintedPages(0);
        const bool ended = FDocument->finish();
        refuseFailedDocument();
        if (!ended)
            throw Exception(QStringLiteral("Не удалось записать документ PDF"));
        if (FSplit.pages() != FPages.pages)
            throw Exception(QStringLiteral("Документ PDF вышел в %1 стр. вместо %2")
                                .arg(FSplit.pages())
                                .arg(FPages.pages));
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

    // The page copied so far is painted on another thread.
    void paintPage() {
        auto task = std::make_shared<std::packaged_task<TPdfPaintedPage()>>(
            [this, job = std::shared_ptr<const TPageJob>(std::move(FJob))] {
                TPagePainter& painter = takePainter();
                const auto back = qScopeGuard([&] { givePainter(painter); });
                return painter.paint(*job);
            });
        FPainted.push_back(task->get_future());
        FPool.start(new TPageTask(std::move(task)));
        // So many pages wait for their turn at most, so that an order of any size takes no more
        // memory.
        addPaintedPages(BusyPages * FPool.maxThreadCount());
    }

    // The pages painted go into the document in their order, till no more than so many wait;
    // a failure to paint one comes out here.
    void addPaintedPages(size_t waiting) {
        while (!FPainted.empty() &&
               (FPainted.size() > waiting ||
                FPainted.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
            std::future<TPdfPaintedPage> page = std::move(FPainted.front());
            FPainted.pop_front();
            FDocument->addPage(page.get());
        }
    }

    TPagePainter& takePainter() {
        const std::lock_guard lock(FPaintersLock);
        if (FIdle.empty()) {
            FPainters.push_back(std::make_unique<TPagePainter>(*FDocument, FPages));
            return *FPainters.back();
        }
        TPagePainter* painter = FIdle.back();
        FIdle.pop_back();
        return *painter;
    }

    void givePainter(TPagePainter& painter) {
        const std::lock_guard lock(FPaintersLock);
        FIdle.push_back(&painter);
    }

    double columnLeft(int column) const { return FColumnLeft[size_t(column)]; }

    // Where a picture stands: its anchor cell's corner and offset, at its size.
    QRectF pictureRect(const TSheetPicture& picture) const {
        return QRectF(columnLeft(std::min(picture.anchorColumn, FLastColumn + 1)) + picture.offsetX,
                      FSplit.rowTop() + picture.offsetY, picture.width, picture.height);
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

    // A cell as the page shows it: its border, and its value where it goes in its font.
    void copyCell(const TWorksheetWriter& sheet, int r, int c) {
        const TCellStyle& style = sheet.style(r, c);
        const auto merge = FMergeAt.constFind(cellKey(r, c));
        const bool inMerge = FMerged.contains(cellKey(r, c));
        if (inMerge && merge == FMergeAt.constEnd())
            return; // painted with its area's top-left cell
        const QVariant& value = sheet.cell(r, c);
        if (!style.border && value.isNull())
            return;
        TPageJob::TCell cell;
        cell.rect = merge == FMergeAt.constEnd()
                        ? cellRect(sheet, c, r, c)
                        : cellRect(sheet, c, merge->lastRow, merge->lastColumn);
        cell.border = style.border;
        cell.value = value;
        if (!value.isNull()) {
            const bool number = value.typeId() != QMetaType::QString;
            Qt::Alignment alignment = number ? Qt::AlignRight : Qt::AlignLeft;
            if (style.alignment == THorizontalAlignment::Left)
                alignment = Qt::AlignLeft;
            else if (style.alignment == THorizontalAlignment::Right)
                alignment = Qt::AlignRight;
            else if (style.alignment == THorizontalAlignment::Center ||
                     style.alignment == THorizontalAlignment::CenterAcrossSelection)
                alignment = Qt::AlignHCenter;
            QRectF text = cell.rect;
            // A text flowing to the left runs on over the empty cells right of it, as on screen.
            if (alignment == Qt::AlignLeft && merge == FMergeAt.constEnd() && !style.wrap) {
                int last = c;
                while (last < FLastColumn && isEmpty(sheet, r, last + 1))
                    ++last;
                text.setRight(columnLeft(last + 1));
            }
            cell.textRect = text.adjusted(CellPadding, 0, -CellPadding, 0);
            cell.alignment = alignment;
            cell.font = &fontName(style.fontName, style.fontSize, style.bold);
            cell.wrap = style.wrap;
        }
        FJob->cells.push_back(std::move(cell));
    }

    const TFontName& fontName(const QString& family, double size, bool bold) {
        for (const TFontName& font : FFontNames) {
            if (font.size == size && font.bold == bold && font.family == family)
                return font;
        }
        // The margins' font is the first.
        FFontNames.push_back({family, size, bold, FFontNames.size() + 1});
        return FFontNames.back();
    }

    // Pages painted or being painted per painting thread, waiting for their turn in the document.
    static constexpr size_t BusyPages = 4;

    const QString FFileName;
    const int FLastColumn;
    std::vector<double> FColumnLeft; // [column]: points from the sheet's left to the column
    TPageSplit FSplit;
    const TPrintedPages FPages;
    QSaveFile FFile;
    std::unique_ptr<TPdfDocument> FDocument;
    // Merged areas of the rows being printed, by their top-left cell, and every cell of them.
    QHash<qint64, TWorksheetWriter::Area> FMergeAt;
    QHash<qint64, bool> FMerged;
    QHash<QString, QImage> FFiles;    // picture files by name
    std::deque<TFontName> FFontNames; // a sheet has a few; they stay where they are
    std::shared_ptr<TPageJob> FJob;   // the page being copied
    std::deque<std::future<TPdfPaintedPage>> FPainted; // pages under way, in their order
    std::mutex FPaintersLock;
    std::vector<std::unique_ptr<TPagePainter>> FPainters;
    std::vector<TPagePainter*> FIdle;
    QThreadPool FPool; // last, so that it is stopped first
};

TSheetPdfStream::TSheetPdfStream(const QString& fileName, const TPageSetup& page,
                                 TPrintMeasures measures, int painters)
    : FPrint(std::make_unique<TPrint>(fileName, page, std::move(measures), painters)) {}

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

void SaveSheetAsPdf(TWorksheetWriter& sheet, const QString& fileName, int painters) {
    const TSheetRange used = sheet.usedRange();
    int lastRow = used.lastRow();
    for (const TSheetPicture& picture : sheet.pictures())
        lastRow = std::max(lastRow, picture.anchorRow);
    TPrintMeasures measures = PrintMeasures(sheet);
    TPageSplit split(sheet.pageSetup(), measures.printedWidth);
    for (int r = 1; r <= lastRow; ++r)
        split.beginsPage(sheet.rowHeight(r));
    measures.pages = split.pages();
    TSheetPdfStream pdf(fileName, sheet.pageSetup(), std::move(measures), painters);
    pdf.writeRows(sheet, 1, lastRow);
    pdf.finish();
}

} // namespace korvane

#include "SheetPdf.h"
#include "Exception.h"
#include "PdfPages.h"
#include "Worksheet.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

using namespace korvane;
using namespace korvane::test;

namespace {

class BlockDrawing : public TSheetDrawing {
public:
    explicit BlockDrawing(int block) : FBlock(block) {}
    QSize pixels() const override { return {400, 200}; }
    void paint(QPainter& painter) const override {
        painter.setPen(Qt::black);
        painter.drawRect(QRectF(2, 2, 396, 196));
        painter.fillRect(QRectF(20, 20, 100 + FBlock, 60), QColor(166, 124, 82));
        painter.drawText(QPointF(20, 150), QStringLiteral("Рисунок %1").arg(FBlock));
    }
    QString key() const override { return QString::number(FBlock); }

private:
    int FBlock;
};

constexpr int Blocks = 12;
constexpr int TallBlock = 5; // runs on over a second page

// Blocks like the layout sheets': labels and numbers, a title merged across a row, a bordered
// table, a picture file at the block's first row and a drawing in a tall last row of its own.
// Returns the row after the block.
int writeBlock(TWorksheetWriter& sheet, int r, int block, const QString& logo) {
    sheet.addPicture(logo, TCellAnchor{r, 1}, 54, 18);
    sheet.setCell(r, 2, QStringLiteral("Блок"));
    sheet.setCell(r, 3, block + 0.5);
    sheet.range(r + 1, 3, r + 1, 6).setMergeCells(true);
    sheet.setCell(r + 1, 3, QStringLiteral("заголовок через несколько столбцов"));
    const int rows = block == TallBlock ? 40 : 3 + block % 4;
    QVector<QVector<QVariant>> values;
    for (int i = 0; i < rows; ++i)
        values.append({QString::number(block * 100 + i), QStringLiteral("ширина"), 3.25 * i,
                       i % 3 ? QString() : QStringLiteral("текст шире своего столбца")});
    TSheetRange table = sheet.range(r + 2, 1, r + 1 + rows, 4);
    table.setValue(values);
    table.setBorderLineStyle(TBorderLineStyle::Continuous);
    const int last = r + 2 + rows;
    sheet.setCell(last - 1, 1, QStringLiteral("Мастер:"));
    sheet.finishRows(last - 1);
    sheet.setRowHeight(last, 220);
    sheet.addDrawing(std::make_shared<BlockDrawing>(block), {last, 1, 0, 4}, 400, 200,
                     QStringLiteral("Блок %1").arg(block));
    return last + 1;
}

// Writes the blocks, finishing each block's rows after it; returns each block's first row.
std::vector<int> writeBlocks(TWorksheetWriter& sheet, const QString& logo,
                             const std::function<void(int block)>& afterBlock = {}) {
    std::vector<int> starts;
    for (int block = 0, r = 1; block < Blocks; ++block) {
        starts.push_back(r);
        r = writeBlock(sheet, r, block, logo);
        if (block + 1 < Blocks)
            sheet.finishRows(r - 1);
        if (afterBlock)
            afterBlock(block);
    }
    return starts;
}

TRowFormat blockFormat() {
    TRowFormat format;
    format.lastColumn = 6;
    format.fontName = QStringLiteral("Calibri");
    format.fontSize = 14;
    format.bold = true;
    return format;
}

void setUpPages(TPageSetup& page, const std::vector<int>& starts) {
    page.fitPagesWide = 1;
    page.marginLeft = page.marginRight = 0.25;
    page.rowBreaks.assign(starts.begin() + 1, starts.end());
    page.header = QStringLiteral("&LЗаписка &&1&RЛист &P");
    page.footer = QStringLiteral("&Cстр. &P из &N");
}

QByteArray withoutDate(QByteArray pdf) {
    static const QRegularExpression date(QStringLiteral(R"(/CreationDate \([^)]*\))"));
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

QByteArray contents(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of the files this process has open in the folder: the document being written, which
// takes its name only when it is whole (and may have none until then).
qint64 bytesOpenIn(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd"))
             .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().startsWith(folder + QLatin1Char('/')))
            bytes += QFileInfo(fd.absoluteFilePath()).size();
    }
    return bytes;
}

// How many drawings are being painted at once, at most, and on how many threads.
struct PaintingTimes {
    std::atomic<int> now{0}, most{0};
    std::mutex lock;
    std::set<std::thread::id> threads;
};

// A drawing that takes its time, recording the paintings under way; one may fail instead.
class SlowDrawing : public TSheetDrawing {
public:
    SlowDrawing(int page, int milliseconds, PaintingTimes& times, bool fails = false)
        : FPage(page), FMilliseconds(milliseconds), FTimes(times), FFails(fails) {}
    QSize pixels() const override { return {200, 100}; }
    void paint(QPainter& painter) const override {
        const int now = ++FTimes.now;
        for (int most = FTimes.most; now > most && !FTimes.most.compare_exchange_weak(most, now);)
            ;
        {
            const std::lock_guard lock(FTimes.lock);
            FTimes.threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(FMilliseconds));
        --FTimes.now;
        if (FFails)
            throw Exception(QStringLiteral("Рисунок страницы %1 не нарисован").arg(FPage));
        painter.drawRect(QRectF(2, 2, 196, 96));
        painter.drawText(QPointF(20, 50), QStringLiteral("Рисунок %1").arg(FPage));
    }
    QString key() const override { return QString::number(FPage); }

private:
    int FPage, FMilliseconds;
    PaintingTimes& FTimes;
    bool FFails;
};

// A sheet of a page for each row, a drawing on each page taking the page's time to paint; the
// pages from the fourth show a picture file, the odd ones from the fifth a bold font, so that
// pages painted out of turn meet them first.
void writePages(TWorksheetWriter& sheet, const std::vector<int>& milliseconds, PaintingTimes& times,
                const QString& logo, int failing = 0) {
    const int pages = int(milliseconds.size());
    for (int page = 1; page <= pages; ++page) {
        sheet.setCell(page, 1, QStringLiteral("Страница %1").arg(page));
        if (page >= 5 && page % 2)
            sheet.range(page, 1, page, 1).setFontBold(true);
        sheet.setRowHeight(page, 120);
        if (page >= 4)
            sheet.addPicture(logo, TCellAnchor{page, 3}, 20, 20);
        sheet.addDrawing(std::make_shared<SlowDrawing>(page, milliseconds[size_t(page - 1)], times,
                                                       page == failing),
                         {page, 2, 0, 0}, 200, 100, QStringLiteral("Рисунок %1").arg(page));
        if (page > 1)
            sheet.pageSetup().rowBreaks.push_back(page);
    }
    sheet.pageSetup().footer = QStringLiteral("&Cстр. &P из &N");
}

QString writeLogo(const QString& folder) {
    QImage logo(16, 16, QImage::Format_RGB32);
    logo.fill(QColor(30, 60, 120));
    const QString name = folder + QStringLiteral("/logo.png");
    logo.save(name);
    return name;
}
} // namespace

// A sheet printed as its rows are finished, each row let go once it is on its page, makes the
// document the same sheet kept whole makes: the same pages, byte for byte, with the page of pages
// counted before the first page; the pages go out to the file as they are printed.
TEST(SheetPdfTest, ASheetPrintedAsItsRowsAreFinishedIsTheDocumentOfTheSheetKeptWhole) {
    QTemporaryDir folder;
    const QString logo = folder.filePath("logo.png");
    QImage picture(72, 24, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    ASSERT_TRUE(picture.save(logo));

    TWorksheetWriter kept("Лист1");
    kept.setRowFormat(blockFormat());
    const std::vector<int> starts = writeBlocks(kept, logo);
    kept.fitFinishedColumns();
    setUpPages(kept.pageSetup(), starts);
    const QString whole = folder.filePath("whole.pdf");
    SaveSheetAsPdf(kept, whole);

    // What the first page needs, from the sheet kept whole.
    TPrintMeasures measures;
    for (int c = 1; c <= kept.usedRange().lastColumn(); ++c)
        measures.columnWidths.push_back(kept.columnWidthPoints(c));
    measures.printedWidth = kept.usedWidthPoints();
    TPageSplit split(kept.pageSetup(), measures.printedWidth);
    for (int r = 1; r <= kept.lastRowInUse(); ++r)
        split.beginsPage(kept.rowHeight(r));
    measures.pages = split.pages();
    EXPECT_GT(measures.pages, Blocks); // the tall block takes two pages

    const QString streamedName = folder.filePath("streamed.pdf");
    std::vector<qint64> written; // bytes of the document after each block
    {
        TWorksheetWriter streamed("Лист1");
        setUpPages(streamed.pageSetup(), starts);
        // Two painters, four pages each at most in flight: the later blocks find earlier pages
        // in the file on any machine.
        TSheetPdfStream document(streamedName, streamed.pageSetup(), measures, 2);
        streamed.setRowFormat(blockFormat(), &document);
        writeBlocks(streamed, logo, [&](int) { written.push_back(bytesOpenIn(folder.path())); });
        streamed.finishRemainingRows();
        EXPECT_FALSE(QFile::exists(streamedName)); // not before the document is whole
        document.finish();
    }
    EXPECT_EQ(withoutDate(contents(streamedName)), withoutDate(contents(whole)));
    // The pages reach the file while the later blocks are still being written.
    ASSERT_EQ(written.size(), size_t(Blocks));
    EXPECT_GT(written[Blocks - 2], written[0]);

    const QStringList pages = pdfPageTexts(streamedName);
    if (!pages.isEmpty()) {
        ASSERT_EQ(pages.size(), measures.pages);
        EXPECT_TRUE(pages.last().contains(QString("стр. %1 из %1").arg(measures.pages)));
        EXPECT_TRUE(pages.last().contains(QString("Блок %1.5").arg(Blocks - 1)));
        EXPECT_TRUE(pages.last().contains("Рисунок")) << pages.last().toStdString();
    }
}

// The page numbers are printed before the document is done: a document whose rows made other
// pages than counted is wrong, and is not saved; an earlier file of that name stays.
TEST(SheetPdfTest, ADocumentOfOtherPagesThanCountedIsNotSaved) {
    QTemporaryDir folder;
    const QString name = folder.filePath("sheet.pdf");
    for (const int counted : {1, 3}) {
        SCOPED_TRACE(counted);
        {
            QFile earlier(name);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        TWorksheetWriter sheet("Лист1");
        sheet.setCell(1, 1, QStringLiteral("первая"));
        sheet.setCell(2, 1, QStringLiteral("вторая"));
        sheet.pageSetup().rowBreaks = {2};
        sheet.pageSetup().footer = QStringLiteral("&Cстр. &P из &N");
        TPrintMeasures measures;
        measures.columnWidths = {sheet.columnWidthPoints(1)};
        measures.printedWidth = sheet.usedWidthPoints();
        measures.pages = counted;
        {
            TSheetPdfStream document(name, sheet.pageSetup(), measures);
            document.writeRows(sheet, 1, 2);
            EXPECT_THROW(document.finish(), Exception);
        }
        EXPECT_EQ(contents(name), "earlier");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"sheet.pdf"});
    }
}

// The pages are painted on several threads at once, and go into the document in their order
// whichever is done first: the document is the same, byte for byte, whatever the painting's turns.
TEST(SheetPdfTest, PagesArePaintedOnSeveralThreadsAtOnceAndMakeTheSameDocumentWhateverTheirTurns) {
    QTemporaryDir folder;
    const QString logo = writeLogo(folder.path());
    constexpr int Pages = 12;
    // The first pages slow in one document, the last in the other.
    std::vector<int> firstSlow(Pages), lastSlow(Pages);
    for (int i = 0; i < Pages; ++i) {
        firstSlow[size_t(i)] = i < Pages / 2 ? 60 : 5;
        lastSlow[size_t(i)] = i < Pages / 2 ? 5 : 60;
    }
    QByteArray documents[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        PaintingTimes times;
        TWorksheetWriter sheet("Лист1");
        writePages(sheet, run == 0 ? firstSlow : lastSlow, times, logo);
        const QString name = folder.filePath(QStringLiteral("pages%1.pdf").arg(run));
        SaveSheetAsPdf(sheet, name, 3);
        EXPECT_GE(times.most, 2);
        EXPECT_GE(times.threads.size(), 2u);
        documents[run] = contents(name);
        EXPECT_EQ(pdfPageCount(documents[run]), Pages);
        const QStringList texts = pdfPageTexts(name);
        if (texts.isEmpty())
            continue; // poppler-utils are not installed
        ASSERT_EQ(texts.size(), Pages);
        for (int page = 1; page <= Pages; ++page) {
            EXPECT_TRUE(texts[page - 1].contains(QStringLiteral("Страница %1\n").arg(page)))
                << texts[page - 1].toStdString();
            EXPECT_TRUE(
                texts[page - 1].contains(QStringLiteral("стр. %1 из %2").arg(page).arg(Pages)))
                << texts[page - 1].toStdString();
        }
    }
    EXPECT_EQ(withoutDate(documents[0]), withoutDate(documents[1]));
}

// A page that fails while it is painted on another thread fails the document with its message:
// the pages after it are not waited for, and the earlier file of that name stays.
TEST(SheetPdfTest, APageThatFailsOnItsPaintingThreadFailsTheDocumentAndTheEarlierFileStays) {
    QTemporaryDir folder;
    const QString logo = writeLogo(folder.path());
    const QString name = folder.filePath("sheet.pdf");
    {
        QFile earlier(name);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    PaintingTimes times;
    TWorksheetWriter sheet("Лист1");
    writePages(sheet, std::vector<int>(8, 5), times, logo, 3);
    try {
        SaveSheetAsPdf(sheet, name);
        ADD_FAILURE() << "saved with a page that failed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Рисунок страницы 3 не нарисован"));
    }
    EXPECT_EQ(contents(name), "earlier");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"logo.png", "sheet.pdf"}));
}

// A sheet whose cells are in a font with CFF outlines (no TrueType ones) prints, and its texts
// read back exactly: the font is embedded, not refused.
TEST(SheetPdfTest, ASheetInAFontWithCffOutlinesPrintsAndReadsBack) {
    QString family;
    for (const QString& candidate : QFontDatabase::families()) {
        const QFont font(candidate);
        const QRawFont raw = QRawFont::fromFont(font);
        if (QFontInfo(font).family() == candidate && raw.isValid() &&
            raw.fontTable("glyf").isEmpty() && !raw.fontTable("CFF ").isEmpty() &&
            raw.supportsCharacter(QChar(0x0416))) {
            family = candidate;
            break;
        }
    }
    if (family.isEmpty())
        GTEST_SKIP() << "no font with CFF outlines and Cyrillic is installed (fonts-noto-cjk has)";
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir folder;
    const QString name = folder.filePath("sheet.pdf");
    TWorksheetWriter sheet("Лист1");
    sheet.setCell(1, 1, QStringLiteral("Поддон 1"));
    sheet.setCell(2, 1, QStringLiteral("Жёлтый 1200x800"));
    sheet.range(1, 1, 2, 1).setFontName(family);
    SaveSheetAsPdf(sheet, name);
    const QStringList pages = pdfPageTexts(name);
    ASSERT_EQ(pages.size(), 1);
    QStringList lines;
    for (const QString& line : pages[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.trimmed();
    EXPECT_EQ(lines, (QStringList{"Поддон 1", "Жёлтый 1200x800"})) << family.toStdString();
    EXPECT_TRUE(contents(name).contains("/FontFile3"));
}

#include "PdfDocument.h"
#include "Exception.h"
#include "PdfPages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace korvane;
using namespace korvane::test;

namespace {

const QSizeF Paper(420, 595); // A5, in points

using PagePainting = std::function<void(QPainter&)>;

// Paints a document of a page for each painting into the file; the document's error.
QString paintDocument(const QString& fileName, const std::vector<PagePainting>& pages) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot open ") + fileName;
    TPdfDocument document(file, Paper);
    QPainter painter;
    if (!painter.begin(&document))
        return QStringLiteral("cannot begin");
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            document.newPage();
        painter.save();
        pages[i](painter);
        painter.restore();
    }
    painter.end();
    return document.error();
}

QByteArray contents(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages as pictures at 72 dpi, a pixel to a point; nothing where poppler is missing.
std::vector<QImage> pagePictures(const QString& pdf) {
    const QString folder = QFileInfo(pdf).absolutePath() + QStringLiteral("/pages");
    QDir().mkpath(folder);
    std::vector<QImage> pictures;
    for (const QString& file : pdfPagePictures(pdf, folder, 72))
        pictures.push_back(QImage(file).convertToFormat(QImage::Format_RGB32));
    return pictures;
}

// What qpdf finds wrong with a PDF file's structure: nothing for a sound file (or without qpdf).
QString structureFaults(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("--check"), pdf});
    process.waitForFinished(60000);
    const QString out =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitCode() == 0 && !out.contains(QLatin1String("WARNING")) ? QString() : out;
}

// A page painted into a document of its own, checked and rendered at 72 dpi; a null image where
// poppler is missing.
QImage paintedPage(const QString& pdf, const PagePainting& painting) {
    EXPECT_EQ(paintDocument(pdf, {painting}), QString());
    EXPECT_EQ(structureFaults(pdf), QString());
    const std::vector<QImage> pages = pagePictures(pdf);
    return pages.empty() ? QImage() : pages.front();
}

bool dark(QRgb pixel) {
    return qGray(pixel) < 128;
}

// The rows of a column of pixels that are dark, between two rows.
int darkRows(const QImage& page, int x, int fromY, int toY) {
    int rows = 0;
    for (int y = fromY; y <= toY; ++y)
        rows += dark(page.pixel(x, y)) ? 1 : 0;
    return rows;
}

bool near(QRgb pixel, QColor colour) {
    return std::abs(qRed(pixel) - colour.red()) < 40 &&
           std::abs(qGreen(pixel) - colour.green()) < 40 &&
           std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// How two pictures of the same text differ, seen from arm's length: the squares of 4 by 4 pixels
// whose mean gray differs by more than a third, and the squares with ink in either. Glyphs of the
// same outlines differ at their edges only (hinting, smoothing); other glyphs, or glyphs elsewhere,
// differ in most of their squares.
std::pair<int, int> differingSquares(const QImage& a, const QImage& b) {
    const auto gray = [](const QImage& picture, int x, int y) {
        int sum = 0;
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                sum += qGray(picture.pixel(x + dx, y + dy));
        return sum / 16;
    };
    int differing = 0, inked = 0;
    for (int y = 0; y + 4 <= std::min(a.height(), b.height()); y += 4)
        for (int x = 0; x + 4 <= std::min(a.width(), b.width()); x += 4) {
            const int ga = gray(a, x, y), gb = gray(b, x, y);
            inked += ga < 224 || gb < 224 ? 1 : 0;
            differing += std::abs(ga - gb) > 85 ? 1 : 0;
        }
    return {differing, inked};
}

// Qt's own picture of a text at (10, 60) in a font, the size of the page's picture and at its
// resolution (72 dpi, a pixel to a point), to hold the page's ink against.
QImage qtPictureOfText(const QSize& size, const QFont& font, const QString& text) {
    QImage picture(size, QImage::Format_RGB32);
    picture.setDotsPerMeterX(2835);
    picture.setDotsPerMeterY(2835);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.drawText(QPointF(10, 60), text);
    return picture;
}

bool poppler() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

} // namespace

// Text is shown in the fonts Qt lays it out in, each embedded, and reads back as the text it was:
// Cyrillic, a character only a fallback font has, ligatures, in a font of the sheets and another.
TEST(PdfDocumentTest, TextReadsBackAsItWasPaintedInEveryFontItTook) {
    if (!poppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    const struct {
        QString family;
        QString text;
    } cases[] = {
        {"Calibri", "Поддон №17: 1200×800 мм, вес 824,5 кг"},
        {"Calibri", "повернуть ↻ на 90°"},   // the arrow is not in Carlito
        {"Calibri", "office affine fluffy"}, // ligatures of three and two letters
        {"DejaVu Sans", "Ёжик в тумане — 42"},
    };
    QTemporaryDir folder;
    const QString pdf = folder.filePath("text.pdf");
    ASSERT_EQ(paintDocument(pdf, {[&](QPainter& p) {
                                double y = 40;
                                for (const auto& c : cases) {
                                    QFont font(c.family);
                                    font.setPointSizeF(12);
                                    p.setFont(font);
                                    p.drawText(QPointF(20, y), c.text);
                                    y += 30;
                                }
                                // Narrowed and scaled, as the sheets fit wide texts.
                                p.translate(20, y);
                                p.scale(0.6, 1);
                                p.drawText(QPointF(0, 0), cases[0].text);
                            }}),
              QString());
    EXPECT_EQ(structureFaults(pdf), QString());
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1);
    QStringList lines;
    for (const QString& line : pages[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.trimmed();
    for (const auto& c : cases)
        EXPECT_TRUE(lines.contains(c.text)) << c.text.toStdString() << "\n"
                                            << pages[0].toStdString();
    EXPECT_EQ(lines.count(cases[0].text), 2);
    // Carlito and DejaVu Sans (the arrow's fallback and the last text's font): each embedded once.
    const QByteArray bytes = contents(pdf);
    EXPECT_EQ(bytes.count("/Subtype /Type0"), 2);
    EXPECT_EQ(bytes.count("/FontFile2"), 2);
}

// An image goes into the document once, however often and wherever it is shown, and shows
// upright wherever it is.
TEST(PdfDocumentTest, AnImageShownOnSeveralPagesIsStoredOnce) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255)); // the top half blue
    QImage other(10, 10, QImage::Format_RGB32);
    other.fill(Qt::green);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("images.pdf");
    ASSERT_EQ(paintDocument(pdf, {[&](QPainter& p) { p.drawImage(QRectF(10, 10, 80, 40), image); },
                                  [&](QPainter& p) {
                                      p.drawImage(QRectF(100, 100, 80, 40), image);
                                      p.drawImage(QRectF(300, 300, 10, 10), other);
                                      p.translate(200, 400);
                                      p.scale(2, 2);
                                      p.drawImage(QRectF(0, 0, 40, 20), image);
                                  }}),
              QString());
    EXPECT_EQ(structureFaults(pdf), QString());
    EXPECT_EQ(contents(pdf).count("/Subtype /Image"), 2);

    const std::vector<QImage> pages = pagePictures(pdf);
    if (pages.empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    ASSERT_EQ(pages.size(), 2u);
    const struct {
        size_t page;
        QPoint top, bottom;
    } shown[] = {{0, {50, 20}, {50, 40}}, {1, {140, 110}, {140, 130}}, {1, {240, 410}, {240, 430}}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.top.y());
        EXPECT_TRUE(near(pages[s.page].pixel(s.top), Qt::blue));
        EXPECT_TRUE(near(pages[s.page].pixel(s.bottom), Qt::red));
    }
    EXPECT_TRUE(near(pages[1].pixel(305, 305), Qt::green));
}

// Pages painted on page devices of their own, on other threads and in another order, make the
// document that painting them straight makes, byte for byte: the fonts and images they share are
// numbered in the order of the pages, not of their painting.
TEST(PdfDocumentTest, PagesPaintedOnOtherThreadsInAnyOrderMakeTheDocumentPaintedStraight) {
    QImage red(8, 8, QImage::Format_RGB32), green(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    green.fill(QColor(0, 255, 0, 128));
    const auto text = [](QPainter& p, const QString& family, bool bold, const QString& text) {
        QFont font(family);
        font.setPointSizeF(12);
        font.setBold(bold);
        p.setFont(font);
        p.drawText(QPointF(20, 40), text);
    };
    const std::vector<PagePainting> pages = {
        [&](QPainter& p) {
            text(p, "Calibri", false, "Поддон 1");
            p.drawImage(QRectF(10, 100, 40, 40), red);
        },
        [&](QPainter& p) {
            text(p, "DejaVu Sans", true, "Ёжик ↻");
            p.drawImage(QRectF(10, 100, 40, 40), green);
            p.drawImage(QRectF(60, 100, 40, 40), red);
        },
        [&](QPainter& p) {
            text(p, "DejaVu Serif", false, "office 42");
            p.drawImage(QRectF(10, 100, 40, 40), green);
        },
    };
    QTemporaryDir folder;
    const QString straight = folder.filePath("straight.pdf");
    ASSERT_EQ(paintDocument(straight, pages), QString());

    const QString threaded = folder.filePath("threaded.pdf");
    {
        QFile file(threaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TPdfDocument document(file, Paper);
        // The last page is painted first, each on a thread of its own with a device of its own.
        std::vector<TPdfPaintedPage> painted(pages.size());
        for (size_t i = pages.size(); i-- > 0;) {
            std::thread([&, i] {
                TPdfPage page(document);
                QPainter painter(&page);
                painter.save();
                pages[i](painter);
                painter.restore();
                painter.end();
                painted[i] = page.take();
            }).join();
        }
        for (TPdfPaintedPage& page : painted)
            document.addPage(std::move(page));
        ASSERT_TRUE(document.finish());
        EXPECT_EQ(document.error(), QString());
    }
    EXPECT_EQ(structureFaults(threaded), QString());
    const QByteArray bytes = contents(threaded);
    EXPECT_EQ(bytes.count("/Subtype /Image"), 3); // the two images, one with its opacity
    const QRegularExpression date(QStringLiteral(R"(/CreationDate \([^)]*\))"));
    EXPECT_EQ(QString::fromLatin1(bytes).remove(date),
              QString::fromLatin1(contents(straight)).remove(date));
}

// A device that takes so many bytes and refuses the rest, as a full disk does.
class FullDevice : public QBuffer {
public:
    explicit FullDevice(qint64 room) : FRoom(room) {}

protected:
    qint64 writeData(const char* data, qint64 size) override {
        if (pos() + size > FRoom) {
            setErrorString(QStringLiteral("нет места"));
            return -1;
        }
        return QBuffer::writeData(data, size);
    }

private:
    qint64 FRoom;
};

// Pages added while the device refuses to write fail the document with the device's reason;
// nothing is written after the failure.
TEST(PdfDocumentTest, ADeviceThatRefusesToWriteFailsTheDocumentOfAddedPages) {
    FullDevice device(3000);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    TPdfDocument document(device, Paper);
    TPdfPage page(document);
    for (int i = 0; i < 40; ++i) {
        QPainter painter(&page);
        painter.drawText(QPointF(20, 40), QStringLiteral("Страница %1").arg(i));
        painter.drawLine(QPointF(10, 10), QPointF(400, 10 + i));
        painter.end();
        document.addPage(page.take());
    }
    EXPECT_FALSE(document.finish());
    EXPECT_EQ(document.error(), QStringLiteral("Не удалось записать документ PDF: нет места"));
    EXPECT_LE(device.size(), 3000);
}

// A line of text shown from the page's own layout (TPdfPage::drawTextLine) is what the painter
// shows: texts of one script, of two (each part by itself, where the line lays it), with a
// fallback font, under a transform.
TEST(PdfDocumentTest, ATextLineShownFromThePagesLayoutIsWhatThePainterShows) {
    QFont font(QStringLiteral("Calibri"));
    font.setPointSizeF(11);
    // (Right-to-left texts the painter draws in other parts, in another order, at the same places:
    // TextOfBothDirectionsIsDrawnAsQtDrawsItAndReadsBackInItsOrder compares their pictures.)
    const QString texts[] = {"Поддон 17", "Служебная записка № G-1590-1", "RAL 7016 серый",
                             "повернуть ↻ на 90°", "office 42"};
    QTemporaryDir folder;
    QByteArray documents[2];
    for (int way = 0; way < 2; ++way) {
        const QString name = folder.filePath(QStringLiteral("line%1.pdf").arg(way));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TPdfDocument document(file, Paper);
        TPdfPage page(document);
        QPainter painter(&page);
        painter.setFont(font);
        double y = 40;
        for (const QString& text : texts) {
            painter.save();
            painter.translate(20, y);
            painter.scale(0.75, 1);
            if (way == 0) {
                painter.drawText(QPointF(0, 0), text);
            } else {
                EXPECT_GT(page.textLine(painter.font(), text).advance, 0);
                page.drawTextLine(painter, QPointF(0, 0), text);
            }
            painter.restore();
            y += 30;
        }
        painter.end();
        document.addPage(page.take());
        ASSERT_TRUE(document.finish());
        file.close();
        documents[way] = contents(name);
    }
    const QRegularExpression date(QStringLiteral(R"(/CreationDate \([^)]*\))"));
    EXPECT_EQ(QString::fromLatin1(documents[1]).remove(date),
              QString::fromLatin1(documents[0]).remove(date));
}

// Lines keep their widths and dashes under the painter's transform, and a cosmetic pen stays the
// thinnest line or its width in points whatever the scale.
TEST(PdfDocumentTest, PensKeepTheirDashesAndCosmeticWidthsUnderAScale) {
    QTemporaryDir folder;
    const QImage page = paintedPage(folder.filePath("pens.pdf"), [&](QPainter& p) {
        p.scale(4, 4);
        p.setPen(QPen(Qt::black, 0)); // the thinnest line
        p.drawLine(QLineF(5, 10, 95, 10));
        QPen cosmetic(Qt::black, 1);
        cosmetic.setCosmetic(true);
        p.setPen(cosmetic);
        p.drawLine(QLineF(5, 20, 95, 20));
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap)); // 8 points
        p.drawLine(QLineF(5, 30, 95, 30));
        // 4 points wide, 16 drawn and 8 left out
        p.setPen(QPen(Qt::black, 1, Qt::DashLine, Qt::FlatCap));
        p.drawLine(QLineF(5, 50, 95, 50));
    });
    if (page.isNull())
        GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_LE(darkRows(page, 200, 30, 50), 2);
    EXPECT_GE(darkRows(page, 200, 30, 50), 1);
    EXPECT_LE(darkRows(page, 200, 70, 90), 2);
    EXPECT_GE(darkRows(page, 200, 70, 90), 1);
    EXPECT_NEAR(darkRows(page, 200, 100, 140), 8, 1);
    // Along the dashed line at y = 200: dashes of 16 points and gaps of 8.
    std::vector<int> runs; // lengths of alternating dark and light runs
    bool wasDark = true;
    for (int x = 20; x < 380; ++x) {
        const bool d = dark(page.pixel(x, 200));
        if (runs.empty() || d != wasDark)
            runs.push_back(0);
        ++runs.back();
        wasDark = d;
    }
    ASSERT_GE(runs.size(), 20u);
    for (size_t i = 1; i + 1 < runs.size(); ++i) // the first and last runs are cut
        EXPECT_NEAR(runs[i], i % 2 ? 8 : 16, 1) << i;
    EXPECT_NEAR(darkRows(page, 20 + runs[0] / 2, 190, 210), 4, 1);
}

// Painting stays within the clip: a rectangle under the painter's transform, a path, the two
// intersected; restoring the painter lifts the clip again.
TEST(PdfDocumentTest, PaintingStaysWithinTheClipUntilThePainterIsRestored) {
    QTemporaryDir folder;
    const QImage page = paintedPage(folder.filePath("clip.pdf"), [&](QPainter& p) {
        const QRectF page(QPointF(0, 0), Paper);
        p.save();
        p.setClipRect(QRectF(50, 50, 100, 100));
        p.fillRect(page, Qt::green);
        p.restore();
        p.fillRect(QRectF(300, 50, 20, 20), Qt::blue); // no clip any more
        p.save();
        p.translate(200, 400);
        p.setClipRect(QRectF(0, 0, 50, 50));
        p.fillRect(page.translated(-200, -400), Qt::red);
        p.restore();
        p.save();
        QPainterPath circle;
        circle.addEllipse(QRectF(50, 200, 100, 100));
        p.setClipPath(circle);
        p.setClipRect(QRectF(100, 200, 100, 100),
                      Qt::IntersectClip); // right half
        p.fillRect(page, Qt::black);
        p.restore();
    });
    if (page.isNull())
        GTEST_SKIP() << "poppler-utils are not installed";
    const struct {
        QPoint at;
        QColor colour;
    } points[] = {
        {{100, 100}, Qt::green}, {{20, 20}, Qt::white},   {{160, 100}, Qt::white},
        {{310, 60}, Qt::blue},   {{225, 425}, Qt::red},   {{260, 425}, Qt::white},
        {{190, 425}, Qt::white}, {{130, 250}, Qt::black}, {{70, 250}, Qt::white},
        {{145, 205}, Qt::white}, // inside the square, outside the circle
    };
    for (const auto& point : points)
        EXPECT_TRUE(near(page.pixel(point.at), point.colour))
            << point.at.x() << "," << point.at.y() << " " << std::hex << page.pixel(point.at);
}

// Fonts with CFF outlines (OpenType fonts without TrueType ones) are embedded as CID-keyed CFF
// fonts: one with glyph names (URW's) and a CID-keyed one (Noto CJK). Their texts read back
// exactly, in poppler and in Ghostscript, and only the glyphs shown are kept.
TEST(PdfDocumentTest, TextInAFontWithCffOutlinesIsEmbeddedAndReadsBack) {
    if (!poppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    // The first family installed whose font has CFF outlines with glyph names, and Noto CJK.
    QString named;
    for (const QString& family : QFontDatabase::families()) {
        const QFont font(family);
        const QRawFont raw = QRawFont::fromFont(font);
        if (named.isEmpty() && QFontInfo(font).family() == family && raw.isValid() &&
            raw.fontTable("glyf").isEmpty() && !raw.fontTable("CFF ").isEmpty() &&
            !family.contains(QLatin1String("CJK")))
            named = family;
    }
    const struct {
        QString family;
        QString text;
    } cases[] = {
        {named, "Pallet 17: 1200x800"},
        {"Noto Sans CJK SC", "北京建材有限公司 ООО"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family.toStdString());
        QFont font(c.family);
        font.setPointSizeF(30); // large: the pictures' edges do not count much
        const QRawFont raw = QRawFont::fromFont(font);
        if (c.family.isEmpty() || QFontInfo(font).family() != c.family ||
            raw.fontTable("CFF ").isEmpty())
            continue; // not installed (fonts-urw-base35, fonts-noto-cjk)
        ++tried;
        QTemporaryDir folder;
        const QString pdf = folder.filePath("cff.pdf");
        ASSERT_EQ(paintDocument(pdf, {[&](QPainter& p) {
                                    p.setFont(font);
                                    p.drawText(QPointF(10, 60), c.text);
                                }}),
                  QString());
        EXPECT_EQ(structureFaults(pdf), QString());
        const QByteArray bytes = contents(pdf);
        EXPECT_EQ(bytes.count("/FontFile3"), 1);
        EXPECT_EQ(bytes.count("/Subtype /CIDFontType0C"), 1);
        // Only the glyphs shown: a few kilobytes of outlines, not the font's megabytes.
        EXPECT_LT(bytes.size(), raw.fontTable("CFF ").size() / 4 + 65536);
        const QStringList pages = pdfPageTexts(pdf);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].trimmed(), c.text);
        const QStringList gs = pdfGhostscriptTexts(pdf);
        if (!gs.isEmpty()) {
            EXPECT_EQ(gs.join(QString()).trimmed(), c.text);
        }
        // The glyphs are drawn where Qt draws them: the page's ink as Qt's own picture of it.
        const std::vector<QImage> pictures = pagePictures(pdf);
        ASSERT_EQ(pictures.size(), 1u);
        const QImage qt = qtPictureOfText(pictures[0].size(), font, c.text);
        const auto [differing, inked] = differingSquares(pictures[0], qt);
        EXPECT_GT(inked, 100);
        EXPECT_LE(differing, inked / 10) << inked;
        if (qEnvironmentVariableIsSet("KORVANE_KEEP_PICTURES")) {
            pictures[0].save(qEnvironmentVariable("KORVANE_KEEP_PICTURES") + "/pdf-" + c.family +
                             ".png");
            qt.save(qEnvironmentVariable("KORVANE_KEEP_PICTURES") + "/qt-" + c.family + ".png");
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no font with CFF outlines is installed (fonts-urw-base35, fonts-noto-cjk)";
}

// Text of both directions is drawn as Qt lays it out (compared with Qt's own picture of it), the
// painter's and the page's own way alike, and reads back in its logical order.
TEST(PdfDocumentTest, TextOfBothDirectionsIsDrawnAsQtDrawsItAndReadsBackInItsOrder) {
    if (!poppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    // Words of both directions read back in their order; where a number stands by a word right to
    // left, the readers put the text together again their own way from what they see: there,
    // its characters and no other.
    const struct {
        QString text;
        bool inOrder;
    } cases[] = {
        {"שלום עולם مرحبا بالعالم", true},
        {"שלום עולם 42", true},
        {"ع-12", false},
        {"Заказ ع-12 готов", false},
    };
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(24);
    static const QRegularExpression marks(QStringLiteral("[\\x{202A}-\\x{202E}\\s]"));
    const auto characters = [](QString text) {
        text.remove(marks);
        std::sort(text.begin(), text.end());
        return text;
    };
    for (const auto& [text, inOrder] : cases) {
        SCOPED_TRACE(text.toStdString());
        for (int way = 0; way < 2; ++way) {
            QTemporaryDir folder;
            const QString pdf = folder.filePath("bidi.pdf");
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            {
                TPdfDocument document(file, Paper);
                TPdfPage page(document);
                QPainter painter(&page);
                painter.setFont(font);
                if (way == 0)
                    painter.drawText(QPointF(10, 60), text);
                else
                    page.drawTextLine(painter, QPointF(10, 60), text);
                painter.end();
                document.addPage(page.take());
                ASSERT_TRUE(document.finish());
            }
            file.close();
            const std::vector<QImage> pictures = pagePictures(pdf);
            ASSERT_EQ(pictures.size(), 1u);
            const QImage qt = qtPictureOfText(pictures[0].size(), font, text);
            const auto [differing, inked] = differingSquares(pictures[0], qt);
            EXPECT_GT(inked, 20);
            EXPECT_LE(differing, inked / 10) << way << ": " << inked;
            if (qEnvironmentVariableIsSet("KORVANE_KEEP_PICTURES")) {
                const QString keep = qEnvironmentVariable("KORVANE_KEEP_PICTURES");
                pictures[0]
                    .copy(0, 0, 420, 100)
                    .save(keep + QStringLiteral("/bidi-pdf-%1-%2.png").arg(qHash(text)).arg(way));
                qt.copy(0, 0, 420, 100)
                    .save(keep + QStringLiteral("/bidi-qt-%1.png").arg(qHash(text)));
            }
            const QStringList pages = pdfPageTexts(pdf);
            ASSERT_EQ(pages.size(), 1);
            // pdftotext marks the runs right to left it found (U+202A-U+202E).
            QString read = pages[0].trimmed();
            read.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
            if (inOrder) {
                EXPECT_EQ(read, text) << way;
            }
            EXPECT_EQ(characters(read), characters(text)) << way;
        }
    }
}

// Where no font has a character, Qt shows the font's .notdef glyph: it stands for no text, so
// that the readers read nothing there, never another character that needed it too.
TEST(PdfDocumentTest, ACharacterNoFontHasReadsAsNothing) {
    if (!poppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(14);
    // Characters laid out as .notdef here: in no font installed.
    QImage probe(10, 10, QImage::Format_RGB32);
    QStringList missing;
    for (const char32_t c : {U'\U0001F69A', U'\U000F0001', U'\U000F0002', U'\U0010FFFD'}) {
        const QString character = QString::fromUcs4(&c, 1);
        QTextLayout layout(character, font, &probe);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (!runs.isEmpty() && runs[0].glyphIndexes().value(0, 1) == 0)
            missing << character;
    }
    if (missing.size() < 2)
        GTEST_SKIP() << "the fonts installed have nearly every character";
    const QString text = "A" + missing[0] + "B" + missing[1] + "C " + missing[0];
    QTemporaryDir folder;
    const QString pdf = folder.filePath("missing.pdf");
    ASSERT_EQ(paintDocument(pdf, {[&](QPainter& p) {
                                p.setFont(font);
                                p.drawText(QPointF(20, 40), text);
                            }}),
              QString());
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1);
    // (pdftotext puts a space where a gap is: the .notdef glyphs' room.)
    EXPECT_EQ(pages[0].simplified().remove(QLatin1Char(' ')), QStringLiteral("ABC"));
    const QStringList gs = pdfGhostscriptTexts(pdf);
    if (!gs.isEmpty()) {
        EXPECT_FALSE(gs[0].contains(missing[0])) << gs[0].toStdString();
        EXPECT_FALSE(gs[0].contains(missing[1])) << gs[0].toStdString();
    }
}

// No line is thinner than a quarter of a point, whatever the pen (of width 0, cosmetic, or thin
// under a scale), so that a printer of any resolution shows it; wider pens keep their widths.
TEST(PdfDocumentTest, NoLineIsThinnerThanAQuarterOfAPoint) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        GTEST_SKIP() << "qpdf is not installed";
    QTemporaryDir folder;
    const QString pdf = folder.filePath("thin.pdf");
    ASSERT_EQ(paintDocument(pdf, {[&](QPainter& p) {
                                p.setPen(QPen(Qt::black, 0));
                                p.drawLine(QLineF(10, 10, 400, 10));
                                QPen cosmetic(Qt::black, 0.1);
                                cosmetic.setCosmetic(true);
                                p.setPen(cosmetic);
                                p.drawRect(QRectF(10, 20, 100, 50));
                                p.save();
                                p.scale(0.5, 0.5);
                                p.setPen(QPen(Qt::black, 0.2)); // 0.1 points on the page
                                p.drawLine(QLineF(20, 200, 400, 200));
                                p.setPen(QPen(Qt::black, 3)); // 1.5 points
                                p.drawLine(QLineF(20, 300, 400, 300));
                                p.restore();
                            }}),
              QString());
    const QString plain = folder.filePath("plain.pdf");
    QProcess process;
    process.start(
        qpdf, {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
    ASSERT_TRUE(process.waitForFinished(60000));
    static const QRegularExpression width(QStringLiteral(R"((?:^|\s)([0-9.]+) w\s)"));
    std::vector<double> widths;
    for (auto match = width.globalMatch(QString::fromLatin1(contents(plain))); match.hasNext();)
        widths.push_back(match.next().captured(1).toDouble());
    ASSERT_FALSE(widths.empty());
    for (const double w : widths)
        EXPECT_GE(w, 0.25);
    EXPECT_NE(std::find(widths.begin(), widths.end(), 1.5), widths.end());
}

// Each font subset is named with a tag of six capitals told by its font and glyphs: other texts
// in the same font make other tags, so that two documents merged keep their subsets apart, and
// the same document makes the same tags.
TEST(PdfDocumentTest, SubsetsOfOtherGlyphsHaveOtherTags) {
    const auto tags = [](const QString& pdf) {
        static const QRegularExpression name(QStringLiteral(R"(/FontName /([A-Z]{6})\+)"));
        QStringList found;
        for (auto m = name.globalMatch(QString::fromLatin1(contents(pdf))); m.hasNext();)
            found << m.next().captured(1);
        return found;
    };
    QTemporaryDir folder;
    const QString texts[] = {"Поддон 1", "Поддон 2", "Поддон 1"};
    QStringList documents;
    for (int i = 0; i < 3; ++i) {
        const QString pdf = folder.filePath(QStringLiteral("tag%1.pdf").arg(i));
        ASSERT_EQ(paintDocument(pdf, {[&](QPainter& p) {
                                    p.setFont(QFont(QStringLiteral("DejaVu Sans")));
                                    p.drawText(QPointF(20, 40), texts[i]);
                                    p.setFont(QFont(QStringLiteral("Calibri")));
                                    p.drawText(QPointF(20, 80), texts[i]);
                                }}),
                  QString());
        const QStringList found = tags(pdf);
        ASSERT_EQ(found.size(), 2);
        EXPECT_NE(found[0], found[1]);
        documents << found.join(' ');
    }
    EXPECT_NE(documents[0], documents[1]);
    EXPECT_NE(documents[0].left(6), documents[1].left(6));
    EXPECT_EQ(documents[0], documents[2]);
}

#include "DrawnPictures.h"
#include "Worksheet.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QThread>
#include <QVector>
#include <algorithm>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace korvane;

namespace {

QImage decoded(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.convertToFormat(QImage::Format_RGB32);
}

QSet<QRgb> coloursOf(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

// A drawing that counts how often it is painted: a frame, a filled block in its colour and a
// slanted line whose smoothed edge brings in shades between the colours.
class CountedDrawing : public TSheetDrawing {
public:
    CountedDrawing(QString key, QColor colour, int* paints)
        : FKey(std::move(key)), FColour(colour), FPaints(paints) {}
    QSize pixels() const override { return {120, 80}; }
    void paint(QPainter& painter) const override {
        ++*FPaints;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::black);
        painter.drawRect(QRectF(2, 2, 116, 76));
        painter.fillRect(QRectF(10, 10, 50, 30), FColour);
        painter.drawLine(QPointF(10, 70), QPointF(110, 45));
    }
    QString key() const override { return FKey; }

private:
    QString FKey;
    QColor FColour;
    int* FPaints;
};

TEST(DrawnPicturesTest, APictureOfAtMost256ColoursComesBackPixelForPixel) {
    // Rows of 244 shades between rows of twelve colours in blocks: 256 colours at the most;
    // sizes that are no multiple of anything.
    for (const QSize size : {QSize(1, 1), QSize(257, 3) /* 256 colours */, QSize(37, 101)}) {
        SCOPED_TRACE(size.width());
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y,
                               y % 2 ? qRgb(x % 244, 255 - x % 244, 40)
                                     : QColor::fromHsv((x / 5) * 30 % 360, 200, 200).rgb());
        ASSERT_LE(coloursOf(image).size(), 256);
        TDrawnPictures pictures;
        EXPECT_EQ(decoded(pictures.fewColourPng(image)), image);
    }
}

TEST(DrawnPicturesTest, BeyondTwoHundredFiftySixColoursTheCommonOnesStayAndTheRestTakeTheNearest) {
    // 256 greys of ten pixels each, then a hundred colours of one pixel each, every one a step
    // off a grey.
    QImage image(2560 + 100, 1, QImage::Format_RGB32);
    for (int x = 0; x < 2560; ++x)
        image.setPixel(x, 0, qRgb(x / 10, x / 10, x / 10));
    for (int i = 0; i < 100; ++i) {
        const int grey = 2 * i + 30;
        image.setPixel(2560 + i, 0,
                       i % 3 == 0   ? qRgb(grey + 1, grey, grey)
                       : i % 3 == 1 ? qRgb(grey, grey - 1, grey + 1)
                                    : qRgb(grey, grey, grey - 1));
    }
    TDrawnPictures pictures;
    const QImage back = decoded(pictures.fewColourPng(image));
    EXPECT_EQ(coloursOf(back).size(), 256);
    for (int x = 0; x < 2560; ++x)
        ASSERT_EQ(back.pixel(x, 0), image.pixel(x, 0)) << x;
    for (int i = 0; i < 100; ++i) {
        const int grey = 2 * i + 30;
        EXPECT_EQ(back.pixel(2560 + i, 0), qRgb(grey, grey, grey)) << i;
    }
}

// Which colours are common is counted over every row, rows like the one above included: a colour
// of five pixels gives way to 255 colours of one pixel in each of twenty like rows.
TEST(DrawnPicturesTest, RowsLikeTheOneAboveCountTowardsTheCommonColours) {
    QImage image(300, 21, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb few = qRgb(100, 42, 155);
    for (int x = 0; x < 5; ++x)
        image.setPixel(x, 0, few);
    for (int y = 1; y < 21; ++y)
        for (int x = 0; x < 255; ++x)
            image.setPixel(x, y, qRgb(x, 40, 255 - x));
    TDrawnPictures pictures;
    const QImage back = decoded(pictures.fewColourPng(image));
    EXPECT_EQ(back.pixel(0, 0), qRgb(100, 40, 155)) << "the rare colour was kept";
    for (int y = 1; y < 21; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(back.pixel(x, y), image.pixel(x, y)) << x << ", " << y;
}

// The table of colours grows while paper and rare colours take turns: paper's later pixels are
// still counted as paper (whichever place in the table it moves to), so the palette is the paper
// and the 255 rare colours that come first in value.
TEST(DrawnPicturesTest, ColoursAreCountedRightWhileTheTableGrows) {
    QVector<QRgb> rare;
    for (int i = 0; rare.size() < 3000; ++i)
        rare << qRgb(i % 256, (i / 256) * 20 + 1, 77);
    QVector<QRgb> byValue = rare;
    std::sort(byValue.begin(), byValue.end());
    const QSet<QRgb> kept(byValue.begin(), byValue.begin() + 255);
    for (int shade = 0; shade < 20; ++shade) { // papers of other places in the table
        SCOPED_TRACE(shade);
        const QRgb paper = qRgb(255, 255, 255 - shade);
        QImage image(2 * int(rare.size()), 1, QImage::Format_RGB32);
        for (int i = 0; i < rare.size(); ++i) {
            image.setPixel(2 * i, 0, paper);
            image.setPixel(2 * i + 1, 0, rare[i]);
        }
        TDrawnPictures pictures;
        const QImage back = decoded(pictures.fewColourPng(image));
        for (int i = 0; i < rare.size(); ++i) {
            ASSERT_EQ(back.pixel(2 * i, 0), paper) << i;
            if (kept.contains(rare[i])) {
                ASSERT_EQ(back.pixel(2 * i + 1, 0), rare[i]) << i;
            }
        }
    }
}

// Thousands of colours, more than the table starts with room for: the rare ones still take the
// nearest common colour (of equally near ones the darker grey, which comes first in the palette).
TEST(DrawnPicturesTest, ThousandsOfRareColoursEachTakeTheNearestCommonOne) {
    QVector<QRgb> rare;
    QSet<QRgb> seen;
    for (int red = 0; red < 256 && rare.size() < 3000; red += 3)
        for (int green = 0; green < 256 && rare.size() < 3000; green += 7)
            for (int blue = 0; blue < 256 && rare.size() < 3000; blue += 11)
                if (!(red == green && green == blue) && !seen.contains(qRgb(red, green, blue))) {
                    seen.insert(qRgb(red, green, blue));
                    rare << qRgb(red, green, blue);
                }
    ASSERT_EQ(rare.size(), 3000);
    QImage image(2560 + int(rare.size()), 1, QImage::Format_RGB32);
    for (int x = 0; x < 2560; ++x)
        image.setPixel(x, 0, qRgb(x / 10, x / 10, x / 10));
    for (int i = 0; i < rare.size(); ++i)
        image.setPixel(2560 + i, 0, rare[i]);

    TDrawnPictures pictures;
    const QImage back = decoded(pictures.fewColourPng(image));
    for (int x = 0; x < 2560; ++x)
        ASSERT_EQ(back.pixel(x, 0), image.pixel(x, 0)) << x;
    for (int i = 0; i < rare.size(); ++i) {
        int nearest = 0, best = INT_MAX;
        for (int grey = 0; grey < 256; ++grey) {
            const int r = qRed(rare[i]) - grey, g = qGreen(rare[i]) - grey,
                      b = qBlue(rare[i]) - grey;
            if (r * r + g * g + b * b < best)
                best = r * r + g * g + b * b, nearest = grey;
        }
        ASSERT_EQ(back.pixel(2560 + i, 0), qRgb(nearest, nearest, nearest)) << i;
    }
}

// The bits a pixel the file gives its palette indices, from its header.
int bitDepth(const QByteArray& png) {
    return png.size() > 24 ? int(uchar(png[24])) : 0;
}

// Few colours take fewer bits a pixel: a row's pixels then share bytes, a run may start and end
// within one, and a row's last byte is padded. Each picture comes back pixel for pixel.
TEST(DrawnPicturesTest, FewColoursArePackedIntoTheFewestBitsAndComeBackPixelForPixel) {
    const struct {
        int colours, bits;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}};
    for (const auto& c : cases) {
        for (const int width : {1, 3, 7, 9, 37}) {
            SCOPED_TRACE(
                QStringLiteral("%1 colours, %2 wide").arg(c.colours).arg(width).toStdString());
            QImage image(width, 6, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < width; ++x) {
                    // Runs of one to six pixels, every colour used.
                    const int colour = (x / (1 + y) + y) % c.colours;
                    image.setPixel(x, y, qRgb(15 * colour, 255 - 15 * colour, 7 * colour));
                }
            if (coloursOf(image).size() < c.colours)
                continue; // too small to hold them all
            TDrawnPictures pictures;
            const QByteArray png = pictures.fewColourPng(image);
            EXPECT_EQ(bitDepth(png), c.bits);
            EXPECT_EQ(decoded(png), image);
        }
    }
}

// A drawing's rows are mostly the row above again, or the row above with a little changed; each
// kind is stored by the row above, and comes back as it was: rows of one colour again and again,
// rows crossed by lines again and again, rows where a band begins or ends, palette indices lower
// and higher than the ones above, at every bit depth.
TEST(DrawnPicturesTest, RowsLikeOrPartlyLikeTheOneAboveComeBackPixelForPixel) {
    for (const int colours : {2, 3, 5, 17}) {
        for (const int width : {1, 9, 37, 301}) {
            SCOPED_TRACE(
                QStringLiteral("%1 colours, %2 wide").arg(colours).arg(width).toStdString());
            QImage image(width, 60, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            const auto colour = [&](int i) {
                return QColor(15 * (i % colours), 255 - 15 * (i % colours), 7 * (i % colours));
            };
            for (int band = 0; band < 4; ++band) { // blocks that begin and end at other rows
                painter.fillRect(QRect(width * band / 5, 4 + 9 * band, width / 3 + 1, 12 + band),
                                 colour(band + 1));
            }
            for (int x = 0; x < width; x += 7) // vertical lines through everything
                painter.fillRect(QRect(x, 10, 1, 40), colour(x + 2));
            painter.fillRect(QRect(0, 48, width, 3), colour(colours - 1)); // a wide line
            for (int y = 52; y < 60; ++y) // each row a little off the one above
                image.setPixel((y * 5) % width, y, colour(y).rgb());
            painter.end();
            TDrawnPictures pictures;
            EXPECT_EQ(decoded(pictures.fewColourPng(image)), image);
        }
    }
}

// A drawing whose picture has fewer pixels than its own units: painted scaled into the picture,
// its text without smoothed edges, so the picture holds the drawing's colours and no shades.
class ScaledDrawing : public TSheetDrawing {
public:
    QSize pixels() const override { return {400, 200}; }
    QSize picturePixels() const override { return {200, 100}; }
    void paint(QPainter& painter) const override {
        painter.fillRect(QRectF(0, 0, 200, 200), Qt::red);
        QFont font = painter.font();
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(210, 20, 190, 160), Qt::AlignCenter, QStringLiteral("Вес 784 кг"));
    }
    QString key() const override { return QStringLiteral("scaled"); }
};

TEST(DrawnPicturesTest, ADrawingIsPaintedScaledIntoItsPictureInItsOwnColoursOnly) {
    const ScaledDrawing drawing;
    TDrawnPictures pictures;
    const QImage back = decoded(pictures.paintPng(drawing));
    EXPECT_EQ(back.size(), QSize(200, 100));
    EXPECT_EQ(back.pixel(50, 50), QColor(Qt::red).rgb());
    EXPECT_EQ(back.pixel(99, 99), QColor(Qt::red).rgb());
    EXPECT_EQ(back.pixel(101, 2), QColor(Qt::white).rgb());
    const QSet<QRgb> colours = coloursOf(back);
    EXPECT_TRUE(colours.contains(QColor(Qt::black).rgb())) << "the text is not in the picture";
    EXPECT_EQ(colours, (QSet<QRgb>{QColor(Qt::red).rgb(), QColor(Qt::white).rgb(),
                                   QColor(Qt::black).rgb()}));
}

TEST(DrawnPicturesTest, EachDrawingIsPaintedOnWhiteWhateverWasPaintedBefore) {
    int paints = 0;
    const CountedDrawing blue("blue", Qt::blue, &paints), red("red", Qt::red, &paints);
    TDrawnPictures pictures;
    const QByteArray other = pictures.paintPng(red);
    const QByteArray first = pictures.paintPng(blue);
    EXPECT_EQ(paints, 2);
    EXPECT_NE(other, first);

    // What is in the file is the drawing painted on white, whatever was painted before it.
    QImage expected(blue.pixels(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        blue.paint(painter);
    }
    ASSERT_LE(coloursOf(expected).size(), 256);
    EXPECT_EQ(decoded(first), expected);
    const QImage redBack = decoded(other);
    EXPECT_EQ(redBack.pixel(30, 20), QColor(Qt::red).rgb());
    EXPECT_EQ(redBack.pixel(100, 15), QColor(Qt::white).rgb());
}

} // namespace

namespace {

// A drawing that takes its time to paint and records how many drawings are being painted at once.
struct PaintLog {
    std::atomic<int> running{0}, most{0}, paints{0};
};

class SlowDrawing : public TSheetDrawing {
public:
    SlowDrawing(int look, PaintLog* log) : FLook(look), FLog(log) {}
    QSize pixels() const override { return {60, 40}; }
    void paint(QPainter& painter) const override {
        const int now = ++FLog->running;
        for (int most = FLog->most; now > most && !FLog->most.compare_exchange_weak(most, now);)
            ;
        ++FLog->paints;
        QThread::msleep(60);
        painter.fillRect(QRect(0, 0, 60, 40), colour());
        --FLog->running;
    }
    QString key() const override { return QString::number(FLook); }
    QColor colour() const { return QColor(10 * FLook, 0, 200); }

private:
    int FLook;
    PaintLog* FLog;
};

} // namespace

TEST(DrawnPictureFiles, DistinctDrawingsArePaintedTogetherAndAlikeOnesOnce) {
    PaintLog log;
    std::vector<std::shared_ptr<SlowDrawing>> drawings;
    TDrawnPictureFiles pictures(3);
    std::vector<TDrawnPictureFiles::Look> looks;
    for (int i = 0; i < 12; ++i) {
        drawings.push_back(std::make_shared<SlowDrawing>(i % 6, &log));
        looks.push_back(pictures.look(drawings.back()));
    }
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Alike drawings share the look first asked for; only that one comes with a picture.
        EXPECT_EQ(looks[size_t(i)].number, i % 6 + 1);
        ASSERT_EQ(looks[size_t(i)].png.valid(), i < 6);
        if (i >= 6)
            continue;
        const TDrawnPng png = looks[size_t(i)].png.get();
        EXPECT_EQ(png.crc, quint32(crc32(0, reinterpret_cast<const Bytef*>(png.bytes.constData()),
                                         uInt(png.bytes.size()))));
        const QImage image = QImage::fromData(png.bytes, "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(60, 40));
        EXPECT_EQ(image.pixel(30, 20), drawings[size_t(i)]->colour().rgb());
    }
    EXPECT_EQ(log.paints, 6);
    EXPECT_GE(log.most, 2) << "no two drawings were painted at the same time";
}

#include "DrawnPictures.h"
#include "Worksheet.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QThread>
#include <QVector>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>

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
    std::vector<std::shared_future<QString>> files;
    std::vector<std::shared_ptr<SlowDrawing>> drawings;
    {
        TDrawnPictureFiles pictures;
        for (int i = 0; i < 12; ++i) {
            drawings.push_back(std::make_shared<SlowDrawing>(i % 6, &log));
            files.push_back(pictures.file(drawings.back()));
        }
        QSet<QString> paths;
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            const QString path = files[size_t(i)].get();
            paths.insert(path);
            EXPECT_EQ(path, files[size_t(i % 6)].get());
            QImage image(path);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(60, 40));
            EXPECT_EQ(image.pixel(30, 20), drawings[size_t(i)]->colour().rgb());
        }
        EXPECT_EQ(paths.size(), 6);
        EXPECT_EQ(log.paints, 6);
        if (QThread::idealThreadCount() >= 2) {
            EXPECT_GE(log.most, 2) << "no two drawings were painted at the same time";
        }
    }
    // The files last as long as the object that painted them.
    EXPECT_FALSE(QFile::exists(files[0].get()));
}

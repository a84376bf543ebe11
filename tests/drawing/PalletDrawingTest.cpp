#include "PalletDrawing.h"
#include "DrawnPictures.h"
#include "Worksheet.h"

#include <QLocale>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

constexpr double Line = 12;
const QRectF Area(10, 20, 480, 400);

// Three rows of 8 mm sheets, bottom to top: ten sheets one to a layer, eight two to a layer
// laid across (a row 1400 mm wide, longer than its 1200 mm sheets), and twenty four to a layer.
TPalletLoad threeRows() {
    TPalletLoad load;
    load.colourCode = "RAL 7016";
    load.thickness = 8;
    load.rows = {{3000, 1200, 1, 10, false}, {1200, 700, 2, 8, true}, {1500, 250, 4, 20, false}};
    load.weight = 820.4;
    load.weightLimit = 1000;
    load.fullRows = 19;
    load.rowLimit = 50;
    return load;
}

TEST(PalletDrawingTest, BandsStandOnThePalletInTableOrderWithTheirLayersToOneScale) {
    const TPalletLoad load = threeRows();
    const TPalletGeometry g = PalletGeometry(load, Area, Line);
    ASSERT_EQ(g.bands.size(), 3u);
    const int layers[] = {10, 4, 5};
    // The stack limit (50 rows of 8 mm) is higher than the stack: it sets the scale upwards.
    ASSERT_TRUE(g.limitLine);
    EXPECT_NEAR(g.base.top() - *g.limitLine, 50 * 8 * g.mmUp, 1e-9);
    EXPECT_NEAR(*g.limitLine, g.side.top() + Line, 1e-9);
    double bottom = g.base.top();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TDrawnBand& band = g.bands[size_t(i)];
        EXPECT_EQ(band.row, i);
        EXPECT_EQ(band.layers, layers[i]);
        EXPECT_NEAR(band.rect.height(), layers[i] * 8 * g.mmUp, 1e-9);
        EXPECT_NEAR(band.layerHeight, 8 * g.mmUp, 1e-9);
        EXPECT_NEAR(band.rect.bottom(), bottom, 1e-9); // on the band below
        EXPECT_EQ(band.rect.left(), g.side.left());
        bottom = band.rect.top();
    }
    // Along the pallet: the row's length, or its width where it lies across.
    EXPECT_NEAR(g.bands[0].rect.width(), 3000 * g.mmAcross, 1e-9);
    EXPECT_NEAR(g.bands[1].rect.width(), 1400 * g.mmAcross, 1e-9);
    EXPECT_NEAR(g.bands[2].rect.width(), 1500 * g.mmAcross, 1e-9);
    EXPECT_NEAR(g.base.width(), 3000 * g.mmAcross, 1e-9); // the longest row spans the pallet
    EXPECT_EQ(g.bands[0].label, "1) 3000×1200, 10 шт., 10 рядов");
    EXPECT_EQ(g.bands[1].label, "2) 1200×700, 8 шт., 4 ряда");
    EXPECT_TRUE(Area.contains(g.side) && Area.contains(g.top) && Area.contains(g.figures));
    EXPECT_LE(g.side.right(), g.top.left());
}

TEST(PalletDrawingTest, AStackOverItsLimitSetsTheScaleItselfAndTheLimitLineCrossesIt) {
    TPalletLoad load = threeRows();
    load.rowLimit = 10; // 80 mm, under the stack's 19 layers of 8 mm
    const TPalletGeometry g = PalletGeometry(load, Area, Line);
    EXPECT_NEAR(g.base.top() - g.bands.back().rect.top(), 19 * 8 * g.mmUp, 1e-9);
    EXPECT_NEAR(g.bands.back().rect.top(), g.side.top() + Line, 1e-9);
    EXPECT_NEAR(g.base.top() - *g.limitLine, 80 * g.mmUp, 1e-9);

    load.rowLimit.reset(); // a material without a stack limit: no line
    EXPECT_FALSE(PalletGeometry(load, Area, Line).limitLine);
}

TEST(PalletDrawingTest, TopViewsShowEachRowsSheetsSideBySideTurnedRowsAcross) {
    const TPalletGeometry g = PalletGeometry(threeRows(), Area, Line);
    ASSERT_EQ(g.tops.size(), 3u);
    const int sheets[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g.tops[size_t(i)].sheets.size(), size_t(sheets[i])) << i;
    // Bottom row lowest, as in the side view.
    EXPECT_GT(g.tops[0].pallet.top(), g.tops[1].pallet.top());
    EXPECT_GT(g.tops[1].pallet.top(), g.tops[2].pallet.top());
    // Every view at one scale: the pallet 3000 mm long and 1200 mm across.
    for (const TDrawnTop& top : g.tops) {
        EXPECT_NEAR(top.pallet.width(), 3000 * g.mmTop, 1e-9);
        EXPECT_NEAR(top.pallet.height(), 1200 * g.mmTop, 1e-9);
        EXPECT_TRUE(g.top.contains(top.pallet)) << top.row;
        // In the window the number stands left of its view, beside it.
        EXPECT_NEAR(top.number.right(), top.pallet.left(), 1e-9) << top.row;
        EXPECT_NEAR(top.number.center().y(), top.pallet.center().y(), 1e-9) << top.row;
    }
    // Four 1500 x 250 sheets one beside the other across the pallet.
    const TDrawnTop& four = g.tops[2];
    EXPECT_FALSE(four.turned);
    for (int s = 0; s < 4; ++s) {
        EXPECT_NEAR(four.sheets[size_t(s)].width(), 1500 * g.mmTop, 1e-9);
        EXPECT_NEAR(four.sheets[size_t(s)].top(), four.pallet.top() + s * 250 * g.mmTop, 1e-9);
    }
    // The turned row: its two 1200 x 700 sheets stand along the pallet, side by side along it.
    const TDrawnTop& turned = g.tops[1];
    EXPECT_TRUE(turned.turned);
    EXPECT_NEAR(turned.sheets[0].width(), 700 * g.mmTop, 1e-9);
    EXPECT_NEAR(turned.sheets[0].height(), 1200 * g.mmTop, 1e-9);
    EXPECT_NEAR(turned.sheets[1].left(), turned.pallet.left() + 700 * g.mmTop, 1e-9);
}

TEST(PalletDrawingTest, LabelsOfThinBandsDoNotOverlapAndStayBesideTheStack) {
    TPalletLoad load = threeRows();
    load.rows.clear();
    for (int i = 0; i < 12; ++i)
        load.rows.push_back({2000, 300, 3, 3, false}); // one thin layer each
    const TPalletGeometry g = PalletGeometry(load, Area, Line);
    for (size_t i = 0; i < g.bands.size(); ++i) {
        const QRectF& label = g.bands[i].labelRect;
        EXPECT_GE(label.top(), g.side.top() - 1e-9) << i;
        EXPECT_LE(label.bottom(), g.base.top() + 1e-9) << i;
        EXPECT_GE(label.left(), g.bands[i].rect.right()) << i;
        if (i > 0) {
            EXPECT_LE(label.bottom(), g.bands[i - 1].labelRect.top() + 1e-9) << i;
        }
    }
}

// A printed page: the side view over the whole width with the stack taking most of it, its
// height and the pallet's length measured, the top views in a row below, the pallet's width beside
// the first; the limit's label clear of the figures and of the band labels.
TEST(PalletDrawingTest, OnAPageTheStackTakesTheWidthWithDimensionsAndTheTopViewsBelow) {
    QLocale::setDefault(QLocale::c());
    TPalletLoad load = threeRows();
    load.palletLength = 3000;
    load.palletWidth = 1200;
    TDrawingLayout layout;
    layout.page = true;
    layout.lineHeight = 14;
    layout.figureLineHeight = 16;
    const QRectF area(0, 0, 560, 400);
    const TPalletGeometry g = PalletGeometry(load, area, layout);
    EXPECT_EQ(g.figures.height(), 3 * 16);
    EXPECT_GE(g.side.top(), g.figures.bottom());
    EXPECT_EQ(g.side.width(), area.width());
    EXPECT_GE(g.base.width(), area.width() * 0.55); // the stack, not its labels, gets the room
    EXPECT_EQ(g.bands[0].label, "1) 3000×1200 мм\n10 шт., 10 рядов");
    EXPECT_EQ(g.bands[2].label, "3) 1500×250 мм\n20 шт., 5 рядов");
    for (const TDrawnBand& band : g.bands) {
        EXPECT_NEAR(band.labelRect.height(), 28, 1e-9);
        EXPECT_GE(band.labelRect.left(), g.base.right());
        EXPECT_LE(band.labelRect.right(), area.right() + 1e-9);
        EXPECT_FALSE(band.labelRect.intersects(g.limitLabel)) << band.row;
    }
    ASSERT_TRUE(g.limitLine);
    EXPECT_NEAR(g.limitLabel.bottom(), *g.limitLine, 1e-9);
    EXPECT_GE(g.limitLabel.top(), g.figures.bottom());
    EXPECT_GE(g.limitLabel.left(), g.base.left());

    ASSERT_EQ(g.dimensions.size(), 3u);
    const TDimension& length = g.dimensions[0];
    EXPECT_EQ(length.text, "3000 мм");
    EXPECT_NEAR(length.line.length(), g.base.width(), 1e-9);
    EXPECT_GE(length.line.y1(), g.base.bottom());
    const TDimension& height = g.dimensions[1];
    EXPECT_EQ(height.text, "152 мм"); // 19 layers of 8 mm
    EXPECT_NEAR(height.line.length(), 152 * g.mmUp, 1e-9);
    EXPECT_LE(height.textRect.right(), g.base.left());
    const TDimension& width = g.dimensions[2];
    EXPECT_EQ(width.text, "1200 мм");
    EXPECT_NEAR(width.line.length(), 1200 * g.mmTop, 1e-9);

    ASSERT_EQ(g.tops.size(), 3u);
    for (size_t i = 0; i < g.tops.size(); ++i) {
        EXPECT_GE(g.tops[i].pallet.top(), g.side.bottom()) << i;
        EXPECT_TRUE(area.contains(g.tops[i].pallet)) << i;
        if (i > 0) {
            EXPECT_GT(g.tops[i].pallet.left(), g.tops[i - 1].pallet.right()) << i;
        }
        // Each view's number stands over that view and clear of every view.
        const QRectF& number = g.tops[i].number;
        EXPECT_NEAR(number.left(), g.tops[i].pallet.left(), 1e-9) << i;
        EXPECT_LE(number.bottom(), g.tops[i].pallet.top()) << i;
        EXPECT_TRUE(area.contains(number)) << i;
        for (const TDrawnTop& other : g.tops)
            EXPECT_FALSE(number.intersects(other.pallet)) << i << " over " << other.row;
    }
    EXPECT_TRUE(area.contains(width.textRect));

    // A pallet longer than its rows keeps its own length.
    load.palletLength = 3600;
    EXPECT_EQ(PalletGeometry(load, area, layout).dimensions[0].text, "3600 мм");
}

TEST(PalletDrawingTest, RowsAreCountedInRussian) {
    const std::pair<int, const char*> cases[] = {
        {1, "1 ряд"},     {2, "2 ряда"},  {4, "4 ряда"},   {5, "5 рядов"},   {11, "11 рядов"},
        {14, "14 рядов"}, {21, "21 ряд"}, {22, "22 ряда"}, {50, "50 рядов"}, {111, "111 рядов"}};
    for (const auto& [rows, text] : cases)
        EXPECT_EQ(RowsCountText(rows), QString::fromUtf8(text));
}

TEST(PalletDrawingTest, FillFiguresAgainstTheLimitsWithTheReasonsOfABrokenOne) {
    QLocale::setDefault(QLocale::c());
    struct Case {
        double weight;
        std::optional<double> weightLimit;
        int rows;
        std::optional<int> rowLimit;
        QString weightText, rowsText;
        QStringList reasons;
    } cases[] = {
        {820.4, 1000.0, 19, 50, "Вес: 820 кг из 1000 кг (82%)", "Рядов: 19 из 50", {}},
        {1000, 1000.0, 50, 50, "Вес: 1000 кг из 1000 кг (100%)", "Рядов: 50 из 50", {}},
        {1249.2,
         1000.0,
         52,
         50,
         "Вес: 1249 кг из 1000 кг (125%)",
         "Рядов: 52 из 50",
         {"Вес больше предельного на 250 кг", "Рядов больше предельного на 2"}},
        {820, std::nullopt, 19, std::nullopt, "Вес: 820 кг", "Рядов: 19", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weightText.toStdString());
        TPalletLoad load = threeRows();
        load.weight = c.weight;
        load.weightLimit = c.weightLimit;
        load.fullRows = c.rows;
        load.rowLimit = c.rowLimit;
        const TPalletFill fill = PalletFill(load);
        EXPECT_EQ(fill.weightText(), c.weightText);
        EXPECT_EQ(fill.rowsText(), c.rowsText);
        EXPECT_EQ(fill.reasons(), c.reasons);
        EXPECT_EQ(fill.overWeight(), c.reasons.size() == 2);
        // 19 layers of 8 mm: the incomplete top layer of a row counts.
        EXPECT_EQ(fill.layers, 19);
        EXPECT_EQ(fill.heightText(), "Высота стопы: 152 мм");
    }
    TPalletLoad thin = threeRows();
    thin.thickness = 5.5;
    EXPECT_EQ(PalletFill(thin).heightText(), "Высота стопы: 104.5 мм");
}

TEST(PalletDrawingTest, TheDictionarysColoursLookAsTheirCodesSayOthersGetAColourOfTheirOwn) {
    EXPECT_GT(SheetColour("RAL 9010").lightness(), 200);
    EXPECT_LT(SheetColour("RAL 7016").lightness(), 80);
    EXPECT_EQ(SheetColour(" ral  3009"), SheetColour("RAL 3009"));
    // A code of no RAL colour: one colour however it is spaced or cased, another for another code,
    // and never the white of the paper.
    EXPECT_EQ(SheetColour(" зелёный  12"), SheetColour("Зелёный 12"));
    EXPECT_NE(SheetColour("Зелёный 12"), SheetColour("Зелёный 13"));
    EXPECT_LT(SheetColour("Зелёный 12").lightness(), 230);
}

TEST(PalletDrawingTest, APalletWithoutRowsIsDrawnAsAnEmptyPallet) {
    TPalletLoad load = threeRows();
    load.rows.clear();
    const TPalletGeometry g = PalletGeometry(load, Area, Line);
    EXPECT_TRUE(g.bands.empty());
    EXPECT_TRUE(g.tops.empty());
    const QImage image = PalletImage(load, QSize(300, 200));
    EXPECT_EQ(image.size(), QSize(300, 200));
}

// The layout workbook draws pallets of the same key once, so every figure the drawing shows must
// tell keys apart.
TEST(PalletDrawingTest, LoadsShareAKeyOnlyWhenTheirDrawingsShowTheSame) {
    const TPalletLoad base = threeRows();
    EXPECT_EQ(PalletLoadKey(base), PalletLoadKey(threeRows()));
    const std::function<void(TPalletLoad&)> changes[] = {
        [](TPalletLoad& l) { l.colourCode = "RAL 7015"; },
        [](TPalletLoad& l) { l.colourName = "Антрацит"; },
        [](TPalletLoad& l) { l.thickness = 10; },
        [](TPalletLoad& l) { l.weight = 820.5; },
        [](TPalletLoad& l) { l.weightLimit = 900; },
        [](TPalletLoad& l) { l.weightLimit.reset(); },
        [](TPalletLoad& l) { l.fullRows = 20; },
        [](TPalletLoad& l) { l.rowLimit = 40; },
        [](TPalletLoad& l) { l.rowLimit.reset(); },
        [](TPalletLoad& l) { l.rows[0].length = 2999; },
        [](TPalletLoad& l) { l.palletLength = 3100; },
        [](TPalletLoad& l) { l.palletWidth = 1300; },
        [](TPalletLoad& l) { l.rows[1].sheetWidth = 600; },
        [](TPalletLoad& l) { l.rows[2].perRow = 3; },
        [](TPalletLoad& l) { l.rows[2].quantity = 21; },
        [](TPalletLoad& l) { l.rows[1].turned = false; },
        [](TPalletLoad& l) { std::swap(l.rows[0], l.rows[2]); },
        [](TPalletLoad& l) { l.rows.pop_back(); },
        // Texts that would run together if the key only joined them.
        [](TPalletLoad& l) { l.colourCode = "RAL 7016\n"; },
        [](TPalletLoad& l) {
            l.colourCode = "RAL";
            l.colourName = " 7016";
        },
    };
    QSet<QString> keys{PalletLoadKey(base)};
    for (size_t i = 0; i < std::size(changes); ++i) {
        TPalletLoad changed = base;
        changes[i](changed);
        EXPECT_FALSE(keys.contains(PalletLoadKey(changed))) << i;
        keys.insert(PalletLoadKey(changed));
    }
}

// Runs of one colour along a line of pixels, from one point to another (whole pixels).
int runsOf(const QImage& image, const QColor& colour, QPointF from, QPointF to) {
    const int steps = int(std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())));
    int runs = 0;
    bool inside = false;
    for (int i = 0; i <= steps; ++i) {
        const QPointF at = from + (to - from) * (steps > 0 ? double(i) / steps : 0.0);
        const bool here = image.pixelColor(at.toPoint()) == colour;
        runs += here && !inside ? 1 : 0;
        inside = here;
    }
    return runs;
}

// The picture as painted, read back at the places its geometry gives: each band in the sheets'
// colour with its layers one above the other, and each top view with its sheets side by side.
TEST(PalletPicture, ShowsTheBandsLayersAndSheetsWhereItsGeometrySays) {
    TPalletLoad load;
    load.colourCode = "RAL 3009";
    load.thickness = 10;
    // Ten layers of one wide sheet; six layers of four narrow sheets, the last layer two sheets;
    // five layers of two sheets laid across (a row 1400 mm wide on sheets 1200 mm long).
    load.rows = {{3000, 1200, 1, 10, false}, {2500, 300, 4, 22, false}, {1200, 700, 2, 10, true}};
    load.weight = 900;
    const int layers[] = {10, 6, 5};
    const int sideBySide[] = {1, 4, 2};
    const QSize size(900, 700);
    const QImage image = PalletImage(load, size);
    const TPalletGeometry g = PalletPictureGeometry(load, size);
    ASSERT_EQ(g.bands.size(), 3u);
    ASSERT_EQ(g.tops.size(), 3u);
    const QColor sheet = SheetColour(load.colourCode);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TDrawnBand& band = g.bands[i];
        // The middle of the bottom layer, and a vertical line through the band from bottom to top.
        const double x = band.rect.center().x();
        EXPECT_EQ(image.pixelColor(QPointF(x, band.rect.bottom() - band.layerHeight / 2).toPoint()),
                  sheet);
        EXPECT_EQ(runsOf(image, sheet, {x, band.rect.bottom() - 1}, {x, band.rect.top() + 1}),
                  layers[i]);
        // The top view across the row's sheets: across the pallet, or along it when turned.
        const TDrawnTop& top = g.tops[i];
        const QRectF& first = top.sheets.front();
        const QPointF from = top.turned ? QPointF(top.pallet.left() + 1, first.center().y())
                                        : QPointF(first.center().x(), top.pallet.top() + 1);
        const QPointF to = top.turned ? QPointF(top.pallet.right() - 1, first.center().y())
                                      : QPointF(first.center().x(), top.pallet.bottom() - 1);
        EXPECT_EQ(image.pixelColor(first.center().toPoint()), sheet);
        EXPECT_EQ(runsOf(image, sheet, from, to), sideBySide[i]);
    }
}

} // namespace

namespace {

// On a picture, horizontal lines are filled as spans of pixels: the same pixels as Qt's own line
// drawing at any scale and offset, for lines on whole and half pixels, reaching off the picture,
// shorter than a pixel and drawn from right to left.
TEST(PalletPicture, HorizontalLinesArePaintedAsQtDrawsThem) {
    QRandomGenerator random(11);
    for (int trial = 0; trial < 300; ++trial) {
        const double scale = 0.3 + random.generateDouble() * 1.2;
        const double shift = trial % 3 == 0 ? random.generateDouble() * 7 : 0;
        std::vector<QLineF> lines;
        for (int i = 0; i < 30; ++i) {
            double x = (random.generateDouble() * 220 - 10) / scale;
            double y = (random.generateDouble() * 110 - 5) / scale;
            double length = random.generateDouble() * 150 / scale;
            if (i % 4 == 0) { // ends and height on whole or half pixels
                x = std::round(x * scale * 2) / (scale * 2);
                y = std::round(y * scale * 2) / (scale * 2);
                length = std::round(length * scale * 2) / (scale * 2);
            }
            if (i % 9 == 0)
                length = random.generateDouble() / scale;
            lines.emplace_back(x, y, i % 11 == 0 ? x - length : x + length, y);
        }
        const auto painted = [&](bool asSpans) {
            QImage image(200, 100, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(shift, shift);
            painter.scale(scale, scale);
            painter.setPen(QPen(QColor(90, 30, 10), 0));
            if (asSpans)
                PaintHorizontalLines(painter, lines);
            else
                for (const QLineF& line : lines)
                    painter.drawLine(line);
            return image;
        };
        ASSERT_EQ(painted(true), painted(false)) << "scale " << scale << ", shift " << shift;
    }
}

// A page's drawing painted into a picture of half its own size, as the layout workbook paints
// its pictures: without smoothing, its lines and outlines still a whole pixel of their own
// colour, so that the picture holds the drawing's few colours and none in between.
TEST(PalletPicture, PaintedSmallerThanItsUnitsItKeepsItsFewColours) {
    TPalletLoad load = threeRows();
    load.fullRows = 60; // over the limit: the dashed limit line and red figures
    // A page of 1200 x 800 units in a picture of 600 x 400 pixels.
    class PagePicture : public TSheetDrawing {
    public:
        explicit PagePicture(const TPalletLoad& load) : FLoad(load) {}
        QSize pixels() const override { return {1200, 800}; }
        QSize picturePixels() const override { return {600, 400}; }
        void paint(QPainter& painter) const override {
            PaintPalletPage(painter, QRectF(6, 6, 1188, 788), FLoad, {36, 40});
        }
        QString key() const override { return QStringLiteral("page"); }

    private:
        TPalletLoad FLoad;
    };
    QImage image;
    PaintDrawingPicture(PagePicture(load), image);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    EXPECT_LE(colours.size(), 12) << "lines thinner than a pixel were painted in shades";
}

} // namespace

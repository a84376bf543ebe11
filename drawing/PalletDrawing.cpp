#include "PalletDrawing.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

const QColor LimitRed(200, 0, 0);

// Numbers as the user writes them, without group separators.
QLocale numberLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString wholeNumber(double value) {
    return numberLocale().toString(qint64(std::lround(value)));
}

QString millimetres(double value) {
    const bool whole = std::abs(value - std::round(value)) < 1e-9;
    return numberLocale().toString(value, 'f', whole ? 0 : 1);
}

// Share of the area the side view takes; the top views get the rest.
constexpr double SideShare = 0.62;
// Share of the side view the labels of the bands take, right of the stack.
constexpr double LabelShare = 0.48;

// Places labels of one line height at their wished tops without overlapping and inside
// [top, bottom]; the wishes come bottom first, as the bands.
std::vector<double> spreadLabels(const std::vector<double>& wished, double lineHeight, double top,
                                 double bottom) {
    std::vector<double> at(wished.size());
    for (size_t i = 0; i < wished.size(); ++i) {
        at[i] = std::clamp(wished[i], top, std::max(top, bottom - lineHeight));
        if (i > 0)
            at[i] = std::min(at[i], at[i - 1] - lineHeight);
    }
    if (!at.empty() && at.back() < top) {
        at.back() = top;
        for (size_t i = at.size() - 1; i-- > 0;)
            at[i] = std::max(at[i], at[i + 1] + lineHeight);
    }
    return at;
}

} // namespace

int TStackRow::layers() const {
    const int per = std::max(perRow, 1);
    return quantity > 0 ? (quantity + per - 1) / per : 0;
}

int TStackRow::rowWidth() const {
    return sheetWidth * std::max(perRow, 1);
}

QString PalletLoadKey(const TPalletLoad& load) {
    auto optional = [](const auto& value) {
        return value ? QString::number(double(*value), 'g', 17) : QStringLiteral("-");
    };
    QStringList parts{load.colourCode,
                      load.colourName,
                      QString::number(load.thickness, 'g', 17),
                      QString::number(load.weight, 'g', 17),
                      optional(load.weightLimit),
                      QString::number(load.fullRows),
                      optional(load.rowLimit)};
    for (const TStackRow& row : load.rows)
        parts << QStringLiteral("%1x%2/%3*%4%5")
                     .arg(row.length)
                     .arg(row.sheetWidth)
                     .arg(row.perRow)
                     .arg(row.quantity)
                     .arg(row.turned ? QStringLiteral("r") : QString());
    // The colour texts come from the database: their lengths keep one from running into the next.
    return QStringLiteral("%1:%2:").arg(load.colourCode.size()).arg(load.colourName.size()) +
           parts.join(QLatin1Char('\n'));
}

TPalletFill PalletFill(const TPalletLoad& load) {
    TPalletFill fill;
    fill.weight = load.weight;
    fill.weightLimit = load.weightLimit;
    fill.fullRows = load.fullRows;
    fill.rowLimit = load.rowLimit;
    for (const TStackRow& row : load.rows)
        fill.layers += row.layers();
    fill.stackHeight = fill.layers * load.thickness;
    return fill;
}

QString TPalletFill::weightText() const {
    QString text = QStringLiteral("Вес: %1 кг").arg(wholeNumber(weight));
    if (weightLimit && *weightLimit > 0)
        text += QStringLiteral(" из %1 кг (%2%)")
                    .arg(wholeNumber(*weightLimit), wholeNumber(weight / *weightLimit * 100));
    else if (weightLimit)
        text += QStringLiteral(" из %1 кг").arg(wholeNumber(*weightLimit));
    return text;
}

QString TPalletFill::rowsText() const {
    QString text = QStringLiteral("Рядов: %1").arg(fullRows);
    if (rowLimit)
        text += QStringLiteral(" из %1").arg(*rowLimit);
    return text;
}

QString TPalletFill::heightText() const {
    return QStringLiteral("Высота стопы: %1 мм").arg(millimetres(stackHeight));
}

QStringList TPalletFill::reasons() const {
    QStringList reasons;
    if (overWeight())
        reasons << QStringLiteral("Вес больше предельного на %1 кг")
                       .arg(wholeNumber(std::ceil(weight - *weightLimit)));
    if (overRows())
        reasons << QStringLiteral("Рядов больше предельного на %1").arg(fullRows - *rowLimit);
    return reasons;
}

QString TPalletFill::summary() const {
    return (QStringList{weightText(), rowsText(), heightText()} + reasons())
        .join(QStringLiteral("; "));
}

QColor SheetColour(const QString& colourCode) {
    static const QHash<QString, QRgb> ral = {
        {QStringLiteral("RAL 1015"), qRgb(230, 214, 181)},
        {QStringLiteral("RAL 3009"), qRgb(109, 52, 45)},
        {QStringLiteral("RAL 5005"), qRgb(30, 78, 140)},
        {QStringLiteral("RAL 6005"), qRgb(17, 66, 50)},
        {QStringLiteral("RAL 7004"), qRgb(155, 155, 155)},
        {QStringLiteral("RAL 7016"), qRgb(56, 62, 66)},
        {QStringLiteral("RAL 7024"), qRgb(69, 73, 78)},
        {QStringLiteral("RAL 7035"), qRgb(203, 208, 204)},
        {QStringLiteral("RAL 8017"), qRgb(69, 48, 43)},
        {QStringLiteral("RAL 9005"), qRgb(14, 14, 16)},
        {QStringLiteral("RAL 9010"), qRgb(241, 236, 225)},
        {QStringLiteral("RAL 9016"), qRgb(241, 240, 234)},
    };
    const QString code = colourCode.simplified().toUpper();
    const auto known = ral.constFind(code);
    if (known != ral.constEnd())
        return QColor(*known);
    return QColor::fromHsv(int(qHash(code) % 360), 110, 200);
}

TPalletGeometry PalletGeometry(const TPalletLoad& load, const QRectF& area, double lineHeight) {
    TPalletGeometry g;
    g.lineHeight = lineHeight;
    const TPalletFill fill = PalletFill(load);
    const int figureLines = 3 + int(fill.reasons().size());
    g.figures = QRectF(area.left(), area.top(), area.width(), figureLines * lineHeight);
    const QRectF rest(area.left(), g.figures.bottom() + lineHeight / 2, area.width(),
                      std::max(0.0, area.bottom() - g.figures.bottom() - lineHeight / 2));
    const double gap = lineHeight / 2;
    g.side = QRectF(rest.left(), rest.top(), rest.width() * SideShare, rest.height());
    g.top = QRectF(g.side.right() + gap, rest.top(),
                   std::max(0.0, rest.right() - g.side.right() - gap), rest.height());

    // Side view: the stack stands on the pallet, the labels to its right.
    const int n = int(load.rows.size());
    int along = 1, across = 1;
    for (const TStackRow& row : load.rows) {
        along = std::max(along, row.along());
        across = std::max(across, row.across());
    }
    const double stackWidth = g.side.width() * (1 - LabelShare) - gap;
    const double baseHeight = std::max(4.0, g.side.height() * 0.05);
    g.base = QRectF(g.side.left(), g.side.bottom() - baseHeight, stackWidth, baseHeight);
    const double stackBottom = g.base.top();
    const double stackRoom = std::max(0.0, stackBottom - g.side.top() - lineHeight);
    g.mmAcross = stackWidth / along;
    const double limitMm = load.rowLimit ? *load.rowLimit * load.thickness : 0;
    const double tallest = std::max(fill.stackHeight, limitMm);
    g.mmUp = tallest > 0 ? stackRoom / tallest : 0;
    if (load.rowLimit && load.thickness > 0)
        g.limitLine = stackBottom - limitMm * g.mmUp;

    double y = stackBottom;
    std::vector<double> wished;
    for (int i = 0; i < n; ++i) {
        const TStackRow& row = load.rows[size_t(i)];
        TDrawnBand band;
        band.row = i;
        band.layers = row.layers();
        band.layerHeight = load.thickness * g.mmUp;
        const double height = band.layers * band.layerHeight;
        band.rect = QRectF(g.side.left(), y - height, row.along() * g.mmAcross, height);
        band.label = QStringLiteral("%1) %2×%3, %4 шт.")
                         .arg(i + 1)
                         .arg(row.length)
                         .arg(row.sheetWidth)
                         .arg(row.quantity);
        y -= height;
        wished.push_back(band.rect.center().y() - lineHeight / 2);
        g.bands.push_back(band);
    }
    const double labelLeft = g.side.left() + stackWidth + gap;
    const std::vector<double> labelTops =
        spreadLabels(wished, lineHeight, g.side.top(), stackBottom);
    for (int i = 0; i < n; ++i)
        g.bands[size_t(i)].labelRect =
            QRectF(labelLeft, labelTops[size_t(i)], g.side.right() - labelLeft, lineHeight);

    // Top views: one per row, bottom to top, all at one scale, each in a cell of its own.
    if (n > 0 && g.top.width() > lineHeight && g.top.height() > 0) {
        const double cell = g.top.height() / n;
        const double number = lineHeight * 1.5;
        g.mmTop = std::min((g.top.width() - number) / along, cell * 0.85 / across);
        for (int i = 0; i < n; ++i) {
            const TStackRow& row = load.rows[size_t(i)];
            TDrawnTop top;
            top.row = i;
            top.turned = row.turned;
            const double cellTop = g.top.bottom() - (i + 1) * cell;
            top.pallet = QRectF(g.top.left() + number, cellTop + (cell - across * g.mmTop) / 2,
                                along * g.mmTop, across * g.mmTop);
            const int per = std::max(row.perRow, 1);
            for (int s = 0; s < per; ++s) {
                const double offset = s * row.sheetWidth * g.mmTop;
                top.sheets.push_back(row.turned
                                         ? QRectF(top.pallet.left() + offset, top.pallet.top(),
                                                  row.sheetWidth * g.mmTop, row.length * g.mmTop)
                                         : QRectF(top.pallet.left(), top.pallet.top() + offset,
                                                  row.length * g.mmTop, row.sheetWidth * g.mmTop));
            }
            g.tops.push_back(top);
        }
    }
    return g;
}

namespace {

// Lines between layers and around the sheets: darker on light sheets, lighter on dark ones.
QColor edgeColour(const QColor& sheet) {
    return sheet.lightness() > 110 ? sheet.darker(170) : sheet.lighter(220);
}

void paintFigures(QPainter& p, const TPalletGeometry& g, const TPalletFill& fill) {
    const QStringList lines{fill.weightText(), fill.rowsText(), fill.heightText()};
    const bool over[] = {fill.overWeight(), fill.overRows(), false};
    double y = g.figures.top();
    for (int i = 0; i < lines.size(); ++i, y += g.lineHeight) {
        p.setPen(over[i] ? LimitRed : Qt::black);
        p.drawText(QRectF(g.figures.left(), y, g.figures.width(), g.lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
    QFont bold = p.font();
    bold.setBold(true);
    p.save();
    p.setFont(bold);
    p.setPen(LimitRed);
    for (const QString& reason : fill.reasons()) {
        p.drawText(QRectF(g.figures.left(), y, g.figures.width(), g.lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, reason);
        y += g.lineHeight;
    }
    p.restore();
}

void paintSide(QPainter& p, const TPalletGeometry& g, const TPalletLoad& load) {
    const QColor sheet = SheetColour(load.colourCode);
    const QColor edge = edgeColour(sheet);
    // The pallet: a deck on three blocks.
    const QColor wood(166, 124, 82);
    p.setPen(wood.darker(150));
    p.setBrush(wood);
    const QRectF deck(g.base.left(), g.base.top(), g.base.width(), g.base.height() / 2);
    p.drawRect(deck);
    const double block = std::max(2.0, g.base.width() / 10);
    for (double x : {g.base.left(), g.base.center().x() - block / 2, g.base.right() - block})
        p.drawRect(QRectF(x, deck.bottom(), block, g.base.height() / 2));

    for (const TDrawnBand& band : g.bands) {
        p.setPen(edge);
        p.setBrush(sheet);
        p.drawRect(band.rect);
        if (band.layerHeight >= 2.5) {
            for (int l = 1; l < band.layers; ++l) {
                const double y = band.rect.bottom() - l * band.layerHeight;
                p.drawLine(QLineF(band.rect.left(), y, band.rect.right(), y));
            }
        }
        p.setPen(QColor(90, 90, 90));
        const QPointF from(band.rect.right(), band.rect.center().y());
        const QPointF to(band.labelRect.left() - 2, band.labelRect.center().y());
        p.drawLine(QLineF(from, to));
        p.setPen(Qt::black);
        p.drawText(band.labelRect, Qt::AlignLeft | Qt::AlignVCenter, band.label);
    }
    if (g.limitLine) {
        p.setPen(QPen(LimitRed, 1, Qt::DashLine));
        p.drawLine(QLineF(g.side.left(), *g.limitLine, g.base.right(), *g.limitLine));
        p.drawText(QRectF(g.side.left(), *g.limitLine - g.lineHeight, g.base.width(), g.lineHeight),
                   Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("предел %1").arg(load.rowLimit.value_or(0)));
    }
}

void paintTops(QPainter& p, const TPalletGeometry& g, const TPalletLoad& load) {
    const QColor sheet = SheetColour(load.colourCode);
    for (const TDrawnTop& top : g.tops) {
        p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(top.pallet);
        p.setPen(edgeColour(sheet));
        p.setBrush(sheet);
        for (const QRectF& s : top.sheets)
            p.drawRect(s);
        p.setPen(top.turned ? LimitRed : Qt::black);
        const QRectF number(g.top.left(), top.pallet.top(), top.pallet.left() - g.top.left(),
                            top.pallet.height());
        p.drawText(number, Qt::AlignLeft | Qt::AlignVCenter,
                   top.turned ? QStringLiteral("%1↻").arg(top.row + 1)
                              : QString::number(top.row + 1));
    }
}

} // namespace

namespace {

// Text about a fourteenth of the height (readable in the window's pane), no more than the rows
// leave room for.
QFont drawingFont(QFont font, const QRectF& area, const TPalletLoad& load) {
    const int rows = std::max<int>(1, int(load.rows.size()));
    double lineHeight = std::clamp(area.height() / 14, 8.0, 16.0);
    lineHeight = std::max(6.0, std::min(lineHeight, area.height() * 0.6 / rows));
    font.setPixelSize(std::max(5, int(lineHeight * 0.72)));
    return font;
}

TPalletGeometry geometryInFont(const QFont& font, const QRectF& area, const TPalletLoad& load) {
    return PalletGeometry(load, area, QFontMetricsF(font).height() + 1);
}

QRectF pictureArea(const QSize& pixels) {
    return QRectF(QPointF(4, 4), QSizeF(pixels) - QSizeF(8, 8));
}

} // namespace

void PaintPallet(QPainter& painter, const QRectF& area, const TPalletLoad& load) {
    painter.save();
    const QFont font = drawingFont(painter.font(), area, load);
    painter.setFont(font);
    const TPalletGeometry g = geometryInFont(font, area, load);
    paintFigures(painter, g, PalletFill(load));
    paintSide(painter, g, load);
    paintTops(painter, g, load);
    painter.restore();
}

void PaintPalletPicture(QPainter& painter, const QSize& pixels, const TPalletLoad& load) {
    PaintPallet(painter, pictureArea(pixels), load);
}

TPalletGeometry PalletPictureGeometry(const TPalletLoad& load, const QSize& pixels) {
    // The font a painter on a picture starts with.
    QImage probe(1, 1, QImage::Format_RGB32);
    const QPainter painter(&probe);
    const QRectF area = pictureArea(pixels);
    return geometryInFont(drawingFont(painter.font(), area, load), area, load);
}

QImage PalletImage(const TPalletLoad& load, const QSize& pixels) {
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPalletPicture(painter, pixels, load);
    return image;
}

} // namespace korvane

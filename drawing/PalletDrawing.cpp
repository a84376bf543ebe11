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
// On a page: the side view's share of the height under the figures, and the most its labels may
// take of its width (a loader reads the stack, so it gets the most room).
constexpr double PageSideShare = 0.58;
constexpr double PageLabelShare = 0.36;

// The sheets of one layer of a row on the pallet's outline in a top view: side by side across
// the pallet, or along it when the row is laid across.
std::vector<QRectF> layerSheets(const TStackRow& row, const QRectF& pallet, double mm) {
    std::vector<QRectF> sheets;
    const int per = std::max(row.perRow, 1);
    for (int s = 0; s < per; ++s) {
        const double offset = s * row.sheetWidth * mm;
        sheets.push_back(row.turned ? QRectF(pallet.left() + offset, pallet.top(),
                                             row.sheetWidth * mm, row.length * mm)
                                    : QRectF(pallet.left(), pallet.top() + offset, row.length * mm,
                                             row.sheetWidth * mm));
    }
    return sheets;
}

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
                      optional(load.rowLimit),
                      QStringLiteral("%1x%2").arg(load.palletLength).arg(load.palletWidth)};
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
    TDrawingLayout layout;
    layout.lineHeight = layout.figureLineHeight = lineHeight;
    return PalletGeometry(load, area, layout);
}

QString RowsCountText(int rows) {
    const int tens = rows % 100, ones = rows % 10;
    const char* word = (tens >= 11 && tens <= 14) || ones == 0 || ones >= 5 ? "рядов"
                       : ones == 1                                          ? "ряд"
                                                                            : "ряда";
    return QStringLiteral("%1 %2").arg(rows).arg(QString::fromUtf8(word));
}

TPalletGeometry PalletGeometry(const TPalletLoad& load, const QRectF& area,
                               const TDrawingLayout& layout) {
    TPalletGeometry g;
    const double lineHeight = layout.lineHeight;
    g.lineHeight = lineHeight;
    g.figureLineHeight = layout.figureLineHeight;
    const auto textWidth = [&](const QString& text) {
        return layout.textWidth ? layout.textWidth(text) : text.size() * lineHeight * 0.6;
    };
    const TPalletFill fill = PalletFill(load);
    const int figureLines = 3 + int(fill.reasons().size());
    g.figures = QRectF(area.left(), area.top(), area.width(), figureLines * g.figureLineHeight);
    const double gap = lineHeight / 2;
    const QRectF rest(area.left(), g.figures.bottom() + gap, area.width(),
                      std::max(0.0, area.bottom() - g.figures.bottom() - gap));
    const int n = int(load.rows.size());
    if (layout.page) {
        // The side view over the whole width, the row of top views under it.
        const double sideHeight = n > 0 ? rest.height() * PageSideShare : rest.height();
        g.side = QRectF(rest.left(), rest.top(), rest.width(), sideHeight);
        g.top = QRectF(rest.left(), g.side.bottom() + gap, rest.width(),
                       std::max(0.0, rest.bottom() - g.side.bottom() - gap));
    } else {
        g.side = QRectF(rest.left(), rest.top(), rest.width() * SideShare, rest.height());
        g.top = QRectF(g.side.right() + gap, rest.top(),
                       std::max(0.0, rest.right() - g.side.right() - gap), rest.height());
    }

    // The pallet's reach: its own size, or the stack's where a row reaches further.
    int along = std::max(1, load.palletLength), across = std::max(1, load.palletWidth);
    for (const TStackRow& row : load.rows) {
        along = std::max(along, row.along());
        across = std::max(across, row.across());
    }
    // On a page a band's label takes two lines, the size over the count, so that the stack
    // keeps the width.
    std::vector<QString> labels;
    double widestLabel = 0;
    const QString labelBreak = layout.page ? QStringLiteral(" мм\n") : QStringLiteral(", ");
    for (int i = 0; i < n; ++i) {
        const TStackRow& row = load.rows[size_t(i)];
        labels.push_back(QStringLiteral("%1) %2×%3%4%5 шт., %6")
                             .arg(i + 1)
                             .arg(row.length)
                             .arg(row.sheetWidth)
                             .arg(labelBreak)
                             .arg(row.quantity)
                             .arg(RowsCountText(row.layers())));
        for (const QString& line : labels.back().split(QLatin1Char('\n')))
            widestLabel = std::max(widestLabel, textWidth(line));
    }
    const double labelHeight = layout.page ? 2 * lineHeight : lineHeight;

    // Side view: the stack stands on the pallet, the labels to its right; on a page the stack's
    // height is measured on its left and the pallet's length under it.
    const QString heightText = millimetres(fill.stackHeight) + QStringLiteral(" мм");
    const QString lengthText = millimetres(along) + QStringLiteral(" мм");
    const double heightColumn = layout.page ? textWidth(heightText) + 2 * gap : 0;
    const double labelColumn =
        layout.page ? std::min(widestLabel + 3 * gap, g.side.width() * PageLabelShare)
                    : g.side.width() * LabelShare;
    const double stackLeft = g.side.left() + heightColumn;
    const double stackWidth = std::max(1.0, g.side.width() - heightColumn - labelColumn - gap);
    const double lengthRow = layout.page ? 1.5 * lineHeight : 0;
    const double baseHeight = std::max(4.0, g.side.height() * 0.05);
    g.base = QRectF(stackLeft, g.side.bottom() - lengthRow - baseHeight, stackWidth, baseHeight);
    const double stackBottom = g.base.top();
    const double stackRoom = std::max(0.0, stackBottom - g.side.top() - lineHeight);
    g.mmAcross = stackWidth / along;
    g.base.setWidth(along * g.mmAcross);
    const double limitMm = load.rowLimit ? *load.rowLimit * load.thickness : 0;
    const double tallest = std::max(fill.stackHeight, limitMm);
    g.mmUp = tallest > 0 ? stackRoom / tallest : 0;
    if (load.rowLimit && load.thickness > 0) {
        g.limitLine = stackBottom - limitMm * g.mmUp;
        // Above the line at the stack's left, below the figures and left of the band labels.
        g.limitLabel =
            layout.page
                ? QRectF(stackLeft + gap, *g.limitLine - lineHeight, stackWidth - gap, lineHeight)
                : QRectF(g.side.left(), *g.limitLine - lineHeight, g.base.width(), lineHeight);
    }

    double y = stackBottom;
    std::vector<double> wished;
    for (int i = 0; i < n; ++i) {
        const TStackRow& row = load.rows[size_t(i)];
        TDrawnBand band;
        band.row = i;
        band.layers = row.layers();
        band.layerHeight = load.thickness * g.mmUp;
        const double height = band.layers * band.layerHeight;
        band.rect = QRectF(stackLeft, y - height, row.along() * g.mmAcross, height);
        band.label = labels[size_t(i)];
        y -= height;
        wished.push_back(band.rect.center().y() - labelHeight / 2);
        g.bands.push_back(band);
    }
    const double labelLeft = stackLeft + stackWidth + gap;
    const std::vector<double> labelTops =
        spreadLabels(wished, labelHeight, g.side.top(), stackBottom);
    for (int i = 0; i < n; ++i)
        g.bands[size_t(i)].labelRect =
            QRectF(labelLeft, labelTops[size_t(i)], g.side.right() - labelLeft, labelHeight);

    if (layout.page) {
        const double lengthY = g.base.bottom() + lineHeight * 0.4;
        g.dimensions.push_back({QLineF(g.base.left(), lengthY, g.base.right(), lengthY), lengthText,
                                QRectF(g.base.left(), lengthY + 1, g.base.width(), lineHeight)});
        const double heightX = stackLeft - gap;
        const double top = stackBottom - fill.stackHeight * g.mmUp;
        g.dimensions.push_back({QLineF(heightX, stackBottom, heightX, top), heightText,
                                QRectF(g.side.left(), (stackBottom + top - lineHeight) / 2,
                                       heightColumn - 1.5 * gap, lineHeight)});
    }

    if (n == 0 || g.top.width() <= lineHeight || g.top.height() <= 0)
        return g;
    if (layout.page) {
        // Top views in a row, bottom band first, each under its number; the pallet's width is
        // measured beside the first.
        const QString widthText = millimetres(across) + QStringLiteral(" мм");
        const double cell = g.top.width() / n;
        const double widthColumn = textWidth(widthText) + 2 * gap;
        g.mmTop = std::min((cell - widthColumn - gap) / along,
                           (g.top.height() - lineHeight - gap) / across);
        g.mmTop = std::max(g.mmTop, 0.0);
        for (int i = 0; i < n; ++i) {
            const TStackRow& row = load.rows[size_t(i)];
            TDrawnTop top;
            top.row = i;
            top.turned = row.turned;
            top.pallet = QRectF(g.top.left() + i * cell, g.top.top() + lineHeight + gap / 2,
                                along * g.mmTop, across * g.mmTop);
            top.number = QRectF(top.pallet.left(), g.top.top(), cell - gap, lineHeight);
            top.sheets = layerSheets(row, top.pallet, g.mmTop);
            g.tops.push_back(top);
        }
        const QRectF& first = g.tops.front().pallet;
        const double x = first.right() + gap;
        g.dimensions.push_back({QLineF(x, first.top(), x, first.bottom()), widthText,
                                QRectF(x + gap / 2, first.center().y() - lineHeight / 2,
                                       widthColumn - gap / 2, lineHeight)});
        return g;
    }
    // Top views: one per row, bottom to top, all at one scale, each in a cell of its own.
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
        top.number = QRectF(g.top.left(), top.pallet.top(), number, top.pallet.height());
        top.sheets = layerSheets(row, top.pallet, g.mmTop);
        g.tops.push_back(top);
    }
    return g;
}

namespace {

// A pen for lines and outlines: one drawing unit wide, or on a picture one pixel whatever its
// scale, since a raster line thinner than a pixel is painted faint, in shades of its own.
QPen linePen(const QPainter& p, const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
    const bool picture = p.device() && p.device()->devType() == QInternal::Image;
    return QPen(colour, picture ? 0 : 1, style);
}

// Whether the painter's lines come out as spans of whole pixels: on a picture, in a pen one pixel
// wide of one opaque colour, not smoothed or clipped, through a transform that only scales (not
// mirroring left and right) and moves.
bool paintsLinesAsSpans(const QPainter& p) {
    const QPen pen = p.pen();
    const QTransform transform = p.combinedTransform();
    return p.device() && p.device()->devType() == QInternal::Image && pen.widthF() == 0 &&
           pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern &&
           pen.color().alpha() == 255 && !p.testRenderHint(QPainter::Antialiasing) &&
           !p.hasClipping() && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
           transform == p.worldTransform() && transform.type() <= QTransform::TxScale &&
           transform.m11() > 0;
}

// Lines between layers and around the sheets: darker on light sheets, lighter on dark ones.
QColor edgeColour(const QColor& sheet) {
    return sheet.lightness() > 110 ? sheet.darker(170) : sheet.lighter(220);
}

void paintFigures(QPainter& p, const TPalletGeometry& g, const TPalletFill& fill,
                  const QFont& font) {
    p.save();
    p.setFont(font);
    const QStringList lines{fill.weightText(), fill.rowsText(), fill.heightText()};
    const bool over[] = {fill.overWeight(), fill.overRows(), false};
    const double line = g.figureLineHeight;
    double y = g.figures.top();
    for (int i = 0; i < lines.size(); ++i, y += line) {
        p.setPen(over[i] ? LimitRed : Qt::black);
        p.drawText(QRectF(g.figures.left(), y, g.figures.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(LimitRed);
    for (const QString& reason : fill.reasons()) {
        p.drawText(QRectF(g.figures.left(), y, g.figures.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter, reason);
        y += line;
    }
    p.restore();
}

// A measure between two ticks, its text beside the line.
void paintDimension(QPainter& p, const TDimension& d, double tick) {
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(d.line);
    const QLineF normal = d.line.normalVector().unitVector();
    const QPointF half((normal.p2() - normal.p1()) * tick / 2);
    for (const QPointF& end : {d.line.p1(), d.line.p2()})
        p.drawLine(QLineF(end - half, end + half));
    const bool across = std::abs(d.line.dx()) > std::abs(d.line.dy());
    p.drawText(d.textRect,
               (across ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter) |
                   Qt::TextDontClip,
               d.text);
}

void paintSide(QPainter& p, const TPalletGeometry& g, const TPalletLoad& load) {
    const QColor sheet = SheetColour(load.colourCode);
    const QColor edge = edgeColour(sheet);
    // The pallet: a deck on three blocks.
    const QColor wood(166, 124, 82);
    p.setPen(linePen(p, wood.darker(150)));
    p.setBrush(wood);
    const QRectF deck(g.base.left(), g.base.top(), g.base.width(), g.base.height() / 2);
    p.drawRect(deck);
    const double block = std::max(2.0, g.base.width() / 10);
    for (double x : {g.base.left(), g.base.center().x() - block / 2, g.base.right() - block})
        p.drawRect(QRectF(x, deck.bottom(), block, g.base.height() / 2));

    for (const TDrawnBand& band : g.bands) {
        p.setPen(linePen(p, edge));
        p.setBrush(sheet);
        p.drawRect(band.rect);
        if (band.layerHeight >= 2.5) {
            std::vector<QLineF> layers;
            for (int l = 1; l < band.layers; ++l) {
                const double y = band.rect.bottom() - l * band.layerHeight;
                layers.emplace_back(band.rect.left(), y, band.rect.right(), y);
            }
            PaintHorizontalLines(p, layers);
        }
        p.setPen(linePen(p, QColor(90, 90, 90)));
        const QPointF from(band.rect.right(), band.rect.center().y());
        const QPointF to(band.labelRect.left() - 2, band.labelRect.center().y());
        p.drawLine(QLineF(from, to));
        p.setPen(Qt::black);
        p.drawText(band.labelRect, Qt::AlignLeft | Qt::AlignVCenter, band.label);
    }
    if (g.limitLine) {
        p.setPen(linePen(p, LimitRed, Qt::DashLine));
        p.drawLine(QLineF(g.base.left(), *g.limitLine, g.base.right(), *g.limitLine));
        p.drawText(g.limitLabel, Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("предел %1").arg(RowsCountText(load.rowLimit.value_or(0))));
    }
    for (const TDimension& d : g.dimensions)
        paintDimension(p, d, g.lineHeight / 2);
}

void paintTops(QPainter& p, const TPalletGeometry& g, const TPalletLoad& load) {
    const QColor sheet = SheetColour(load.colourCode);
    for (const TDrawnTop& top : g.tops) {
        p.setPen(linePen(p, QColor(120, 120, 120), Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(top.pallet);
        p.setPen(linePen(p, edgeColour(sheet)));
        p.setBrush(sheet);
        for (const QRectF& s : top.sheets)
            p.drawRect(s);
        p.setPen(top.turned ? LimitRed : Qt::black);
        const QString text = top.turned ? QStringLiteral("%1) ↻").arg(top.row + 1)
                                        : QStringLiteral("%1)").arg(top.row + 1);
        p.drawText(top.number, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
    }
}

} // namespace

namespace {

// Text about a fourteenth of the height, but no smaller than the operator reads in the window's
// pane when it gives way to the contents on a small screen (9 pixels), however many rows.
QFont drawingFont(QFont font, const QRectF& area, const TPalletLoad& load) {
    const int rows = std::max<int>(1, int(load.rows.size()));
    double lineHeight = std::clamp(area.height() / 14, 13.0, 16.0);
    lineHeight = std::max(12.5, std::min(lineHeight, area.height() * 0.6 / rows));
    font.setPixelSize(std::max(MinimumPaneTextPixels, int(lineHeight * 0.72)));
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
    paintFigures(painter, g, PalletFill(load), font);
    paintSide(painter, g, load);
    paintTops(painter, g, load);
    painter.restore();
}

void PaintPalletPage(QPainter& painter, const QRectF& area, const TPalletLoad& load,
                     const TDrawingTextSizes& sizes) {
    painter.save();
    QFont font = painter.font();
    // Whole pixels, rounded up: the sizes are the least a reader is given.
    font.setPixelSize(std::max(1, int(std::ceil(sizes.text))));
    QFont figures = font;
    figures.setPixelSize(std::max(1, int(std::ceil(sizes.figures))));
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    TDrawingLayout layout;
    layout.page = true;
    layout.lineHeight = metrics.height() * 1.15;
    layout.figureLineHeight = QFontMetricsF(figures, painter.device()).height() * 1.15;
    layout.textWidth = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    const TPalletGeometry g = PalletGeometry(load, area, layout);
    paintFigures(painter, g, PalletFill(load), figures);
    paintSide(painter, g, load);
    paintTops(painter, g, load);
    painter.restore();
}

void PaintHorizontalLines(QPainter& painter, const std::vector<QLineF>& lines) {
    if (!paintsLinesAsSpans(painter)) {
        for (const QLineF& line : lines)
            painter.drawLine(line);
        return;
    }
    const QTransform transform = painter.worldTransform();
    const QColor colour = painter.pen().color();
    painter.save();
    painter.resetTransform();
    for (const QLineF& line : lines) {
        const QPointF from = transform.map(line.p1()), to = transform.map(line.p2());
        if (from.y() != to.y() || to.x() - from.x() < 1) { // not a span of a pixel or more
            painter.setWorldTransform(transform);
            painter.drawLine(line);
            painter.resetTransform();
            continue;
        }
        const int first = int(std::floor(from.x())), last = int(std::floor(to.x()));
        painter.fillRect(QRect(first, int(std::floor(from.y())), last - first + 1, 1), colour);
    }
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

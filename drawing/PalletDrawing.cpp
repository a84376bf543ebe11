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
// Lines of the side view besides its labels: above the stack, and the pallet with its length.
constexpr double PageSideLines = 3;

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

// The height the top views of a page need to be drawn at least `least` along (of the pallet's
// width per its length `ratio`), as many in a row as fit the width.
double pageTopsHeight(int n, double ratio, double width, double least, double lineHeight) {
    if (n == 0 || least <= 0)
        return 0;
    const double gap = lineHeight / 2;
    const int perRow = std::clamp(int(width / (least + gap)), 1, n);
    const int rows = (n + perRow - 1) / perRow;
    return rows * (lineHeight + 1.5 * gap + least * ratio);
}

// The top views of a page, bottom band first, in as many columns and rows as draw them
// largest, each under its number; the pallet's width is measured beside the first.
void pageTops(TPalletGeometry& g, const TPalletLoad& load, int along, int across,
              const QString& widthText, double widthColumn) {
    const int n = int(load.rows.size());
    const double lineHeight = g.lineHeight, gap = lineHeight / 2;
    int columns = 1;
    g.mmTop = 0;
    for (int k = 1; k <= n; ++k) {
        const int rows = (n + k - 1) / k;
        const double cellWidth = (g.top.width() - widthColumn) / k;
        const double cellHeight = g.top.height() / rows;
        const double mm =
            std::min((cellWidth - gap) / along, (cellHeight - lineHeight - gap) / across);
        if (mm > g.mmTop * 1.0001) {
            g.mmTop = mm;
            columns = k;
        }
    }
    g.mmTop = std::max(g.mmTop, 0.0);
    const int rows = (n + columns - 1) / columns;
    const double cellWidth = (g.top.width() - widthColumn) / columns;
    const double cellHeight = g.top.height() / rows;
    for (int i = 0; i < n; ++i) {
        const TStackRow& row = load.rows[size_t(i)];
        const int column = i % columns;
        const double left = g.top.left() + column * cellWidth + (column > 0 ? widthColumn : 0);
        const double cellTop = g.top.top() + (i / columns) * cellHeight;
        TDrawnTop top;
        top.row = i;
        top.turned = row.turned;
        top.pallet =
            QRectF(left, cellTop + lineHeight + gap / 2, along * g.mmTop, across * g.mmTop);
        top.number = QRectF(left, cellTop, cellWidth - gap, lineHeight);
        top.sheets = layerSheets(row, top.pallet, g.mmTop);
        g.tops.push_back(top);
    }
    const QRectF& first = g.tops.front().pallet;
    const double x = first.right() + gap;
    g.dimensions.push_back({QLineF(x, first.top(), x, first.bottom()), widthText,
                            QRectF(x + gap / 2, first.center().y() - lineHeight / 2,
                                   widthColumn - gap / 2, lineHeight)});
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
    const double gap = lineHeight / 2;
    const int n = int(load.rows.size());
    // The pallet's reach: its own size, or the stack's where a row reaches further.
    int along = std::max(1, load.palletLength), across = std::max(1, load.palletWidth);
    for (const TStackRow& row : load.rows) {
        along = std::max(along, row.along());
        across = std::max(across, row.across());
    }
    const QString widthText = millimetres(across) + QStringLiteral(" мм");
    const double widthColumn = textWidth(widthText) + 2 * gap;
    // On a page the top views keep the room their least size needs; a band's label takes two
    // lines, the size over the count, where they all fit beside the figures and the stack, and
    // one line otherwise.
    const double topsNeed =
        layout.page ? pageTopsHeight(n, double(across) / along, area.width() - widthColumn,
                                     layout.leastTopView, lineHeight)
                    : 0;
    const double labelsRoom = area.height() - topsNeed - gap - PageSideLines * lineHeight;
    const int labelLines = layout.page && 2 * n * lineHeight <= labelsRoom ? 2 : 1;
    std::vector<QString> labels;
    double widestLabel = 0;
    const QString labelBreak = !layout.page      ? QStringLiteral(", ")
                               : labelLines == 2 ? QStringLiteral(" мм\n")
                                                 : QStringLiteral(" мм, ");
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
    // On a page the labels' column runs from the drawing's top, the figures left of it.
    const double pageLabelColumn =
        n > 0 ? std::min(widestLabel + 3 * gap, area.width() * PageLabelShare) : 0;
    const double figuresWidth =
        layout.page && n > 0 ? area.width() - pageLabelColumn - 2 * gap : area.width();
    g.figures = QRectF(area.left(), area.top(), figuresWidth, figureLines * g.figureLineHeight);
    const QRectF rest(area.left(), g.figures.bottom() + gap, area.width(),
                      std::max(0.0, area.bottom() - g.figures.bottom() - gap));
    if (layout.page) {
        // The side view over the whole width, as tall as its share and its labels need within
        // what the top views leave; the top views under it.
        const double labelsNeed = n * labelLines * lineHeight - (rest.top() - area.top());
        double sideHeight = std::min(rest.height() * PageSideShare, rest.height() - topsNeed - gap);
        sideHeight = std::max({sideHeight, labelsNeed, PageSideLines * lineHeight});
        sideHeight = n > 0 ? std::min(rest.height(), sideHeight) : rest.height();
        g.side = QRectF(rest.left(), rest.top(), rest.width(), sideHeight);
        g.top = QRectF(rest.left(), g.side.bottom() + gap, rest.width(),
                       std::max(0.0, rest.bottom() - g.side.bottom() - gap));
    } else {
        g.side = QRectF(rest.left(), rest.top(), rest.width() * SideShare, rest.height());
        g.top = QRectF(g.side.right() + gap, rest.top(),
                       std::max(0.0, rest.right() - g.side.right() - gap), rest.height());
    }
    const double labelHeight = labelLines * lineHeight;

    // Side view: the stack stands on the pallet, the labels to its right; on a page the stack's
    // height is measured on its left and the pallet's length under it.
    const QString heightText = millimetres(fill.stackHeight) + QStringLiteral(" мм");
    const QString lengthText = millimetres(along) + QStringLiteral(" мм");
    const double heightColumn = layout.page ? textWidth(heightText) + 2 * gap : 0;
    const double labelColumn = layout.page ? pageLabelColumn : g.side.width() * LabelShare;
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
        // On a page a stack over its limit takes the label above its top, off the sheets.
        const double labelBottom =
            layout.page ? std::min(*g.limitLine, stackBottom - fill.stackHeight * g.mmUp)
                        : *g.limitLine;
        g.limitLabel =
            layout.page
                ? QRectF(stackLeft + gap, labelBottom - lineHeight, stackWidth - gap, lineHeight)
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
    // On a page the labels may run down beside the pallet and its length.
    const std::vector<double> labelTops =
        layout.page ? spreadLabels(wished, labelHeight, area.top(), g.side.bottom())
                    : spreadLabels(wished, labelHeight, g.side.top(), stackBottom);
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
        pageTops(g, load, along, across, widthText, widthColumn);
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

} // namespace korvane

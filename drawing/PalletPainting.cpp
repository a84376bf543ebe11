#include "PalletDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

// The painting of a pallet's drawing from its geometry (PalletDrawing.cpp): in the window's pane,
// on a printed page and as a picture.

namespace korvane {

namespace {

const QColor LimitRed(200, 0, 0);

} // namespace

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
        // Along the band's height to the gap before the labels, then to its label: never over
        // another text.
        const QPointF from(band.rect.right(), band.rect.center().y());
        const QPointF to(band.labelRect.left() - 2, band.labelRect.center().y());
        const QPointF elbow(std::max(from.x(), band.labelRect.left() - g.lineHeight / 2), from.y());
        p.drawPolyline(QPolygonF{from, elbow, to});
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
    layout.leastTopView = sizes.leastTopView;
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

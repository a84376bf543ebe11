#include "LabelPainting.h"

#include "Barcodes.h"
#include "PalletLabels.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace korvane {

namespace {

constexpr double PointsPerMm = 72 / 25.4;
constexpr double Margin = 5 * PointsPerMm;
constexpr double Gap = 1.2 * PointsPerMm; // between the blocks of the label, and around a rule
constexpr double RuleWidth = 0.8;
// A line is set a little narrower than its room: the PDF lays the text out again, and a rounding
// there must not push it over the edge.
constexpr double WidthSlack = 0.5;
// A text keeps to fewer lines as long as that sets it at this share of its largest size or more.
constexpr double FewerLinesShrink = 0.8;

// "Поддон N из M", the first thing a loader reads: at least 7 mm high (20 pt is 7.06 mm).
constexpr double PalletLargest = 36, PalletSmallest = 20.5;
// The order and the customer stay whole: a second line, then smaller down to 3 mm (8.5 pt), then
// more lines. Only names far longer than orders have (past 100 characters, up to the 255 the
// input takes) go smaller still where the label would not hold them otherwise.
constexpr double OrderLargest = 15, CustomerLargest = 12;
constexpr double NameSmallest[] = {8.6, 7.4, 6.2, 5};

// The texts beside the QR code at full size; the column gives way as a whole when the label is
// crowded by long names above it.
struct TColumnSizes {
    double colourCode = 18, colourName = 12, totals = 16, date = 12;
};
constexpr double ColumnScales[] = {1.0, 0.9, 0.8, 0.7, 0.6};
constexpr int ColourNameLines = 2;
constexpr double SmallestColumnText = 7;
// The sizes with their counts, under the QR code across the label: as large as the room left
// allows, 10 pt at least where any arrangement gives that.
constexpr double SizesLargest = 14, SizesReadable = 10, SizesSmallest = 7;

// The QR code: at least 30 mm a side, as large as the room allows.
constexpr double QrSides[] = {40 * PointsPerMm, 37 * PointsPerMm, 34 * PointsPerMm,
                              31 * PointsPerMm};
// The SSCC's GS1-128: X-dimension 0.5 mm (4 dots of a 203 dpi label printer, within GS1's 0.495
// to 1.016 mm), bars 33 mm tall (GS1's logistic label asks for 32 mm at least).
constexpr double Gs1Module = 0.5 * PointsPerMm;
constexpr double Gs1BarHeight = 33 * PointsPerMm;
constexpr double SsccTextPoints = 11;

QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

QStringList wrappedLines(const QPaintDevice& device, const QString& text, const QFont& font,
                         double width) {
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(&device));
    layout.setTextOption(wrapping());
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    lines.removeAll(QString());
    return lines;
}

TFittedText fitted(const QPaintDevice& device, const QFont& font, QStringList lines) {
    const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(&device));
    return {font, std::move(lines), metrics.lineSpacing(), metrics.ascent()};
}

double advance(const QPaintDevice& device, const QFont& font, const QString& text) {
    return QFontMetricsF(font, const_cast<QPaintDevice*>(&device)).horizontalAdvance(text);
}

// One line set in the largest size that fits, and shortened with "…" only where even the
// smallest does not: for the short texts of the column (a size with its count, the totals).
TFittedText fittedLine(const QPaintDevice& device, const QString& text, double width,
                       double largest, double smallest, bool bold) {
    const double room = width - WidthSlack;
    QFont font = LabelFont(largest, bold);
    const double natural = advance(device, font, text);
    if (natural > room) {
        font = LabelFont(std::max(smallest, largest * room / natural), bold);
        while (font.pointSizeF() > smallest && advance(device, font, text) > room)
            font = LabelFont(std::max(smallest, font.pointSizeF() - 0.25), bold);
    }
    const QString shown = QFontMetricsF(font, const_cast<QPaintDevice*>(&device))
                              .elidedText(text, Qt::ElideRight, room);
    return fitted(device, font, {shown});
}

// "Поддон N из M" on one line where it fits at 7 mm or more, else "Поддон N" over "из M". Its
// size is that of "Поддон M из M", so that every label of an order shows it alike.
TFittedText fittedPalletNumber(const QPaintDevice& device, int number, int count, double width) {
    const QString widest = QStringLiteral("Поддон %1 из %1").arg(count);
    const double room = width - WidthSlack;
    auto sizeFor = [&](const QStringList& lines) {
        double widestLine = 0;
        for (const QString& line : lines)
            widestLine =
                std::max(widestLine, advance(device, LabelFont(PalletLargest, true), line));
        return std::floor(4 * std::min(PalletLargest, PalletLargest * room / widestLine)) / 4;
    };
    const double oneLine = sizeFor({widest});
    if (oneLine >= PalletSmallest)
        return fitted(device, LabelFont(oneLine, true),
                      {QStringLiteral("Поддон %1 из %2").arg(number).arg(count)});
    const double twoLines = std::max(
        PalletSmallest,
        sizeFor({QStringLiteral("Поддон %1").arg(count), QStringLiteral("из %1").arg(count)}));
    return fitted(device, LabelFont(twoLines, true),
                  {QStringLiteral("Поддон %1").arg(number), QStringLiteral("из %1").arg(count)});
}

// Texts set one under the other, each followed by its gap.
struct TBlock {
    std::vector<TFittedText> texts;
    std::vector<double> gaps;
    void add(TFittedText text, double gap = 0) {
        texts.push_back(std::move(text));
        gaps.push_back(gap);
    }
    double height() const {
        double total = 0;
        for (size_t i = 0; i < texts.size(); ++i)
            total += texts[i].height() + gaps[i];
        return total;
    }
};

// The colour, the sheets, the weight and the date, beside the QR code, at a scale of their full
// sizes.
TBlock fittedColumn(const QPaintDevice& device, const TLabelTexts& texts, double width,
                    double scale) {
    const TColumnSizes full;
    const double smallest = SmallestColumnText;
    TBlock column;
    column.add(
        fittedLine(device, texts.colourCode, width, full.colourCode * scale, smallest, true));
    TFittedText name = FitText(device, texts.colourName, width,
                               {full.colourName * scale, smallest, ColourNameLines, false});
    if (name.lines.size() > ColourNameLines) {
        const QString rest = name.lines.mid(ColourNameLines - 1).join(QLatin1Char(' '));
        name.lines = name.lines.mid(0, ColourNameLines - 1);
        name.lines << QFontMetricsF(name.font, const_cast<QPaintDevice*>(&device))
                          .elidedText(rest, Qt::ElideRight, width - WidthSlack);
    }
    column.add(std::move(name), Gap);
    column.add(fittedLine(device, texts.sheets, width, full.totals * scale, smallest, true));
    column.add(fittedLine(device, texts.weight, width, full.totals * scale, smallest, true));
    column.add(fittedLine(device, texts.date, width, full.date * scale, smallest, false));
    return column;
}

// The sizes in the largest size up to `largest` whose lines fit the width.
TBlock fittedSizes(const QPaintDevice& device, const QStringList& sizes, double width,
                   double largest) {
    TBlock block;
    double points = largest;
    for (const QString& size : sizes)
        points = std::min(
            points,
            fittedLine(device, size, width, largest, SizesSmallest, false).font.pointSizeF());
    for (const QString& size : sizes)
        block.add(fittedLine(device, size, width, points, SizesSmallest, false));
    return block;
}

// The middle of the label: the QR code with its column beside it, the sizes under them.
struct TBody {
    double qrSide = 0;
    TBlock column, sizes;
    double height() const {
        return std::max(qrSide, column.height()) + (sizes.texts.empty() ? 0 : Gap) + sizes.height();
    }
};

// The body in the largest QR code and texts that fit the room with the sizes at 10 pt or more;
// where no arrangement gives that, the one that sets the sizes largest; where none fits at all,
// the tightest.
TBody fittedBody(const QPaintDevice& device, const TLabelTexts& texts, const TBarcode& qr,
                 double width, double room) {
    const double spacingPerPoint =
        QFontMetricsF(LabelFont(100, false), const_cast<QPaintDevice*>(&device)).lineSpacing() /
        100;
    const double lines = double(std::max<qsizetype>(1, texts.sizes.size()));
    std::optional<TBody> best;
    double bestPoints = 0;
    TBody tightest;
    for (double side : QrSides) {
        for (double scale : ColumnScales) {
            TBody body;
            body.qrSide = side;
            const double quiet = qr.quietModules() * side / qr.widthModules();
            body.column = fittedColumn(device, texts, width - side - quiet, scale);
            const double left = room - std::max(side, body.column.height()) - Gap;
            double points =
                std::min(SizesLargest, std::floor(4 * left / lines / spacingPerPoint) / 4);
            tightest = body;
            if (points < SizesSmallest || (best && points <= bestPoints))
                continue;
            // The line heights a font gives are rounded: a quarter point less where they add up
            // over the room.
            body.sizes = fittedSizes(device, texts.sizes, width, points);
            while (body.height() > room && points > SizesSmallest) {
                points = std::max(SizesSmallest, points - 0.25);
                body.sizes = fittedSizes(device, texts.sizes, width, points);
            }
            if (body.height() > room)
                continue;
            if (points >= SizesReadable)
                return body;
            best = std::move(body);
            bestPoints = points;
        }
    }
    if (best)
        return *best;
    tightest.sizes = fittedSizes(device, texts.sizes, width, SizesSmallest);
    return tightest;
}

// Draws the lines of a text from the top of its room down, left-aligned or centred, and returns
// the height it took.
double drawText(QPainter& p, const TFittedText& text, double left, double top, double width,
                bool centred = false) {
    p.setFont(text.font);
    const QFontMetricsF metrics(text.font, p.device());
    double y = top;
    for (const QString& line : text.lines) {
        const double x = centred ? left + (width - metrics.horizontalAdvance(line)) / 2 : left;
        p.drawText(QPointF(x, y + text.ascent), line);
        y += text.lineHeight;
    }
    return y - top;
}

void drawRule(QPainter& p, double left, double right, double y) {
    p.save();
    p.setPen(QPen(Qt::black, RuleWidth));
    p.drawLine(QLineF(left, y, right, y));
    p.restore();
}

} // namespace

QFont LabelFont(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setKerning(false);
    return font;
}

TFittedText FitText(const QPaintDevice& device, const QString& text, double width,
                    const TTextFit& fit) {
    const double room = width - WidthSlack;
    auto linesAt = [&](int quarters) {
        return wrappedLines(device, text, LabelFont(quarters / 4.0, fit.bold), room);
    };
    // The largest size in quarter points from `smallest` up that keeps to `lines`, found by
    // halving; nothing when even the smallest takes more.
    auto largestFor = [&](double smallest, int lines) -> std::optional<int> {
        int low = int(std::ceil(smallest * 4)), high = int(std::floor(fit.largest * 4));
        if (linesAt(low).size() > lines)
            return std::nullopt;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (linesAt(middle).size() <= lines)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    // A further line only where the fewer lines would take a size well under the largest.
    std::optional<int> quarters;
    for (int lines = 1; lines < fit.maxLines && !quarters; ++lines)
        quarters = largestFor(std::max(fit.smallest, fit.largest * FewerLinesShrink), lines);
    if (!quarters)
        quarters = largestFor(fit.smallest, fit.maxLines);
    const int size = quarters.value_or(int(std::ceil(fit.smallest * 4)));
    return fitted(device, LabelFont(size / 4.0, fit.bold), linesAt(size));
}

namespace {

// Where everything of a label goes, worked out before it is painted.
struct TArrangement {
    TFittedText order, customer, pallet, ssccLine;
    TBody middle;
    double header = 0, footer = 0;
    bool fits = false;
};

TArrangement arranged(const QPaintDevice& device, const TLabelTexts& texts,
                      const TPalletLabel& label, const TBarcode& qr, const QRectF& body,
                      double nameSmallest) {
    TArrangement a;
    a.order = FitText(device, texts.order, body.width(), {OrderLargest, nameSmallest, 2, true});
    a.customer =
        FitText(device, texts.customer, body.width(), {CustomerLargest, nameSmallest, 2, false});
    a.pallet = fittedPalletNumber(device, label.number, label.count, body.width());
    a.header = a.order.height() + a.customer.height() + a.pallet.height() + 2 * RuleWidth + 5 * Gap;
    if (!texts.sscc.isEmpty()) {
        a.ssccLine = fittedLine(device, texts.sscc, body.width(), SsccTextPoints, 7, false);
        a.footer = 2 * Gap + RuleWidth + Gs1BarHeight + Gap + a.ssccLine.height();
    }
    const double room = body.height() - a.header - a.footer;
    a.middle = fittedBody(device, texts, qr, body.width(), room);
    a.fits = a.middle.height() <= room;
    return a;
}

} // namespace

void PaintPalletLabel(QPainter& p, const QRectF& rect, const TPalletLabel& label) {
    const QPaintDevice& device = *p.device();
    const TLabelTexts texts = LabelTexts(label);
    const QRectF body = rect.adjusted(Margin, Margin, -Margin, -Margin);
    const TBarcode qr(TBarcodeKind::QrCode, LabelCodeText(label));
    TArrangement a;
    for (double smallest : NameSmallest) {
        a = arranged(device, texts, label, qr, body, smallest);
        if (a.fits)
            break;
    }
    const TBody& middle = a.middle;

    p.save();
    p.setPen(Qt::black);
    double y = body.top();
    y += drawText(p, a.order, body.left(), y, body.width()) + Gap;
    y += drawText(p, a.customer, body.left(), y, body.width()) + Gap;
    drawRule(p, body.left(), body.right(), y + RuleWidth / 2);
    y += RuleWidth + Gap;
    y += drawText(p, a.pallet, body.left(), y, body.width()) + Gap;
    drawRule(p, body.left(), body.right(), y + RuleWidth / 2);
    y += RuleWidth + Gap;

    // The QR code at the right, its quiet zone reaching into the label's margin where need be.
    const double qrModule = middle.qrSide / qr.widthModules();
    const double quiet = qr.quietModules() * qrModule;
    const double qrRight = body.right() - std::max(0.0, quiet - Margin);
    qr.paint(p, QPointF(qrRight - middle.qrSide, y), qrModule, 0);
    const double columnWidth = body.width() - middle.qrSide - quiet;
    double columnY = y;
    for (size_t i = 0; i < middle.column.texts.size(); ++i)
        columnY += drawText(p, middle.column.texts[i], body.left(), columnY, columnWidth) +
                   middle.column.gaps[i];
    y += std::max(middle.qrSide, middle.column.height()) + Gap;
    for (const TFittedText& size : middle.sizes.texts)
        y += drawText(p, size, body.left(), y, body.width());

    if (!texts.sscc.isEmpty()) {
        // At the foot, as GS1's logistic label has it: the bars, their text under them.
        const TBarcode bars(TBarcodeKind::Gs1_128, QStringLiteral("[00]") + label.sscc);
        const double barsWidth = bars.widthModules() * Gs1Module;
        const double barsTop = body.bottom() - a.ssccLine.height() - Gap - Gs1BarHeight;
        drawRule(p, body.left(), body.right(), barsTop - Gap - RuleWidth / 2);
        bars.paint(p, QPointF(body.center().x() - barsWidth / 2, barsTop), Gs1Module, Gs1BarHeight);
        drawText(p, a.ssccLine, body.left(), barsTop + Gs1BarHeight + Gap, body.width(), true);
    }
    p.restore();
}

} // namespace korvane

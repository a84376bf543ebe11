/*
 * Draws a load plan as landscape A4 PDF pages and saves them to a file. WriteLoadPlanPdf() sets up
 * the document and one painter, then has a page painted for each truck in plan order and, after
 * them, the list of pallets left out. The drawing steps share a running vertical position:
 * header(), floorPlan() and totals() return where the next block may start, so the order of calls
 * sets the layout. The target file is replaced at the final commit, once the document has ended
 * without an error.
 */
#include "LoadPlanPdf.h"

#include "Exception.h"
#include "LoadPlanJson.h"
#include "PdfDocument.h"
#include "RegularFile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

const QSizeF A4Landscape(842, 595); // points
constexpr double Margin = 28;
constexpr double SmallText = 9; // the smallest text on the page, points
constexpr double BodyText = 10;
constexpr double TitleText = 14;
// Caps the height of the drawn floor so that a short, wide body still leaves room below it for the
// totals and the loading list.
constexpr double FloorMaxHeight = 190;
// From x = 278, where paintTruck() starts the list, three columns end at 812, just inside the
// right margin at 814. A continuation page starts at 28 and holds four.
constexpr double ListColumnWidth = 178;

QFont pointFont(double size, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString kg(double value) {
    return WholeKg(value);
}

// A zero or negative whole gives "0" instead of a division by zero. For example, 8250 of 24000 is
// 34.375 and prints as 34.
QString percent(double part, double whole) {
    return whole > 0 ? QString::number(qRound64(part * 100 / whole)) : QStringLiteral("0");
}

// QString::number() writes a point whatever the locale, so the decimal comma is put in by hand:
// 33.32 becomes "33,3".
QString squareMetres(double value) {
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A light fill of its own for each colour code, the same on every page.
QColor colourFill(const QString& code) {
    // The unsigned hash keeps the remainder within 0 to 359, the hue range fromHsv() accepts. Low
    // saturation and high brightness keep the black text on the fill readable.
    const size_t hash = qHash(code);
    return QColor::fromHsv(int(hash % 360), 70, 245);
}

// Draws a line of text with its top-left corner at `at`; returns its height.
double text(QPainter& p, const QPointF& at, const QString& line, double size, bool bold = false) {
    // drawText() takes the baseline, so the ascent is added to get there from the top edge.
    // Metrics are measured for the painter's device, and the returned height lets callers stack
    // lines with y += text(...).
    const QFont font = pointFont(size, bold);
    p.setFont(font);
    const QFontMetricsF metrics(font, p.device());
    p.drawText(QPointF(at.x(), at.y() + metrics.ascent()), line);
    return metrics.height();
}

// Paints the pages of one plan. It keeps references to the painter, document, plan and order, so
// all four must outlive it; its own state is just whether a page has been started.
class TPlanPainter {
public:
    TPlanPainter(QPainter& painter, TPdfDocument& document, const TLoadPlan& plan,
                 const TOrderPallets& order)
        : p(painter), FDocument(document), FPlan(plan), FOrder(order) {}

    void paintTruck(const TTruckLoad& truck);
    void paintUnplaced();

private:
    void beginPage();
    double header(const QString& second);
    double floorPlan(const TTruckLoad& truck, double top);
    double totals(const TTruckLoad& truck, double top);
    void loadingOrder(const TTruckLoad& truck, double top, double left);

    QPainter& p;
    TPdfDocument& FDocument;
    const TLoadPlan& FPlan;
    const TOrderPallets& FOrder;
    bool FFirstPage = true;
};

void TPlanPainter::beginPage() {
    // The painter starts out on a page of its own, so a new one is requested from the second call
    // on. Otherwise the document would open with a blank page.
    if (!FFirstPage)
        FDocument.newPage();
    FFirstPage = false;
    p.setPen(Qt::black);
}

double TPlanPainter::header(const QString& second) {
    double y = Margin;
    const QString customer =
        FOrder.customer.isEmpty() ? QString() : QStringLiteral(", ") + FOrder.customer;
    // Both values go into one arg() call, which fills the places in a single pass, so a "%1"
    // inside an order number or customer name stays as it is.
    y += text(p, {Margin, y},
              QStringLiteral("План погрузки: заявка № %1%2").arg(FOrder.number, customer),
              TitleText, true);
    y += text(p, {Margin, y}, second, BodyText);
    return y + 6;
}

// Draws the floor from above with the front wall at the left, then the axle marks and the
// centre-of-gravity band on the same horizontal scale. Returns the y below the caption.
double TPlanPainter::floorPlan(const TTruckLoad& truck, double top) {
    const TTruckType& t = FPlan.truck;
    const bool axles = t.axles != TAxleKind::None;
    // Widens the drawn range so that supports outside the body still fit with 400 mm to spare: a
    // front support at -500 makes the range start at -900, and px(-900) falls on the left margin.
    const double from = axles ? std::min(0, t.front - 400) : 0;
    const double to = axles ? std::max(t.length, t.rear + 400) : t.length;
    const double width = A4Landscape.width() - 2 * Margin;
    // One scale serves both directions, so shapes keep their proportions. A 13600 × 2450 mm floor
    // without axles gets min(786 / 13600, 190 / 2450), about 0.058 points per mm, and is limited
    // by the page width.
    const double scale = std::min(width / (to - from), FloorMaxHeight / t.width);
    auto px = [&](double mm) { return Margin + (mm - from) * scale; };
    const double floorTop = top + 14;
    const QRectF floor(px(0), floorTop, t.length * scale, t.width * scale);

    text(
        p, {px(0), top},
        QStringLiteral("Передняя стенка ▸ кузов %1 × %2 мм, вид сверху").arg(t.length).arg(t.width),
        SmallText);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(floor);
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(floor.topLeft(), floor.bottomLeft()); // the front wall

    for (const TPlacedPallet& placed : truck.pallets) {
        if (placed.level != 0)
            continue;
        const QRectF box(px(placed.x), floorTop + placed.y * scale, placed.length * scale,
                         placed.width * scale);
        p.setPen(QPen(Qt::black, 0.6));
        p.setBrush(colourFill(placed.pallet.colourCode));
        p.drawRect(box);
        QString number = QString::number(placed.pallet.number);
        double weight = placed.pallet.weight;
        // A stacked pallet has no box of its own; it is matched by having exactly the corner of
        // the one below. Pallet 9 on pallet 5 makes the label "5+9", with the two weights added.
        for (const TPlacedPallet& upper : truck.pallets) {
            if (upper.level == 1 && upper.x == placed.x && upper.y == placed.y) {
                number += QStringLiteral("+") + QString::number(upper.pallet.number);
                weight += upper.pallet.weight;
            }
        }
        const QStringList lines{QStringLiteral("№ ") + number, placed.pallet.colourCode,
                                kg(weight) + QStringLiteral(" кг")};
        const QFont font = pointFont(SmallText);
        p.setFont(font);
        const QFontMetricsF metrics(font, p.device());
        const double lineHeight = metrics.height();
        // Shows as many of the three lines as fit, at least one, so the weight goes first and the
        // number stays longest. A box 25 points high with 10.5-point lines shows two.
        const int fit = std::clamp(int(box.height() / lineHeight), 1, int(lines.size()));
        double y = box.center().y() - fit * lineHeight / 2;
        p.setPen(Qt::black);
        for (int i = 0; i < fit; ++i, y += lineHeight) {
            // In a box too narrow even for an ellipsis the elided text is empty, and the first
            // three characters are drawn instead.
            const QString shown =
                metrics.elidedText(lines[i], Qt::ElideRight, std::max(0.0, box.width() - 2));
            p.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignCenter,
                       shown.isEmpty() ? lines[i].left(3) : shown);
        }
    }

    // Under the floor: the axles, the span the centre of gravity may lie in, the centre itself.
    double y = floor.bottom() + 6;
    p.setBrush(Qt::NoBrush);
    if (axles) {
        p.setPen(QPen(Qt::black, 1));
        for (const auto& [at, name] : {std::pair(t.front, FrontAxleName(t.axles)),
                                       std::pair(t.rear, RearAxleName(t.axles))}) {
            p.drawEllipse(QPointF(px(at), y + 5), 5, 5);
            text(p, {px(at) + 7, y}, QStringLiteral("%1 (%2 мм)").arg(name).arg(at), SmallText);
        }
        y += 16;
    }
    const QRectF band(px(0), y, t.length * scale, 8);
    p.setPen(QPen(Qt::gray, 0.5));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(band);
    // The allowed span can reach past the floor, so it is cut to the body: 5200 to 14500 on a
    // 13600 mm floor is drawn up to 13600. When no centre is allowed, high falls below low and the
    // green part is left out.
    const double low = std::max(0.0, truck.centreMin),
                 high = std::min(double(t.length), truck.centreMax);
    if (high >= low) {
        p.setBrush(QColor(140, 200, 140));
        p.drawRect(QRectF(px(low), y, (high - low) * scale, 8));
    }
    // The centre is marked outside the floor, on its edge and on the band, so that no pallet's
    // text is hidden under it.
    const double centre = px(truck.centre);
    // The first triangle points up at the floor edge and the second down at the band. With axles
    // the row of their names lies between the two; without them both share the same 6-point gap.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawPolygon(
        QPolygonF({QPointF(centre, floor.bottom()), QPointF(centre - 4, floor.bottom() + 6),
                   QPointF(centre + 4, floor.bottom() + 6)}));
    p.drawPolygon(
        QPolygonF({QPointF(centre, y), QPointF(centre - 4, y - 6), QPointF(centre + 4, y - 6)}));
    p.setPen(QPen(Qt::red, 1.5));
    p.drawLine(QPointF(centre, y), QPointF(centre, y + 8));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    y += 12;
    y += text(p, {Margin, y},
              QStringLiteral("Центр тяжести груза (красная метка): %1 мм от передней стенки; "
                             "допустимо (зелёная полоса): %2 – %3 мм")
                  .arg(qRound64(truck.centre))
                  .arg(qRound64(low))
                  .arg(qRound64(high)),
              SmallText);
    return y + 6;
}

double TPlanPainter::totals(const TTruckLoad& truck, double top) {
    const TTruckType& t = FPlan.truck;
    double y = top;
    y += text(p, {Margin, y}, QStringLiteral("Итого по машине"), BodyText, true);
    int upper = 0;
    // Levels are 0 or 1, so their sum is the number of pallets on the upper tier.
    for (const TPlacedPallet& placed : truck.pallets)
        upper += placed.level;
    const QStringList lines{
        QStringLiteral("Поддонов: %1%2")
            .arg(truck.pallets.size())
            .arg(upper > 0 ? QStringLiteral(" (во втором ярусе %1)").arg(upper) : QString()),
        QStringLiteral("Вес: %1 кг из %2 кг (%3 %)")
            .arg(kg(truck.weight), kg(t.payload), percent(truck.weight, t.payload)),
        QStringLiteral("Пол занят: %1 м² из %2 м² (%3 %)")
            .arg(squareMetres(truck.floorUsed), squareMetres(t.floorArea()),
                 percent(truck.floorUsed, t.floorArea()))};
    for (const QString& line : lines)
        y += text(p, {Margin, y}, line, BodyText);
    y += 4;
    if (!truck.axles.empty())
        y += text(p, {Margin, y}, QStringLiteral("Нагрузка на оси (с массой машины)"), BodyText,
                  true);
    for (const TAxleLoad& axle : truck.axles)
        y +=
            text(p, {Margin, y},
                 QStringLiteral("%1: %2 кг из %3 кг (%4 %)")
                     .arg(axle.name, kg(axle.load), kg(axle.limit), percent(axle.load, axle.limit)),
                 BodyText);
    return y;
}

// Fills columns from top to bottom, then to the right, then on continuation pages, following the
// order of truck.pallets. The printed number comes from loadOrder, so the two must agree for the
// list to read in sequence.
void TPlanPainter::loadingOrder(const TTruckLoad& truck, double top, double left) {
    const QFont font = pointFont(SmallText);
    const double line = QFontMetricsF(font, p.device()).height();
    const double bottom = A4Landscape.height() - Margin;
    double x = left,
           y = top + text(p, {left, top}, QStringLiteral("Порядок погрузки (от передней стенки)"),
                          BodyText, true);
    const double listTop = y;
    for (const TPlacedPallet& placed : truck.pallets) {
        // The check comes before drawing, so no entry crosses the bottom margin and no
        // continuation page is started without an entry to put on it.
        if (y + line > bottom) {
            x += ListColumnWidth;
            y = listTop;
            // The extra point gives slack at the right margin, so a column that just reaches it is
            // still used.
            if (x + ListColumnWidth > A4Landscape.width() - Margin + 1) {
                beginPage();
                y = header(QStringLiteral("Машина %1 из %2: порядок погрузки (продолжение)")
                               .arg(truck.number)
                               .arg(FPlan.trucks.size()));
                x = Margin;
            }
        }
        const QString entry = QStringLiteral("%1. № %2, %3, %4 кг%5")
                                  .arg(placed.loadOrder)
                                  .arg(placed.pallet.number)
                                  .arg(placed.pallet.colourCode, kg(placed.pallet.weight),
                                       placed.level ? QStringLiteral(", 2-й ярус") : QString());
        // Set again for each entry, because header() leaves its own font in the painter after a
        // page break.
        p.setFont(font);
        const QFontMetricsF metrics(font, p.device());
        p.drawText(QPointF(x, y + metrics.ascent()),
                   metrics.elidedText(entry, Qt::ElideRight, ListColumnWidth - 6));
        y += line;
    }
}

void TPlanPainter::paintTruck(const TTruckLoad& truck) {
    beginPage();
    const TTruckType& t = FPlan.truck;
    double y = header(QStringLiteral("Машина %1 из %2: %3, кузов %4 × %5 × %6 мм, "
                                     "грузоподъёмность %7 кг")
                          .arg(truck.number)
                          .arg(FPlan.trucks.size())
                          .arg(t.name)
                          .arg(t.length)
                          .arg(t.width)
                          .arg(t.height)
                          .arg(kg(t.payload)));
    y = floorPlan(truck, y);
    // The returned height is dropped because the loading list starts at the same y, beside the
    // totals. The totals therefore have to fit into the 250 points to the left of the list.
    totals(truck, y);
    loadingOrder(truck, y, Margin + 250);
}

// Lists one pallet per line with its own measures and the reason it was left out. When the plan
// has no trucks, this is the first page of the document.
void TPlanPainter::paintUnplaced() {
    beginPage();
    double y = header(QStringLiteral("Поддоны, которые не помещаются в машину «%1»: %2")
                          .arg(FPlan.truck.name)
                          .arg(FPlan.unplaced.size()));
    const QFont font = pointFont(BodyText);
    const double line = QFontMetricsF(font, p.device()).height();
    for (const TUnplacedPallet& u : FPlan.unplaced) {
        // The line height is measured with the same font size that text() uses below; if the two
        // differ, entries could run past the bottom margin.
        if (y + line > A4Landscape.height() - Margin) {
            beginPage();
            y = header(QStringLiteral("Не размещённые поддоны (продолжение)"));
        }
        y += text(p, {Margin, y},
                  QStringLiteral("№ %1, %2, %3 × %4 × %5 мм, %6 кг: %7")
                      .arg(u.pallet.number)
                      .arg(u.pallet.colourCode)
                      .arg(u.pallet.length)
                      .arg(u.pallet.width)
                      .arg(u.pallet.height)
                      .arg(kg(u.pallet.weight), u.reason),
                  BodyText);
    }
}

} // namespace

void WriteLoadPlanPdf(const TLoadPlan& plan, const TOrderPallets& order, const QString& fileName) {
    // Checked before the file is opened, so an empty plan leaves an existing file untouched.
    if (plan.trucks.empty() && plan.unplaced.empty())
        throw Exception(QStringLiteral("В плане погрузки нет поддонов"));
    // QSaveFile writes to a temporary file and replaces the target on commit(), so an exception on
    // the way leaves the earlier file in place.
    QSaveFile file(RegularWriteTarget(fileName));
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
    QString error;
    {
        // The inner block ends the document's life before the commit. The painter is declared
        // after it and so is destroyed first, also when an exception is thrown; a paint device
        // must not go away under an active painter.
        TPdfDocument document(file, A4Landscape);
        document.setCreator(QStringLiteral("Korvane"));
        document.setTitle(QStringLiteral("План погрузки, заявка № ") + order.number);
        QPainter painter;
        if (!painter.begin(&document))
            throw Exception(QStringLiteral("Не удалось начать документ PDF"));
        TPlanPainter pages(painter, document, plan, order);
        for (const TTruckLoad& truck : plan.trucks)
            pages.paintTruck(truck);
        if (!plan.unplaced.empty())
            pages.paintUnplaced();
        // Ending the painter comes before reading the error, so that a failure while the document
        // is being completed is noticed too. The text is copied out because the document is gone
        // after the block.
        painter.end();
        error = document.error();
    }
    if (!error.isEmpty())
        throw Exception(QStringLiteral("Не удалось записать документ PDF: ") + error);
    if (!file.commit())
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
}

} // namespace korvane

/*
 * Builds the labels of an order's pallets and writes them as a PDF, on A6 pages or four to an A4
 * sheet. Database rows become label records, which may then get SSCC serials; each record is
 * turned into a list of texts, and the painter lays these out from the top with the 2D code and
 * barcode at the foot. The painter takes the texts by position, so the list and the painting must
 * change together. SSCCs have to be assigned before writing, because an empty one drops its text,
 * code line and barcode.
 */
#include "PalletLabels.h"

#include "BDConnect.h"
#include "Barcodes.h"
#include "DbConnection.h"
#include "Exception.h"
#include "OrderStatements.h"
#include "Query.h"
#include "RegularFile.h"
#include "SsccSerials.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cmath>

namespace korvane {

namespace {

constexpr double PointsPerInch = 72;
constexpr int Resolution = 1200;
constexpr double PointsPerMm = PointsPerInch / 25.4;
const QSizeF A6Points(105 * PointsPerMm, 148 * PointsPerMm);
constexpr int SizesShown = 6; // sheet sizes listed on a label; more are counted

// Each line feed and carriage return becomes one blank, so a pair of them leaves two. The 2D code
// depends on this: a break inside an order number would otherwise start a line that is no
// KEY=value pair.
QString oneLine(const QString& text) {
    return QString(text)
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

QString weightText(double kg) {
    return QString::number(qint64(std::llround(kg)));
}

// Sizes in the order they lie on the pallet; the same size in several rows counts once.
void addSize(std::vector<TLabelSize>& sizes, int length, int width, int quantity) {
    // Length and width are compared as given, so 1200 × 800 and 800 × 1200 stay two sizes.
    // Quantities 10 and 3 of one size, with another size between them, end as 13 in the first
    // one's place.
    for (TLabelSize& size : sizes) {
        if (size.length == length && size.width == width) {
            size.quantity += quantity;
            return;
        }
    }
    sizes.push_back({length, width, quantity});
}

QString sizeLine(const TLabelSize& size) {
    return QStringLiteral("%1 × %2 мм — %3 шт.")
        .arg(size.length)
        .arg(size.width)
        .arg(size.quantity);
}

QString sizesMoreLine(int more) {
    return QStringLiteral("… и ещё размеров: %1").arg(more);
}

QString ssccGroups(const QString& sscc) {
    return QStringLiteral("(00) ") + sscc;
}

// The painter works in points, so a pixel size in its units is a point on paper.
QFont labelFont(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setBold(bold);
    return font;
}

// Draws a line of text at the top of the room, shortened with "…" where it is too long, and
// returns the height it took.
double drawLine(QPainter& p, const QRectF& room, const QString& text, double points, bool bold,
                Qt::Alignment alignment = Qt::AlignLeft) {
    const QFont font = labelFont(points, bold);
    p.setFont(font);
    // Measured for the painter's own device, so that the shortening and the returned height fit
    // what is drawn.
    const QFontMetricsF metrics(font, p.device());
    const QString shown = metrics.elidedText(oneLine(text), Qt::ElideRight, room.width());
    const double height = metrics.height();
    p.drawText(QRectF(room.left(), room.top(), room.width(), height),
               int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    return height;
}

} // namespace

std::optional<TLabelLayout> LabelLayoutByName(const QString& name) {
    if (name == QLatin1String("a6"))
        return TLabelLayout::A6;
    if (name == QLatin1String("a4x4"))
        return TLabelLayout::A4x4;
    return std::nullopt;
}

QString LabelCodeText(const TPalletLabel& label) {
    QStringList lines{QStringLiteral("KORVANE PALLET"),
                      QStringLiteral("ORDER=") + oneLine(label.orderNumber),
                      QStringLiteral("PALLET=%1").arg(label.number),
                      QStringLiteral("PALLETS=%1").arg(label.count),
                      QStringLiteral("COLOR=") + oneLine(label.colourCode),
                      QStringLiteral("SHEETS=%1").arg(label.sheets),
                      QStringLiteral("WEIGHT_KG=") + weightText(label.weight)};
    if (!label.sscc.isEmpty())
        lines << QStringLiteral("SSCC=") + label.sscc;
    return lines.join(QLatin1Char('\n'));
}

// PaintPalletLabel reads this list by index: five fixed texts, up to six size lines, sheets,
// weight, date and, with an SSCC, that text last. Empty values keep their place, since leaving one
// out would shift the later texts into the wrong fonts.
QStringList LabelLines(const TPalletLabel& label) {
    QStringList lines{QStringLiteral("Заявка № ") + label.orderNumber, label.customer,
                      QStringLiteral("Поддон %1 из %2").arg(label.number).arg(label.count),
                      QStringLiteral("Цвет: ") + label.colourCode, label.colourName};
    const int shown = std::min<int>(int(label.sizes.size()), SizesShown);
    // With more than six sizes the sixth line goes to the count of the rest: of 8 sizes, 5 are
    // listed and the last line says 3 more. Exactly 6 are all listed.
    const bool cut = int(label.sizes.size()) > SizesShown;
    for (int i = 0; i < (cut ? shown - 1 : shown); ++i)
        lines << sizeLine(label.sizes[size_t(i)]);
    if (cut)
        lines << sizesMoreLine(int(label.sizes.size()) - (shown - 1));
    lines << QStringLiteral("Листов: %1").arg(label.sheets)
          << QStringLiteral("Вес: %1 кг").arg(weightText(label.weight))
          << QStringLiteral("Дата: ") + label.date.toString(QStringLiteral("dd.MM.yyyy"));
    if (!label.sscc.isEmpty())
        lines << QStringLiteral("SSCC ") + ssccGroups(label.sscc);
    return lines;
}

// The texts push y down from the top while the foot is measured up from the bottom; the 2D code
// gets the room between.
void PaintPalletLabel(QPainter& p, const QRectF& rect, const TPalletLabel& label) {
    const QStringList lines = LabelLines(label);
    const double margin = 6 * PointsPerMm;
    const QRectF body = rect.adjusted(margin, margin, -margin, -margin);
    p.save();
    // A thin frame to cut along on a sheet of four.
    p.setPen(QPen(QColor(150, 150, 150), 0.5, Qt::DashLine));
    p.drawRect(rect.adjusted(1, 1, -1, -1));
    p.setPen(Qt::black);
    double y = body.top();
    auto line = [&](const QString& text, double points, bool bold, double after = 1) {
        y += drawLine(p, QRectF(body.left(), y, body.width(), body.height()), text, points, bold);
        y += after;
    };
    int i = 0;
    line(lines[i++], 14, true);     // the order
    line(lines[i++], 11, false, 4); // the customer
    p.drawLine(QLineF(body.left(), y, body.right(), y));
    y += 4;
    line(lines[i++], 26, true, 4);  // "Поддон N из M"
    line(lines[i++], 16, true);     // colour code
    line(lines[i++], 11, false, 5); // colour name
    // What remains after the 5 texts above, the 3 below and the SSCC. With 8 sizes and an SSCC the
    // list has 15 texts, and 15 - 5 - 3 - 1 leaves 6 size lines.
    const int sizeLines = int(lines.size()) - i - 3 - (label.sscc.isEmpty() ? 0 : 1);
    for (int k = 0; k < sizeLines; ++k)
        line(lines[i++], 11, false);
    y += 4;
    line(lines[i++], 14, true);     // sheets
    line(lines[i++], 14, true);     // weight
    line(lines[i++], 11, false, 6); // date

    // The codes at the foot: the 2D code, and the SSCC's barcode under it where there is one.
    const double barHeight = label.sscc.isEmpty() ? 0 : 20 * PointsPerMm;
    const double textLine = 12;
    // With an SSCC the foot holds the 56.7 point barcode and 16 points for its text and gaps;
    // without one it is empty and the 2D code stands on the bottom margin.
    const double footTop = body.bottom() - barHeight - (barHeight > 0 ? textLine + 4 : 0);
    // At most 34 mm, and less when the texts reach far down. If no room is left, the code is not
    // painted at all.
    const double qrSide = std::min(34 * PointsPerMm, footTop - y);
    if (qrSide > 0)
        PaintBarcode(p, QRectF(body.left(), footTop - qrSide, qrSide, qrSide), TBarcodeKind::QrCode,
                     LabelCodeText(label));
    if (barHeight > 0) {
        PaintBarcode(p, QRectF(body.left(), footTop + 2, body.width(), barHeight),
                     TBarcodeKind::Gs1_128, QStringLiteral("[00]") + label.sscc);
        p.setPen(Qt::black);
        drawLine(p, QRectF(body.left(), footTop + barHeight + 4, body.width(), textLine), lines[i],
                 10, false, Qt::AlignHCenter);
    }
    p.restore();
}

std::vector<TPalletLabel> TPalletLabels::read(int order, std::optional<int> pallet,
                                              const QDate& date) {
    // Must come before the first query and last until the return, or a pallet could be counted by
    // one query and be gone for the next.
    const TReadSnapshot snapshot(FConnection);
    const TOrderStatements statements(FConnection.dialect());
    TQuery head(FConnection, statements.OrderList(TDataModule1::IdCondition(order)));
    head.open();
    if (head.isEmpty())
        throw Exception(QStringLiteral("Заявка %1 не найдена").arg(order));
    TPalletLabel common;
    common.orderNumber = head.asString(QStringLiteral("Number"));
    common.customer = head.asString(QStringLiteral("Name"));
    common.date = date;

    TQuery pallets(FConnection, statements.Pallets(QStringLiteral("apno")));
    pallets.setIntParam(QStringLiteral("apno"), order);
    pallets.open();
    if (pallets.isEmpty())
        throw Exception(QStringLiteral("У заявки %1 нет поддонов").arg(order));
    // Counts the whole list before the filter below, so one pallet of five, printed alone, still
    // says it is one of 5.
    common.count = pallets.recordCount();
    TQuery contents(FConnection, statements.PalletContents());
    std::vector<TPalletLabel> labels;
    for (pallets.first(); !pallets.eof(); pallets.next()) {
        const int key = pallets.asInteger(QStringLiteral("id"));
        if (pallet && key != *pallet)
            continue;
        TPalletLabel label = common;
        label.palletKey = key;
        label.number = pallets.asInteger(QStringLiteral("Number"));
        label.colourCode = pallets.asString(QStringLiteral("clrcode"));
        label.colourName = pallets.asString(QStringLiteral("clrname"));
        label.weight = pallets.asFloat(QStringLiteral("W"));
        // The one query is closed and reopened with new parameters for each pallet. A pallet
        // without contents still gets a label, with no sizes and 0 sheets.
        contents.close();
        contents.setIntParam(QStringLiteral("apid"), order);
        contents.setIntParam(QStringLiteral("pdid"), key);
        contents.open();
        for (contents.first(); !contents.eof(); contents.next()) {
            const int quantity = contents.asInteger(QStringLiteral("Quantity"));
            addSize(label.sizes, contents.asInteger(QStringLiteral("L")),
                    contents.asInteger(QStringLiteral("Height")), quantity);
            label.sheets += quantity;
        }
        labels.push_back(label);
    }
    // The list had rows, so this can be empty only when a pallet was asked for and not matched;
    // that is why its key can be read here.
    if (labels.empty())
        throw Exception(QStringLiteral("Поддон %1 не найден в заявке %2").arg(*pallet).arg(order));
    return labels;
}

void TPalletLabels::assignSscc(std::vector<TPalletLabel>& labels, const QString& companyPrefix) {
    if (companyPrefix.trimmed().isEmpty() || labels.empty())
        return;
    ComposeSscc(companyPrefix, 0); // a bad prefix is refused before a serial is taken
    // The serials are taken as one block, and label i gets first + i: three labels after serial 41
    // carry 42, 43 and 44 in list order.
    const qint64 first = TakeSsccSerials(FConnection, int(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i].sscc = ComposeSscc(companyPrefix, first + qint64(i));
}

void TPalletLabels::write(const std::vector<TPalletLabel>& labels, const QString& fileName,
                          TLabelLayout layout) {
    // A link is written through; a folder, FIFO or device is never replaced.
    QSaveFile file(RegularWriteTarget(fileName));
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
    {
        // The braces end the painter's and the writer's lives before commit closes the file. The
        // page layout is set before the painter begins, since that starts the first page.
        QPdfWriter writer(&file);
        writer.setResolution(Resolution);
        writer.setCreator(QStringLiteral("Korvane"));
        writer.setTitle(QStringLiteral("Этикетки поддонов"));
        const bool four = layout == TLabelLayout::A4x4;
        const QPageSize paper(four ? QPageSize::A4 : QPageSize::A6);
        writer.setPageLayout(
            QPageLayout(paper, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        QPainter p;
        if (!p.begin(&writer))
            throw Exception(QStringLiteral("Не удалось начать документ PDF"));
        // 1200 / 72 makes one painter unit about 16.67 device dots, which is one point.
        p.scale(Resolution / PointsPerInch, Resolution / PointsPerInch);
        const QSizeF page = paper.size(QPageSize::Point);
        const int perPage = four ? 4 : 1;
        for (size_t i = 0; i < labels.size(); ++i) {
            // Slots run left to right, then down. With four to a page, index 5 has slot 1, the
            // upper right of the second page, which index 4 opened. Index 0 opens none, as the
            // painter already has a first page.
            const int slot = int(i) % perPage;
            if (i > 0 && slot == 0)
                writer.newPage();
            const QSizeF cell = four ? QSizeF(page.width() / 2, page.height() / 2) : page;
            const QPointF at(four ? (slot % 2) * cell.width() : 0,
                             four ? (slot / 2) * cell.height() : 0);
            PaintPalletLabel(p, QRectF(at, cell), labels[i]);
        }
        if (!p.end())
            throw Exception(QStringLiteral("Не удалось записать документ PDF"));
    }
    if (!file.commit())
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
}

// Reading comes before the serials, so an unknown order or pallet uses none up. A failure while
// writing comes after they are taken, and the next print gives the same pallets new SSCCs.
int TPalletLabels::print(int order, std::optional<int> pallet, const QString& fileName,
                         TLabelLayout layout, const QString& companyPrefix, const QDate& date) {
    RegularWriteTarget(fileName); // refused before any serial is taken
    std::vector<TPalletLabel> labels = read(order, pallet, date);
    assignSscc(labels, companyPrefix);
    write(labels, fileName, layout);
    return int(labels.size());
}

} // namespace korvane

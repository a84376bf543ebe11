/*
 * Reads an order's pallets from the database and turns them into a PDF of labels. The path runs
 * from order rows to one label record per pallet, then optionally to SSCC numbers, and last to
 * cells on PDF pages. Each record yields both the printed texts and the text of the QR code, and
 * the painting code asks for them while it draws. SSCCs have to be assigned before writing, since
 * the barcode and the code text take them from the record. Settings, copies and the target path
 * are checked up front, and failures are reported as exceptions.
 */
#include "PalletLabels.h"

#include "BDConnect.h"
#include "DbConnection.h"
#include "Exception.h"
#include "FileNames.h"
#include "LabelPainting.h"
#include "OrderStatements.h"
#include "PdfDocument.h"
#include "Query.h"
#include "RegularFile.h"
#include "SsccSerials.h"

#include <QPainter>
#include <QSaveFile>
#include <cmath>

namespace korvane {

namespace {

constexpr double PointsPerInch = 72;
constexpr double PointsPerMm = PointsPerInch / 25.4;
// With more sizes than this the last line becomes the count, so 6 sizes are all listed, while 7
// give five sizes and a line for the other 2.
constexpr int SizesShown = 6; // sheet sizes listed on a label; more are counted

// A text a label shows on its lines or its code holds on one: its own line breaks become blanks.
QString oneLine(const QString& text) {
    // Works on a copy and swaps character for character, so "\r\n" becomes two blanks.
    // LabelCodeText relies on this: a line break inside an order number would otherwise start a
    // new line among its KEY=value lines.
    QString line = text;
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

// Whole kilograms, halves rounded away from zero: 412.5 gives "413". Going through an integer
// keeps a decimal point or an exponent out of the text. The label and its QR code both use this,
// so they show the same weight.
QString weightText(double kg) {
    return QString::number(qint64(std::llround(kg)));
}

// Sizes in the order they lie on the pallet; the same size in several rows counts once.
void addSize(std::vector<TLabelSize>& sizes, int length, int width, int quantity) {
    // Length and width are compared in that order, so 1000 × 2000 and 2000 × 1000 stay separate
    // entries. A repeated size adds to its first entry and keeps that place in the list.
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

// The paper of a layout and where its labels lie on a sheet, in points.
struct TLabelSheet {
    QSizeF paper;
    std::vector<QRectF> cells;
};

// Every cell is given in points from the top left corner of the paper. The cells are filled in the
// order they stand here, and their number is what makes write() turn the page.
TLabelSheet labelSheet(TLabelLayout layout) {
    const QSizeF a6(105 * PointsPerMm, 148 * PointsPerMm);
    switch (layout) {
    case TLabelLayout::Inch4x6: {
        const QSizeF paper(4 * PointsPerInch, 6 * PointsPerInch);
        return {paper, {QRectF(QPointF(), paper)}};
    }
    case TLabelLayout::A4x4: {
        const QSizeF paper(210 * PointsPerMm, 297 * PointsPerMm);
        const QSizeF cell(paper.width() / 2, paper.height() / 2);
        std::vector<QRectF> cells;
        // Row by row: slots 0 and 1 are the upper left and right, 2 and 3 the lower ones. Both the
        // remainder and the integer division by 2 depend on there being two columns.
        for (int slot = 0; slot < 4; ++slot)
            cells.emplace_back(QPointF((slot % 2) * cell.width(), (slot / 2) * cell.height()),
                               cell);
        return {paper, cells};
    }
    // A6 shares the return after the switch, which also gives the function a result for a value
    // outside the enumeration.
    case TLabelLayout::A6:
        break;
    }
    return {a6, {QRectF(QPointF(), a6)}};
}

// Both print() and write() call this, because write() can be used by itself. With zero copies its
// loop would paint nothing and still go on to save a document.
void checkCopies(int copies) {
    if (copies < 1 || copies > TLabelPrinting::MaxCopies)
        throw Exception(QStringLiteral("Этикеток на поддон можно напечатать от 1 до %1, а не %2")
                            .arg(TLabelPrinting::MaxCopies)
                            .arg(copies));
}

// A thin frame to cut along on a sheet of several labels.
void drawCutFrame(QPainter& p, const QRectF& cell) {
    p.save();
    p.setPen(QPen(QColor(150, 150, 150), 0.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // Drawn one point inside the cell, so neighbouring cells get separate frames two points apart
    // instead of one line over another.
    p.drawRect(cell.adjusted(1, 1, -1, -1));
    p.restore();
}

} // namespace

std::optional<TLabelLayout> LabelLayoutByName(const QString& name) {
    // Case and surrounding blanks do not matter: " A4x4 " is found as "a4x4". An unknown or empty
    // name gives nothing, and the caller decides whether that is an error.
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("a6"))
        return TLabelLayout::A6;
    if (key == QLatin1String("4x6in"))
        return TLabelLayout::Inch4x6;
    if (key == QLatin1String("a4x4"))
        return TLabelLayout::A4x4;
    return std::nullopt;
}

QString LabelLayoutNames() {
    // Shown to the user as the accepted values, so it has to change together with the names
    // compared in LabelLayoutByName.
    return QStringLiteral("a6, 4x6in или a4x4");
}

TLabelLayout LabelLayoutSetting(const QString& text) {
    if (const auto layout = LabelLayoutByName(text))
        return *layout;
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" typed in
    // the setting is shown as it is and not replaced by the names. The text is cut to 40
    // characters to keep the message short.
    throw Exception(QStringLiteral("Неизвестный вид этикеток LabelLayout=%1: ожидается %2")
                        .arg(text.left(40), LabelLayoutNames()));
}

int LabelCopiesSetting(const QString& text) {
    bool number = false;
    const int copies = text.trimmed().toInt(&number);
    // The flag is needed besides the range: toInt gives 0 for a text that is no number or does not
    // fit an int, and sets the flag to false.
    if (!number || copies < 1 || copies > TLabelPrinting::MaxCopies)
        throw Exception(
            QStringLiteral("LabelCopies=%1: ожидается число этикеток на поддон от 1 до %2")
                .arg(text.left(40))
                .arg(TLabelPrinting::MaxCopies));
    return copies;
}

QString LabelsFileName(const QString& orderNumber) {
    // A number that is empty or only blanks leaves the plain word as the name, without a trailing
    // space.
    const QString number = orderNumber.trimmed();
    return SafeFileName(number.isEmpty() ? QStringLiteral("Этикетки")
                                         : QStringLiteral("Этикетки ") + number,
                        QStringLiteral(".pdf"));
}

QString LabelCodeText(const TPalletLabel& label) {
    QStringList lines{QStringLiteral("KORVANE PALLET"),
                      QStringLiteral("ORDER=") + oneLine(label.orderNumber),
                      QStringLiteral("PALLET=%1").arg(label.number),
                      QStringLiteral("PALLETS=%1").arg(label.count),
                      QStringLiteral("COLOR=") + oneLine(label.colourCode),
                      QStringLiteral("SHEETS=%1").arg(label.sheets),
                      QStringLiteral("WEIGHT_KG=") + weightText(label.weight)};
    // A label without an SSCC has no such line at all, rather than an empty value. The number goes
    // in bare here, without the "(00)" that the printed line puts before it.
    if (!label.sscc.isEmpty())
        lines << QStringLiteral("SSCC=") + label.sscc;
    return lines.join(QLatin1Char('\n'));
}

TLabelTexts LabelTexts(const TPalletLabel& label) {
    TLabelTexts texts;
    texts.order = QStringLiteral("Заявка № ") + oneLine(label.orderNumber);
    texts.customer = oneLine(label.customer);
    texts.pallet = QStringLiteral("Поддон %1 из %2").arg(label.number).arg(label.count);
    texts.colourCode = QStringLiteral("Цвет: ") + oneLine(label.colourCode);
    texts.colourName = oneLine(label.colourName);
    const int shown = std::min<int>(int(label.sizes.size()), SizesShown);
    const bool cut = int(label.sizes.size()) > SizesShown;
    // When the list is cut, one line is given up for the count. For 8 sizes the loop writes 5, and
    // the line after it reports 8 - (6 - 1) = 3 more.
    for (int i = 0; i < (cut ? shown - 1 : shown); ++i)
        texts.sizes << sizeLine(label.sizes[size_t(i)]);
    if (cut)
        texts.sizes << sizesMoreLine(int(label.sizes.size()) - (shown - 1));
    texts.sheets = QStringLiteral("Листов: %1").arg(label.sheets);
    texts.weight = QStringLiteral("Вес: %1 кг").arg(weightText(label.weight));
    texts.date = QStringLiteral("Дата: ") + label.date.toString(QStringLiteral("dd.MM.yyyy"));
    if (!label.sscc.isEmpty())
        texts.sscc = QStringLiteral("SSCC ") + ssccGroups(label.sscc);
    return texts;
}

std::vector<TPalletLabel> TPalletLabels::read(int order, std::optional<int> pallet,
                                              const QDate& date) {
    // Lives until the function returns, so the order, its pallets and their contents are all read
    // during its lifetime. Keep it ahead of the queries.
    const TReadSnapshot snapshot(FConnection);
    const TOrderStatements statements(FConnection.dialect());
    TQuery head(FConnection, statements.OrderList(TDataModule1::IdCondition(order)));
    head.open();
    if (head.isEmpty())
        throw Exception(QStringLiteral("Заявка %1 не найдена").arg(order));
    // The fields that are the same on all labels of the order; each pallet's label starts as a
    // copy of this.
    TPalletLabel common;
    common.orderNumber = head.asString(QStringLiteral("Number"));
    common.customer = head.asString(QStringLiteral("Name"));
    common.date = date;

    TQuery pallets(FConnection, statements.Pallets(QStringLiteral("apno")));
    pallets.setIntParam(QStringLiteral("apno"), order);
    pallets.open();
    if (pallets.isEmpty())
        throw Exception(QStringLiteral("У заявки %1 нет поддонов").arg(order));
    // Counted over the whole order, before the filter by pallet: a label printed alone for one
    // pallet of five still says "из 5".
    common.count = pallets.recordCount();
    TQuery contents(FConnection, statements.PalletContents());
    std::vector<TPalletLabel> labels;
    for (pallets.first(); !pallets.eof(); pallets.next()) {
        const int key = pallets.asInteger(QStringLiteral("id"));
        // `pallet` is compared with the row's key, not with the number printed on the label.
        if (pallet && key != *pallet)
            continue;
        TPalletLabel label = common;
        label.palletKey = key;
        label.number = pallets.asInteger(QStringLiteral("Number"));
        label.colourCode = pallets.asString(QStringLiteral("clrcode"));
        label.colourName = pallets.asString(QStringLiteral("clrname"));
        label.weight = pallets.asFloat(QStringLiteral("W"));
        // One query serves all pallets, so it is closed and given new parameters before each
        // opening.
        contents.close();
        contents.setIntParam(QStringLiteral("apid"), order);
        contents.setIntParam(QStringLiteral("pdid"), key);
        contents.open();
        for (contents.first(); !contents.eof(); contents.next()) {
            const int quantity = contents.asInteger(QStringLiteral("Quantity"));
            addSize(label.sizes, contents.asInteger(QStringLiteral("L")),
                    contents.asInteger(QStringLiteral("Height")), quantity);
            // Summed over all rows, so the total also covers the sizes that the label only counts
            // in its last line.
            label.sheets += quantity;
        }
        labels.push_back(label);
    }
    // Reached only when a pallet was asked for: without the filter, every row of the non-empty
    // list adds a label. That is why `*pallet` can be read here.
    if (labels.empty())
        throw Exception(QStringLiteral("Поддон %1 не найден в заявке %2").arg(*pallet).arg(order));
    return labels;
}

void TPalletLabels::assignSscc(std::vector<TPalletLabel>& labels, const QString& companyPrefix) {
    // Without a company prefix the labels stay as they are; one whose SSCC is empty is painted
    // without the barcode and its line.
    if (companyPrefix.trimmed().isEmpty() || labels.empty())
        return;
    ComposeSscc(companyPrefix, 0); // a bad prefix is refused before a serial is taken
    // One call takes serials for all the labels, which then use them in a row: if the first is 41,
    // three labels get 41, 42 and 43. Copies of a label are painted from the same record and so
    // share its SSCC.
    const qint64 first = TakeSsccSerials(FConnection, int(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i].sscc = ComposeSscc(companyPrefix, first + qint64(i));
}

void TPalletLabels::write(const std::vector<TPalletLabel>& labels, const QString& fileName,
                          const TLabelPrinting& printing) {
    checkCopies(printing.copies);
    const TLabelSheet sheet = labelSheet(printing.layout);
    const bool cutFrames = sheet.cells.size() > 1;
    // A link is written through; a folder, FIFO or device is never replaced.
    QSaveFile file(RegularWriteTarget(fileName));
    // QSaveFile writes to a temporary file until commit(), so an exception from any step below
    // leaves an existing file with its old contents.
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
    {
        // The inner block ends the document before the file is committed. The painter is declared
        // after the document and so is destroyed first, also when painting a label throws.
        TPdfDocument document(file, sheet.paper);
        document.setCreator(QStringLiteral("Korvane"));
        document.setTitle(QStringLiteral("Этикетки поддонов"));
        QPainter p;
        if (!p.begin(&document))
            throw Exception(QStringLiteral("Не удалось начать документ PDF"));
        size_t slot = 0;
        for (const TPalletLabel& label : labels) {
            for (int copy = 0; copy < printing.copies; ++copy, ++slot) {
                // The page is turned only when another label is due, so a full last sheet is not
                // followed by a blank one. On A4x4, three labels in two copies fill slots 0 to 3,
                // then slots 0 and 1 of a second page.
                if (slot == sheet.cells.size()) {
                    document.newPage();
                    slot = 0;
                }
                if (cutFrames)
                    drawCutFrame(p, sheet.cells[slot]);
                PaintPalletLabel(p, sheet.cells[slot], label);
            }
        }
        // The painter has to be ended here, while the document still exists, and the document's
        // error is read after that so that it covers the finishing too.
        if (!p.end() || !document.error().isEmpty()) {
            const QString why = document.error();
            throw Exception(why.isEmpty()
                                ? QStringLiteral("Не удалось записать документ PDF")
                                : QStringLiteral("Не удалось записать документ PDF: ") + why);
        }
    }
    if (!file.commit())
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
}

int TPalletLabels::print(int order, std::optional<int> pallet, const QString& fileName,
                         const TLabelPrinting& printing, const QString& companyPrefix,
                         const QDate& date) {
    // Refused before any serial is taken.
    checkCopies(printing.copies);
    // Called only for its refusal of an unsuitable target; write() works out the path again when
    // it opens the file.
    RegularWriteTarget(fileName);
    std::vector<TPalletLabel> labels = read(order, pallet, date);
    assignSscc(labels, companyPrefix);
    write(labels, fileName, printing);
    // Counts pallets, not printed copies: three pallets in two copies return 3.
    return int(labels.size());
}

} // namespace korvane

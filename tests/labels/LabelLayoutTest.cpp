// The labels read back as a loader and a scanner read them, for orders of 1 to 1,000 pallets with
// order numbers and customers of 1 to 100 characters, on every layout: the texts whole
// (pdftotext), the sizes from the content streams (qpdf), every code decoded exactly from the
// pages rendered at 203 dpi one-bit by two decoders (zbarimg, ZXing-C++).
#include "PalletLabels.h"
#include "PdfContents.h"
#include "PdfPages.h"
#include "SsccSerials.h"
#include "TextPrinting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr double PointsPerMm = 72 / 25.4;
constexpr double MinPalletTextMm = 7, MinNameTextMm = 3;
constexpr double MinQrMm = 30, MinBarHeightMm = 32;
constexpr double MinModuleMm = 0.495, MaxModuleMm = 1.016;
constexpr int SsccSymbolModules = 156; // start C, FNC1, ten pairs of digits, check, stop
const QString Prefix = QStringLiteral("4601234");

double mm(double points) {
    return points / PointsPerMm;
}

// A text of `length` characters repeating a pattern: wide Cyrillic capitals, Latin, digits and
// blanks, so that a line breaks both between words and inside a long one.
QString textOf(int length, const QString& pattern) {
    QString text;
    while (text.size() < length)
        text += pattern;
    return text.left(length).trimmed().isEmpty() ? QStringLiteral("Ж") : text.left(length);
}

const QString WideNumber = QStringLiteral("ЩШЖ-Ю№W0457/");
const QString WideCustomer = QStringLiteral("ООО «ЩИТ-ЖЕЛЕЗОБЕТОН-ШМ» ");

struct LayoutCase {
    const char* name;
    int pallets;
    int numberLength, customerLength; // 0: the label's own number, 1 to 100 over the labels
    bool sscc;
};

const LayoutCase Cases[] = {
    {"OnePallet", 1, 1, 100, true},          {"NinePallets", 9, 100, 1, true},
    {"TenPalletsNoSscc", 10, 50, 50, false}, {"NinetyNinePallets", 99, 100, 100, true},
    {"HundredPallets", 100, 0, 0, true},     {"NineHundredNinetyNine", 999, 100, 100, true},
    {"Thousand", 1000, 100, 100, true},
};

struct LayoutParam {
    LayoutCase order;
    TLabelLayout layout;
    const char* layoutName;
};

void PrintTo(const LayoutParam& param, std::ostream* out) {
    *out << param.order.name << " on " << param.layoutName;
}

std::vector<LayoutParam> layoutParams() {
    std::vector<LayoutParam> params;
    const std::pair<TLabelLayout, const char*> layouts[] = {
        {TLabelLayout::A6, "A6"}, {TLabelLayout::Inch4x6, "Inch4x6"}, {TLabelLayout::A4x4, "A4x4"}};
    for (const LayoutCase& c : Cases) {
        for (const auto& [layout, name] : layouts)
            params.push_back({c, layout, name});
    }
    return params;
}

// Where the labels of a layout lie on a page, in the order they fill it.
std::vector<QRectF> cellsOf(TLabelLayout layout) {
    if (layout == TLabelLayout::A6)
        return {QRectF(0, 0, 105 * PointsPerMm, 148 * PointsPerMm)};
    if (layout == TLabelLayout::Inch4x6)
        return {QRectF(0, 0, 288, 432)};
    const double w = 105 * PointsPerMm, h = 148.5 * PointsPerMm;
    return {QRectF(0, 0, w, h), QRectF(w, 0, w, h), QRectF(0, h, w, h), QRectF(w, h, w, h)};
}

// The labels of an order as the database would give them: sizes of one to eight per pallet
// (past six the label counts them), colour names short and long.
std::vector<TPalletLabel> orderLabels(const LayoutCase& c) {
    std::vector<TPalletLabel> labels;
    for (int i = 0; i < c.pallets; ++i) {
        TPalletLabel label;
        const int nameLength = c.numberLength ? c.numberLength : i % 100 + 1;
        const int customerLength = c.customerLength ? c.customerLength : 100 - i % 100;
        label.orderNumber = textOf(nameLength, WideNumber);
        label.customer = textOf(customerLength, WideCustomer);
        label.palletKey = 1000 + i;
        label.number = i + 1;
        label.count = c.pallets;
        label.colourCode = i % 2 ? QStringLiteral("RAL 9010") : QStringLiteral("RAL 1015");
        label.colourName = i % 3 ? QStringLiteral("Светлая слоновая кость")
                                 : QStringLiteral("Тёмно-серый графит с металлическим отливом и "
                                                  "мелкой фактурой");
        for (int s = 0; s <= i % 8; ++s) {
            label.sizes.push_back({3000 - 250 * s, 1200 - 100 * s, 10 + s});
            label.sheets += 10 + s;
        }
        label.weight = 100.4 + 7 * i;
        label.date = QDate(2026, 3, 5);
        if (c.sscc)
            label.sscc = ComposeSscc(Prefix, 1 + i);
        labels.push_back(label);
    }
    return labels;
}

QString withoutBlanks(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

bool toolsPresent() {
    for (const char* tool : {"pdftotext", "pdftoppm", "zbarimg", "qpdf"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

// The text pdftotext reads in one place of every page, each page's in turn, its lines as they
// are (in reading order pdftotext would join a word broken after a hyphen and drop the hyphen).
QStringList croppedPageTexts(const QString& pdf, const QRectF& area) {
    QProcess process;
    process.start(QStandardPaths::findExecutable("pdftotext"),
                  {"-layout", "-x", QString::number(int(area.left())), "-y",
                   QString::number(int(area.top())), "-W",
                   QString::number(int(std::ceil(area.width()))), "-H",
                   QString::number(int(std::ceil(area.height()))), pdf, "-"});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A page rendered as a scanner of a 203 dpi label printer's output sees it: one bit a dot.
QString monoPicture(const QString& pdf, int page, const QString& folder) {
    const QString prefix = folder + QStringLiteral("/mono-%1").arg(page);
    QProcess process;
    process.start(QStandardPaths::findExecutable("pdftoppm"),
                  {"-r", "203", "-mono", "-singlefile", "-f", QString::number(page), "-l",
                   QString::number(page), pdf, prefix});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return prefix + ".pbm";
}

QString decoderScript() {
    return QStringLiteral(KORVANE_LABELS_TEST_DIR "/decode_codes.py");
}

// The codes ZXing-C++ reads on each picture, by format ("QRCode", "Code128"); nothing where
// Debian's python3-zxing-cpp is not installed.
std::optional<QHash<QString, QMultiHash<QString, QString>>>
zxingCodes(const QStringList& pictures) {
    if (!QFileInfo::exists("/usr/bin/python3"))
        return std::nullopt;
    QProcess process;
    process.start("/usr/bin/python3", QStringList{decoderScript()} + pictures);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() == 3)
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    QHash<QString, QMultiHash<QString, QString>> codes;
    for (const QString& picture : pictures) {
        QMultiHash<QString, QString>& found = codes[picture];
        for (const QJsonValue& code : json.value(picture).toArray())
            found.insert(code["format"].toString(), code["text"].toString());
    }
    return codes;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The GS1 element string of an SSCC as a decoder gives it, without a GS1 mark it may put first.
QString elementString(QString decoded) {
    return decoded.remove(QStringLiteral("]C1"));
}

class LabelLayoutTest : public ::testing::TestWithParam<LayoutParam> {
protected:
    void SetUp() override {
        if (!toolsPresent())
            GTEST_SKIP() << "poppler-utils, qpdf and zbar-tools are needed to read labels back";
        QLocale::setDefault(QLocale::c());
        labels = orderLabels(GetParam().order);
        cells = cellsOf(GetParam().layout);
        pdf = folder.filePath("labels.pdf");
        TPalletLabels::write(labels, pdf, {GetParam().layout, 1});
    }

    int pageOf(size_t label) const { return int(label / cells.size()) + 1; }
    const QRectF& cellOf(size_t label) const { return cells[label % cells.size()]; }

    // The labels whose codes are decoded: all of them, or for the largest orders the first, the
    // last and a few between.
    std::set<size_t> decodedLabels() const {
        const size_t n = labels.size();
        if (n <= 100)
            return [n] {
                std::set<size_t> all;
                for (size_t i = 0; i < n; ++i)
                    all.insert(i);
                return all;
            }();
        return {0, 1, 2, n / 3, n / 2, 2 * n / 3, n - 3, n - 2, n - 1};
    }

    QTemporaryDir folder;
    QString pdf;
    std::vector<TPalletLabel> labels;
    std::vector<QRectF> cells;
};

// What pdftotext reads within each label: its number and the order's, whole.
TEST_P(LabelLayoutTest, EveryLabelShowsItsPalletNumberOrderAndCustomerWhole) {
    QList<QStringList> bySlot; // each place of a page, then each page
    for (const QRectF& cell : cells)
        bySlot << croppedPageTexts(pdf, cell);
    const int pages = int((labels.size() + cells.size() - 1) / cells.size());
    for (const QStringList& slot : bySlot)
        ASSERT_EQ(slot.size(), pages);
    for (size_t i = 0; i < labels.size(); ++i) {
        const TPalletLabel& label = labels[i];
        const QString read = withoutBlanks(bySlot[int(i % cells.size())][pageOf(i) - 1]);
        SCOPED_TRACE(QString("label %1").arg(i + 1).toStdString());
        for (const QString& expected :
             {QString("Поддон %1 из %2").arg(label.number).arg(label.count),
              "Заявка № " + label.orderNumber, label.customer})
            EXPECT_TRUE(read.contains(withoutBlanks(expected)))
                << expected.toStdString() << "\nnot in\n"
                << read.toStdString();
    }
}

// The texts of pages `first` to `last` as Ghostscript's txtwrite reads them, one file a page.
QStringList ghostscriptPageTexts(const QString& pdf, const QString& folder, int first, int last) {
    QProcess process;
    process.start(QStandardPaths::findExecutable("gs"),
                  {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                   QString("-dFirstPage=%1").arg(first), QString("-dLastPage=%1").arg(last),
                   QString("-sOutputFile=%1/gs-%2-%d.txt").arg(folder).arg(first), pdf});
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return {"gs failed: " + QString::fromUtf8(process.readAllStandardError())};
    QStringList texts;
    for (int page = 1; page <= last - first + 1; ++page) {
        QFile file(folder + QString("/gs-%1-%2.txt").arg(first).arg(page));
        texts << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    }
    return texts;
}

// Ghostscript reads the same texts: each label's "Поддон N из M"; on a page of one label, its
// order and customer whole. (Of the largest orders the first 50 pages and the last: Ghostscript
// takes a second for 40 pages.)
TEST_P(LabelLayoutTest, GhostscriptReadsTheLabelsTextsToo) {
    if (QStandardPaths::findExecutable("gs").isEmpty())
        GTEST_SKIP() << "Ghostscript is not installed";
    const int pages = int((labels.size() + cells.size() - 1) / cells.size());
    std::map<int, QString> texts;
    const int head = std::min(pages, 50);
    const QStringList first = ghostscriptPageTexts(pdf, folder.path(), 1, head);
    ASSERT_EQ(first.size(), head) << first.value(0).toStdString();
    for (int page = 1; page <= head; ++page)
        texts[page] = first[page - 1];
    if (pages > head)
        texts[pages] = ghostscriptPageTexts(pdf, folder.path(), pages, pages).value(0);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (!texts.count(pageOf(i)))
            continue;
        const TPalletLabel& label = labels[i];
        const QString page = texts[pageOf(i)];
        SCOPED_TRACE(QString("label %1").arg(i + 1).toStdString());
        EXPECT_TRUE(page.contains(QString("Поддон %1 из %2").arg(label.number).arg(label.count)))
            << page.toStdString();
        if (cells.size() == 1) {
            EXPECT_TRUE(
                withoutBlanks(page).contains(withoutBlanks("Заявка № " + label.orderNumber)));
            EXPECT_TRUE(withoutBlanks(page).contains(withoutBlanks(label.customer)));
        }
    }
}

// From the content streams: "Поддон N из M" 7 mm high or more, the order and the customer 3 mm
// or more and whole, the QR code 30 mm or more, the GS1-128 bars 32 mm tall with their
// X-dimension within GS1's bounds and their human-readable line under them.
TEST_P(LabelLayoutTest, TextsAndCodesHaveTheSizesALoaderAndAScannerNeed) {
    const QList<PdfPageContents> pages = readPdfContents(pdf);
    ASSERT_EQ(size_t(pages.size()), (labels.size() + cells.size() - 1) / cells.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        const TPalletLabel& label = labels[i];
        const PdfPageContents& page = pages[pageOf(i) - 1];
        const QRectF cell = cellOf(i);
        SCOPED_TRACE(QString("label %1").arg(i + 1).toStdString());
        QList<PdfTextRun> runs;
        for (const PdfTextRun& run : page.texts) {
            if (cell.contains(run.baseline))
                runs << run;
        }
        const QList<PdfTextLine> lines = pdfTextLines(runs);
        qsizetype palletLine = -1;
        for (qsizetype k = 0; k < lines.size() && palletLine < 0; ++k) {
            if (lines[k].text.startsWith("Поддон "))
                palletLine = k;
        }
        ASSERT_GE(palletLine, 0);
        QString pallet = lines[palletLine].text;
        double palletSize = lines[palletLine].size;
        if (palletLine + 1 < lines.size() && lines[palletLine + 1].text.startsWith("из ")) {
            pallet += " " + lines[palletLine + 1].text; // "Поддон N" over "из M"
            palletSize = std::min(palletSize, lines[palletLine + 1].size);
        }
        EXPECT_EQ(pallet, QString("Поддон %1 из %2").arg(label.number).arg(label.count));
        EXPECT_GE(mm(palletSize), MinPalletTextMm);
        // Above it the order and the customer only, each line 3 mm high or more.
        QString header;
        for (qsizetype k = 0; k < palletLine; ++k) {
            header += lines[k].text;
            EXPECT_GE(mm(lines[k].size), MinNameTextMm) << lines[k].text.toStdString();
        }
        EXPECT_EQ(withoutBlanks(header),
                  withoutBlanks("Заявка № " + label.orderNumber) + withoutBlanks(label.customer));

        QRectF qr, bars;
        QList<QRectF> barList;
        for (const QRectF& r : page.darkRects) {
            if (!cell.contains(r.center()))
                continue;
            if (mm(r.height()) < 15) {
                qr = qr.united(r);
            } else {
                bars = bars.united(r);
                barList << r;
            }
        }
        EXPECT_GE(mm(qr.width()), MinQrMm);
        EXPECT_NEAR(qr.width(), qr.height(), 0.05 * PointsPerMm);
        EXPECT_TRUE(cell.contains(qr));
        if (label.sscc.isEmpty()) {
            EXPECT_TRUE(barList.isEmpty());
            continue;
        }
        ASSERT_FALSE(barList.isEmpty());
        double module = barList.first().width();
        for (const QRectF& bar : barList) {
            module = std::min(module, bar.width());
            EXPECT_GE(mm(bar.height()), MinBarHeightMm);
        }
        EXPECT_GE(mm(module), MinModuleMm);
        EXPECT_LE(mm(module), MaxModuleMm);
        for (const QRectF& bar : barList) {
            const double modules = bar.width() / module;
            EXPECT_NEAR(modules, std::round(modules), 0.02);
        }
        EXPECT_NEAR(bars.width() / module, SsccSymbolModules, 0.05);
        // The quiet zones, ten modules at each side, within the label.
        EXPECT_TRUE(cell.contains(bars.adjusted(-10 * module, 0, 10 * module, 0)));
        EXPECT_GT(bars.top(), qr.bottom());
        bool readable = false;
        for (const PdfTextLine& line : lines) {
            if (line.text == "SSCC (00) " + label.sscc)
                readable = line.baseline.y() > bars.bottom() && cell.contains(line.baseline);
        }
        EXPECT_TRUE(readable) << "no \"SSCC (00) " << label.sscc.toStdString()
                              << "\" under the bars";
    }
}

// pdftotext's words: each inside its label, none over another, none over a code or its quiet
// zone (and none within a millimetre above the bars).
TEST_P(LabelLayoutTest, NoWordRunsOverAnotherOrOverACodeOrOutOfItsLabel) {
    const QList<QList<PdfWord>> words = pdfPageWords(pdf);
    const QList<PdfPageContents> pages = readPdfContents(pdf);
    ASSERT_EQ(words.size(), pages.size());
    const size_t perPage = cells.size();
    for (qsizetype p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(QString("page %1").arg(p + 1).toStdString());
        QList<QRectF> codes; // each label's QR code with 4 modules around it, its bars with 10
        for (const QRectF& cell : cells) {
            QRectF qr, bars;
            for (const QRectF& r : pages[p].darkRects) {
                if (!cell.contains(r.center()))
                    continue;
                QRectF& code = mm(r.height()) < 15 ? qr : bars;
                code = code.united(r);
            }
            if (!qr.isNull())
                codes << qr.adjusted(-0.6 * PointsPerMm, -0.6 * PointsPerMm, 0.6 * PointsPerMm,
                                     0.6 * PointsPerMm);
            if (!bars.isNull())
                codes << bars.adjusted(-5 * PointsPerMm, -PointsPerMm, 5 * PointsPerMm, 0);
        }
        const QList<PdfWord>& page = words[p];
        for (qsizetype a = 0; a < page.size(); ++a) {
            const QRectF box(QPointF(page[a].xMin, page[a].yMin),
                             QPointF(page[a].xMax, page[a].yMax));
            const QRectF inner = box.adjusted(0.3, 0.3, -0.3, -0.3);
            bool inCell = false;
            for (size_t c = 0; c < perPage; ++c)
                inCell = inCell || cells[c].adjusted(1, 1, -1, -1).contains(box);
            EXPECT_TRUE(inCell) << page[a].text.toStdString();
            for (const QRectF& code : codes)
                EXPECT_FALSE(code.intersects(inner)) << page[a].text.toStdString();
            for (qsizetype b = a + 1; b < page.size(); ++b) {
                const QRectF other(QPointF(page[b].xMin, page[b].yMin),
                                   QPointF(page[b].xMax, page[b].yMax));
                EXPECT_FALSE(inner.intersects(other.adjusted(0.3, 0.3, -0.3, -0.3)))
                    << page[a].text.toStdString() << " over " << page[b].text.toStdString();
            }
        }
    }
}

// Both decoders read every code of the pages decoded exactly as the label means it, Cyrillic
// included, from one bit a dot at 203 dpi.
TEST_P(LabelLayoutTest, TwoDecodersReadEveryCodeExactlyAt203DpiOneBit) {
    std::set<int> pages;
    for (size_t i : decodedLabels())
        pages.insert(pageOf(i));
    QStringList pictures;
    QHash<QString, int> pageOfPicture;
    for (int page : pages) {
        const QString picture = monoPicture(pdf, page, folder.path());
        ASSERT_FALSE(picture.isEmpty()) << "page " << page;
        pictures << picture;
        pageOfPicture.insert(picture, page);
    }
    const auto zxing = zxingCodes(pictures);
    if (!zxing)
        ADD_FAILURE() << "ZXing-C++ (python3-zxing-cpp for /usr/bin/python3) is not installed";
    for (const QString& picture : pictures) {
        const int page = pageOfPicture.value(picture);
        SCOPED_TRACE(QString("page %1").arg(page).toStdString());
        QStringList texts, ssccs;
        for (size_t i = size_t(page - 1) * cells.size();
             i < std::min(labels.size(), size_t(page) * cells.size()); ++i) {
            texts << LabelCodeText(labels[i]);
            if (!labels[i].sscc.isEmpty())
                ssccs << "00" + labels[i].sscc;
        }
        EXPECT_EQ(sorted(decodeCodes(picture, "qrcode", "KORVANE PALLET")), sorted(texts));
        QStringList zbarSsccs;
        for (const QString& code : decodeCodes(picture, "code128"))
            zbarSsccs << elementString(code);
        EXPECT_EQ(sorted(zbarSsccs), sorted(ssccs));
        if (zxing) {
            const QMultiHash<QString, QString>& found = zxing->value(picture);
            EXPECT_EQ(sorted(found.values("QRCode")), sorted(texts));
            QStringList zxingSsccs;
            for (const QString& code : found.values("Code128"))
                zxingSsccs << elementString(code);
            EXPECT_EQ(sorted(zxingSsccs), sorted(ssccs));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, LabelLayoutTest, ::testing::ValuesIn(layoutParams()),
                         [](const ::testing::TestParamInfo<LayoutParam>& info) {
                             return std::string(info.param.order.name) + "_" +
                                    info.param.layoutName;
                         });

} // namespace

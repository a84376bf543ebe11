#include "PdfPages.h"
#include "ReportFixture.h"

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>
#include <algorithm>
#include <cmath>

// The printed layout page as a loader reads it, on orders of generated pallets: texts of 9 points
// or more whatever the comments are, no text over another or over the drawing's lines, the whole
// comment printed; and the workbook printed by LibreOffice a pallet a page past the breaks a
// sheet can hold.

using namespace korvane;
using namespace korvane::test;

namespace {

bool haveTools(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

// The least size text is shown at in a PDF file's content streams, in points: the font size
// times the vertical scale of the text matrix and the transformations in force (qpdf --qdf lays
// the streams out uncompressed, an operator a line).
double smallestTextSize(const QString& pdf, const QString& folder) {
    const QString plain = folder + "/plain.pdf";
    QProcess qpdf;
    qpdf.start("qpdf", {"--qdf", "--object-streams=disable", pdf, plain});
    if (!qpdf.waitForFinished(120000) || (qpdf.exitCode() != 0 && qpdf.exitCode() != 3))
        return -1;
    QFile file(plain);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    double smallest = 1e9, fontSize = 0;
    QTransform ctm, textMatrix;
    std::vector<QTransform> saved;
    const auto numbers = [](const QList<QByteArray>& words, int count) {
        std::vector<double> values;
        for (int i = int(words.size()) - 1 - count; i < int(words.size()) - 1; ++i)
            values.push_back(i >= 0 ? words[i].toDouble() : 0);
        return values;
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line == "stream") { // a page's content starts from the default state
            ctm = QTransform();
            saved.clear();
            continue;
        }
        const QList<QByteArray> words = line.split(' ');
        const QByteArray op = words.last();
        if (op == "q") {
            saved.push_back(ctm);
        } else if (op == "Q" && !saved.empty()) {
            ctm = saved.back();
            saved.pop_back();
        } else if (op == "cm" && words.size() == 7) {
            const auto m = numbers(words, 6);
            ctm = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]) * ctm;
        } else if (op == "Tf" && words.size() >= 3) {
            fontSize = words[words.size() - 2].toDouble();
        } else if (op == "Tm" && words.size() == 7) {
            const auto m = numbers(words, 6);
            textMatrix = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        } else if (op == "BT") {
            textMatrix = QTransform();
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            const QTransform full = textMatrix * ctm;
            smallest = std::min(smallest, fontSize * std::hypot(full.m21(), full.m22()));
        }
    }
    return smallest;
}

// Where the block's table ends on a page: the top of its "ИТОГО:" row.
double LowestTableWord(const QList<PdfWord>& words) {
    for (const PdfWord& w : words) {
        if (w.text == "ИТОГО:")
            return w.yMin;
    }
    return 1e9;
}

bool overlap(const PdfWord& a, const PdfWord& b, double inset) {
    return std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > 2 * inset &&
           std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > 2 * inset;
}

// Pages of the PDF painted without their texts (Ghostscript's -dFILTERTEXT), at 72 dpi: a pixel
// a point.
QList<QImage> inkWithoutTexts(const QString& pdf, const QString& folder) {
    QProcess gs;
    gs.start("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dFILTERTEXT", "-sDEVICE=pnggray",
                    "-r72", "-sOutputFile=" + folder + "/ink-%d.png", pdf});
    QList<QImage> pages;
    if (!gs.waitForFinished(120000) || gs.exitCode() != 0)
        return pages;
    for (int page = 1; QFile::exists(folder + QString("/ink-%1.png").arg(page)); ++page)
        pages << QImage(folder + QString("/ink-%1.png").arg(page));
    return pages;
}

// The darkest pixel within a word's box, its edges left out.
int inkUnder(const QImage& page, const PdfWord& word, double inset) {
    int darkest = 255;
    for (int y = int(std::ceil(word.yMin + inset)); y < int(word.yMax - inset); ++y) {
        for (int x = int(std::ceil(word.xMin + inset)); x < int(word.xMax - inset); ++x) {
            if (x >= 0 && y >= 0 && x < page.width() && y < page.height())
                darkest = std::min(darkest, qGray(page.pixel(x, y)));
        }
    }
    return darkest;
}

class LayoutPageTest : public ReportTest {
protected:
    // A comment of whole words, so that wrapping never breaks one, of `length` characters.
    static QString comment(int length, quint32 seed) {
        static const QStringList words = {"Сложить", "аккуратно", "прокладки",    "между",
                                          "рядами",  "не",        "кантовать",    "беречь",
                                          "от",      "влаги",     "угол",         "защитить",
                                          "плёнкой", "ЗАКАЗЧИК",  "предупреждён", "№4512"};
        QRandomGenerator random(seed);
        QString text;
        while (text.size() < length)
            text += words[int(random.bounded(words.size()))] + ' ';
        text.truncate(length);
        return text.trimmed();
    }

    // An order of one pallet of `bands` positions of generated sizes, one of them with the
    // comment; returns the comment as the contents show it.
    QString generatedPallet(int bands, int commentLength, quint32 seed) {
        QRandomGenerator random(seed);
        customer = addCustomer("ООО \"Кровля и фасад\"");
        const int order = addOrder(QString("Г-%1-%2").arg(bands).arg(commentLength), customer);
        const int pallet = addPallet(Ral7016, 3000, 1200);
        const QString text = comment(commentLength, seed);
        const int commented = int(random.bounded(bands));
        for (int b = 0; b < bands; ++b) {
            const int length = 900 + 100 * int(random.bounded(22));
            const int width = 190 + 10 * int(random.bounded(100));
            place(pallet,
                  addPosition(order, Ral7016, length, width, 1 + int(random.bounded(30)),
                              b == commented ? text : QString()),
                  width <= 400 && b % 3 == 1 ? QString("Повернуть на 90 град.") : QString());
        }
        selectOrder(order);
        return text;
    }

    int customer = 0;
};

TEST_P(LayoutPageTest,
       TextsPrintAtNinePointsOrMoreApartFromEachOtherAndTheDrawingWithTheWholeComment) {
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "the page is the same on both engines";
    if (!haveTools({"qpdf", "pdftotext", "gs"}))
        GTEST_SKIP() << "qpdf, poppler-utils or ghostscript is not installed";
    const struct {
        int bands, commentLength;
    } cases[] = {{1, 0},    {1, 1000}, {2, 60},  {3, 120}, {4, 200},  {6, 0},
                 {6, 1000}, {8, 500},  {10, 60}, {12, 0},  {12, 1000}};
    quint32 seed = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 bands, a comment of %2 characters")
                         .arg(c.bands)
                         .arg(c.commentLength)
                         .toStdString());
        const QString text = generatedPallet(c.bands, c.commentLength, ++seed);
        QTemporaryDir work;
        const QString pdf = work.filePath("page.pdf");
        ASSERT_TRUE(report(AllPallets, 0, pdf)) << failure.toStdString();

        EXPECT_GE(smallestTextSize(pdf, work.path()), 9.0);

        const QList<QList<PdfWord>> pages = pdfPageWords(pdf);
        const QList<QImage> ink = inkWithoutTexts(pdf, work.path());
        ASSERT_EQ(ink.size(), pages.size());
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const QList<PdfWord>& words = pages[p];
            for (qsizetype i = 0; i < words.size(); ++i) {
                for (qsizetype j = i + 1; j < words.size(); ++j)
                    EXPECT_FALSE(overlap(words[i], words[j], 0.5))
                        << "page " << p + 1 << ": \"" << words[i].text.toStdString() << "\" over \""
                        << words[j].text.toStdString() << '"';
                // Cell borders and the drawing's lines pass beside a word, not through it.
                EXPECT_GT(inkUnder(ink[p], words[i], 1.5), 160)
                    << "page " << p + 1 << ": \"" << words[i].text.toStdString()
                    << "\" over a line or picture at " << words[i].xMin << "," << words[i].yMin;
            }
        }

        // The comment column's words, from the table's heading down, line after line.
        QString printed;
        for (const QList<PdfWord>& words : pages) {
            const auto heading = std::find_if(words.begin(), words.end(), [](const PdfWord& w) {
                return w.text == "Комментарий";
            });
            if (heading == words.end())
                continue;
            QList<PdfWord> column;
            for (const PdfWord& w : words) {
                if (w.xMin >= heading->xMin - 1 && w.yMin > heading->yMax &&
                    w.yMax < LowestTableWord(words))
                    column << w;
            }
            std::sort(column.begin(), column.end(), [](const PdfWord& a, const PdfWord& b) {
                return std::abs(a.yMin - b.yMin) > 1 ? a.yMin < b.yMin : a.xMin < b.xMin;
            });
            for (const PdfWord& w : column)
                printed += w.text;
        }
        EXPECT_TRUE(printed.contains(QString(text).remove(QRegularExpression("\\s"))))
            << "the comment is not printed whole";
    }
}

// A sheet holds at most 1,026 manual page breaks (LibreOffice and Excel keep 1,023 of ours):
// past them the workbook's blocks go on in a next sheet, and every pallet still prints on a page
// of its own.
TEST_P(LayoutPageTest, LibreOfficePrintsAPalletAPageForFifteenHundredPallets) {
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "the workbook is the same on both engines";
    QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    constexpr int Pallets = 1500;
    customer = addCustomer("ООО \"Ромашка\"");
    const int order = addOrder("СЗ-1500", customer);
    QList<OrderSeeder::Sheets> positions;
    for (int p = 0; p < Pallets; ++p)
        positions.append({order, Ral1015, 3000 - 50 * (p % 20), 250 + 10 * (p % 30), 4 + p % 7});
    seeder().addPositions(positions);
    const QList<int> keys = seeder().keys(
        QString("select ID from ApplicatePositions where ApplicateID = %1 order by ID").arg(order));
    ASSERT_EQ(keys.size(), Pallets);
    for (int p = 0; p < Pallets; ++p)
        place(addPallet(Ral1015, 3000, 1200), keys[p]);
    selectOrder(order);
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();

    QString errors;
    QFile pdf(printedByOffice(office, 900000, &errors));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << errors.toStdString();
    EXPECT_EQ(pdfPageCount(pdf.readAll()), Pallets);
    const QStringList pages = pdfPageTexts(pdf.fileName());
    if (!pages.isEmpty()) {
        ASSERT_EQ(pages.size(), Pallets);
        for (int i = 0; i < Pallets; ++i) {
            ASSERT_EQ(pages[i].count("Мастер:"), 1) << "page " << i + 1;
            ASSERT_TRUE(pages[i].contains(QString("Поддон %1").arg(i + 1))) << "page " << i + 1;
        }
    }
}

KORVANE_INSTANTIATE_ENGINES(LayoutPageTest);

} // namespace

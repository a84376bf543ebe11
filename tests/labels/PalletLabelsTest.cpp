/*
 * Prints pallet labels of a seeded order into a PDF and reads them back from outside: the page
 * text through the poppler tools, the QR and Code 128 symbols from rendered page pictures. The
 * fixture seeds one order with two pallets, and its helpers build the expected texts from the same
 * database, so a label is held against the pallet list rather than against fixed weights. SSCC
 * serials come from a counter table that outlives a single print, so the order of prints within a
 * test decides the numbers expected. Other tests go through the command line with a settings file,
 * and a last one checks the PDF's file name without a database.
 */
#include "PalletLabels.h"
#include "CliRunner.h"
#include "PdfContents.h"
#include "PdfPages.h"
#include "SsccSerials.h"
#include "TestDatabase.h"
#include "TextPrinting.h"

#include <QLocale>
#include <QTemporaryDir>

using namespace korvane;
using namespace korvane::test;

namespace {

// Colour keys as the seeder takes them; the labels show them as "RAL 1015" and so on, which is
// what the tests expect to read.
enum Colour { Ral1015 = 1, Ral7016 = 6, Ral9010 = 11 };

// A fixed print date, passed to the printing so that the label's "Дата: 05.03.2026" does not
// depend on the day the tests run.
const QDate Printed(2026, 3, 5);

// The GS1 check digit worked out from its definition: weights 3, 1, 3, ... from the right.
bool ssccCheckDigitHolds(const QString& sscc) {
    // Checked first, since the sum below reads the digits at 0 to 17.
    if (sscc.size() != 18)
        return false;
    // For 04601234000000001 the digits at even indexes weigh 3: (6 + 1 + 3 + 1) * 3 = 33; those at
    // odd ones weigh 1: 4 + 2 + 4 = 10. The sum 43 needs the check digit 7 to reach a multiple of
    // ten.
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += sscc[i].digitValue() * ((17 - i) % 2 == 1 ? 3 : 1);
    return (sum + sscc[17].digitValue()) % 10 == 0;
}

class PalletLabelsTest : public EngineTest {
protected:
    // Order "СЗ-17" of ООО "Ромашка": pallet 1 of RAL 1015 with 3000 x 1200 (10) and twice
    // 2000 x 600 (8 and 4); pallet 2 of RAL 7016 with 2500 x 1200 (5). Inserted out of list order.
    void SetUp() override {
        EngineTest::SetUp();
        // Formatting that goes through the default locale gives the same text on every machine.
        QLocale::setDefault(QLocale::c());
        const int customer = seeder().addCustomer("ООО \"Ромашка\"");
        order = seeder().addOrder("СЗ-17", "2026-03-02", customer, 2, 1000);
        // Grey goes in before beige, yet the list puts beige first: a label numbered by insertion
        // would fail the tests.
        grey = seeder().addPallet(Ral7016, 2500, 1200);
        beige = seeder().addPallet(Ral1015, 3000, 1200);
        seeder().place(beige, seeder().addPosition(order, Ral1015, 3000, 1200, 10));
        // Two positions of the same size on one pallet: the label must join them into one line of
        // 8 + 4 = 12 sheets.
        seeder().place(beige, seeder().addPosition(order, Ral1015, 2000, 600, 8), 2);
        seeder().place(beige, seeder().addPosition(order, Ral1015, 2000, 600, 4), 2);
        seeder().place(grey, seeder().addPosition(order, Ral7016, 2500, 1200, 5));
        pdf = folder.filePath("labels.pdf");
    }

    // The weight the pallet list shows for a pallet, whole kg.
    QString listedWeight(int pallet) {
        // Reopens the shared pallet query for the seeded order, so it holds for pallets of that
        // order only.
        dm().OpenPallets(order);
        for (dm().QPallets.first(); !dm().QPallets.eof(); dm().QPallets.next()) {
            if (dm().QPallets.asInteger("id") == pallet)
                return QString::number(qRound64(dm().QPallets.asFloat("W")));
        }
        // No number, so a pallet absent from the list cannot match a weight on a label.
        return "?";
    }

    QString codeText(int number, int count, const QString& colour, int sheets, int pallet,
                     const QString& sscc = QString()) {
        QString text = QString("KORVANE PALLET\nORDER=СЗ-17\nPALLET=%1\nPALLETS=%2\nCOLOR=%3\n"
                               "SHEETS=%4\nWEIGHT_KG=%5")
                           .arg(number)
                           .arg(count)
                           .arg(colour)
                           .arg(sheets)
                           .arg(listedWeight(pallet));
        return sscc.isEmpty() ? text : text + "\nSSCC=" + sscc;
    }

    // Returns the number of pallets labelled, not of pages. Each call writes the same PDF through
    // a new TPalletLabels, so what carries over between calls is in the database.
    int print(std::optional<int> pallet = std::nullopt, TLabelLayout layout = TLabelLayout::A6,
              const QString& prefix = QString()) {
        return TPalletLabels(connection()).print(order, pallet, pdf, {layout}, prefix, Printed);
    }

    // The codes of a symbology read on each page of the labels' PDF.
    QList<QStringList> pageCodes(const QString& symbology = "qrcode") {
        // Holds the page pictures while they are decoded and removes them on return. An empty
        // inner list stands for a page where nothing was read, so the outer index stays the page
        // number.
        QTemporaryDir pictures;
        QList<QStringList> pages;
        for (const QString& picture : pdfPagePictures(pdf, pictures.path(), 300))
            pages << decodeCodes(picture, symbology, "KORVANE PALLET");
        return pages;
    }

    // Text, page pictures and codes each need a different program; with one missing, the tests
    // that read labels back are skipped rather than failed.
    static bool toolsPresent() {
        return !QStandardPaths::findExecutable("pdftotext").isEmpty() &&
               !QStandardPaths::findExecutable("pdftoppm").isEmpty() &&
               !QStandardPaths::findExecutable("zbarimg").isEmpty();
    }

    // A new folder for each test, as the fixture is built anew: no PDF exists until the test
    // prints one.
    QTemporaryDir folder;
    QString pdf;
    int order = 0, beige = 0, grey = 0;
};

// Each page's texts appear in the given order, wherever the label breaks their lines.
void expectInOrder(const QString& shown, const QStringList& texts) {
    // Line breaks and runs of spaces become single spaces, so the expected texts must be written
    // with single spaces too.
    const QString page = shown.simplified();
    qsizetype at = 0;
    for (const QString& text : texts) {
        // The search starts behind the previous match, so a text that is on the page but too early
        // counts as missing. A miss leaves the position alone, and the texts after it are still
        // checked.
        const qsizetype found = page.indexOf(text, at);
        EXPECT_GE(found, 0) << "\"" << text.toStdString() << "\" after " << at << " in\n"
                            << page.toStdString();
        if (found >= 0)
            at = found + text.size();
    }
}

TEST_P(PalletLabelsTest, EveryPalletGetsALabelPageInListOrderWhoseCodeHoldsItsText) {
    if (!toolsPresent())
        GTEST_SKIP() << "poppler-utils and zbar-tools are needed to read the labels back";
    // These counts are asserted, not just expected, because the pages and codes are indexed below.
    ASSERT_EQ(print(), 2);
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 2);
    // 22 sheets are 10 + 8 + 4. The smaller size comes first although it was placed after the
    // larger.
    expectInOrder(pages[0],
                  {"Заявка № СЗ-17", "ООО \"Ромашка\"", "Поддон 1 из 2", "Цвет: RAL 1015",
                   "Светлая слоновая кость", "Листов: 22", "Вес: " + listedWeight(beige) + " кг",
                   "Дата: 05.03.2026", "2000 × 600 мм — 12 шт.", "3000 × 1200 мм — 10 шт."});
    expectInOrder(pages[1], {"Заявка № СЗ-17", "Поддон 2 из 2", "Цвет: RAL 7016", "Листов: 5",
                             "Вес: " + listedWeight(grey) + " кг", "2500 × 1200 мм — 5 шт."});
    EXPECT_FALSE(pages[0].contains("SSCC")); // no company prefix set
    const auto codes = pageCodes();
    ASSERT_EQ(codes.size(), 2);
    // Comparing whole lists also proves that the page carries exactly one QR code.
    EXPECT_EQ(codes[0], QStringList{codeText(1, 2, "RAL 1015", 22, beige)});
    EXPECT_EQ(codes[1], QStringList{codeText(2, 2, "RAL 7016", 5, grey)});
}

TEST_P(PalletLabelsTest, OnePalletKeepsItsListNumberAndFourLabelsShareAnA4Sheet) {
    if (!toolsPresent())
        GTEST_SKIP() << "poppler-utils and zbar-tools are needed to read the labels back";
    // Grey alone makes one page, but still says 2 of 2: number and count come from the whole
    // order, not from what is printed.
    ASSERT_EQ(print(grey), 1);
    QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1);
    expectInOrder(pages[0], {"Поддон 2 из 2", "RAL 7016"});

    // Three pallets more: five labels make a sheet of four and one of one.
    for (int i = 0; i < 3; ++i) {
        const int pallet = seeder().addPallet(Ral9010, 2000, 1000);
        seeder().place(pallet, seeder().addPosition(order, Ral9010, 2000, 1000, 3 + i));
    }
    ASSERT_EQ(print(std::nullopt, TLabelLayout::A4x4), 5);
    pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 2);
    const auto codes = pageCodes();
    ASSERT_EQ(codes.size(), 2);
    // The decoder's order within a sheet says nothing about the labels' places, so the numbers are
    // sorted before they are compared.
    QStringList numbers;
    for (const QString& code : codes[0])
        numbers << code.section('\n', 2, 2);
    numbers.sort();
    EXPECT_EQ(numbers, QStringList({"PALLET=1", "PALLET=2", "PALLET=3", "PALLET=4"}));
    ASSERT_EQ(codes[1].size(), 1);
    EXPECT_TRUE(codes[1][0].contains("PALLET=5\nPALLETS=5")) << codes[1][0].toStdString();
}

TEST_P(PalletLabelsTest, AGs1PrefixGivesEachLabelANewSsccFromTheDatabasesCounter) {
    if (!toolsPresent())
        GTEST_SKIP() << "poppler-utils and zbar-tools are needed to read the labels back";
    ASSERT_EQ(print(std::nullopt, TLabelLayout::A6, "4601234"), 2);
    // Reads the PDF anew at each call, so it shows the labels of the latest print.
    auto ssccs = [&] {
        QStringList found;
        for (QStringList page : pageCodes("code128")) {
            // zbarimg reads the leading FNC1 of GS1-128 as nothing or as its GS1 mark "]C1".
            for (QString& code : page)
                found << code.remove("]C1");
        }
        return found;
    };
    // (00), extension 0, the prefix, the counter's serial in 9 digits, the check digit.
    QStringList first = ssccs();
    ASSERT_EQ(first.size(), 2);
    for (const QString& data : first) {
        SCOPED_TRACE(data.toStdString());
        ASSERT_TRUE(data.startsWith("00"));
        EXPECT_TRUE(ssccCheckDigitHolds(data.mid(2)));
    }
    // The 17 digits after the leading 00, without the check digit, which was verified above.
    EXPECT_EQ(first[0].mid(2, 17), "04601234000000001");
    EXPECT_EQ(first[1].mid(2, 17), "04601234000000002");
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains("SSCC (00) " + first[1].mid(2))) << pages[1].toStdString();
    // The QR code holds the SSCC's 18 digits alone, without the 00 that the bar code puts before
    // them.
    EXPECT_EQ(pageCodes().value(0),
              QStringList{codeText(1, 2, "RAL 1015", 22, beige, first[0].mid(2))});

    // A reprint takes new serials; a database from before the counter gets its table back.
    ASSERT_EQ(print(grey, TLabelLayout::A6, "4601234"), 1);
    EXPECT_EQ(ssccs().value(0).mid(2, 17), "04601234000000003");
    // The next print must create the table again, and its count starts over at 1.
    exec("drop table SsccSerials");
    ASSERT_EQ(print(grey, TLabelLayout::A6, "4601234"), 1);
    EXPECT_EQ(ssccs().value(0).mid(2, 17), "04601234000000001");
}

TEST_P(PalletLabelsTest, FailuresNameTheirCauseAndWriteNothing) {
    struct Case {
        int order;
        std::optional<int> pallet;
        QString prefix, message;
    };
    // An order that exists but has no pallets, to tell that failure from an unknown order.
    const int empty =
        seeder().addOrder("Пустая", "2026-03-02", seeder().addCustomer("Без поддонов"), 2, 1000);
    // The last two prefixes break the rule in different ways: one has letters among its 7
    // characters, the other has 5 digits, one below the least allowed.
    const Case cases[] = {
        {999999, std::nullopt, "", "Заявка 999999 не найдена"},
        {empty, std::nullopt, "", QString("У заявки %1 нет поддонов").arg(empty)},
        {order, 999999, "", QString("Поддон 999999 не найден в заявке %1").arg(order)},
        {order, std::nullopt, "46012AB",
         "Префикс предприятия GS1 «46012AB» должен состоять из 6–12 цифр"},
        {order, std::nullopt, "12345",
         "Префикс предприятия GS1 «12345» должен состоять из 6–12 цифр"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            TPalletLabels(connection())
                .print(c.order, c.pallet, pdf, {TLabelLayout::A6}, c.prefix, Printed);
            ADD_FAILURE() << "printed";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Holds only because nothing in this test prints successfully into the fixture's new
        // folder.
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // A refused prefix takes no serial.
    EXPECT_TRUE(rows("select LastSerial from SsccSerials").isEmpty());
}

TEST_P(PalletLabelsTest, TheCommandLineWritesTheLabelsWithItsSettingsPrefix) {
    QTemporaryDir settingsFolder;
    const QString settings = writeSettings(settingsFolder, settingsFor(params()));
    {
        // In a block of its own, so that the file is closed and its line written out before the
        // command reads the settings.
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("GS1Prefix=4601234\r\n"); // the last section is [PROGSETTIG]
    }
    const CliResult done = runKorvane({"--settings", settings, "labels", QString::number(order),
                                       "--out", pdf, "--layout", "a4x4"});
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    // The output is the path and nothing else, so a script can take it as it is.
    EXPECT_EQ(done.out, pdf + "\n");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two labels share one A4 sheet; on A6 there would be two pages.
    EXPECT_EQ(pdfPageCount(file.readAll()), 1);
    // One serial for each of the two pallets shows that the prefix was taken from the settings, as
    // the command names none.
    EXPECT_EQ(scalar("select LastSerial from SsccSerials where ID = 1").toInt(), 2);

    // Bad options end with exit code 2: an unknown layout, copies above the limit of 4, copies
    // that are no number. An order that is not found ends with 1.
    for (const QStringList& bad : {QStringList{"--layout", "a5"}, QStringList{"--copies", "5"},
                                   QStringList{"--copies", "два"}}) {
        const CliResult refused = runKorvane(
            QStringList{"--settings", settings, "labels", QString::number(order), "--out", pdf} +
            bad);
        EXPECT_EQ(refused.exitCode, 2) << bad.join(' ').toStdString();
    }
    const CliResult missing =
        runKorvane({"--settings", settings, "labels", "999999", "--out", pdf});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("Заявка 999999 не найдена")) << missing.err.toStdString();
}

// The settings' layout and copies when the command names none, its options over them; a value
// the settings hold that is none of them is named.
TEST_P(PalletLabelsTest, TheCommandLineTakesLayoutAndCopiesFromItsOptionsOrTheSettings) {
    if (!pdfContentsReadable())
        GTEST_SKIP() << "qpdf is needed to read the pages' size";
    QTemporaryDir settingsFolder;
    QString settings = writeSettings(settingsFolder, settingsFor(params()));
    // Captures the path by reference, so it appends to whichever settings file is current when it
    // is called.
    auto setLabels = [&](const QByteArray& lines) {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(lines); // the last section is [PROGSETTIG]
    };
    setLabels("LabelLayout=4x6in\r\nLabelCopies=2\r\n");
    // With two pallets, the settings' 2 copies make 4 pages; one copy on A6 makes 2. The last case
    // names only the layout, so the settings' 2 copies still hold, and the 4 labels fill one A4
    // sheet.
    struct Case {
        QStringList options;
        int pages;
        // At 72 points to the inch, 4 by 6 inches are 288 by 432, and A6's 105 mm are 105 / 25.4 *
        // 72 = 297.638.
        QSizeF paper; // points
    } cases[] = {
        {{}, 4, QSizeF(288, 432)},
        {{"--layout", "a6", "--copies", "1"}, 2, QSizeF(297.638, 419.528)},
        {{"--layout", "a4x4"}, 1, QSizeF(595.276, 841.89)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const CliResult done = runKorvane(
            QStringList{"--settings", settings, "labels", QString::number(order), "--out", pdf} +
            c.options);
        ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
        const QList<PdfPageContents> pages = readPdfContents(pdf);
        ASSERT_EQ(pages.size(), c.pages);
        EXPECT_NEAR(pages[0].size.width(), c.paper.width(), 0.01);
        EXPECT_NEAR(pages[0].size.height(), c.paper.height(), 0.01);
    }
    // A second settings file, so that LabelCopies stands in it once and not beside the 2 of the
    // first.
    QTemporaryDir otherFolder;
    settings = writeSettings(otherFolder, settingsFor(params()));
    setLabels("LabelCopies=9\r\n");
    const CliResult refused =
        runKorvane({"--settings", settings, "labels", QString::number(order), "--out", pdf});
    // The same kind of mistake as a bad option, but found in the settings, it ends with 1 and not
    // 2.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("LabelCopies=9: ожидается число этикеток на поддон от 1 до 4"))
        << refused.err.toStdString();
}

// Two labels a pallet, one after the other, carry the same SSCC: the pallet's, taken once.
TEST_P(PalletLabelsTest, CopiesOfAPalletsLabelFollowEachOtherWithOneSscc) {
    if (!toolsPresent())
        GTEST_SKIP() << "poppler-utils and zbar-tools are needed to read the labels back";
    // Two copies of each label, yet the result is 2: it counts pallets, while the PDF has 4 pages.
    ASSERT_EQ(TPalletLabels(connection())
                  .print(order, std::nullopt, pdf, {TLabelLayout::A6, 2}, "4601234", Printed),
              2);
    const auto codes = pageCodes();
    ASSERT_EQ(codes.size(), 4);
    QStringList pallets;
    for (const QStringList& page : codes) {
        ASSERT_EQ(page.size(), 1);
        // Joins the pallet number and the SSCC of a page's code, as in "PALLET=1
        // SSCC=04601234000000001" with the check digit behind.
        pallets << page[0].section('\n', 2, 2) + " " + page[0].section('\n', 7, 7);
    }
    // Equal to the last digit, check digit included; the prefixes tested below leave that digit
    // out.
    EXPECT_EQ(pallets[0], pallets[1]);
    EXPECT_EQ(pallets[2], pallets[3]);
    EXPECT_TRUE(pallets[0].startsWith("PALLET=1 SSCC=04601234000000001"))
        << pallets[0].toStdString();
    EXPECT_TRUE(pallets[2].startsWith("PALLET=2 SSCC=04601234000000002"))
        << pallets[2].toStdString();
    // Four labels printed, two serials used.
    EXPECT_EQ(scalar("select LastSerial from SsccSerials where ID = 1").toInt(), 2);
}

// An order of 1,000 pallets written straight into the tables: each label numbered as the pallet
// list numbers it, of 1,000, and whole on the page.
TEST_P(PalletLabelsTest, AThousandPalletsAreNumberedOneToAThousandOfAThousand) {
    if (!toolsPresent())
        GTEST_SKIP() << "poppler-utils is needed to read the labels back";
    const int big = seeder().addOrder("БОЛЬШАЯ-1000", "2026-03-02",
                                      seeder().addCustomer("ООО «Тысяча поддонов»"), 2, 1000);
    // The sheets on a pallet run from 1 to 7 and round again, so neighbouring labels differ in
    // more than their number.
    for (int i = 0; i < 1000; ++i)
        seeder().place(seeder().addPallet(Ral9010, 2000, 1000),
                       seeder().addPosition(big, Ral9010, 2000, 1000, 1 + i % 7));
    // The labels as data, before anything is printed: a wrong number here is a fault of the
    // reading, one found only below is a fault of the page.
    const std::vector<TPalletLabel> labels =
        TPalletLabels(connection()).read(big, std::nullopt, Printed);
    ASSERT_EQ(labels.size(), 1000u);
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].number, int(i) + 1);
        EXPECT_EQ(labels[i].count, 1000);
    }
    ASSERT_EQ(TPalletLabels(connection())
                  .print(big, std::nullopt, pdf, {TLabelLayout::A6}, QString(), Printed),
              1000);
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1000);
    // The page text is searched as it was read, so the phrase must stand unbroken on one line even
    // with four-digit numbers.
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(pages[i].contains(QString("Поддон %1 из 1000").arg(i + 1))) << i + 1;
}

TEST(LabelsFileName, CarriesTheOrderNumberAsAFileNameCanHoldIt) {
    EXPECT_EQ(LabelsFileName("СК-114"), "Этикетки СК-114.pdf");
    // Outer spaces are dropped and the slash, which would start a folder, becomes an underscore.
    EXPECT_EQ(LabelsFileName(" 118/2 "), "Этикетки 118_2.pdf");
    // Each forbidden character gets an underscore of its own: the six after "c" leave six.
    EXPECT_EQ(LabelsFileName("a:b*c?\"<>|\\"), "Этикетки a_b_c______.pdf");
    // Without a number the space before it goes too.
    EXPECT_EQ(LabelsFileName(""), "Этикетки.pdf");
    // 255 Cyrillic letters are 510 bytes: shortened to what a file system's name holds.
    const QString name = LabelsFileName(QString(255, QChar(0x0416)));
    // The limit is in bytes, not letters. The words before the number take 17, the ellipsis 3 and
    // the extension 4, which leaves 231 of 255: room for at most 115 letters of two bytes.
    EXPECT_LE(name.toUtf8().size(), 255);
    // The cut falls between whole letters, is marked by the ellipsis and spares the extension.
    EXPECT_TRUE(name.endsWith("Ж….pdf")) << name.toStdString();
}

// Gives the TEST_P tests above their parameters; without it none of them would run. The file name
// test is a plain TEST and needs none.
KORVANE_INSTANTIATE_ENGINES(PalletLabelsTest);

} // namespace

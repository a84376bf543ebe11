#include "PdfPages.h"
#include "ReportFixture.h"
#include "SheetPdf.h"
#include "Worksheet.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace korvane;
using namespace korvane::test;

namespace {

const QString Underline = "_____________";
constexpr qint64 EmuPerPixel = 9525;

class LayoutReportTest : public ReportTest {
protected:
    // Order "СЗ-17" with two pallets: RAL 1015 carrying three positions and RAL 7016 five.
    // 53 sheets, 73.96 m2 in all.
    void addTwoPallets() {
        customer = addCustomer("ООО \"Ромашка\"");
        order = addOrder("СЗ-17", customer);
        // Inserted out of their report order; the report sorts them by colour code.
        second = addPallet(Ral7016, 3600, 1500);
        first = addPallet(Ral1015, 3000, 1200);
        place(first, addPosition(order, Ral1015, 3000, 1200, 10, "цоколь"),
              "Повернуть на 90 град.");                                        // 36 m2, 1 per row
        place(first, addPosition(order, Ral1015, 2000, 600, 8));               // 9.6 m2, 2 per row
        place(first, addPosition(order, Ral1015, 1500, 250, 20, "наличники")); // 7.5 m2, 4 per row
        place(second, addPosition(order, Ral7016, 1000, 300, 4));              // 1.2 m2, 4 per row
        place(second, addPosition(order, Ral7016, 1200, 350, 3));              // 1.26 m2, 3 per row
        place(second, addPosition(order, Ral7016, 2000, 700, 5));              // 7 m2, 2 per row
        place(second, addPosition(order, Ral7016, 2500, 1200, 2), "Повернуть на 90 град.");
        place(second, addPosition(order, Ral7016, 3600, 1500, 1)); // 5.4 m2
        selectOrder(order);
    }

    int customer = 0, order = 0, first = 0, second = 0;
};

TEST_P(LayoutReportTest, TwoPalletsOfThreeAndFiveRowsMakeBlocksAtRowsOneAndTwenty) {
    addTwoPallets();
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();

    const ReportSheet s = reportSheet();
    // First block, rows 1 to 19.
    const QStringList header = {
        "|Служебная записка №|СЗ-17",
        "|Подд.|3000 * 1200",
        "Под.№|1| Фиброцементные плиты",
        "Грузоотправитель:||",
        "Грузополучатель:|ООО \"Ромашка\"|",
        "Общий заказ:|53 шт./ 73.96 м2|",
        "Дата изготовления:|" + Underline + "|",
        "Номер партии, смена:|" + Underline + "|",
        "||",
        "Цвет|RAL 1015|(Светлая слоновая кость)",
    };
    for (int i = 0; i < header.size(); ++i)
        EXPECT_EQ(rowText(s, 1 + i, 3), header[i]) << "row " << 1 + i;
    EXPECT_EQ(rowText(s, 11), "Длина|Ширина|Толщина|шт.|м2|К-во в 1 ряду|Комментарий");
    // Smallest length x width x pieces per row first.
    EXPECT_EQ(rowText(s, 12), "1500|250|8|20|7.5|4|наличники ");
    EXPECT_EQ(rowText(s, 13), "2000|600|8|8|9.6|2|");
    EXPECT_EQ(rowText(s, 14), "3000|1200|8|10|36|1|цоколь Повернуть на 90 град.");
    EXPECT_EQ(s.text(15, 1), "ИТОГО:");
    EXPECT_EQ(s.value(15, 4), QVariant(38.0));
    EXPECT_NEAR(s.value(15, 5).toDouble(), 53.1, 1e-9);
    EXPECT_EQ(s.value(15, 5).typeId(), QMetaType::Double);
    EXPECT_EQ(rowText(s, 16, 2), "Контроллер ОТКиЛ|" + Underline);
    EXPECT_EQ(rowText(s, 17, 2), "Оператор:|" + Underline);
    EXPECT_EQ(rowText(s, 18, 2), "Мастер:|" + Underline);
    EXPECT_EQ(rowText(s, 19, 8), "|||||||");

    // Second block from row 20 (1 + 16 + 3); its table spans rows 30 to 35.
    EXPECT_EQ(s.text(20, 2), "Служебная записка №");
    EXPECT_EQ(s.text(21, 3), "3600 * 1500");
    EXPECT_EQ(rowText(s, 22, 3), "Под.№|2| Фиброцементные плиты");
    EXPECT_EQ(rowText(s, 29, 3), "Цвет|RAL 7016|(Антрацитово-серый)");
    EXPECT_EQ(s.text(30, 1), "Длина");
    EXPECT_EQ(rowText(s, 31), "1000|300|8|4|1.2|4|");
    EXPECT_EQ(rowText(s, 32), "1200|350|8|3|1.3|3|");
    EXPECT_EQ(rowText(s, 35), "3600|1500|8|1|5.4|1|");
    EXPECT_EQ(s.text(36, 1), "ИТОГО:");
    EXPECT_EQ(s.value(36, 4), QVariant(15.0));
    EXPECT_NEAR(s.value(36, 5).toDouble(), 20.9, 1e-9);
    EXPECT_EQ(s.text(39, 1), "Мастер:");
    EXPECT_EQ(s.lastRow(), 39);

    EXPECT_EQ(s.layout.merges, (QStringList{"C3:H3", "C22:H22"}));
    for (int row : {11, 14, 30, 35}) {
        for (int column = 1; column <= 8; ++column)
            EXPECT_EQ(s.layout.cell(row, column).thinBorder, column <= 7) << row << "," << column;
    }
    for (int row : {10, 15, 29, 36})
        EXPECT_FALSE(s.layout.cell(row, 1).thinBorder) << row;
    // The whole used range, blanks included, in Calibri 14 bold, left aligned.
    for (int row = 1; row <= 39; ++row) {
        for (int column = 1; column <= 8; ++column) {
            const XlsxCell cell = s.layout.cell(row, column);
            ASSERT_TRUE(s.layout.has(row, column)) << row << "," << column;
            EXPECT_TRUE(cell.fontName == "Calibri" && cell.fontSize == 14 && cell.bold &&
                        cell.alignment == "left")
                << row << "," << column;
        }
    }
    EXPECT_FALSE(s.layout.has(1, 9));
    EXPECT_GT(s.layout.columnWidths.value(1), s.layout.columnWidths.value(4));

    // The logo at the top left of each block, at the BMP's size, then the pallet's drawing in
    // the block's last row, ending within it.
    ASSERT_EQ(s.layout.pictures.size(), 4);
    for (int i = 0; i < 2; ++i) {
        const XlsxPicture& logo = s.layout.pictures[2 * i];
        EXPECT_EQ(logo.row, i == 0 ? 1 : 20);
        EXPECT_EQ(logo.column, 1);
        EXPECT_EQ(logo.rowOffset, 0);
        EXPECT_EQ(logo.columnOffset, 0);
        EXPECT_EQ(logo.width, QImage(logoFile("C.bmp")).width() * EmuPerPixel);
        EXPECT_EQ(logo.height, QImage(logoFile("C.bmp")).height() * EmuPerPixel);
        const XlsxPicture& drawing = s.layout.pictures[2 * i + 1];
        EXPECT_EQ(std::pair(drawing.row, drawing.toRow),
                  (i == 0 ? std::pair(19, 19) : std::pair(40, 40)));
    }

    EXPECT_EQ(prompts.texts(), QStringList{"Отчет сохранён в файл:\n" + out});
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Information);
    EXPECT_EQ(prompts.openedDocuments, QStringList{out});
    EXPECT_EQ(progress.events,
              (QStringList{"start", "max 2", "step", "step", "position 0", "end"}));
    EXPECT_FALSE(dm().ADOQuery1.isOpen());
    EXPECT_TRUE(dm().QPalletesfromExcel.isOpen());
}

TEST_P(LayoutReportTest, BlocksAreNumberedInListOrderOrShowTheCurrentPalletsNumber) {
    customer = addCustomer("Заказчик");
    order = addOrder("N-3", customer);
    const int white = addPallet(Ral9010, 2000, 1200);
    const int beige = addPallet(Ral1015, 2000, 1200);
    const int grey = addPallet(Ral7016, 2000, 1200);
    for (auto [pallet, colour] : {std::pair{white, Ral9010}, {beige, Ral1015}, {grey, Ral7016}})
        place(pallet, addPosition(order, colour, 2000, 1200, 5));
    selectOrder(order);

    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    ReportSheet s = reportSheet();
    const QStringList numbered = {"1|RAL 1015", "2|RAL 7016", "3|RAL 9010"};
    for (int block = 0; block < 3; ++block) {
        const int r = 1 + block * 17; // one contents row each
        EXPECT_EQ(s.text(r + 2, 2) + "|" + s.text(r + 9, 2), numbered[block]) << "block " << block;
    }

    // One pallet alone, under the number the main window shows.
    selectPallet(order, grey);
    const QString single = folder.filePath("single.xlsx");
    ASSERT_TRUE(report(OnePallet, 7, single)) << failure.toStdString();
    s = reportSheet(single);
    EXPECT_EQ(rowText(s, 3, 3), "Под.№|7| Фиброцементные плиты");
    EXPECT_EQ(s.text(10, 2), "RAL 7016");
    EXPECT_EQ(s.lastRow(), 16);
    EXPECT_EQ(s.layout.pictures.size(), 2); // the logo and the drawing
    EXPECT_EQ(progress.events.mid(7), (QStringList{"start", "max 1", "step", "position 0", "end"}));
}

TEST_P(LayoutReportTest, APalletWithoutContentsGetsTheTitleRowAloneAndZeroTotals) {
    addTwoPallets();
    selectPallet(order, first);
    // The pallet grid still shows the pallet, but its rows are gone (another calculation ran).
    exec(QString("delete from Solutions where PalleteID = %1").arg(first));

    ASSERT_TRUE(report(OnePallet, 1)) << failure.toStdString();
    const ReportSheet s = reportSheet();
    // Nothing of the pallet is found: the header texts are empty.
    EXPECT_EQ(s.text(1, 3), "");
    EXPECT_EQ(s.text(2, 3), " * ");
    EXPECT_EQ(s.text(5, 2), "");
    EXPECT_EQ(s.text(6, 2), "53 шт./ 73.96 м2");
    EXPECT_EQ(rowText(s, 10, 3), "Цвет||()");
    EXPECT_EQ(rowText(s, 11), "Длина|Ширина|Толщина|шт.|м2|К-во в 1 ряду|Комментарий");
    EXPECT_TRUE(s.layout.cell(11, 7).thinBorder);
    EXPECT_FALSE(s.layout.cell(12, 2).thinBorder);
    EXPECT_EQ(rowText(s, 12, 5), "ИТОГО:|||0|0");
    EXPECT_EQ(s.value(12, 4), QVariant(0.0));
    EXPECT_EQ(s.text(15, 1), "Мастер:");
    EXPECT_EQ(s.lastRow(), 15); // the block ends at R + 14; the next would start at R + 16
}

TEST_P(LayoutReportTest, DecimalsTakeTheUsersSeparatorAndTheAreaTotalAgreesWithThem) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    customer = addCustomer("Заказчик");
    order = addOrder("D-1", customer, addMaterial("Плита 5,5 мм", 5.5));
    first = addPallet(Ral1015, 3000, 1500);
    place(first, addPosition(order, Ral1015, 1000, 1500, 1));  // 1.5 m2
    place(first, addPosition(order, Ral1015, 1250, 1000, 2));  // 2.5 m2
    place(first, addPosition(order, Ral1015, 3000, 1100, 12)); // 39.6 m2
    selectOrder(order);

    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    const ReportSheet s = reportSheet();
    EXPECT_EQ(rowText(s, 12), "1250|1000|5,5|2|2,5|1|");
    EXPECT_EQ(rowText(s, 13), "1000|1500|5,5|1|1,5|1|");
    EXPECT_EQ(rowText(s, 14), "3000|1100|5,5|12|39,6|1|");
    EXPECT_NEAR(s.value(15, 5).toDouble(), 43.6, 1e-9);
    EXPECT_EQ(s.value(15, 4), QVariant(15.0));
    // The order totals come from the server, shown with the user's separator like the rows: one
    // separator on the page, the drawing's figures included.
    EXPECT_EQ(s.text(6, 2), "15 шт./ 43,6 м2");
    ASSERT_EQ(s.layout.pictures.size(), 2);
    EXPECT_TRUE(s.layout.pictures[1].description.contains("Высота стопы: 82,5 мм"))
        << s.layout.pictures[1].description.toStdString();
}

TEST_P(LayoutReportTest, OrderTotalsAreTheServersTextOfPiecesAndAreaToTwoDecimals) {
    QLocale::setDefault(QLocale::c());
    customer = addCustomer("Точка");
    order = addOrder("T", customer);
    first = addPallet(Ral1015, 1000, 1005);
    place(first, addPosition(order, Ral1015, 1000, 1005, 10));
    selectOrder(order);
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    EXPECT_EQ(reportSheet().text(6, 2), "10 шт./ 10.05 м2"); // a point where the user writes one

    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    customer = addCustomer("Заказчик");
    const struct {
        int length, width, quantity;
        QString text;
    } cases[] = {
        {3000, 1200, 10, "10 шт./ 36 м2"},    // whole: no decimals
        {1000, 333, 3, "3 шт./ 1 м2"},        // 0.999 rounds up to a whole
        {1234, 567, 7, "7 шт./ 4,9 м2"},      // 4.8978846: trailing zero dropped
        {1000, 1005, 10, "10 шт./ 10,05 м2"}, // the user's separator for the server's point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        order = addOrder("T", customer);
        first = addPallet(Ral1015, c.length, c.width);
        place(first, addPosition(order, Ral1015, c.length, c.width, c.quantity));
        selectOrder(order);
        ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
        EXPECT_EQ(reportSheet().text(6, 2), c.text);
    }
}

TEST_P(LayoutReportTest, AnArchivedOrderIsReportedLikeAWorkingOne) {
    addTwoPallets();
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    const ReportSheet working = reportSheet();

    dm().Archivate();
    ASSERT_EQ(scalar("select count(*) from Palletes").toInt(), 0);
    selectOrder(order);
    const QString archived = folder.filePath("archived.xlsx");
    ASSERT_TRUE(report(AllPallets, 0, archived)) << failure.toStdString();
    const ReportSheet s = reportSheet(archived);
    EXPECT_EQ(s.lastRow(), 39);
    for (int row = 1; row <= 39; ++row)
        EXPECT_EQ(rowText(s, row, 8), rowText(working, row, 8)) << "row " << row;
    EXPECT_EQ(s.value(36, 4), QVariant(15.0));

    selectPallet(order, second);
    ASSERT_TRUE(report(OnePallet, 2, archived)) << failure.toStdString();
    EXPECT_EQ(rowText(reportSheet(archived), 16), "3600|1500|8|1|5.4|1|");
}

TEST_P(LayoutReportTest, AnOrderWithoutPalletsIsSavedWithNoBlock) {
    customer = addCustomer("Заказчик");
    order = addOrder("E-1", customer);
    addPosition(order, Ral1015, 1000, 300, 4); // not calculated yet
    selectOrder(order);

    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    const XlsxInspector book(out);
    EXPECT_EQ(book.sheetCount(), 2);
    const TCellArray cells = ReadActiveSheet(out);
    EXPECT_EQ(cells.rowCount() * cells.columnCount(), 1); // an empty sheet
    EXPECT_TRUE(cells.at(1, 1).isEmpty());
    EXPECT_TRUE(book.sheet(1).pictures.isEmpty());
    EXPECT_EQ(prompts.texts(), QStringList{"Отчет сохранён в файл:\n" + out});
    EXPECT_EQ(prompts.openedDocuments, QStringList{out});
    EXPECT_EQ(progress.events, (QStringList{"start", "max 0", "position 0", "end"}));
}

TEST_P(LayoutReportTest, AnExistingFileIsReplacedWithoutAQuestion) {
    addTwoPallets();
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier report");
    old.close();
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    EXPECT_EQ(reportSheet().text(20, 2), "Служебная записка №");
    EXPECT_EQ(prompts.texts().size(), 1);
}

TEST_P(LayoutReportTest, FailuresShowTheErrorAndLeaveNoFileAndOpenNothing) {
    addTwoPallets();
    const QString failed = "Ошибка формирования ракладки!";
    // An order deleted since it was listed is named as gone, by its key when its number is not
    // known to the request.
    const QString gone =
        QString("Заявки № %1 больше нет в базе данных: раскладка не сохранена.").arg(order + 1000);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Scope scope;
        QString file;
        QString message;
        IPrompts::Icon icon;
    };
    const QString elsewhere = folder.filePath("no such folder/layout.xlsx");
    const Case cases[] = {
        {"missing C.png", [&] { QFile::remove(logoFile("C.png")); }, AllPallets, out, failed,
         IPrompts::Icon::None},
        {"missing C.bmp", [&] { QFile::remove(logoFile("C.bmp")); }, AllPallets, out, failed,
         IPrompts::Icon::None},
        {"a folder that does not exist", [] {}, AllPallets, elsewhere, failed,
         IPrompts::Icon::None},
        {"the file name of a folder", [] {}, AllPallets, folder.path(), failed,
         IPrompts::Icon::None},
        {"an order that is not stored", [&] { shownOrder = order + 1000; }, AllPallets, out, gone,
         IPrompts::Icon::Warning},
        {"a pallet of an order that is not stored",
         [&] {
             selectPallet(order, first);
             shownOrder = order + 1000;
         },
         OnePallet, out, gone, IPrompts::Icon::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"C.png", "C.bmp"})
            QFile::copy(QString(KORVANE_RESOURCE_SOURCE_DIR "/") + name, logoFile(name));
        selectOrder(order);
        prompts = RecordingPrompts();
        progress = RecordingProgress();
        c.arrange();

        EXPECT_FALSE(report(c.scope, 1, c.file));
        EXPECT_FALSE(failure.isEmpty());
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_EQ(prompts.messages[0].text, c.message);
        EXPECT_EQ(prompts.messages[0].icon, c.icon);
        EXPECT_TRUE(prompts.openedDocuments.isEmpty());
        EXPECT_EQ(progress.events.first(), "start");
        EXPECT_EQ(progress.events.last(), "end");
        EXPECT_FALSE(progress.events.contains("position 0"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_P(LayoutReportTest, AFailedReportKeepsAnEarlierFileOfThatName) {
    addTwoPallets();
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier report");
    old.close();
    QFile::remove(logoFile("C.png"));
    EXPECT_FALSE(report(AllPallets));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "an earlier report");
}

TEST_P(LayoutReportTest, EachBlockHasItsPalletsDrawingInItsEmptyLastRowWithTheFillFigures) {
    addTwoPallets();
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    const ReportSheet s = reportSheet();
    QVector<XlsxPicture> drawings;
    for (const XlsxPicture& picture : s.layout.pictures) {
        if (picture.description.startsWith("Поддон "))
            drawings << picture;
    }
    ASSERT_EQ(drawings.size(), 2);
    const int firstRows[] = {1, 20};
    const int emptyRows[] = {19, 40}; // R + 15 + n: below the signatures, before the next block
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const XlsxPicture& d = drawings[i];
        EXPECT_EQ(d.column, 1);
        EXPECT_EQ(d.columnOffset, 0);
        EXPECT_EQ(d.row, emptyRows[i]);
        // The row is as tall as the drawing and a little room; the cells keep their rows.
        const double height = d.height / 12700.0;
        EXPECT_NEAR(s.layout.rowHeights.value(emptyRows[i]), height + 8, 0.01);
        EXPECT_LE(height + 8, 409.0); // a row's greatest height
        EXPECT_GE(height, 260.0);
        // As wide as the block (A to H), at least 560 pt.
        EXPECT_GE(d.width / 12700.0, 560.0);
        // The whole block with its drawing fits the page's height at the print scale.
        double blockHeight = 0;
        for (int row = firstRows[i]; row <= emptyRows[i]; ++row)
            blockHeight += s.layout.rowHeights.value(row, 15);
        const double scale = std::min(1.0, std::floor(559 / (d.width / 12700.0) * 100) / 100);
        EXPECT_LE(blockHeight * scale, 842 - 2 * 0.75 * 72) << blockHeight << " at " << scale;
    }
    // Weight and rows as the pallet list measures them, against the order's weight limit and the
    // material's 50 rows; the height from 19 layers of 8 mm sheets.
    EXPECT_EQ(drawings[0].description,
              "Поддон 1: Вес: 743 кг из 1000 кг (74%); Рядов: 38 из 50; Высота стопы: 152 мм");
    EXPECT_TRUE(drawings[1].description.startsWith("Поддон 2: Вес: 292 кг из 1000 кг (29%)"))
        << drawings[1].description.toStdString();

    // A pallet over the order's limit is told so, with the reason.
    exec(QString("update Applicates set MaxW = 700 where ID = %1").arg(order));
    selectOrder(order);
    selectPallet(order, first);
    ASSERT_TRUE(report(OnePallet, 1)) << failure.toStdString();
    EXPECT_EQ(reportSheet().layout.pictures.at(1).description,
              "Поддон 1: Вес: 743 кг из 700 кг (106%); Рядов: 38 из 50; Высота стопы: 152 мм; "
              "Вес больше предельного на 44 кг");
}

TEST_P(LayoutReportTest, EveryBlockPrintsOnAPageOfItsOwnWithTheOrderAndPalletInTheHeader) {
    addTwoPallets();
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    XlsxPageSetup page = reportSheet().layout.page;
    EXPECT_EQ(page.paperSize, 9); // A4
    EXPECT_EQ(page.orientation, "portrait");
    EXPECT_TRUE(page.fitToPage);
    EXPECT_EQ(page.fitToWidth, 1);
    EXPECT_EQ(page.fitToHeight, 0);              // as many pages tall as the blocks take
    EXPECT_EQ(page.rowBreaks, QVector<int>{20}); // before the second block, none before the first
    EXPECT_EQ(page.header, "&LСлужебная записка № СЗ-17&RПоддон &P");
    EXPECT_EQ(page.footer, "&Cстр. &P из &N");
    for (const char* margin : {"left", "right", "top", "bottom", "header", "footer"})
        EXPECT_GT(page.margins.value(margin), 0.2) << margin;

    // The current pallet alone: no break, its own number in the header.
    selectPallet(order, second);
    ASSERT_TRUE(report(OnePallet, 2)) << failure.toStdString();
    page = reportSheet().layout.page;
    EXPECT_TRUE(page.rowBreaks.isEmpty());
    EXPECT_TRUE(page.fitToPage);
    EXPECT_EQ(page.header, "&LСлужебная записка № СЗ-17&RПоддон 2");
}

// Named *.pdf, the same sheets go through Qt's PDF writer as they print: a pallet to a page with
// its drawing, the order and pallet in the header and the page of pages in the footer.
TEST_P(LayoutReportTest, APdfNameWritesTheSheetsAsADocumentOfAPagePerPallet) {
    addTwoPallets();
    const QString pdf = folder.filePath("layout.PDF");
    ASSERT_TRUE(report(AllPallets, 0, pdf)) << failure.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_EQ(pdfPageCount(bytes), 2);
    // The drawings are lines and text, not pictures; the logo is held once however many pages
    // show it.
    EXPECT_EQ(bytes.count("/Subtype /Image"), 1);
    EXPECT_EQ(prompts.texts().value(0), "Отчет сохранён в файл:\n" + pdf);
    EXPECT_FALSE(QFile::exists(out)); // no workbook besides it
    const QStringList pages = pdfPageTexts(pdf);
    if (!pages.isEmpty()) {
        ASSERT_EQ(pages.size(), 2) << pages.join("\n----\n").toStdString();
        // Each page with its own pallet's drawing and figures.
        const QStringList expected[] = {
            {"Служебная записка № СЗ-17", "Поддон 1", "RAL 1015", "ИТОГО:", "стр. 1 из 2",
             "Вес: 743 кг из 1000 кг (74%)", "Высота стопы: 152 мм"},
            {"Служебная записка № СЗ-17", "Поддон 2", "RAL 7016", "ИТОГО:", "стр. 2 из 2",
             "Вес: 292 кг из 1000 кг (29%)"},
        };
        for (int i = 0; i < 2; ++i) {
            for (const QString& text : expected[i])
                EXPECT_TRUE(pages[i].contains(text)) << i << " " << pages[i].toStdString();
        }
    }

    // Through a link the document replaces the file it names; the link stays.
    const QString link = folder.filePath("link.pdf");
    ASSERT_TRUE(QFile::link(pdf, link));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // an earlier file of that name
    file.write("old");
    file.close();
    ASSERT_TRUE(report(AllPallets, 0, link)) << failure.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPageCount(file.readAll()), 2);

    // The current pallet alone is one page.
    file.close();
    selectPallet(order, second);
    ASSERT_TRUE(report(OnePallet, 2, pdf)) << failure.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPageCount(file.readAll()), 1);
}

// The printed page as a loader reads it: the side view of the stack at least half the page wide,
// no text under 9 pt (the footer's 11 pt gives the measure of pdftotext's boxes), and no label of
// the block cut short or run under its neighbour's text.
TEST_P(LayoutReportTest, ThePrintedPageShowsTheDrawingAtArmsLengthAndEveryLabelWhole) {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty() ||
        QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "the page is the same on both engines";
    addTwoPallets();
    const QString pdf = folder.filePath("layout.pdf");
    ASSERT_TRUE(report(AllPallets, 0, pdf)) << failure.toStdString();

    // The pallet under the stack, in its wood colour, spans at least half the page's width.
    QTemporaryDir pictures;
    const QStringList pages = pdfPagePictures(pdf, pictures.path(), 72);
    ASSERT_EQ(pages.size(), 2);
    for (const QString& page : pages) {
        const QImage image(page);
        ASSERT_EQ(image.width(), 595); // A4 upright at a pixel a point
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - 166) < 8 && std::abs(c.green() - 124) < 8 &&
                    std::abs(c.blue() - 82) < 8) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GE(right - left + 1, image.width() / 2) << page.toStdString();
    }

    const auto words = pdfPageWords(pdf);
    ASSERT_EQ(words.size(), 2);
    for (const QList<PdfWord>& page : words) {
        double perPoint = 0; // box height of a point of text
        for (const PdfWord& word : page) {
            if (word.text == "стр.")
                perPoint = word.height() / 11;
        }
        ASSERT_GT(perPoint, 0);
        for (const PdfWord& word : page)
            EXPECT_GE(word.height() / perPoint, 9 - 0.05) << word.text.toStdString();
        // Each label of column A ends before the text beside it begins.
        for (const char* last : {"изготовления:", "ОТКиЛ", "смена:", "Грузополучатель:"}) {
            const auto label = std::find_if(page.begin(), page.end(),
                                            [&](const PdfWord& w) { return w.text == last; });
            ASSERT_NE(label, page.end()) << last;
            for (const PdfWord& w : page) {
                if (&w != &*label && std::abs(w.yMin - label->yMin) < 1 && w.xMin > label->xMin) {
                    EXPECT_LE(label->xMax, w.xMin + 0.5)
                        << last << " runs under " << w.text.toStdString();
                }
            }
        }
    }
}

TEST_P(LayoutReportTest, ABlockTallerThanAPageLeavesThePageNumberOutOfTheHeader) {
    customer = addCustomer("Заказчик");
    order = addOrder("R&D-1", customer);
    first = addPallet(Ral1015, 3000, 1200);
    second = addPallet(Ral7016, 3000, 1200);
    for (int i = 0; i < 40; ++i)
        place(first, addPosition(order, Ral1015, 1000 + 10 * i, 300, 4));
    place(second, addPosition(order, Ral7016, 2000, 1200, 5));
    selectOrder(order);

    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    const ReportSheet s = reportSheet();
    EXPECT_EQ(s.layout.page.rowBreaks, QVector<int>{1 + 16 + 40});
    EXPECT_EQ(s.layout.page.header, "&LСлужебная записка № R&&D-1&RПоддоны 1–2");

    // As a PDF the tall block runs on over the pages it needs; the next starts a page of its own.
    const QString pdf = folder.filePath("layout.pdf");
    ASSERT_TRUE(report(AllPallets, 0, pdf)) << failure.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int count = pdfPageCount(file.readAll());
    EXPECT_GT(count, 2);
    const QStringList pages = pdfPageTexts(pdf);
    if (!pages.isEmpty()) {
        ASSERT_EQ(pages.size(), count);
        EXPECT_TRUE(pages.last().contains("RAL 7016")) << pages.last().toStdString();
        EXPECT_FALSE(pages.last().contains("RAL 1015")) << pages.last().toStdString();
        EXPECT_TRUE(pages[count - 2].contains("Мастер:")) << pages[count - 2].toStdString();
        EXPECT_TRUE(pages.last().contains(QString("стр. %1 из %1").arg(count)));
        EXPECT_TRUE(pages.first().contains("R&D-1"));
    }
}

// The PDF prints "стр. N из M" before it knows its last page: M comes from the blocks measured
// first, each block's rows and the drawing that fills its last row. A block whose rows fit a page
// may need a second one for its drawing; whatever the block's length, M is the pages printed.
TEST_P(LayoutReportTest, ThePageOfPagesCountsThePagesOfABlockOfAnyLength) {
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "the pages are the same on both engines";
    customer = addCustomer("Заказчик");
    for (int rows = 22; rows <= 46; rows += 4) {
        SCOPED_TRACE(rows);
        order = addOrder(QString("Д-%1").arg(rows), customer);
        first = addPallet(Ral1015, 3000, 1200);
        second = addPallet(Ral7016, 3000, 1200);
        for (int i = 0; i < rows; ++i)
            place(first, addPosition(order, Ral1015, 1000 + 10 * i, 300, 4));
        place(second, addPosition(order, Ral7016, 2000, 1200, 5));
        selectOrder(order);
        const QString pdf = folder.filePath(QString("layout-%1.pdf").arg(rows));
        ASSERT_TRUE(report(AllPallets, 0, pdf)) << failure.toStdString();
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const int count = pdfPageCount(file.readAll());
        EXPECT_GE(count, 2);
        const QStringList pages = pdfPageTexts(pdf);
        if (!pages.isEmpty()) {
            ASSERT_EQ(pages.size(), count);
            EXPECT_TRUE(pages.last().contains(QString("стр. %1 из %1").arg(count)));
            EXPECT_TRUE(pages.last().contains("RAL 7016"));
        }
    }
}

// The office suite opens the workbook without complaint and prints it as the sheet is set up: a
// page per pallet, each with its whole block.
TEST_P(LayoutReportTest, TheWorkbookOpensInLibreOfficeAndPrintsAPagePerPallet) {
    QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        office = QStandardPaths::findExecutable("libreoffice");
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "the workbook is the same on both engines";
    customer = addCustomer("ООО \"Ромашка\"");
    order = addOrder("СЗ-19", customer);
    for (int p = 0; p < 19; ++p) {
        const int pallet = addPallet(Ral1015, 3000, 1200);
        for (int k = 0; k <= p % 6; ++k)
            place(pallet, addPosition(order, Ral1015, 3000 - 250 * k, 250 + 150 * k, 4 + k),
                  k % 2 ? "Повернуть на 90 град." : QString());
    }
    selectOrder(order);
    ASSERT_TRUE(report(AllPallets)) << failure.toStdString();
    QString errors;
    QFile pdf(printedByOffice(office, 180000, &errors));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << errors.toStdString();
    EXPECT_EQ(pdfPageCount(pdf.readAll()), 19);
    // Each page holds one block from its header to its signatures.
    const QStringList pages = pdfPageTexts(pdf.fileName());
    if (!pages.isEmpty()) {
        ASSERT_EQ(pages.size(), 19);
        for (int i = 0; i < 19; ++i) {
            EXPECT_EQ(pages[i].count("Служебная записка №"), 2) << i; // the header and the cell
            EXPECT_EQ(pages[i].count("Мастер:"), 1) << i;
            EXPECT_TRUE(pages[i].contains(QString("стр. %1 из 19").arg(i + 1))) << i;
        }
    }
}

// The PDF prints a text wider than its cell as a spreadsheet does: over the empty cells right of
// it, and where the next cell holds a text, narrowed to its cell, never cut at its edge. The
// column is fitted for Calibri; the wider DejaVu Sans overflows it.
TEST(SheetPdfTest, ATextWiderThanItsCellRunsOnOrIsNarrowedButNeverCut) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    TWorksheetWriter sheet("Лист1");
    sheet.setCell(1, 1, "Контроллер ОТКиЛ широкий");
    sheet.setCell(1, 2, "_____________");
    sheet.setCell(2, 1, "Дата изготовления широкая");
    TSheetRange used = sheet.usedRange();
    used.setFontSize(14);
    used.setFontBold(true);
    used.autoFitColumns();
    sheet.range(1, 1, 2, 1).setFontName("DejaVu Sans");
    QTemporaryDir folder;
    const QString pdf = folder.filePath("sheet.pdf");
    SaveSheetAsPdf(sheet, pdf);
    const auto pages = pdfPageWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    auto word = [&](const QString& text) {
        for (const PdfWord& w : pages[0]) {
            if (w.text == text)
                return w;
        }
        ADD_FAILURE() << text.toStdString() << " is not on the page";
        return PdfWord();
    };
    const double columnA = sheet.columnWidthPoints(1);
    // Row 1: narrowed, so that it ends before the underline; row 2 runs on over the empty B.
    EXPECT_LE(word("широкий").xMax, word("_____________").xMin + 0.5);
    EXPECT_GT(word("широкая").xMax - word("Дата").xMin, columnA);
}

// Customers written in Chinese (a font with CFF outlines, Noto CJK, where installed), Hebrew and
// Arabic print, and read back from the PDF as they were written.
TEST_P(LayoutReportTest, CustomersInChineseHebrewAndArabicPrintAndReadBack) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QString customers[] = {"北京建材有限公司 ООО", "שלום עולם مرحبا بالعالم"};
    for (const QString& name : customers) {
        SCOPED_TRACE(name.toStdString());
        const int buyer = addCustomer(name);
        const int ordered = addOrder("СЗ-18", buyer);
        const int pallet = addPallet(Ral1015, 3000, 1200);
        place(pallet, addPosition(ordered, Ral1015, 3000, 1200, 10));
        selectOrder(ordered);
        const QString pdf = folder.filePath("customer.pdf");
        ASSERT_TRUE(report(AllPallets, 0, pdf)) << failure.toStdString();
        const QStringList pages = pdfPageTexts(pdf);
        ASSERT_EQ(pages.size(), 1);
        // pdftotext marks the runs right to left it found (U+202A-U+202E).
        QString text = pages[0];
        text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
        EXPECT_TRUE(text.contains("Грузополучатель:")) << text.toStdString();
        // Word for word as they were written (the cell may wrap them), where a font has the
        // characters (the Chinese ones with fonts-noto-cjk).
        if (QFontInfo(QFont("Noto Sans CJK SC")).family() == "Noto Sans CJK SC" ||
            !name.contains(QChar(0x5317))) {
            const QStringList words = text.split(QRegularExpression("\\s+"));
            for (const QString& word : name.split(' '))
                EXPECT_TRUE(words.contains(word)) << word.toStdString() << "\n"
                                                  << text.toStdString();
        }
    }
}

KORVANE_INSTANTIATE_ENGINES(LayoutReportTest);

} // namespace

// Reading the rows of an order sheet, from real files of each kind.
#include "OrderSheet.h"
#include "SheetReader.h"
#include "TestWorkbooks.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Writes small order sheets to temporary files of three formats, reads them back through
// ReadActiveSheet and checks what comes out of each step of the import. The steps depend on their
// order: FindHeaderRow gives the row that MapHeader and CollectRows start from, then DropBlankRows
// thins the list, then ReadNumbers parses it and may turn a sheet. The parameterised tests run
// once for every Kind, while the plain ones below them fill cells in memory or call one function
// directly. The default QLocale is state shared by the whole process, and number texts depend on
// it, so the code that changes it also sets it back.
enum class Kind { Xlsx, Xls, Csv };

// Becomes the last part of the test's name, where GoogleTest accepts no spaces or punctuation.
std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::Xlsx ? "Xlsx" : info.param == Kind::Xls ? "Xls" : "Csv";
}

// Uses a comma as the decimal separator, as the plant's Russian desktops do.
class RussianLocale {
public:
    RussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianLocale() { QLocale::setDefault(FPrevious); }

private:
    // Default-constructed, so it copies the default locale of that moment. Members are initialised
    // before the constructor body runs, which is why it holds the old locale and not the Russian
    // one.
    QLocale FPrevious;
};

class OrderSheetTest : public ::testing::TestWithParam<Kind> {
protected:
    // The kind picks both the extension and the writer. The path is the same for every call within
    // a test, so a test that reads several sheets replaces the file each time.
    TCellArray read(const Rows& rows) {
        const QString path = dir.filePath(GetParam() == Kind::Xlsx  ? "order.xlsx"
                                          : GetParam() == Kind::Xls ? "order.xls"
                                                                    : "order.csv");
        if (GetParam() == Kind::Xlsx)
            writeXlsx(path, bookOf(rows));
        else if (GetParam() == Kind::Xls)
            writeXls(path, bookOf(rows));
        else
            writeCsv(path, rows);
        return ReadActiveSheet(path);
    }
    // Mapped below the header row, collected, blank rows dropped and rotated, each row joined
    // with "|".
    QStringList rowsOf(const Rows& sheet) {
        const TCellArray cells = read(sheet);
        const int header = FindHeaderRow(cells);
        QList<OrderSheetRow> rows = CollectRows(cells, MapHeader(cells, header), header);
        // Has to come before ReadNumbers, which throws on an empty length and would stop at the
        // first blank row.
        DropBlankRows(rows);
        ReadNumbers(rows);
        QStringList out;
        for (const OrderSheetRow& row : rows)
            out << row.cells.join("|");
        return out;
    }

    QTemporaryDir dir;
    // Set before the test body starts, so 8.5 is expected as "8,5" in the joined rows.
    RussianLocale russian;
};

// The quantity is in the first column and the colour in the fourth, yet the result is colour,
// length, width, thickness, quantity, comment: the 5 moves from first place to fifth. The empty
// comment cell C() leaves an empty last field.
TEST_P(OrderSheetTest, FieldsComeInKeywordOrderWhateverTheColumnOrder) {
    const Rows sheet{
        {"Количество", "Комментарий", "Ширина", "Цвет", "Толщина", "Длина"},
        {5, "у окна", 1200, "RAL 7024", 8, 2500},
        {12, C(), 1000, "RAL 9005", 8.5, 1500},
    };
    EXPECT_EQ(rowsOf(sheet),
              QStringList({"RAL 7024|2500|1200|8|5|у окна", "RAL 9005|1500|1000|8,5|12|"}));
}

// A keyword may stand inside a longer text such as "Длина, мм", but its case has to match. The
// five headings that do match are enough for the row to count as the header.
TEST_P(OrderSheetTest, HeaderCellsAreFoundByKeywordWithUnitsButNotInCapitals) {
    const Rows sheet{
        {"Цвет листа", "Длина, мм", "Ширина, мм", "Толщина листа", "КОЛИЧЕСТВО", "Комментарий"},
        {"RAL 7024", 2500, 1200, 8, 5, "x"},
    };
    // The quantity column is not recognised: its field stays empty.
    EXPECT_EQ(rowsOf(sheet), QStringList({"RAL 7024|2500|1200|8||x"}));
}

TEST_P(OrderSheetTest, BlankAndSpaceOnlyRowsVanishCommentOnlyRowStays) {
    const Rows sheet = orderSheet({
        {"RAL 7024", 2500, 1200, 8, 5},
        {},
        {"  ", " ", C(), "   ", C(), " "},
        {C(), C(), C(), C(), C(), "только комментарий"},
        {"RAL 9005", 2000, 1000, 8, 3},
    });
    const TCellArray cells = read(sheet);
    // No header row is passed here, as the header is the sheet's first row.
    QList<OrderSheetRow> rows = CollectRows(cells, MapHeader(cells));
    DropBlankRows(rows);
    // An assertion that ends the test, because the next check indexes rows[1]. Of five data rows
    // the empty one and the one of spaces are gone.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].field(OrderSheetRow::Comment), "только комментарий");
    // Its empty length cannot be turned into a number: the import aborts.
    EXPECT_THROW(ReadNumbers(rows), Exception);
}

TEST_P(OrderSheetTest, TitleLinesAboveTheHeaderAreSkippedAndTheHeaderRowFound) {
    const Rows data = orderSheet({{"RAL 7024", 2500, 1200, 8, 5}, {"RAL 9005", 1000, 2000, 8, 3}});
    // The second row is 1000 by 2000 in the sheet and comes out turned, as 2000 by 1000 with the
    // note in its comment.
    const QStringList expected{"RAL 7024|2500|1200|8|5|",
                               "RAL 9005|2000|1000|8|3|Лист повернут на 90"};
    const struct {
        const char* what;
        Rows above;
        // Counted from 1: three lines above the header give 4.
        int header;
    } cases[] = {
        {"no title", {}, 1},
        {"one title line", {{"Заявка № 15 от 02.03.2026"}}, 2},
        {"title, customer and an empty line",
         {{"Заявка № 15"}, {C(), "Заказчик: ООО «Фасад»", C(), 1250}, {}},
         4},
        // Keywords in capitals or lower case are no header; an error value is no header either.
        {"words that are no keywords", {{"ЦВЕТ И ДЛИНА", "ширина"}, {C::error("#REF!")}}, 3},
        // A title line holding a keyword or two is not the header: the row with the most is.
        {"title lines holding keywords",
         {{"Количество позиций: 2"}, {"Цвет фасада и Длина", "по проекту"}, {}},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows sheet = c.above;
        sheet.append(data);
        EXPECT_EQ(FindHeaderRow(read(sheet)), c.header);
        EXPECT_EQ(rowsOf(sheet), expected);
    }
}

TEST_P(OrderSheetTest, NoHeaderAmongTheFirstRowsIsFoundNowhere) {
    // Fills every row that is searched with a title, so the real header lands one row past the
    // limit and the result is 0, which means not found.
    Rows titlesOnly(HeaderSearchRows, QList<C>{"Заявка"});
    titlesOnly.append(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    EXPECT_EQ(FindHeaderRow(read(titlesOnly)), 0);
    EXPECT_EQ(FindHeaderRow(read(Rows{{"Заявка № 15"}, {"RAL 7024", 2500, 1200, 8, 5}})), 0);
    // Two keywords make no header row.
    EXPECT_EQ(FindHeaderRow(read(Rows{{"Количество", "Комментарий"}, {5, "x"}})), 0);
    EXPECT_EQ(FindHeaderRow(read(Rows{{"Количество", "Комментарий", "Цвет"}, {5, "x", "y"}})), 1);
}

// 1200 by 2500 is swapped and loses its own comment to the note. Equal sides, 1500 by 1500, are
// not turned and keep theirs, and 3000 by 1250 is already the right way round.
TEST_P(OrderSheetTest, ShorterSideBecomesTheWidthAndTheCommentTheRotationNote) {
    const Rows sheet = orderSheet({
        {"RAL 7024", 1200, 2500, 8, 5, "был комментарий"},
        {"RAL 7024", 1500, 1500, 8, 2, "квадрат"},
        {"RAL 7024", 3000, 1250, 8, 1},
    });
    EXPECT_EQ(rowsOf(sheet),
              QStringList({"RAL 7024|2500|1200|8|5|Лист повернут на 90",
                           "RAL 7024|1500|1500|8|2|квадрат", "RAL 7024|3000|1250|8|1|"}));
}

TEST_P(OrderSheetTest, LengthsThatAreNoWholeNumberStopTheImport) {
    // The number 1250.5 and the text "1250,5" fail alike. The empty length still reaches
    // ReadNumbers, since the other filled cells keep its row from being dropped as blank.
    for (const C& length : {C(1250.5), C("1250,5"), C("abc"), C("12 50"), C("")}) {
        const TCellArray cells = read(orderSheet({{"RAL 7024", length, 1200, 8, 5}}));
        QList<OrderSheetRow> rows = CollectRows(cells, MapHeader(cells));
        DropBlankRows(rows);
        EXPECT_THROW(ReadNumbers(rows), Exception) << CellText(length.value).toStdString();
    }
}

TEST_P(OrderSheetTest, WideAndNarrowRanges) {
    // Two columns right of the comment: rows carry eight cells, the last two empty.
    Rows wide = orderSheet({{"RAL 7024", 2500, 1200, 8, 5, "a", C(), "x"}});
    // Widens the header to the eight columns of the data row. Neither added heading maps to a
    // field, so the "x" below the last one does not appear in the result.
    wide[0].append({"", "Примечание"});
    EXPECT_EQ(rowsOf(wide), QStringList({"RAL 7024|2500|1200|8|5|a||"}));
    // No comment column: the comment stays empty, or holds the rotation note.
    const Rows narrow{{"Цвет", "Длина", "Ширина", "Толщина", "Количество"},
                      {"RAL 7024", 2500, 1200, 8, 5},
                      {"RAL 7024", 1200, 2500, 8, 5}};
    EXPECT_EQ(rowsOf(narrow), QStringList({"RAL 7024|2500|1200|8|5|",
                                           "RAL 7024|2500|1200|8|5|Лист повернут на 90"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OrderSheetTest, ::testing::Values(Kind::Xlsx, Kind::Xls, Kind::Csv),
                         kindName);

TEST(OrderSheet, ErrorValuesInTheHeaderOrAMappedColumnCannotBeRead) {
    const auto rowsFrom = [](const Rows& sheet) {
        qsizetype width = 0;
        for (const auto& row : sheet)
            width = std::max(width, row.size());
        // As wide as the longest row, since rows may differ in length. Its indices start at 1,
        // hence the + 1 below.
        TCellArray cells(sheet.size(), width);
        for (int r = 0; r < sheet.size(); ++r)
            for (int c = 0; c < sheet[r].size(); ++c)
                cells.set(r + 1, c + 1, sheet[r][c].value);
        return CollectRows(cells, MapHeader(cells));
    };
    EXPECT_THROW(rowsFrom(orderSheet({{"RAL 7024", 2500, 1200, 8, C::error("#DIV/0!")}})),
                 Exception);
    Rows header = orderSheet({{"RAL 7024", 2500, 1200, 8, 5}});
    // The heading of the length column. An error there throws even though the data rows are sound.
    header[0][1] = C::error("#REF!");
    EXPECT_THROW(rowsFrom(header), Exception);
    // A column that no keyword maps is never read.
    Rows unmapped = orderSheet({{"RAL 7024", 2500, 1200, 8, 5, "x", C::error("#N/A")}});
    EXPECT_EQ(rowsFrom(unmapped).size(), 1);
}

// A formula that a program wrote without calculating it: named where the order reads it, passed
// over where it does not.
TEST(OrderSheet, AFormulaWithoutResultIsNamedOnlyWhereTheOrderReadsIt) {
    try {
        CellText(TCellValue::uncalculated("C7"));
        // Reached only if CellText did not throw. The try block is there because the message is
        // checked, not just the type.
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "формула без вычисленного значения в ячейке C7: откройте файл в "
                               "Excel или LibreOffice и сохраните его");
    }
    const Rows sheet = orderSheet({{"RAL 7024", 2500, 1200, 8, 5, "", "x"}});
    TCellArray cells(sheet.size(), 7);
    for (int r = 0; r < sheet.size(); ++r)
        for (int c = 0; c < sheet[r].size(); ++c)
            cells.set(r + 1, c + 1, sheet[r][c].value);
    // Row 2 is the data row, and column 7 has no heading that maps to a field, so the rows are
    // still read. The same value in column 6, the comment, throws.
    cells.set(2, 7, TCellValue::uncalculated("G2"));
    EXPECT_EQ(ReadOrderSheetRows(cells).rows.size(), 1);
    cells.set(2, 6, TCellValue::uncalculated("F2"));
    EXPECT_THROW(ReadOrderSheetRows(cells), Exception);
}

TEST(OrderSheet, NumbersReadAsTheSystemWritesThem) {
    struct Case {
        double value;
        const char* russian;
        const char* c;
    };
    // No thousands separators, and at most 15 significant digits: 1/3 gives fifteen threes.
    const QList<Case> cases{{1250, "1250", "1250"},
                            {8.5, "8,5", "8.5"},
                            {1234567, "1234567", "1234567"},
                            {0.1, "0,1", "0.1"},
                            {-3, "-3", "-3"},
                            {1.0 / 3, "0,333333333333333", "0.333333333333333"}};
    for (const Case& c : cases) {
        {
            // Its own block, so that the destructor has put the earlier locale back before the C
            // locale is set.
            RussianLocale russian;
            EXPECT_EQ(NumberText(c.value), c.russian);
        }
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(NumberText(c.value), c.c);
        QLocale::setDefault(QLocale::system());
    }
}

TEST(OrderSheet, WholeNumbers) {
    for (const auto& [text, value] : QList<std::pair<QString, int>>{
             {"2500", 2500}, {"  2500", 2500}, {"+12", 12}, {"-7", -7}, {"007", 7}})
        EXPECT_EQ(WholeNumber(text), value) << text.toStdString();
    // Leading spaces, a sign and leading zeros are accepted above, but a trailing space, a lone
    // sign or a fraction is not, even a zero one as in "25.0". The last text is too large for a
    // 32-bit int.
    for (const QString text :
         {"", " ", "2500 ", "25.0", "1250,5", "abc", "12a", "+", "99999999999"})
        EXPECT_THROW(WholeNumber(text), Exception) << text.toStdString();
}

// However many bad rows and however long their cells, the report lists the first rows with cells
// and lines cut, and says how many it left out.
TEST(OrderSheet, BadRowsReportStaysReadable) {
    QList<OrderSheetRow> rows;
    for (int i = 0; i < 1500; ++i) {
        OrderSheetRow r;
        // The empty colour makes each row a bad one. The 500-letter comment is cut to 99 letters
        // and an ellipsis, 100 characters together.
        r.cells = QStringList{"", "2500", "1200", "8", "5", QString(500, QChar(0x436)), ""};
        rows.append(r);
    }
    const TBadRows bad = BadRowLines(rows, 7);
    // The count covers all the bad rows, though lines are stored only up to FileLines. The
    // remainder comes from the count: 1500 less the lines listed leaves 500 for the file and 1470
    // for the message box.
    EXPECT_EQ(bad.count, 1500);
    ASSERT_EQ(bad.lines.size(), TBadRows::FileLines);
    EXPECT_EQ(bad.lines[0],
              "Строка 0 |  | 2500 | 1200 | 8 | 5 | " + QString(99, QChar(0x436)) + "… |  | ");
    const QStringList file = bad.listed(TBadRows::FileLines);
    EXPECT_EQ(file.size(), TBadRows::FileLines + 1);
    EXPECT_EQ(file.last(), "… и ещё 500 строк");
    const QStringList box = bad.listed(TBadRows::MessageLines);
    EXPECT_EQ(box.size(), TBadRows::MessageLines + 1);
    EXPECT_EQ(box.last(), "… и ещё 1470 строк");
    // Asking for more lines than are stored gives the same list, closing line included.
    EXPECT_EQ(bad.listed(TBadRows::FileLines + 5), file);

    // A used range as wide as a sheet gives lines cut to their length.
    const TBadRows wide = BadRowLines(rows.mid(0, 1), 16'384);
    ASSERT_EQ(wide.lines.size(), 1);
    // The ellipsis is counted within the limit.
    EXPECT_EQ(wide.lines[0].size(), TBadRows::LineChars);
    EXPECT_TRUE(wide.lines[0].endsWith(QChar(0x2026)));
}

TEST(OrderSheet, BadRowLinesCountKeptRowsFromZeroAndShowEveryColumnOfTheRange) {
    auto row = [](QStringList cells) {
        OrderSheetRow r;
        r.cells = cells;
        return r;
    };
    const QList<OrderSheetRow> rows{
        row({"", "2500", "1200", "8", "5", "без цвета", ""}),
        row({"RAL 7024", "2500", "1200", "8", "5", "", ""}),
        row({"RAL 7024", "2500", "1200", "", "5", "", ""}),
        row({"RAL 7024", "2500", "1200", " ", "5", "", ""}), // blanks count as filled
        row({"RAL 7024", "2500", "1200", "8", "", "", ""}),
    };
    // Rows 0, 2 and 4 lack a colour, a thickness and a quantity. The good rows between them still
    // advance the number, and an empty comment does not make a row bad. The 7 is the width of the
    // range, so a seventh, empty cell is shown too.
    const QStringList lines = BadRowLines(rows, 7).lines;
    EXPECT_EQ(lines, QStringList({"Строка 0 |  | 2500 | 1200 | 8 | 5 | без цвета |  | ",
                                  "Строка 2 | RAL 7024 | 2500 | 1200 |  | 5 |  |  | ",
                                  "Строка 4 | RAL 7024 | 2500 | 1200 | 8 |  |  |  | "}));
    EXPECT_EQ(BadRowsMessage(lines.mid(0, 2)),
              "Внимание!!!\r\nСледующие строки содержат недостаточно данных, работа программы "
              "будет остановлена.\r\nСтрока 0 |  | 2500 | 1200 | 8 | 5 | без цвета |  | \r\n"
              "Строка 2 | RAL 7024 | 2500 | 1200 |  | 5 |  |  | \r\n\r\nнекорректные строки "
              "сохранены в файле \"Некорректные строки\" на рабочем столе");
}

} // namespace

// The order import on both engines: real order sheets, a real database, the new-order save.
#include "OrderImport.h"
#include "BDConnect.h"
#include "Errors.h"
#include "OpenExcel.h"
#include "RecordingPrompts.h"
#include "SheetReader.h"
#include "TestDatabase.h"
#include "TestWorkbooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

using namespace korvane;
using namespace korvane::test;

namespace {

// The window's side of the import, answered by the test: the dialog saves what the operator
// typed through the real save.
class TestHost : public IOrderImportHost {
public:
    explicit TestHost(TDataModule1& dm) : FDataModule(dm) {}

    // The values the operator is taken to have typed. A test changes single fields before its
    // import, and the real save then receives them as texts, the weight "1000" and the material
    // "2" included.
    TNewOrderFields fields{QDate(2026, 3, 2), "N-15", "Строй Комплекс", "1000", "2", "срочно"};
    // When false, the dialog counts as left without saving.
    bool saves = true;
    bool autoCalculation = false;
    int dialogs = 0;
    int calculations = 0;
    int enables = 0;

    // The dialog is counted before the answer is chosen, so a cancelled one counts too. Saving
    // goes through the TOrderSave object handed in by the import, so the order row is written by
    // the real code, and an empty result stands for leaving without a save.
    std::optional<TNewOrderData> ShowNewOrderDialog(TOrderSave& save) override {
        ++dialogs;
        if (!saves)
            return std::nullopt;
        return save.Save(fields);
    }
    // Decides how a stored import ends: with true the tests expect one RunCalculation and no
    // EnableCalculation, with false the reverse.
    bool AutoCalculation() override { return autoCalculation; }
    void RunCalculation() override { ++calculations; }
    void EnableCalculation() override { ++enables; }

private:
    TDataModule1& FDataModule;
};

const QString abortText = QString::fromUtf8(AbortMessage);

class OrderImportTest : public EngineTest {
protected:
    // The host is built on the data module, so the base class has to set that up first.
    void SetUp() override {
        EngineTest::SetUp();
        host = std::make_unique<TestHost>(dm());
    }
    // Runs in the reverse order of SetUp: the host keeps a reference to the data module and has to
    // go before the base class tears down.
    void TearDown() override {
        host.reset();
        EngineTest::TearDown();
    }
    // Makes a fresh importer at each call, but the prompts and the host are the fixture's.
    // Messages and counters therefore add up over several imports in one test unless the test
    // clears them.
    TOrderImport import() { return TOrderImport(dm(), prompts, *host, desktop.path()); }
    // Goes the whole way from cells to database: the rows become a real workbook file, which is
    // then imported. The path is the same each time, so a later sheet replaces the earlier one.
    TOrderImportResult importSheet(const Rows& rows) {
        const QString path = dir.filePath("order.xlsx");
        writeXlsx(path, bookOf(rows));
        return import().ImportOrderFile(path);
    }
    QStringList positions() {
        return rows("select ApplicateID, Width, Height, ColorID, Quantity, Comment "
                    "from ApplicatePositions order by ID");
    }
    int count(const QString& table) { return scalar("select count(*) from " + table).toInt(); }
    // Customers is checked as well because saving an order also stores its customer's name. A test
    // may use this only if it has not put rows of its own into these three tables.
    void expectNothingWritten() {
        EXPECT_EQ(count("Applicates"), 0);
        EXPECT_EQ(count("ApplicatePositions"), 0);
        EXPECT_EQ(count("Customers"), 0);
    }

    QTemporaryDir dir;
    // Stands in for the operator's desktop, kept apart from the sheets, so the bad-rows report is
    // written here.
    QTemporaryDir desktop;
    RecordingPrompts prompts;
    // Held by pointer so that a test can put a derived host in its place. import() dereferences it
    // when called, so the exchange has to be made before the import starts.
    std::unique_ptr<TestHost> host;
};

TEST_P(OrderImportTest, StoresTheOrderAndItsPositionsInSheetOrder) {
    const TOrderImportResult result = importSheet(orderSheet({
        {"RAL 7024", 2500, 1200, 8, 5, "у окна"},
        {"ral9005", 1200, 3000, 8, 2, "будет заменён"},
        {"RAL 7024", 1500, 1000, 8, 12},
    }));
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported)
        << result.message.toStdString();
    EXPECT_EQ(result.positions, 3);
    EXPECT_EQ(host->dialogs, 1);
    // Automatic calculation is off by default in the host, so a stored order enables the
    // calculation once and does not run it.
    EXPECT_EQ(host->enables, 1);
    EXPECT_EQ(host->calculations, 0);
    EXPECT_TRUE(prompts.messages.isEmpty());
    const QString id = QString::number(result.orderId);
    EXPECT_EQ(rows("select ID, Number, MatID, Comment, MaxW from Applicates"),
              QStringList({id + "|N-15|2|срочно|1000"}));
    // The second row shows three rules together: "ral9005" finds colour 10 without the space or
    // capitals, 1200 by 3000 is turned to 3000 by 1200, and the note about turning replaces the
    // row's own comment.
    EXPECT_EQ(positions(),
              QStringList({id + "|2500|1200|7|5|у окна", id + "|3000|1200|10|2|Лист повернут на 90",
                           id + "|1500|1000|7|12|"}));
    // The spreadsheet application is let go.
    EXPECT_EQ(ExcelApp, nullptr);
    EXPECT_EQ(TExcelApplication::Running(), nullptr);
}

TEST_P(OrderImportTest, AutomaticCalculationRunsAfterThePositionsAreWritten) {
    // The start value -1 separates a calculation that did not run from one that ran too early,
    // which would give 0.
    int positionsAtCalculation = -1;
    struct CountingHost : TestHost {
        using TestHost::TestHost;
        // Has to be set before the import, since calling an empty std::function throws.
        std::function<void()> onCalculation;
        // Calls the base version first so that the calculations counter checked below still works.
        void RunCalculation() override {
            TestHost::RunCalculation();
            onCalculation();
        }
    };
    auto counting = std::make_unique<CountingHost>(dm());
    counting->autoCalculation = true;
    counting->onCalculation = [&] { positionsAtCalculation = count("ApplicatePositions"); };
    host = std::move(counting);
    const TOrderImportResult result = importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Imported);
    EXPECT_EQ(host->calculations, 1);
    EXPECT_EQ(host->enables, 0);
    EXPECT_EQ(positionsAtCalculation, 1);
}

// Sheets that end in the abort message: nothing is written and the dialog is never shown.
// The box says what the Part says; its details say why, where on the sheet and what to do.
TEST_P(OrderImportTest, BrokenSheetsEndInTheAbortMessageAndWriteNothing) {
    struct Case {
        const char* name;
        Rows sheet;
        const char* reason; // a piece of the box's details
    };
    // The header is row 0 of the Rows, so replacing its first cell gives the error at row 1,
    // column A of the sheet.
    Rows errorHeader = orderSheet({{"RAL 7024", 2500, 1200, 8, 5}});
    errorHeader[0][0] = C::error("#NAME?");
    // Reasons name places as a spreadsheet shows them: the header is row 1, so the first data row
    // is row 2. A row with just a comment is not skipped as empty but fails on its length in row
    // 3. "8,0" is not taken for the thickness 8, and an empty sheet gives the same reason as one
    // with a single cell.
    const QList<Case> cases{
        {"length 1250,5", orderSheet({{"RAL 7024", "1250,5", 1200, 8, 5}}),
         "строка 2, столбец B («Длина»): «1250,5» не является целым числом миллиметров"},
        {"length in letters", orderSheet({{"RAL 7024", "три метра", 1200, 8, 5}}),
         "строка 2, столбец B («Длина»): «три метра» не является целым числом"},
        {"empty width", orderSheet({{"RAL 7024", 2500, C(), 8, 5}}),
         "строка 2, столбец C («Ширина»): «» не является целым числом"},
        {"comment-only row",
         orderSheet({{"RAL 7024", 2500, 1200, 8, 5}, {C(), C(), C(), C(), C(), "примечание"}}),
         "строка 3, столбец B («Длина»)"},
        {"error value in a mapped column",
         orderSheet({{"RAL 7024", 2500, 1200, 8, C::error("#DIV/0!")}}),
         "строка 2, столбец E («Количество»): ячейка содержит ошибку #DIV/0!"},
        {"error value in the header", errorHeader,
         "строка 1, столбец A, заголовок: ячейка содержит ошибку #NAME?"},
        {"single cell", {{"Цвет"}}, "В таблице заявки одна ячейка"},
        {"empty sheet", {}, "В таблице заявки одна ячейка"},
        {"no header",
         {{"Заявка № 57"}, {"RAL 7024", 2500, 1200, 8, 5}},
         "В первых строках таблицы заявки нет заголовка"},
        {"thickness without material", orderSheet({{"RAL 7024", 2500, 1200, 9, 5}}),
         "Нет материала толщиной 9 (строка 2, столбец D («Толщина»)"},
        {"thickness with a decimal comma", orderSheet({{"RAL 7024", 2500, 1200, "8,0", 5}}),
         "Нет материала толщиной 8,0"},
        {"quantity not a whole number", orderSheet({{"RAL 7024", 2500, 1200, 8, "пять"}}),
         "строка 2, столбец E («Количество»): «пять» не является целым числом листов"},
        {"quantity with a fraction", orderSheet({{"RAL 7024", 2500, 1200, 8, 2.5}}),
         "строка 2, столбец E («Количество»)"},
    };
    // The details show the path with the platform's separators, so the expected text has to be
    // built the same way.
    const QString path = QDir::toNativeSeparators(dir.filePath("order.xlsx"));
    for (const Case& c : cases) {
        // The prompts are shared by all cases, and the check for exactly one message would fail
        // from the second case on without this.
        prompts.messages.clear();
        const TOrderImportResult result = importSheet(c.sheet);
        EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Aborted) << c.name;
        EXPECT_EQ(prompts.texts(), QStringList({abortText})) << c.name;
        ASSERT_EQ(prompts.messages.size(), 1) << c.name;
        const QString& details = prompts.messages[0].details;
        EXPECT_TRUE(details.startsWith("Файл «" + path + "»: ")) << details.toStdString();
        EXPECT_TRUE(details.contains(QString::fromUtf8(c.reason))) << details.toStdString();
        // The caller gets the same details as the message box shows.
        EXPECT_EQ(result.details, details) << c.name;
    }
    // The host's counters are not reset between cases, so one check after the loop covers them
    // all.
    EXPECT_EQ(host->dialogs, 0);
    EXPECT_EQ(host->enables + host->calculations, 0);
    // An abort leaves the program running, unlike the bad-rows report, which ends it.
    EXPECT_EQ(prompts.quitCalls, 0);
    expectNothingWritten();
}

// A formula its file holds no result for (as programs that do not calculate write them) is named
// with its cell and what to do, in the place on the sheet where it stands.
TEST_P(OrderImportTest, AFormulaWithoutItsValueIsNamedInTheReason) {
    // The workbook is taken apart into its package parts so that the stored result can be cut out
    // of the sheet's XML before the file is zipped again.
    auto parts = xlsxParts(bookOf(orderSheet({{"RAL 7024", 2500, 1200, 8, C::formula(C(5))}})));
    QByteArray& sheet = parts["xl/worksheets/sheet1.xml"];
    // Guards the replacement below: if the writer's XML took another form, replace() would change
    // nothing and the test would import a formula that still has its value.
    ASSERT_TRUE(sheet.contains("<f>1+1</f><v>5</v>"));
    sheet.replace("<f>1+1</f><v>5</v>", "<f>1+1</f>");
    const QString path = dir.filePath("formula.xlsx");
    writeZip(path, parts);
    const TOrderImportResult result = import().ImportOrderFile(path);
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Aborted);
    EXPECT_EQ(prompts.texts(), QStringList({abortText}));
    // The quantity is the fifth column and the data starts in the second sheet row, hence E2.
    EXPECT_TRUE(result.details.contains(
        "строка 2, столбец E («Количество»): формула без вычисленного значения в ячейке E2: "
        "откройте файл в Excel или LibreOffice и сохраните его"))
        << result.details.toStdString();
    expectNothingWritten();
}

TEST_P(OrderImportTest, BadRowsAreReportedWrittenToTheDesktopAndEndTheProgram) {
    // Of the five rows, the first lacks a colour, the fourth a thickness and the fifth a quantity;
    // the second is complete and the third is empty.
    Rows sheet = orderSheet({
        {C(), 2500, 1200, 8, 5, "без цвета", C(), "x"},
        {"RAL 7024", 2500, 1200, 8, 5},
        {},
        {"RAL 7024", 1200, 3000, C(), 4},
        {"RAL 7024", 2500, 1200, 8, C()},
    });
    // Two blank header cells widen the sheet from six columns to the eight that the first data row
    // uses, and each reported line then has eight cells.
    sheet[0].append({"", ""}); // a range of eight columns
    const QString file = QDir(desktop.path()).filePath("Некорректные строки.txt");
    // A report from before already stands on the desktop. The exact comparison further down shows
    // that it is replaced and not added to.
    writeFile(file, "old content, longer than the new one ...........................");
    const TOrderImportResult result = importSheet(sheet);
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::BadRows);
    // Rows are numbered from 0 below the header and the empty row takes no number, so the fourth
    // and fifth data rows appear as 2 and 3. Turning happens before the report: 1200 by 3000 is
    // listed as 3000 by 1200 with its note. The "x" in the eighth column, which has no heading, is
    // shown as blank.
    const QStringList lines{
        "Строка 0 |  | 2500 | 1200 | 8 | 5 | без цвета |  |  | ",
        "Строка 2 | RAL 7024 | 3000 | 1200 |  | 4 | Лист повернут на 90 |  |  | ",
        "Строка 3 | RAL 7024 | 2500 | 1200 | 8 |  |  |  |  | ",
    };
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
    EXPECT_EQ(prompts.messages[0].text,
              "Внимание!!!\r\nСледующие строки содержат недостаточно данных, работа программы "
              "будет остановлена.\r\n" +
                  lines.join("\r\n") +
                  "\r\n\r\nнекорректные строки сохранены в файле \"Некорректные строки\" на "
                  "рабочем столе");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), (lines.join("\r\n") + "\r\n").toUtf8());
    // The importer asks for the program's end through the prompts, which here merely count the
    // request.
    EXPECT_EQ(prompts.quitCalls, 1);
    EXPECT_EQ(host->dialogs, 0);
    expectNothingWritten();
}

// However many bad rows and however long their texts, the message box lists the first 30 and the
// desktop file the first 1,000, each saying how many it left out, with every cell cut short.
TEST_P(OrderImportTest, TheBadRowsReportOfAHugeSheetStaysReadable) {
    Rows data;
    // Every one of the 1,200 rows lacks its colour and carries a comment of 5,000 characters, so
    // both the number of lines and their length have to be cut.
    for (int i = 0; i < 1'200; ++i)
        data.append({C(), 2500, 1200, 8, 5, QString(5'000, QChar(0x436))});
    const TOrderImportResult result = importSheet(orderSheet(data));
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::BadRows);
    // A cell is cut to 100 characters: 99 of its text and the ellipsis.
    const QString row0 =
        "Строка 0 |  | 2500 | 1200 | 8 | 5 | " + QString(99, QChar(0x436)) + "… | ";
    ASSERT_EQ(prompts.messages.size(), 1);
    const QString box = prompts.messages[0].text;
    EXPECT_TRUE(box.contains("\r\n" + row0)) << box.left(400).toStdString();
    EXPECT_TRUE(box.contains("Строка 29 |"));
    EXPECT_FALSE(box.contains("Строка 30 |"));
    // 1,200 bad rows less the 30 listed leaves 1,170.
    EXPECT_TRUE(box.contains("\r\n… и ещё 1170 строк\r\n"));
    // Thirty lines of roughly 140 characters come to a little over 4,000, so this bound holds with
    // room to spare, while a single uncut comment would take up half of it.
    EXPECT_LT(box.size(), 10'000);
    QFile written(QDir(desktop.path()).filePath("Некорректные строки.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split("\r\n");
    ASSERT_EQ(lines.size(), 1'002); // 1,000 rows, the count of the others, the last line end
    EXPECT_TRUE(lines[0].startsWith(row0)) << lines[0].toStdString();
    EXPECT_LT(lines[0].size(), 200);
    EXPECT_TRUE(lines[999].startsWith("Строка 999 |"));
    // Index 1000 follows the 1,000 listed rows, and 1,200 less 1,000 leaves 200.
    EXPECT_EQ(lines[1000], "… и ещё 200 строк");
    expectNothingWritten();
}

TEST_P(OrderImportTest, ThicknessMustBeTheWidthOfAMaterial) {
    // Takes the thickness 8 away from the materials, so the same sheet that imports below has
    // nothing to match.
    exec("update Materials set Width = 6 where Width = 8");
    const TOrderImportResult without = importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    EXPECT_EQ(without.outcome, TOrderImportResult::Outcome::Aborted);
    EXPECT_EQ(host->dialogs, 0);
    expectNothingWritten();
    // The name condition puts back the materials with an 8 in their name and leaves those that had
    // the width 6 from the start.
    exec("update Materials set Width = 8 where Width = 6 and Name like '%8%'");
    // The aborted import above wrote nothing, so this one shows that the material alone made the
    // difference.
    const TOrderImportResult with = importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    EXPECT_EQ(with.outcome, TOrderImportResult::Outcome::Imported);
}

TEST_P(OrderImportTest, ColoursMatchWithoutRegardToCaseAndSpacesFirstColourWins) {
    // The two codes differ just in case and a space, so to the import they are the same colour,
    // and the one inserted first has to win even for a sheet cell spelled exactly like the second.
    exec("insert into Colors (Code, Name) values ('ral1234', 'Первый')");
    exec("insert into Colors (Code, Name) values ('RAL 1234', 'Второй')");
    // The ID is looked up by name because the database assigns it.
    const int first = scalar("select ID from Colors where Name = 'Первый'").toInt();
    const TOrderImportResult result = importSheet(orderSheet({
        {"RAL 1234", 2500, 1200, 8, 1},
        {"Ral1234", 2500, 1200, 8, 2},
        {"ral 7024", 2500, 1200, 8, 3},
    }));
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported);
    EXPECT_EQ(rows("select ColorID from ApplicatePositions order by ID"),
              QStringList({QString::number(first), QString::number(first), "7"}));
}

TEST_P(OrderImportTest, UnknownColoursStopTheImportBeforeTheOrderIsAskedFor) {
    const TOrderImportResult result = importSheet(orderSheet({
        {"RAL 7024", 2500, 1200, 8, 1},
        {"RAL 0000", 2500, 1200, 8, 2},
        {"зелёный", 2500, 1200, 8, 3},
        {"RAL 0000", 2000, 1200, 8, 4},
    }));
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Aborted);
    ASSERT_EQ(prompts.messages.size(), 1);
    // "RAL 0000" stands in two rows but is named once, and the codes come in the order they first
    // occur.
    EXPECT_TRUE(prompts.messages[0].text.contains("«RAL 0000», «зелёный»"))
        << prompts.messages[0].text.toStdString();
    // Colours are checked before the dialog opens, so the operator is not asked for an order that
    // cannot be stored.
    EXPECT_EQ(host->dialogs, 0);
    expectNothingWritten();
}

// Sizes, quantities and comments the calculation or a report could not take stop the import
// before the order is asked for, naming the rows; the list stays short however many there are.
TEST_P(OrderImportTest, ValuesOutsideTheLimitsStopTheImportBeforeTheOrderIsAskedFor) {
    // Row 0 is within the limits, and rows 1 to 5 each break one: quantity too large, length too
    // large, width zero, quantity zero, comment one character too long.
    Rows data{{"RAL 7024", 2500, 1200, 8, 1},
              {"RAL 7024", 2500, 1200, 8, 2147483647},
              {"RAL 7024", 20000, 1200, 8, 1},
              {"RAL 7024", 2500, 0, 8, 1},
              {"RAL 7024", 2500, 1200, 8, 0},
              {"RAL 7024", 2500, 1200, 8, 1, QString(1001, QLatin1Char('k'))}};
    // Adds rows 6 to 45, which makes 45 refused rows together with the five above. The message
    // lists 30 of them, rows 1 to 30, and counts the other 15.
    for (int i = 0; i < 40; ++i)
        data.append({"RAL 7024", 2500, 1200, 8, -5});
    const TOrderImportResult result = importSheet(orderSheet(data));
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Aborted);
    ASSERT_EQ(prompts.messages.size(), 1);
    const QString text = prompts.messages[0].text;
    for (const char* piece :
         {"вне допустимых пределов", "Строка 1: количество 2147483647", "Строка 2: длина 20000",
          "Строка 3: ширина 0", "Строка 4: количество 0", "Строка 5: комментарий длиной 1001",
          "Строка 30: количество -5", "… и ещё 15 строк"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece << "\n" << text.toStdString();
    // The colon is part of the pattern, so "Строка 30:" in the text is not mistaken for row 0.
    EXPECT_FALSE(text.contains(QStringLiteral("Строка 0:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Строка 31:")));
    EXPECT_EQ(host->dialogs, 0);
    expectNothingWritten();

    // The bounds themselves are taken.
    prompts.messages.clear();
    EXPECT_EQ(
        importSheet(orderSheet({{"RAL 7024", 10000, 1, 8, 100000, QString(1000, 'k')}})).outcome,
        TOrderImportResult::Outcome::Imported);
}

// Texts arrive as the operator would type them: control characters out, a tab or a line break a
// space; a comment's length counted in characters, so a 1,000-character one with emoji is taken.
TEST_P(OrderImportTest, SheetTextsLoseControlCharactersAndCountCharacters) {
    // This character lies outside the basic plane and takes two UTF-16 units in a QString.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 929 letters and 71 emoji are 1,000 characters but 929 + 142 = 1,071 QChars, so a limit
    // checked with QString::size() would refuse this comment.
    const QString long1000 = QString(929, 'k') + emoji.repeated(71);
    // A CSV file can carry the \x01, which XML 1.0 does not allow in a workbook's sheet.
    const QString path = dir.filePath("order.csv");
    // The literal is split after \x01 because a hex escape takes in following hex digits, and
    // "\x01A" would be one character. \x01 and \x7F are dropped, while the tab and the CR LF pair
    // each become one space, giving "CtlA B C". The line separator U+2028 inside the second colour
    // does not keep it from matching colour 7.
    writeCsv(path,
             orderSheet({{"RAL 7024", 2500, 1200, 8, 5,
                          "Ctl\x01"
                          "A\tB\r\nC\x7F"},
                         {QString("RAL") + QChar(0x2028) + "7024", 2000, 1000, 8, 1, long1000}}));
    const TOrderImportResult result = import().ImportOrderFile(path);
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported)
        << result.message.toStdString() << result.details.toStdString();
    const QString id = QString::number(result.orderId);
    EXPECT_EQ(positions(),
              QStringList({id + "|2500|1200|7|5|CtlA B C", id + "|2000|1000|7|1|" + long1000}));
}

// Positions go to the database in statements of at most 101 rows, each row exactly once.
TEST_P(OrderImportTest, PositionsAreWrittenInStatementsOfAtMost101Rows) {
    struct Case {
        int rows;
        int statements;
    };
    // The counts sit around the limit: 101 rows still fit one statement, 102 need a second, 250 go
    // as 101 + 101 + 48, and no rows cause no statement.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{101, 1}, Case{102, 2}, Case{250, 3}}) {
        // Clears the rows of the previous round, since the query below reads the whole table.
        exec("delete from ApplicatePositions");
        QList<TOrderPosition> positions;
        for (int i = 0; i < c.rows; ++i)
            positions.append({1000 + i, 900, 7, i + 1, QString("п%1").arg(i)});
        TOrderSave save(dm());
        // The order has to be saved first, because InsertPositions takes no order number: its rows
        // go to the order this object has just saved.
        const int order = save.Save(host->fields).orderId;
        // Taken after Save so that the statements of the save itself are not counted.
        const qint64 before = connection().statementCount();
        EXPECT_EQ(save.InsertPositions(positions), c.rows);
        EXPECT_EQ(connection().statementCount() - before, c.statements) << c.rows << " rows";
        save.Commit();
        const QStringList stored = rows(
            "select ApplicateID, Width, Quantity, Comment from ApplicatePositions order by ID");
        ASSERT_EQ(stored.size(), c.rows);
        // The index runs through width, quantity and comment, so a row that is lost, doubled or
        // out of place shows up at its position.
        for (int i = 0; i < c.rows; ++i)
            ASSERT_EQ(stored[i],
                      QString("%1|%2|%3|п%4").arg(order).arg(1000 + i).arg(i + 1).arg(i));
    }
}

TEST_P(OrderImportTest, AnOrderWithoutRowsIsStillSavedWithoutPositions) {
    // A header and nothing below it.
    const TOrderImportResult result = importSheet(orderSheet({}));
    // A header without rows below it counts as a valid order, unlike a sheet without a header,
    // which aborts.
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported);
    EXPECT_EQ(result.positions, 0);
    EXPECT_EQ(host->dialogs, 1);
    EXPECT_EQ(host->enables, 1);
    EXPECT_EQ(count("Applicates"), 1);
    EXPECT_EQ(count("ApplicatePositions"), 0);
}

TEST_P(OrderImportTest, TextsWithQuotesAreStoredAsWritten) {
    // The single quotes in all three texts would end a string literal early if they were pasted
    // into a statement unescaped; the double quotes and the semicolon have to come through
    // unchanged too.
    host->fields.comment = "заказ 'срочный'";
    host->fields.customer = "ООО \"Д'Артаньян\"";
    const TOrderImportResult result =
        importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5, "у стены 'A'; \"B\""}}));
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported);
    EXPECT_EQ(rows("select Comment from ApplicatePositions"), QStringList({"у стены 'A'; \"B\""}));
    EXPECT_EQ(rows("select Comment from Applicates"), QStringList({"заказ 'срочный'"}));
    EXPECT_EQ(rows("select Name from Customers"), QStringList({"ООО \"Д'Артаньян\""}));
}

TEST_P(OrderImportTest, PositionsGoToTheSavedOrderEvenWhenItsNumberOccursInAnother) {
    // Both earlier numbers, "112" and "12-А", contain the new order's "12", so looking the order
    // up by a part of its number could pick the wrong row.
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values ('112', "
         "'2026-03-01', 1, 2, 900)");
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values ('12-А', "
         "'2026-03-01', 1, 2, 900)");
    host->fields.number = "12";
    const TOrderImportResult result = importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported);
    EXPECT_EQ(scalar("select Number from Applicates where ID = " + QString::number(result.orderId))
                  .toString(),
              "12");
    // The join follows each position to its order by ID, so a position attached to another order
    // would bring up that order's number.
    EXPECT_EQ(
        rows("select a.Number from ApplicatePositions p join Applicates a on a.ID = p.ApplicateID"),
        QStringList({"12"}));
}

TEST_P(OrderImportTest, DialogLeftWithoutSavingWritesNothing) {
    host->saves = false;
    const TOrderImportResult result = importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    // Leaving the dialog has its own outcome, separate from an abort, and the operator still gets
    // one message.
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::NotSaved);
    EXPECT_EQ(host->dialogs, 1);
    EXPECT_EQ(prompts.messages.size(), 1);
    expectNothingWritten();
}

// A statement the database refuses half way leaves no positions behind, not some of them.
TEST_P(OrderImportTest, AFailingPositionsStatementLeavesNoPositions) {
    // The same refusal is built for either engine: SQLite raises it inside the trigger, PostgreSQL
    // needs a function that the trigger calls. It strikes on the comment text, so the test chooses
    // the row that fails.
    if (GetParam() == Engine::Sqlite) {
        execAsOwner(
            "create trigger refuse before insert on ApplicatePositions when new.Comment = 'отказ' "
            "begin select raise(abort, 'refused'); end");
    } else {
        execAsOwner(
            "create function refuse() returns trigger language plpgsql as $$ begin "
            "if new.Comment = 'отказ' then raise exception 'refused'; end if; return new; end $$");
        execAsOwner(
            "create trigger refuse before insert on ApplicatePositions for each row execute "
            "function refuse()");
    }
    Rows data;
    // With 101 rows to a statement, index 120 falls into the second one. The first 101 rows have
    // been sent by then, so undoing the failed statement alone would leave them behind.
    for (int i = 0; i < 150; ++i)
        data.append({"RAL 7024", 2500, 1200, 8, 1, i == 120 ? "отказ" : ""});
    const TOrderImportResult result = importSheet(orderSheet(data));
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Aborted);
    EXPECT_EQ(prompts.texts(), QStringList({abortText}));
    EXPECT_EQ(count("ApplicatePositions"), 0);
    EXPECT_EQ(count("Applicates"), 0) << "the order row goes with its positions";
    EXPECT_EQ(host->enables + host->calculations, 0);
}

// The database failing while the positions are written (here its disk fills up) leaves no order
// row and no positions, and the operator reads that the database failed, in its own words, not
// that the file is wrong.
TEST_P(OrderImportTest, ADatabaseFailureLeavesNoOrderAndSaysTheDatabaseFailed) {
    Rows data;
    // arg() replaces every %1 of the repeated text, so each comment holds its row number eight
    // times. The length matters on SQLite, where the rows have to outgrow the few pages left.
    for (int i = 0; i < 3000; ++i)
        data.append({"RAL 7024", 2500, 1200, 8, 1, QString("позиция %1 ").repeated(8).arg(i)});
    if (GetParam() == Engine::Sqlite) {
        const int pages = scalar("PRAGMA page_count").toInt();
        // Lets the database grow by four pages at most, far less than 3,000 such rows need, so
        // SQLite reports it as full while the positions are written.
        exec(QString("PRAGMA max_page_count = %1").arg(pages + 4));
    } else {
        // PostgreSQL gets the error from a trigger, with the code and text of a full disk. The
        // space after 2500 in the pattern ties it to that one row, which comes in the 25th
        // statement, after 2,424 rows have been sent.
        execAsOwner(
            "create function full_disk() returns trigger language plpgsql as $$ begin "
            "if new.Comment like 'позиция 2500 %' then raise exception using errcode = "
            "'disk_full', message = 'could not extend file: No space left on device'; end if; "
            "return new; end $$");
        execAsOwner(
            "create trigger full_disk before insert on ApplicatePositions for each row execute "
            "function full_disk()");
    }
    const TOrderImportResult result = importSheet(orderSheet(data));
    // The limit belongs to the connection, so it is lifted before the checks use that connection
    // again.
    if (GetParam() == Engine::Sqlite)
        exec("PRAGMA max_page_count = 1073741823");
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Aborted);
    ASSERT_EQ(prompts.texts().size(), 1);
    const QString shown = prompts.texts().constFirst();
    // The first line separates a database failure from the abort message, which blames the sheet.
    EXPECT_TRUE(shown.startsWith("Заявка не загружена: ошибка базы данных.\n"))
        << shown.toStdString();
    // The rest carries the engine's own error text, so the expected piece differs between the two.
    EXPECT_TRUE(shown.contains(GetParam() == Engine::Sqlite ? "full" : "No space left"))
        << shown.toStdString();
    expectNothingWritten();
    EXPECT_EQ(host->enables + host->calculations, 0);
}

// Another program writing longer than the wait: the import ends with the busy message and stores
// nothing; the file is not blamed.
TEST_P(OrderImportTest, AWriteOfAnotherProgramOutlastingTheWaitEndsTheImportAsBusy) {
    // Both flags pass between the two threads and are atomic for that reason: one says the lock is
    // held, the other tells the holder to let go.
    std::atomic<bool> locked{false}, release{false};
    // A second connection in a thread plays the other program. Its writer transaction stays open
    // until release is set, and it is destroyed before the connection it uses.
    std::thread other([&] {
        TDbConnection connection;
        connection.open(params());
        TWriterTransaction work(connection);
        locked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    // The import may start only once the lock is held; otherwise it could finish first and find
    // nothing to wait for.
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One second keeps the test short; the lock is held until the import has returned, so the wait
    // is bound to run out.
    connection().setWriterWaitSeconds(1);
    const TOrderImportResult result = importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    // Released and joined before the checks: the counts then meet no open writer, and leaving the
    // test with the thread unjoined would end the whole process.
    release = true;
    other.join();
    EXPECT_EQ(result.outcome, TOrderImportResult::Outcome::Aborted);
    EXPECT_EQ(prompts.texts(), QStringList({QString::fromUtf8(DatabaseBusyMessage)}));
    expectNothingWritten();
}

// An order another program stored after this program's archiving goes to the archive when this
// order is saved: the working tables hold the one new order, as after imports one at a time.
TEST_P(OrderImportTest, AnOrderStoredMeanwhileByAnotherProgramIsArchivedAtTheSave) {
    // The rows are inserted directly and without any archiving, so they are still in the working
    // tables when the import begins and it is left to the save to move them.
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values ('другая', "
         "'2026-03-01', 1, 2, 900)");
    exec(
        "insert into ApplicatePositions (ApplicateID, Width, Height, ColorID, Quantity) select ID, "
        "2000, 1000, 1, 4 from Applicates");
    const TOrderImportResult result = importSheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported);
    EXPECT_EQ(rows("select Number from Applicates"), QStringList({"N-15"}));
    // The join through ApplicateID shows that the archived position still belongs to its archived
    // order.
    EXPECT_EQ(rows("select a.Number, p.Quantity from Applicates_archive a join "
                   "ApplicatePositions_archive p on p.ApplicateID = a.ID"),
              QStringList({"другая|4"}));
    EXPECT_EQ(count("ApplicatePositions"), 1);
}

TEST_P(OrderImportTest, EveryKindOfSheetImportsTheSameOrder) {
    const Rows sheet =
        orderSheet({{"RAL 7024", 2500, 1200, 8, 5, "a"}, {"RAL 9005", 1200, 2000, 8, 3}});
    QStringList results;
    for (const QString name : {"order.xlsx", "order.xls", "order.csv"}) {
        // Empties the positions so that the query at the end of each round returns just what this
        // file format brought in.
        exec("delete from ApplicatePositions");
        const QString path = dir.filePath(name);
        if (name.endsWith("xlsx"))
            writeXlsx(path, bookOf(sheet));
        else if (name.endsWith("xls"))
            writeXls(path, bookOf(sheet));
        else
            writeCsv(path, sheet);
        const TOrderImportResult result = import().ImportOrderFile(path);
        ASSERT_EQ(result.outcome, TOrderImportResult::Outcome::Imported) << name.toStdString();
        results.append(rows("select Width, Height, ColorID, Quantity, Comment from "
                            "ApplicatePositions order by ID")
                           .join(";"));
    }
    // The first format is checked against fixed values and the others against the first, so a
    // reader that differs shows up by its index.
    EXPECT_EQ(results[0], "2500|1200|7|5|a;2000|1200|10|3|Лист повернут на 90");
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST_P(OrderImportTest, AFileThatIsNoWorkbookIsAnErrorOfTheCallerAndReleasesTheApplication) {
    const QString path = dir.filePath("order.xlsx");
    writeFile(path, "not a workbook at all");
    // An unreadable file is not turned into the abort message: the exception passes through the
    // importer, and telling the operator is left to the caller.
    EXPECT_THROW(import().ImportOrderFile(path), ESheetError);
    // Even when the exception leaves the import, the spreadsheet application has to be released,
    // and neither pointer may still refer to it.
    EXPECT_EQ(ExcelApp, nullptr);
    EXPECT_EQ(TExcelApplication::Running(), nullptr);
    EXPECT_TRUE(prompts.messages.isEmpty());
    expectNothingWritten();
}

// Runs the cases above once per engine, which is why the tests that need triggers or page limits
// branch on GetParam().
KORVANE_INSTANTIATE_ENGINES(OrderImportTest);

} // namespace

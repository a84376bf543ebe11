/*
 * Writes small workbooks to a temporary directory, reads them back with ReadActiveSheet and
 * compares the cells as lines of text. The parameterized tests describe a book once as a TestBook;
 * write() saves it in the format under test and dump() turns the array read into strings, so that
 * one expectation serves several formats. The other tests change single parts of a package or give
 * raw bytes, to reach what the writers do not produce. The last test feeds damaged or foreign
 * files and checks the error messages. Array indices start at 1 and count from the used range, not
 * from A1.
 */
#include "SheetReader.h"
#include "TestWorkbooks.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Ways of writing a book rather than kinds of file: two put the strings of an .xlsx in different
// places, three are variants of .xls. A new value needs a branch in formatName() and in write(),
// and a place in the lists of the instantiations below, or no test runs with it.
enum class Format { XlsxShared, XlsxInline, Xls, XlsLabels, Xls5, Csv };

// Gives the suffix of each test's name. GoogleTest wants these to be unique and made of letters,
// digits and underscores.
std::string formatName(const ::testing::TestParamInfo<Format>& info) {
    switch (info.param) {
    case Format::XlsxShared:
        return "XlsxShared";
    case Format::XlsxInline:
        return "XlsxInline";
    case Format::Xls:
        return "Xls";
    case Format::XlsLabels:
        return "XlsLabels";
    case Format::Xls5:
        return "Xls5";
    case Format::Csv:
        return "Csv";
    }
    // Reached only by a value without a case above; the question mark is not allowed in a test
    // name, so such a value would not go unnoticed.
    return "?";
}

// Saves the book in the given format and returns the path. Variants with the same extension share
// one file name, so a second call in the same directory takes the place of the first book, which
// must have been read by then.
QString write(const QTemporaryDir& dir, Format format, const TestBook& book) {
    switch (format) {
    case Format::XlsxShared:
        writeXlsx(dir.filePath("book.xlsx"), book, XlsxStrings::Shared);
        return dir.filePath("book.xlsx");
    case Format::XlsxInline:
        writeXlsx(dir.filePath("book.xlsx"), book, XlsxStrings::Inline);
        return dir.filePath("book.xlsx");
    case Format::Xls:
    case Format::XlsLabels:
    case Format::Xls5:
        writeXls(dir.filePath("book.xls"), book,
                 format == Format::Xls         ? XlsFormat::Biff8
                 : format == Format::XlsLabels ? XlsFormat::Biff8Labels
                                               : XlsFormat::Biff5);
        return dir.filePath("book.xls");
    case Format::Csv: {
        // A CSV file holds one sheet, starting at A1.
        const TestSheet& sheet = book.sheets[book.activeSheet];
        // A CSV file has no cell addresses, so the position is made of blanks: firstRow 3 gives
        // two empty rows in front.
        Rows rows(sheet.firstRow - 1);
        for (const auto& row : sheet.rows) {
            // The same for columns: firstColumn 2 puts one empty cell before each row. An empty
            // row of the sheet gets it too and still holds nothing but blanks.
            QList<C> padded(sheet.firstColumn - 1);
            padded.append(row);
            rows.append(padded);
        }
        writeCsv(dir.filePath("book.csv"), rows);
        return dir.filePath("book.csv");
    }
    }
    return {};
}

// Every cell of the array as "kind:text" (numbers in C notation), row by row.
QStringList dump(const TCellArray& cells) {
    // Shows only what is inside the used range. Where that range lies on the sheet cannot be seen
    // from the result, so a test that cares must check firstRow() and firstColumn() itself.
    QStringList out;
    for (int r = 1; r <= cells.rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c <= cells.columnCount(); ++c) {
            const TCellValue& v = cells.at(r, c);
            switch (v.kind()) {
            case TCellValue::Kind::Empty:
                row << "";
                break;
            case TCellValue::Kind::Number:
                // Seventeen digits tell any two doubles apart, so a number that lost its last bit
                // in reading would show. The price is that 0.1 is written as 0.10000000000000001.
                row << "n:" + QString::number(v.asNumber(), 'g', 17);
                break;
            case TCellValue::Kind::Text:
                row << "t:" + v.asText();
                break;
            case TCellValue::Kind::Boolean:
                row << (v.asBoolean() ? "b:1" : "b:0");
                break;
            case TCellValue::Kind::Error:
                row << "e:" + v.asText();
                break;
            }
        }
        // A row of n cells has n - 1 bars, so four empty cells give "|||" and a row of one empty
        // cell gives an empty string.
        out << row.join("|");
    }
    return out;
}

class SheetFormatTest : public ::testing::TestWithParam<Format> {
protected:
    // Each test has its own fixture object and with it a fresh directory, which is removed when
    // the test ends. Files of one format cannot be mistaken for those of another.
    QTemporaryDir dir;
};

TEST_P(SheetFormatTest, UsedRangeRunsFromFirstToLastNonEmptyCellWithTypedValues) {
    TestSheet sheet;
    // The range is to start at B3. The first row begins with an empty cell, but "RAL 7024" further
    // down fills that column, so it stays part of the range.
    sheet.firstRow = 3;
    sheet.firstColumn = 2;
    // Six rows go in and five come back: the last one is empty and is cut, the second is empty as
    // well but lies between filled ones and stays. Only "last" fills the fourth column, which
    // makes all rows four cells wide. Two blanks are a text, not an empty cell.
    sheet.rows = {
        {C(), "Цвет", "Длина, мм", C()},        {},
        {"RAL 7024", 1250, 8.5, C()},           {C(), -3, "O'Neil \"A;B\", x", C()},
        {"  ", 0.1, 123456789012345.0, "last"}, {},
    };
    TestBook book;
    book.sheets = {sheet};
    const TCellArray cells = ReadActiveSheet(write(dir, GetParam(), book));
    EXPECT_EQ(cells.firstRow(), 3);
    EXPECT_EQ(cells.firstColumn(), 2);
    EXPECT_EQ(dump(cells), QStringList({
                               "|t:Цвет|t:Длина, мм|",
                               "|||",
                               "t:RAL 7024|n:1250|n:8.5|",
                               "|n:-3|t:O'Neil \"A;B\", x|",
                               "t:  |n:0.10000000000000001|n:123456789012345|t:last",
                           }));
}

// An empty sheet still gives an array of one row and one column, so at(1, 1) can be asked for
// without looking at the size first.
TEST_P(SheetFormatTest, EmptySheetIsOneEmptyCell) {
    TestBook book = bookOf({});
    const TCellArray cells = ReadActiveSheet(write(dir, GetParam(), book));
    EXPECT_EQ(cells.rowCount(), 1);
    EXPECT_EQ(cells.columnCount(), 1);
    EXPECT_TRUE(cells.at(1, 1).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetFormatTest,
                         ::testing::Values(Format::XlsxShared, Format::XlsxInline, Format::Xls,
                                           Format::XlsLabels, Format::Xls5, Format::Csv),
                         formatName);

// Workbooks proper (not CSV): several sheets, formulas, Booleans and error values.
class WorkbookFormatTest : public SheetFormatTest {};

TEST_P(WorkbookFormatTest, ReadsTheActiveSheetNotTheFirst) {
    // The active sheet is counted from 0 and is put first, in the middle and last, so a reader
    // that took a fixed sheet would fail in two of the three rounds. The sheets also differ in
    // size and starting row.
    for (int active : {0, 1, 2}) {
        TestBook book;
        book.sheets = {TestSheet{"Первый", 1, 1, {{"one"}}},
                       TestSheet{"Заявка", 1, 1, {{"two", 2}}},
                       TestSheet{"Третий", 2, 1, {{"three"}, {3}}}};
        book.activeSheet = active;
        const TCellArray cells = ReadActiveSheet(write(dir, GetParam(), book));
        const QList<QStringList> expected{{"t:one"}, {"t:two|n:2"}, {"t:three", "n:3"}};
        EXPECT_EQ(dump(cells), expected[active]) << "active sheet " << active;
    }
}

TEST_P(WorkbookFormatTest, FormulaResultsBooleansAndErrorValues) {
    // C::formula() wraps the result that the file stores beside the formula. Only this result is
    // expected back, with its own type: number, text or Boolean.
    const TestBook book = bookOf({
        {C::formula(C(8)), C::formula(C("RAL 9005")), C::boolean(true), C::boolean(false)},
        {C::error("#DIV/0!"), C::error("#N/A"), C::error("#VALUE!"), C::formula(C::boolean(true))},
    });
    const TCellArray cells = ReadActiveSheet(write(dir, GetParam(), book));
    EXPECT_EQ(dump(cells),
              QStringList({"n:8|t:RAL 9005|b:1|b:0", "e:#DIV/0!|e:#N/A|e:#VALUE!|b:1"}));
}

// XlsLabels is not in this list either, so that way of writing is tested only by the two tests of
// SheetFormatTest.
INSTANTIATE_TEST_SUITE_P(Formats, WorkbookFormatTest,
                         ::testing::Values(Format::XlsxShared, Format::XlsxInline, Format::Xls,
                                           Format::Xls5),
                         formatName);

TEST(XlsReader, LongTextsAndSharedStringTableAcrossContinueRecords) {
    // Enough distinct strings to spread the shared string table over several records, strings
    // broken off in one record and continued in the next.
    Rows rows;
    // The number makes each text different, so that each takes its own entry in the table. At
    // about 40 characters of two bytes, 400 of them need over 30,000 bytes, while a single record
    // holds at most 8224.
    for (int i = 0; i < 400; ++i)
        rows.append({QString("Позиция номер %1 с длинным комментарием").arg(i), i});
    rows.append({QString(3000, QChar(u'Ж'))});
    QTemporaryDir dir;
    writeXls(dir.filePath("long.xls"), bookOf(rows));
    const TCellArray cells = ReadActiveSheet(dir.filePath("long.xls"));
    // Ends the test when rows are missing, before the loop asks for them.
    ASSERT_EQ(cells.rowCount(), 401);
    for (int i = 0; i < 400; ++i) {
        // The first wrong text ends the test. An error in joining the pieces of the table would
        // shift the entries after it and otherwise fill the report with hundreds of lines.
        ASSERT_EQ(cells.at(i + 1, 1).asText(),
                  QString("Позиция номер %1 с длинным комментарием").arg(i));
        ASSERT_EQ(cells.at(i + 1, 2).asNumber(), i);
    }
    EXPECT_EQ(cells.at(401, 1).asText(), QString(3000, QChar(u'Ж')));
}

TEST(XlsxReader, RichTextRunsEscapesAndPhoneticHints) {
    // The sheet keeps its two cells, which refer to strings 0 and 1 by index. Only the table is
    // exchanged, so the placeholder texts must not appear in the result.
    QMap<QString, QByteArray> parts = xlsxParts(bookOf({{"placeholder", "second"}}));
    // The runs of an entry are joined, with the space at the end of the first kept even without
    // xml:space, while the phonetic text is dropped. In the second entry _x000D_ and _x000A_ stand
    // for the characters with these hexadecimal codes, a carriage return and a line feed.
    parts["xl/sharedStrings.xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><r><rPr><b/></rPr><t>RAL </t></r><r><t xml:space="preserve">7024 </t></r><rPh><t>ignored</t></rPh></si>
<si><t>line_x000D__x000A_break</t></si>
</sst>)";
    QTemporaryDir dir;
    writeZip(dir.filePath("rich.xlsx"), parts);
    EXPECT_EQ(dump(ReadActiveSheet(dir.filePath("rich.xlsx"))),
              QStringList({"t:RAL 7024 |t:line\r\nbreak"}));
}

TEST(XlsxReader, CellsWithoutReferencesFollowOneAnother) {
    QMap<QString, QByteArray> parts = xlsxParts(bookOf({{"x"}}));
    // A row or cell without a reference comes right after the one before it, the first at A1. The
    // second row jumps to 3 and its first cell to C3, so the next cell without a reference is D3.
    // The range is then A1 to D3, with row 2 empty.
    parts["xl/worksheets/sheet1.xml"] =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row><c><v>1</v></c><c t="inlineStr"><is><t>b</t></is></c></row>
<row r="3"><c r="C3"><v>3</v></c><c><v>4</v></c></row></sheetData></worksheet>)";
    QTemporaryDir dir;
    writeZip(dir.filePath("norefs.xlsx"), parts);
    EXPECT_EQ(dump(ReadActiveSheet(dir.filePath("norefs.xlsx"))),
              QStringList({"n:1|t:b||", "|||", "||n:3|n:4"}));
}

TEST(CsvReader, SeparatorsQuotesAndLineBreaks) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    // The comma has two roles. In "a;1250,5;8.5" the semicolon separates, so 1250,5 is the number
    // 1250.5; in a file separated by commas the quoted "1250,5" stays text. Short rows are filled
    // up to the widest one, and an empty line between others is a row of its own. A field is a
    // number only as a whole: "12a" and "1 000" remain texts.
    const QList<Case> cases{
        {"semicolons", "Цвет;Длина\r\nRAL 7024;2500\r\n", {"t:Цвет|t:Длина", "t:RAL 7024|n:2500"}},
        {"commas", "Цвет,Длина\nRAL 7024,2500\n", {"t:Цвет|t:Длина", "t:RAL 7024|n:2500"}},
        {"decimal comma with semicolons", "a;1250,5;8.5\n", {"t:a|n:1250.5|n:8.5"}},
        {"no decimal comma with commas", "a,\"1250,5\",8.5\n", {"t:a|t:1250,5|n:8.5"}},
        {"tabs", "Цвет\tДлина\r\nRAL 7024\t2500\r\n", {"t:Цвет|t:Длина", "t:RAL 7024|n:2500"}},
        {"quoted fields",
         "\"a;b\";\"say \"\"hi\"\"\";\"two\nlines\"\n",
         {"t:a;b|t:say \"hi\"|t:two\nlines"}},
        {"byte-order mark and no final line end", "\xEF\xBB\xBFx;1", {"t:x|n:1"}},
        {"ragged rows", "a\n\nb;c;d\n", {"t:a||", "||", "t:b|t:c|t:d"}},
        {"letters after digits stay text", "12a;1 000;-7\n", {"t:12a|t:1 000|n:-7"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // The cases use one file name in turn, so each is read before the next is written.
        writeFile(dir.filePath("case.csv"), c.bytes);
        EXPECT_EQ(dump(ReadActiveSheet(dir.filePath("case.csv"))), c.expected) << c.name;
    }
}

// The number a cell holds and the text the file shows for it, where it gives one: "n:8.5~8,5".
QStringList dumpShown(const TCellArray& cells) {
    QStringList out;
    for (int r = 1; r <= cells.rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c <= cells.columnCount(); ++c) {
            const TCellValue& v = cells.at(r, c);
            // A number gets the "~" part only when the array says that it has a text of its own.
            // Kinds other than number and empty are all written as "t:", so this dump does not
            // tell Booleans or errors from texts, as dump() does.
            if (v.kind() == TCellValue::Kind::Number)
                row << "n:" + QString::number(v.asNumber(), 'g', 17) +
                           (v.hasShownText() ? "~" + v.asText() : QString());
            else
                row << (v.isEmpty() ? QString() : "t:" + v.asText());
        }
        out << row.join("|");
    }
    return out;
}

QByteArray cp1251(const QString& text) {
    // Asks for the encoding by name, since it is not one of the built-in values of
    // QStringConverter. It is available only where Qt can get that code page, for example through
    // ICU.
    QStringEncoder encoder("windows-1251");
    // encode() gives a light object that still refers to the encoder. Returning a QByteArray does
    // the conversion while the encoder exists; returning auto would not.
    return encoder.encode(text);
}

QByteArray utf16WithMark(const QString& text, bool littleEndian) {
    // The byte order is fixed by the encoding, but the mark is written only because of the
    // WriteBom flag.
    QStringEncoder encoder(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                           QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

// Text files as the spreadsheet applications and other programs save them: the encoding told
// by the byte-order mark or by the content, the separator by the lines of the table (a title line
// above it has its own), decimal commas where fields are not separated by commas, and the text
// of every number as written.
TEST(CsvReader, EncodingsSeparatorsAndNumbersAsTheApplicationsWriteThem) {
    // The comma in the title is there to mislead: judged by this line alone the separator would be
    // a comma, while the table below uses semicolons.
    const QString title = QStringLiteral("Заявка № 57/2027 от 04.01.2027, ООО «Фасад-Сервис»");
    // The header has a comma inside a field as well. The last column holds values that look like
    // numbers but lose something as such: 15.10 its final zero and 007 its leading ones.
    const QString table = QStringLiteral("Цвет;Длина, мм;Толщина;Комментарий\r\n"
                                         "RAL 7024;2500;8,5;15.10\r\n"
                                         "RAL 9005;1200;8;007\r\n");
    // The shown text appears only where it differs from the plain form of the number: 8,5 for 8.5,
    // 15.10 for 15.1 and 007 for 7, but nothing for 2500 or 8.
    const QStringList expected{"t:Цвет|t:Длина, мм|t:Толщина|t:Комментарий",
                               "t:RAL 7024|n:2500|n:8.5~8,5|n:15.1~15.10",
                               "t:RAL 9005|n:1200|n:8|n:7~007"};
    QStringList titled = expected;
    // The title is one cell, filled up with three empty ones to the four columns of the table. The
    // version with trailing semicolons must give the same row.
    titled.prepend("t:" + title + "|||");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    // replace() works in place, so it is given a copy and the table with semicolons stays as it
    // is.
    const QString tabs = QString(table).replace(';', '\t');
    const QList<Case> cases{
        {"UTF-8", table.toUtf8(), expected},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + table.toUtf8(), expected},
        {"Windows-1251 (Excel's CSV on a Russian system)", cp1251(table), expected},
        {"UTF-16 little-endian with its mark, tabs (Excel's Unicode text)",
         utf16WithMark(tabs, true), expected},
        {"UTF-16 big-endian with its mark", utf16WithMark(tabs, false), expected},
        {"a title line with a comma above a semicolon table", cp1251(title + "\r\n" + table),
         titled},
        {"the title line and Excel's trailing separators", cp1251(title + ";;;\r\n" + table),
         titled},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        writeFile(dir.filePath("case.csv"), c.bytes);
        EXPECT_EQ(dumpShown(ReadActiveSheet(dir.filePath("case.csv"))), c.expected) << c.name;
    }
}

// Damaged, foreign and oversized files: a clear error naming the file, never a crash.
TEST(DamagedSheets, GiveAClearErrorNamingTheFile) {
    QTemporaryDir dir;
    // The fixed seed gives the same bytes in each run. They are drawn as the cases run, so a new
    // case that calls randomBytes() changes the bytes of the cases after it.
    QRandomGenerator random(42);
    auto randomBytes = [&](int size) {
        QByteArray bytes(size, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        return bytes;
    };
    // Builds the file once in a lambda called on the spot, and keeps its bytes as a source to cut
    // from. The QFile is closed when the lambda returns.
    const QByteArray goodXlsx = [&] {
        writeXlsx(dir.filePath("good.xlsx"), bookOf(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}})));
        QFile f(dir.filePath("good.xlsx"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QByteArray goodXls = xlsBytes(bookOf(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}})));

    struct Case {
        const char* name;
        QString file;
        // Makes the damaged file at the path it is given, just before that file is read. For the
        // missing file it does nothing.
        std::function<void(const QString&)> make;
        const char* expected; // a piece of the message
    };
    // The expected piece tells how far reading gets. Random bytes in an .xlsx or .xls are not a
    // workbook at all, while the same sort of bytes behind a known signature count as a damaged
    // one. Half a zip has lost the directory of its entries, which lies at the end.
    const QList<Case> cases{
        {"truncated zip", "cut.xlsx",
         [&](const QString& p) { writeFile(p, goodXlsx.left(goodXlsx.size() / 2)); }, "повреждён"},
        {"random bytes named xlsx", "random.xlsx",
         [&](const QString& p) { writeFile(p, randomBytes(5000)); }, "не является книгой"},
        {"random bytes named xls", "random.xls",
         [&](const QString& p) { writeFile(p, randomBytes(5000)); }, "не является книгой"},
        {"random bytes after an OLE2 signature", "garbage.xls",
         [&](const QString& p) {
             writeFile(p, QByteArray::fromHex("D0CF11E0A1B11AE1") + randomBytes(5000));
         },
         "повреждён"},
        {"compound file cut short", "cut.xls",
         [&](const QString& p) { writeFile(p, goodXls.left(1500)); }, "повреждён"},
        {"random bytes named csv", "random.csv",
         [&](const QString& p) { writeFile(p, randomBytes(5000)); }, "повреждён"},
        {"text of another kind", "notes.pdf",
         [&](const QString& p) { writeFile(p, "%PDF-1.4 not a sheet"); }, "не является книгой"},
        {"sheet XML cut short", "cutxml.xlsx",
         [&](const QString& p) {
             auto parts = xlsxParts(bookOf(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}})));
             QByteArray& sheet = parts["xl/worksheets/sheet1.xml"];
             // Only the XML inside ends early; the zip around it is whole, so the error has to
             // come from reading the sheet.
             sheet.truncate(sheet.size() - 40);
             writeZip(p, parts);
         },
         "повреждён"},
        {"sheet part missing", "nosheet.xlsx",
         [&](const QString& p) {
             auto parts = xlsxParts(bookOf({{"x"}}));
             // The workbook part still lists the sheet, so its relationship now leads to nothing.
             parts.remove("xl/worksheets/sheet1.xml");
             writeZip(p, parts);
         },
         "повреждён"},
        {"shared string index out of range", "badindex.xlsx",
         [&](const QString& p) {
             auto parts = xlsxParts(bookOf({{"x"}}));
             // The table holds the one string of the book, so 0 is its only valid index and 99
             // lies beyond the end.
             parts["xl/worksheets/sheet1.xml"].replace("<v>0</v>", "<v>99</v>");
             writeZip(p, parts);
         },
         "повреждён"},
        {"used range from A1 to the last cell of the sheet", "huge.xlsx",
         [&](const QString& p) {
             auto parts = xlsxParts(bookOf({{"x"}}));
             // Two cells in a tiny file span 1,048,576 rows by 16,384 columns, over 17 thousand
             // million cells. The size must be refused from the corners of the range, before an
             // array of it is made.
             parts["xl/worksheets/sheet1.xml"].replace(
                 "</row>", "</row><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>");
             writeZip(p, parts);
         },
         "слишком велик"},
        {"a 50 MB sheet", "big.csv",
         [&](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             const QByteArray line = "RAL 7024;2500;1200;8;5;комментарий к позиции\r\n";
             // Writes whole lines until 52,428,800 bytes are reached, so the file ends with a
             // complete line and may be slightly larger.
             for (qint64 written = 0; written < 50LL * 1024 * 1024; written += line.size())
                 f.write(line);
         },
         "слишком велик"},
        {"missing file", "absent.xlsx", [](const QString&) {}, "файл или папка не найдены"},
        {"sheet part that is no XML", "notxml.xlsx",
         [&](const QString& p) {
             auto parts = xlsxParts(bookOf({{"x"}}));
             parts["xl/worksheets/sheet1.xml"] = "no XML here at all";
             writeZip(p, parts);
         },
         "ожидался открывающий тег"},
        {"sheet XML in a wrong encoding", "badbytes.xlsx",
         [&](const QString& p) {
             auto parts = xlsxParts(bookOf({{"x"}}));
             // The bytes FF and FE cannot occur in UTF-8, so the text is broken while the tags
             // around it are correct.
             parts["xl/worksheets/sheet1.xml"].replace("<sheetData>", "<sheetData>\xff\xfe");
             writeZip(p, parts);
         },
         "текст в неверной кодировке"},
        {"text in UTF-16 without its byte-order mark", "utf16.csv",
         [&](const QString& p) {
             const QString text = QStringLiteral("Цвет\tДлина\r\n");
             // Takes the string's units as they lie in memory, two bytes each, which gives UTF-16
             // in the machine's byte order with no mark to announce it.
             writeFile(p, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
         },
         "сохраните его как книгу Excel"},
        {"UTF-8 byte-order mark before other bytes", "badutf8.csv",
         [&](const QString& p) { writeFile(p, "\xEF\xBB\xBFЦвет;\xC0\xC1\r\n"); },
         "объявлен в кодировке UTF-8"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.file);
        c.make(path);
        try {
            ReadActiveSheet(path);
            // Reports the case and goes on, so one file that is read by mistake does not hide the
            // results of the others.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ESheetError& e) {
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << c.name;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected)))
                << c.name << ": " << e.what();
            // No library's or system's English in the operator's message: two Latin words in a
            // row, once the file's name is taken out.
            const QString words = QString(e.message()).remove(QDir::toNativeSeparators(path));
            // Single Latin words, such as the name of an application or an encoding, are allowed;
            // two with one space between them are taken for a foreign sentence. The path is
            // removed first because a folder name may hold such a pair itself.
            EXPECT_FALSE(words.contains(QRegularExpression("[A-Za-z]{2,} [A-Za-z]{2,}")))
                << c.name << ": " << e.what();
        }
    }
}

} // namespace

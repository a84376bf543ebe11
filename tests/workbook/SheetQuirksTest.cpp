// Date cells, what other producers write, and encrypted workbooks.
#include "DateCells.h"
#include "SheetReader.h"
#include "TestWorkbooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Joins the name to the directory built in through the KORVANE_EXCEL_MADE_DIR macro. It only makes
// a path: whether the file is there shows when the caller reads it.
QString excelMade(const QString& name) {
    return QDir(QStringLiteral(KORVANE_EXCEL_MADE_DIR)).filePath(name);
}

// Reads a whole file into memory. A file that does not open gives an empty array, which the
// callers notice because the byte pattern they search for next is not found.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// "d" date, "t" time, "s" seconds, "e" elapsed hours: what a format shows.
std::string shapeOf(const TDateShape& shape) {
    // The letters come in this fixed order, not in the order of the format, so "[h]:mm:ss" gives
    // "tse" although the elapsed hours stand first. A format with no date or time in it gives an
    // empty string.
    std::string out;
    if (shape.date)
        out += 'd';
    if (shape.time)
        out += 't';
    if (shape.seconds)
        out += 's';
    if (shape.elapsed)
        out += 'e';
    return out;
}

// The letter m is a month or a minute by its neighbours: "mmm-yy" is a date, "mm:ss" a time. The
// cases with an empty shape hold letters that must not count: the d of the colour in "[Red]0.00",
// the escaped one in "0\d", the quoted word in "\"day\" 0" and the exponent of "0.00E+00".
TEST(DateCells, FormatsThatShowDatesAndTimes) {
    const QList<std::pair<QString, std::string>> codes{
        {"dd/mm/yyyy", "d"},
        {"d-mmm-yy", "d"},
        {"mmm-yy", "d"},
        {"[$-F800]dddd, mmmm dd, yyyy", "d"},
        {"[$-419]d mmmm yyyy \"г.\"", "d"},
        {"DD.MM.YYYY;@", "d"},
        {"yyyy-mm-dd hh:mm:ss", "dts"},
        {"h:mm AM/PM", "t"},
        {"mm:ss", "ts"},
        {"[h]:mm:ss", "tse"},
        {"[Red]0.00", ""},
        {"General", ""},
        {"#,##0\" мм\"", ""},
        {"0\\d", ""},
        {"\"day\" 0", ""},
        {"0.00E+00", ""},
        {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", ""},
    };
    for (const auto& [code, shape] : codes)
        EXPECT_EQ(shapeOf(DateShapeOfCode(code)), shape) << code.toStdString();
    // Built-in formats are known by their number alone, with no code to parse. Among these, 46 is
    // the one with elapsed hours, while 45 and 47 show the same parts as 21.
    const QList<std::pair<int, std::string>> builtIn{
        {0, ""},    {2, ""},    {14, "d"},   {17, "d"},  {18, "t"}, {21, "ts"},
        {22, "dt"}, {45, "ts"}, {46, "tse"}, {47, "ts"}, {49, ""}};
    for (const auto& [id, shape] : builtIn)
        EXPECT_EQ(shapeOf(BuiltInDateShape(id)), shape) << id;
}

TEST(DateCells, SerialNumbersShownInTheRussianShortForm) {
    // The flags are set by position: date, time, seconds, elapsed. A change in the order of the
    // members of TDateShape would still compile here but would give the cases other shapes.
    const TDateShape date{true, false, false, false}, time{false, true, false, false},
        dateTime{true, true, false, false}, seconds{false, true, true, false},
        elapsed{false, true, true, true};
    struct Case {
        double serial;
        // Which day the serial number counts from. Without it day 1 is 01.01.1900, with it day 0
        // is 01.01.1904, so one date has two numbers 1462 apart: 01.01.2000 is 36526 in the first
        // count and 35064 in the second.
        bool date1904;
        TDateShape shape;
        // An empty text means that there is nothing to show: the serial is negative, lies past
        // 31.12.9999, or the shape asks for no part of a date.
        const char* expected;
    };
    // The whole part of a serial is the day, the fraction the time: 0.4375 of 24 hours is 10.5
    // hours, shown as 10:30, and 0.741122685... of 86400 seconds is 64033, shown as 17:47:13.
    // Elapsed hours do not start again at midnight, so 1.5 days are 36:00:00.
    const QList<Case> cases{
        {46402, false, date, "15.01.2027"},
        {46402.4375, false, dateTime, "15.01.2027 10:30"},
        {46402.4375, false, time, "10:30"},
        {0.74112268518518523, false, seconds, "17:47:13"},
        // Excel's day that never was, and the days around it.
        {59, false, date, "28.02.1900"},
        {60, false, date, "29.02.1900"},
        {61, false, date, "01.03.1900"},
        {1, false, date, "01.01.1900"},
        {35064, true, date, "01.01.2000"},
        {0, true, date, "01.01.1904"},
        {1.5, false, elapsed, "36:00:00"},
        // A second short of midnight rounds to the next day, as the application shows it.
        {46402.999999999, false, dateTime, "16.01.2027 0:00"},
        {2958465, false, date, "31.12.9999"},
        {2958466, false, date, ""},
        {-1, false, date, ""},
        {46402, false, TDateShape(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateCellText(c.serial, c.date1904, c.shape), QString::fromUtf8(c.expected))
            << c.serial;
}

TEST(DateCells, IsoDatesAsSerialNumbers) {
    // Turns "no date" into -1, which no date of these cases has as its serial, so that a refused
    // text and a converted one can be compared in the same way.
    const auto serial = [](const char* text, bool date1904 = false) {
        const std::optional<TIsoDate> date = IsoDateSerial(QString::fromUtf8(text), date1904);
        return date ? date->serial : -1;
    };
    EXPECT_EQ(serial("2027-01-15"), 46402);
    EXPECT_EQ(serial("2027-01-15T00:00:00Z"), 46402);
    EXPECT_DOUBLE_EQ(serial("2027-01-15T10:30:00"), 46402.4375);
    EXPECT_DOUBLE_EQ(serial("10:30"), 0.4375);
    // The day before and the day after the 29.02.1900 that only the serial count knows: 60 is left
    // out, so the two neighbouring dates are 59 and 61.
    EXPECT_EQ(serial("1900-02-28"), 59);
    EXPECT_EQ(serial("1900-03-01"), 61);
    EXPECT_EQ(serial("2000-01-01", true), 35064);
    // Texts that must be refused: another order of day and year, a day that February does not
    // have, and nothing at all.
    EXPECT_EQ(serial("15.01.2027"), -1);
    EXPECT_EQ(serial("2027-02-30"), -1);
    EXPECT_EQ(serial(""), -1);
}

// An .xlsx with the given cells in row 1 of its sheet, the workbook's own number formats
// ("164:dd/mm/yyyy") and cell formats by number format id, and workbook properties.
QString xlsxWith(const QTemporaryDir& dir, const QByteArray& cells,
                 const QList<int>& cellFormats = {}, const QByteArray& ownFormats = {},
                 const QByteArray& workbookProperties = {}) {
    // Starts from a complete package of one cell and replaces only what a case is about, so the
    // remaining parts still fit together. The string "x" of that cell is no longer used once the
    // sheet is replaced.
    QMap<QString, QByteArray> parts = xlsxParts(bookOf({{"x"}}));
    parts["xl/worksheets/sheet1.xml"] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\">" +
        cells + "</row></sheetData></worksheet>";
    // Without cell formats the package gets no styles part from here, and ownFormats is not used
    // at all: a case with its own number formats must pass cellFormats too.
    if (!cellFormats.isEmpty()) {
        // The xf inside cellStyleXfs has the date format 14 on purpose of contrast: a cell's s
        // attribute counts only the xf elements of cellXfs. Were both lists counted as one, s="0"
        // would become a date and s="1" a plain number.
        QByteArray styles = "<styleSheet "
                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                            ownFormats +
                            "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>";
        // The place in the list, from 0, is the number a cell gives in its s attribute; the value
        // is the number format it leads to. With {0, 14}, s="1" means format 14.
        for (int id : cellFormats)
            styles += "<xf numFmtId=\"" + QByteArray::number(id) + "\" xfId=\"0\"/>";
        parts["xl/styles.xml"] = styles + "</cellXfs></styleSheet>";
        // The styles part has to be named in the workbook's relationships as well, since a part is
        // reached through them. The target is relative to the folder of the workbook part.
        parts["xl/_rels/workbook.xml.rels"].replace(
            "</Relationships>",
            "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/"
            "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>");
    }
    // The properties go in front of the sheets element, which is where the workbook's schema has
    // them.
    if (!workbookProperties.isEmpty())
        parts["xl/workbook.xml"].replace("<sheets>", workbookProperties + "<sheets>");
    // The name is the same for every call, so with one directory a book has to be read before the
    // next one is made.
    writeZip(dir.filePath("book.xlsx"), parts);
    return dir.filePath("book.xlsx");
}

// "kind:number:shown text" of cell A1.
std::string firstCell(const QString& path) {
    const TCellArray cells = ReadActiveSheet(path);
    // The array starts at the first cell that is not empty, so at(1, 1) need not be A1. When A1 is
    // empty and B1 holds 1, firstColumn() is 2, and without this check B1 would be reported as A1.
    if (cells.firstRow() != 1 || cells.firstColumn() != 1)
        return "empty";
    const TCellValue& v = cells.at(1, 1);
    // Indexed by the number of the kind, so the names must stand in the order of TCellValue::Kind.
    const char* kinds[] = {"empty", "number", "text", "boolean", "error"};
    std::string out = kinds[int(v.kind())];
    // Twelve digits are enough for the serials of the cases: 46402.4375 is printed in full.
    if (v.kind() == TCellValue::Kind::Number)
        out += ":" + QString::number(v.asNumber(), 'g', 12).toStdString();
    if (!v.asText().isEmpty())
        out += ":" + v.asText().toStdString();
    if (v.isUncalculated())
        out += ":uncalculated";
    return out;
}

TEST(XlsxReader, DateCellsShowTheDateBesideTheSerialNumber) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray cell;
        std::string expected;
    };
    // Format 164 has an escaped space between date and time, which must appear in the text as a
    // plain space. Format 165 is the counterpart: a workbook's own format that is no date and so
    // adds no text.
    const QByteArray ownFormats = "<numFmts count=\"2\"><numFmt numFmtId=\"164\" "
                                  "formatCode=\"dd/mm/yyyy\\ hh:mm\"/><numFmt numFmtId=\"165\" "
                                  "formatCode=\"0.000\"/></numFmts>";
    // Cell formats 0 to 4: general, built-in date 14, own 164 and 165, built-in time 20.
    const QList<int> formats{0, 14, 164, 165, 20};
    // An ISO value without a cell format shows what its own text holds, so midnight gives the date
    // alone and 10:30 gives both. Where the cell has a format, that one decides: with s="1" the
    // time is hidden, yet the number keeps its .4375. A value that is no date stays as text.
    const QList<Case> cases{
        {"general", "<c r=\"A1\"><v>46402</v></c>", "number:46402"},
        {"built-in date", "<c r=\"A1\" s=\"1\"><v>46402</v></c>", "number:46402:15.01.2027"},
        {"own date and time", "<c r=\"A1\" s=\"2\"><v>46402.4375</v></c>",
         "number:46402.4375:15.01.2027 10:30"},
        {"own number format", "<c r=\"A1\" s=\"3\"><v>46402</v></c>", "number:46402"},
        {"time of a formula", "<c r=\"A1\" s=\"4\"><f>NOW()</f><v>0.5</v></c>", "number:0.5:12:00"},
        {"ISO date", "<c r=\"A1\" t=\"d\"><v>2027-01-15T00:00:00Z</v></c>",
         "number:46402:15.01.2027"},
        {"ISO date and time in a date format",
         "<c r=\"A1\" t=\"d\" s=\"1\"><v>2027-01-15T10:30</v></c>", "number:46402.4375:15.01.2027"},
        {"ISO date and time", "<c r=\"A1\" t=\"d\"><v>2027-01-15T10:30:00</v></c>",
         "number:46402.4375:15.01.2027 10:30"},
        {"not a date", "<c r=\"A1\" t=\"d\"><v>soon</v></c>", "text:soon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstCell(xlsxWith(dir, c.cell, formats, ownFormats)), c.expected) << c.name;
    // The day count is a property of the workbook, not of the cell: the same built-in date format
    // now turns 35064 into 01.01.2000.
    EXPECT_EQ(firstCell(xlsxWith(dir, "<c r=\"A1\" s=\"1\"><v>35064</v></c>", formats, ownFormats,
                                 "<workbookPr date1904=\"1\"/>")),
              "number:35064:01.01.2000");
}

TEST(XlsxReader, EmptyValuesAndFormulasWithoutResultsAsProducersWriteThem) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray cells;
        std::string expected;
    };
    // An empty v element means different things. After a plain formula it is a result never
    // calculated, marked as such with the cell's address as its text; after a formula of type str
    // it is an empty text, and the cell counts as empty. The 1 in B1 keeps the sheet from being
    // empty, so that an empty A1 shows as a range starting in column 2.
    const QList<Case> cases{
        {"shared string without index", "<c r=\"A1\" t=\"s\"><v/></c><c r=\"B1\"><v>1</v></c>",
         "empty"},
        {"number without digits", "<c r=\"A1\"><v></v></c><c r=\"B1\"><v>1</v></c>", "empty"},
        {"formula without value", "<c r=\"A1\"><f>B1*2</f></c>", "error:A1:uncalculated"},
        {"formula with an empty value (openpyxl)", "<c r=\"A1\"><f>SUM(B1:B9)</f><v></v></c>",
         "error:A1:uncalculated"},
        {"text formula without value", "<c r=\"A1\" t=\"str\"><f>B1&amp;\"x\"</f></c>",
         "error:A1:uncalculated"},
        {"formula whose text result is empty",
         "<c r=\"A1\" t=\"str\"><f>\"\"</f><v></v></c>"
         "<c r=\"B1\"><v>1</v></c>",
         "empty"},
        {"shared formula with its value", "<c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>4</v></c>",
         "number:4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstCell(xlsxWith(dir, c.cells)), c.expected) << c.name;
    // The reference names the cell on the sheet.
    const TCellArray cells = ReadActiveSheet(xlsxWith(dir, "<c r=\"C7\"><f>A1</f></c>"));
    // The only cell is the first of the used range, hence at(1, 1), while its text keeps the
    // address C7.
    EXPECT_EQ(cells.at(1, 1).asText(), "C7");
}

// Reads the file and expects an ESheetError whose message has both the given piece and the path.
// An exception of another type is not caught here and fails the whole test.
void expectRefusal(const QString& path, const QString& expected) {
    try {
        ReadActiveSheet(path);
        ADD_FAILURE() << path.toStdString() << ": read";
    } catch (const ESheetError& e) {
        EXPECT_TRUE(e.message().contains(expected)) << e.what();
        // The message shows the path with the separators of the system, so the expected path is
        // converted in the same way before the search.
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.what();
    }
}

TEST(OldAndBinaryWorkbooks, AreNamedWithHowToMakeThemReadable) {
    QTemporaryDir dir;
    // Each entry is the bare start of a record stream, with no compound file around it. Read as
    // little-endian numbers, the record ids are 0x0009, 0x0209 and 0x0409, one for each version.
    const QList<std::pair<QByteArray, QString>> old{
        {QByteArray::fromHex("090004000200100001000400"), "Excel 2.x (BIFF2)"},
        {QByteArray::fromHex("0902060000001000000000000100"), "Excel 3.0 (BIFF3)"},
        {QByteArray::fromHex("0904060000001000000000000100"), "Excel 4.0 (BIFF4)"},
    };
    for (const auto& [bytes, kind] : old) {
        writeFile(dir.filePath("old.xls"), bytes + QByteArray(200, '\0'));
        expectRefusal(dir.filePath("old.xls"), kind);
        expectRefusal(dir.filePath("old.xls"), "сохраните как книгу Excel (.xlsx)");
    }
    // An .xlsb: a package whose workbook part is binary.
    QMap<QString, QByteArray> parts = xlsxParts(bookOf({{"x"}}));
    // Only the relationship is turned to the binary part; the XML workbook stays in the package.
    // The refusal therefore depends on following the relationship and not on looking for a part by
    // its usual name.
    parts["_rels/.rels"].replace("xl/workbook.xml", "xl/workbook.bin");
    parts["xl/workbook.bin"] = QByteArray(64, '\x83');
    writeZip(dir.filePath("book.xlsb"), parts);
    expectRefusal(dir.filePath("book.xlsb"), "двоичная книга Excel (.xlsb)");
}

// Replaces the first occurrence of `from` in the file, keeping its length, so that the compound
// file around it stays whole.
QString patched(const QTemporaryDir& dir, const QString& source, const QByteArray& from,
                const QByteArray& to) {
    QByteArray bytes = fileBytes(source);
    const qsizetype at = bytes.indexOf(from);
    EXPECT_GE(at, 0) << source.toStdString();
    // The length is kept only when `to` is as long as `from`. Any difference would move all later
    // bytes and with them the sectors of the compound file.
    bytes.replace(at, from.size(), to);
    // The copy has the source's file name in the temporary directory, so the extension stays the
    // same and the source file is not touched.
    const QString path = dir.filePath(QFileInfo(source).fileName());
    writeFile(path, bytes);
    return path;
}

TEST(EncryptedWorkbooks, OpenWithTheDefaultPasswordAndAnyOtherIsAsked) {
    // LibreOffice's RC4 and agile encryption (AES-256, SHA-512) under the default password read
    // as the sheet that was encrypted.
    for (const char* file : {"rc4-default-password.xls", "agile-default-password.xlsx"}) {
        const TCellArray cells = ReadActiveSheet(excelMade(file));
        EXPECT_EQ(cells.at(1, 1).asText(), "Цвет") << file;
        EXPECT_EQ(cells.at(2, 2).asNumber(), 9005) << file;
    }
    expectRefusal(excelMade("rc4-password.xls"), "книга защищена паролем");
    // RC4 CryptoAPI: a sheet of 300 rows over many blocks of the key stream.
    const TCellArray capi = ReadActiveSheet(excelMade("cryptoapi-default-password.xls"));
    // Stops the test here if rows are missing, as the next lines ask for row 300. That last row
    // carries item 299 (7299, 1299 and 299), and it reads correctly only if the key stream has
    // kept in step through all blocks before it.
    ASSERT_EQ(capi.rowCount(), 300);
    EXPECT_EQ(capi.at(300, 1).asText(), "RAL 7299");
    EXPECT_EQ(capi.at(300, 2).asNumber(), 1299);
    EXPECT_EQ(capi.at(300, 3).asText(), "позиция номер 299");
    expectRefusal(excelMade("cryptoapi-password.xls"), "книга защищена паролем");
    expectRefusal(excelMade("agile-password.xlsx"), "книга защищена паролем");
    // Excel's standard encryption with the verifier of another password: its hash no longer
    // matches (the verifier lies after the cryptographic provider's name).
    QTemporaryDir dir;
    for (const char* file : {"protect.xlsx", "58616.xlsx"}) {
        QByteArray bytes = fileBytes(excelMade(file));
        // Eight UTF-16 units taken as their 16 bytes in memory, which match the file's text on a
        // little-endian machine.
        const qsizetype name =
            bytes.indexOf(QByteArray::fromRawData(reinterpret_cast<const char*>(u"Provider"), 16));
        ASSERT_GT(name, 0) << file;
        // Searches from the name onwards for a little-endian 16 and steps over its four bytes, so
        // the byte changed next is the first one behind that field. Starting at the name keeps an
        // earlier 16 from being taken.
        const qsizetype verifier = bytes.indexOf(QByteArray::fromHex("10000000"), name) + 4;
        // XOR with a value other than 0 changes the byte whatever it was, which setting it to a
        // fixed value would not ensure.
        bytes[verifier] = char(bytes[verifier] ^ 0x55);
        const QString path = dir.filePath(file);
        writeFile(path, bytes);
        expectRefusal(path, "книга защищена паролем");
    }
    // Excel 95's XOR obfuscation under the default password reads; a key of another password is
    // asked for.
    const TCellArray excel95 = ReadActiveSheet(excelMade("60284.xls"));
    // Turns row 3, column 2 of the sheet into a place in the array, which counts from the start of
    // the used range: if the range began in row 3, the row index would be 3 - 3 + 1 = 1.
    EXPECT_EQ(excel95.at(3 - excel95.firstRow() + 1, 2 - excel95.firstColumn() + 1).asText(),
              "T PAD Attenuator (ver 3.1)");
    // The pattern includes the record's id and length in front of the key, so the same two key
    // bytes elsewhere in the file are not hit. One bit of the key differs, 0x59 against 0x58.
    expectRefusal(patched(dir, excelMade("60284.xls"), QByteArray::fromHex("2f00040059b3"),
                          QByteArray::fromHex("2f00040058b3")),
                  "книга защищена паролем");
}

TEST(EncryptedWorkbooks, DamagedEncryptionIsAClearRefusal) {
    QTemporaryDir dir;
    const QByteArray protect = fileBytes(excelMade("protect.xlsx"));
    QByteArray unknownVersion = protect;
    // The version is two little-endian 16-bit numbers, 3 and 2. Changing the first byte to 9 makes
    // it 9.2, the version the message must name.
    const qsizetype info = unknownVersion.indexOf(QByteArray::fromHex("03000200"));
    ASSERT_GT(info, 0);
    unknownVersion[info] = 9;
    writeFile(dir.filePath("version.xlsx"), unknownVersion);
    expectRefusal(dir.filePath("version.xlsx"), "шифрование книги версии 9.2 не поддерживается");
    // Behind the record's id and length come three 16-bit numbers; the last two are the version,
    // so 1.1 becomes 5.1 while the kind of encryption in front of them stays.
    expectRefusal(patched(dir, excelMade("rc4-default-password.xls"),
                          QByteArray::fromHex("2f003600010001000100"),
                          QByteArray::fromHex("2f003600010005000100")),
                  "шифрование книги версии 5.1 не поддерживается");
}

// LibreOffice stores 0 as the result of a text formula: the texts are what it shows on opening.
TEST(XlsReader, TextFormulasOfLibreOfficeReadAsTheirTexts) {
    const TCellArray cells = ReadActiveSheet(excelMade("libreoffice-text-formulas.xls"));
    // The kind is checked as well as the text: had the stored 0 been taken as the result, this
    // cell would be a number.
    EXPECT_EQ(cells.at(1, 3).kind(), TCellValue::Kind::Text);
    EXPECT_EQ(cells.at(1, 3).asText(), "RAL 7024");
    EXPECT_EQ(cells.at(2, 3).asText(), "RAL 9005");
}

TEST(XlsReader, NumbersThatAreNoNumbersAndTheFormulaIdOfExcel4) {
    QTemporaryDir dir;
    // 0.123456 is no RK number: it is written in a NUMBER record, whose bits are made a NaN.
    const QByteArray number = QByteArray::fromHex("bfb67efacf9abf3f");
    QByteArray bytes = xlsBytes(bookOf({{"x", 0.123456}}));
    // Makes sure that the writer stored the number as these eight bytes before they are
    // overwritten. The NaN is eight bytes long too, so the record keeps its length.
    ASSERT_GT(bytes.indexOf(number), 0);
    bytes.replace(bytes.indexOf(number), 8, QByteArray::fromHex("000000000000f87f"));
    writeFile(dir.filePath("nan.xls"), bytes);
    const TCellArray nan = ReadActiveSheet(dir.filePath("nan.xls"));
    EXPECT_EQ(nan.at(1, 2).kind(), TCellValue::Kind::Error);
    EXPECT_EQ(nan.at(1, 2).asText(), "#NUM!");
    // A FORMULA record of id 0x0406 with its number result.
    bytes = xlsBytes(bookOf({{"x", C::formula(C(8.25))}}));
    // The eight bytes are 8.25 as a little-endian double. In a FORMULA record the result follows
    // ten bytes: id, length, row, column and format, two bytes each. So result - 10 is the low
    // byte of the id and result - 9 the high one, and setting that to 4 turns 0x0006 into 0x0406.
    const qsizetype result = bytes.indexOf(QByteArray::fromHex("0000000000802040"));
    ASSERT_GT(result, 10);
    ASSERT_EQ(bytes.mid(result - 10, 2), QByteArray::fromHex("0600"));
    bytes[result - 9] = 0x04;
    writeFile(dir.filePath("formula4.xls"), bytes);
    EXPECT_EQ(ReadActiveSheet(dir.filePath("formula4.xls")).at(1, 2).asNumber(), 8.25);
}

} // namespace

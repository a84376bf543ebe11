// Order sheets as other programs write them, made in the test run: LibreOffice saving a workbook
// as CSV in UTF-8 and Windows-1251 and as UTF-16 text with tabs (what Excel's "Текст Юникод"
// writes), with a Russian locale's decimal commas; Python's csv module in Windows-1251 as a
// Russian Excel's "CSV (разделители - запятые)" writes it; workbooks of openpyxl and xlsxwriter,
// and gnumeric's ssconvert saving them as .xls and .xlsx. Every file gives the rows the same order
// gives from a plain .xlsx. A producer that is not installed skips its test.
#include "OrderSheet.h"
#include "SheetReader.h"
#include "TestWorkbooks.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// The order every producer writes: a title block whose lines hold a comma and a keyword, then
// the header and rows with a decimal thickness, a turned sheet, and comments and a colour that
// look like numbers.
Rows producerOrder() {
    return {
        {"Заявка № 57/2027 от 04.01.2027, ООО «Фасад-Сервис»"},
        {"Количество позиций: 5"},
        {},
        {"Цвет", "Длина, мм", "Ширина, мм", "Толщина", "Количество", "Комментарий"},
        {"RAL 7024", 2500, 1200, 8, 5, "15.10"},
        {"RAL 9005", 3000, 1250, 8.5, 12, "у окна; секция 2, этаж 3"},
        {"7035", 1500, 1000, 8, 3, "007"},
        {"RAL 1015", 1200, 2000, 10, 1, "будет заменён"},
        {"RAL 7024", 2000, 1000, 8.5, 40, "2.50"},
    };
}

// The rows as the import reads them: every field, and the numbers it parsed.
QStringList orderRows(const QString& path) {
    const TOrderSheetRows read = ReadOrderSheetRows(ReadActiveSheet(path));
    QStringList rows;
    for (const OrderSheetRow& row : read.rows)
        rows << row.cells.mid(0, OrderSheetRow::FieldCount).join("|") +
                    QStringLiteral(" = %1x%2 q%3")
                        .arg(row.length)
                        .arg(row.width)
                        .arg(row.quantity.value_or(-1));
    return rows;
}

QString office() {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    return soffice.isEmpty() ? QStandardPaths::findExecutable("libreoffice") : soffice;
}

class ProducerFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        plain = dir.filePath("order.xlsx");
        writeXlsx(plain, bookOf(producerOrder()));
        expected = orderRows(plain);
    }

    // Runs LibreOffice headless in the locale given (its decimal separator) on a file of the test.
    QString libreOffice(const QStringList& arguments, const QString& locale,
                        const QString& result) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", profile.path());
        env.insert("LC_ALL", locale);
        env.insert("LANG", locale);
        QProcess convert;
        convert.setProcessEnvironment(env);
        convert.start(office(), QStringList{"--headless", "--norestore"} + arguments);
        EXPECT_TRUE(convert.waitForFinished(180000));
        const QString said =
            QString::fromUtf8(convert.readAllStandardOutput() + convert.readAllStandardError());
        EXPECT_EQ(convert.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(QFile::exists(result)) << said.toStdString();
        return result;
    }
    // LibreOffice's own workbook of the order: read from a text file with the colour and the
    // comment columns as text, so that "007" and "15.10" stay as written, as in a customer's
    // workbook.
    QString libreOfficeWorkbook() {
        const QString source = dir.filePath("source.csv");
        writeCsv(source, producerOrder());
        const QString out = dir.filePath("xlsx");
        return libreOffice({"--infilter=CSV:59,34,76,1,1/2/2/1/3/1/4/1/5/1/6/2,1033",
                            "--convert-to", "xlsx", "--outdir", out, source},
                           "C.UTF-8", out + "/source.xlsx");
    }
    // LibreOffice's text filter: separator, quote and character set as its option numbers.
    QString libreOfficeCsv(const QString& workbook, const QString& name, const QString& options,
                           const QString& locale) {
        const QString out = dir.filePath(name);
        return libreOffice({"--convert-to", "csv:Text - txt - csv (StarCalc):" + options,
                            "--outdir", out, workbook},
                           locale, out + "/source.csv");
    }

    QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QTemporaryDir profile;
    QString plain;
    QStringList expected;
};

TEST_F(ProducerFilesTest, TheRowsOfThePlainWorkbook) {
    // What the rest of the tests compare with: the header below the title block, the texts as
    // written, the turned row.
    ASSERT_EQ(expected.size(), 5);
    EXPECT_EQ(expected[0], "RAL 7024|2500|1200|8|5|15.10 = 2500x1200 q5");
    EXPECT_EQ(expected[2], "7035|1500|1000|8|3|007 = 1500x1000 q3");
    EXPECT_EQ(expected[3], "RAL 1015|2000|1200|10|1|Лист повернут на 90 = 2000x1200 q1");
    EXPECT_EQ(expected[4].section('|', 5), "2.50 = 2000x1000 q40");
}

// LibreOffice's workbook of the order, and the text files it saves from it.
TEST_F(ProducerFilesTest, LibreOfficeFilesGiveTheRowsOfThePlainWorkbook) {
    if (office().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    struct Case {
        const char* name;
        const char* options; // separator, quote, character set, first line
        const char* locale;
        QByteArray starts;  // the file's first bytes, which show its encoding
        QByteArray decimal; // how 8.5 is written: a Russian locale writes a decimal comma
    };
    const QList<Case> cases{
        {"utf8-semicolons", "59,34,76,1", "ru_RU.UTF-8", "\"\xD0\x97", ";8,5;"},
        {"cp1251-semicolons", "59,34,34,1", "ru_RU.UTF-8", "\"\xC7", ";8,5;"},
        {"utf16-tabs", "9,34,65535,1", "ru_RU.UTF-8", QByteArray("\xFF\xFE\"\x00\x17\x04", 6),
         QByteArray("\t\x00"
                    "8\x00,\x00"
                    "5\x00\t\x00",
                    10)},
        {"utf8-commas", "44,34,76,1", "C.UTF-8", "\"\xD0\x97", ",8.5,"},
    };
    const QString workbook = libreOfficeWorkbook();
    EXPECT_EQ(orderRows(workbook), expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = libreOfficeCsv(workbook, c.name, c.options, c.locale);
        const QByteArray bytes = bytesOf(path);
        ASSERT_TRUE(bytes.startsWith(c.starts)) << bytes.left(16).toHex().toStdString();
        EXPECT_TRUE(bytes.contains(c.decimal));
        EXPECT_EQ(orderRows(path), expected);
    }
}

// A Russian Excel's CSV: Windows-1251, ";", decimal commas, every line as wide as the table
// (";;;;;" after the title), CR LF; and the same in UTF-8 with a byte-order mark.
TEST_F(ProducerFilesTest, PythonCsvFilesGiveTheRowsOfThePlainWorkbook) {
    const QString python = "/usr/bin/python3";
    if (!QFile::exists(python))
        GTEST_SKIP() << "Debian's Python is not installed";
    const char* script = R"(
import csv, sys
rows = [
    ["Заявка № 57/2027 от 04.01.2027, ООО «Фасад-Сервис»", "", "", "", "", ""],
    ["Количество позиций: 5", "", "", "", "", ""],
    ["", "", "", "", "", ""],
    ["Цвет", "Длина, мм", "Ширина, мм", "Толщина", "Количество", "Комментарий"],
    ["RAL 7024", "2500", "1200", "8", "5", "15.10"],
    ["RAL 9005", "3000", "1250", "8,5", "12", "у окна; секция 2, этаж 3"],
    ["7035", "1500", "1000", "8", "3", "007"],
    ["RAL 1015", "1200", "2000", "10", "1", "будет заменён"],
    ["RAL 7024", "2000", "1000", "8,5", "40", "2.50"],
]
with open(sys.argv[1], "w", encoding=sys.argv[2], newline="") as f:
    csv.writer(f, delimiter=";", lineterminator="\r\n").writerows(rows)
)";
    for (const char* encoding : {"cp1251", "utf-8-sig"}) {
        SCOPED_TRACE(encoding);
        const QString path = dir.filePath(QStringLiteral("python-%1.csv").arg(encoding));
        QProcess run;
        run.start(python, {"-c", script, path, encoding});
        ASSERT_TRUE(run.waitForFinished(60000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QByteArray bytes = bytesOf(path);
        ASSERT_TRUE(bytes.contains(";;;;;\r\n"));
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), QByteArray(encoding) == "utf-8-sig");
        EXPECT_EQ(orderRows(path), expected);
    }
}

// The workbooks Python's openpyxl and xlsxwriter write (numbers as numbers, the texts that look
// like numbers as texts), and gnumeric's ssconvert saving them again as .xls (BIFF8) and .xlsx.
TEST_F(ProducerFilesTest, OpenpyxlXlsxwriterAndGnumericWorkbooksGiveTheRowsOfThePlainWorkbook) {
    const QString python = "/usr/bin/python3";
    if (!QFile::exists(python))
        GTEST_SKIP() << "Debian's Python is not installed";
    const char* script = R"(
import sys
rows = [
    ["Заявка № 57/2027 от 04.01.2027, ООО «Фасад-Сервис»"],
    ["Количество позиций: 5"],
    [],
    ["Цвет", "Длина, мм", "Ширина, мм", "Толщина", "Количество", "Комментарий"],
    ["RAL 7024", 2500, 1200, 8, 5, "15.10"],
    ["RAL 9005", 3000, 1250, 8.5, 12, "у окна; секция 2, этаж 3"],
    ["7035", 1500, 1000, 8, 3, "007"],
    ["RAL 1015", 1200, 2000, 10, 1, "будет заменён"],
    ["RAL 7024", 2000, 1000, 8.5, 40, "2.50"],
]
producer, path = sys.argv[1], sys.argv[2]
try:
    import openpyxl, xlsxwriter
except ImportError:
    sys.exit(3)
if producer == "openpyxl":
    book = openpyxl.Workbook()
    for row in rows:
        book.active.append(row)
    book.save(path)
else:
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet()
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if isinstance(value, str):
                sheet.write_string(r, c, value)
            else:
                sheet.write_number(r, c, value)
    book.close()
)";
    const QString ssconvert = QStandardPaths::findExecutable("ssconvert");
    for (const char* producer : {"openpyxl", "xlsxwriter"}) {
        SCOPED_TRACE(producer);
        const QString path = dir.filePath(QStringLiteral("%1.xlsx").arg(producer));
        QProcess run;
        run.start(python, {"-c", script, producer, path});
        ASSERT_TRUE(run.waitForFinished(60000));
        if (run.exitCode() == 3)
            GTEST_SKIP() << "python3-openpyxl or python3-xlsxwriter is not installed";
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_EQ(orderRows(path), expected);
        if (ssconvert.isEmpty())
            continue; // gnumeric is not installed
        for (const char* kind : {"xls", "xlsx"}) {
            SCOPED_TRACE(kind);
            const QString saved =
                dir.filePath(QStringLiteral("gnumeric-%1.%2").arg(producer, kind));
            QProcess convert;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", profile.path());
            convert.setProcessEnvironment(env);
            convert.start(ssconvert, {path, saved});
            ASSERT_TRUE(convert.waitForFinished(120000));
            ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
            EXPECT_EQ(orderRows(saved), expected);
        }
    }
}

} // namespace

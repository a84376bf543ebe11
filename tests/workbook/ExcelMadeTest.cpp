// The sheet readers on workbooks that Excel (and OpenOffice, LibreOffice) wrote: the cells as
// the spreadsheet application shows them, LibreOffice being the judge where it is installed.
#include "SheetReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

// A bare file name is resolved against the directory that the build passes in as
// KORVANE_EXCEL_MADE_DIR, so the tests do not depend on the working directory.
QString excelMade(const QString& name) {
    return QDir(QStringLiteral(KORVANE_EXCEL_MADE_DIR)).filePath(name);
}

// A cell of the used range by its reference on the sheet ("B2").
const TCellValue& cellAt(const TCellArray& cells, int row, int column) {
    // The array counts from 1 within the used range, not from A1: when that range starts at B2,
    // sheet row 2, column 3 is at(1, 2).
    return cells.at(row - cells.firstRow() + 1, column - cells.firstColumn() + 1);
}

// The row and column count from 1 on the sheet itself; cellAt turns them into places in the used
// range.
struct Expected {
    const char* file;
    int row;
    int column;
    TCellValue value;
};

// What the spreadsheet application shows in a few cells of each file.
TEST(ExcelMadeWorkbooks, CellsReadAsTheSpreadsheetApplicationShowsThem) {
    // A date carries its stored serial beside the shown text. The 1904 workbook keeps 35064, which
    // is 1462 less than the 1900 system's 36526 for the same 01.01.2000, so the date system may
    // affect the text but not the number.
    const QList<Expected> cases{
        // Built-in and custom date formats, times with and without seconds, the 1904 system.
        {"DateFormats.xls", 1, 2, TCellValue::number(39304, "10.08.2007")},
        {"DateFormats.xls", 4, 2, TCellValue::number(39304, "10.08.2007")},
        {"1904DateWindowing.xls", 1, 1, TCellValue::number(35064, "01.01.2000")},
        {"xlrd-Formate.xls", 1, 2, TCellValue::number(2741, "03.07.1907")},
        {"xlrd-Formate.xls", 6, 2, TCellValue::number(0.74112268518518523, "17:47:13")},
        {"xlrd-Formate.xls", 7, 2, TCellValue::number(0.974)},
        {"DateFormatTests.xlsx", 2, 3,
         TCellValue::number(17816.607951388889, "11.10.1952 14:35:27")},
        // The text results of shared formulas, the first cell of each run included.
        {"shared_formulas.xls", 2, 2, TCellValue::text("ProductionOrderConfirmation")},
        {"shared_formulas.xls", 41, 2, TCellValue::text("Code")},
        // Rich text runs in the shared strings.
        {"duprich1.xls", 2, 6, TCellValue::text("Duty of Non-timesheet Rpt Rank")},
        // Encrypted with the default password: standard encryption of Excel 2007 and 2010.
        {"protect.xlsx", 4, 2,
         TCellValue::text("При запуске пробной версии Office 2007 в первый раз после активации "
                          "лицензии этот продукт выполняется в режиме ограниченной "
                          "функциональности и отображается мастер активации Microsoft Office. "
                          "Кроме того выводится следующий текст:")},
        {"58616.xlsx", 3, 4, TCellValue::text("Daika")},
    };
    for (const Expected& c : cases) {
        const TCellArray cells = ReadActiveSheet(excelMade(c.file));
        const TCellValue& value = cellAt(cells, c.row, c.column);
        EXPECT_EQ(int(value.kind()), int(c.value.kind()))
            << c.file << " " << c.row << ":" << c.column;
        EXPECT_EQ(value.asText(), c.value.asText()) << c.file << " " << c.row << ":" << c.column;
        // A wrong kind has already been reported above, and a cell that is not a number is not
        // asked for one. In serial days, 1e-9 is less than a tenth of a millisecond.
        if (value.kind() == TCellValue::Kind::Number) {
            EXPECT_NEAR(value.asNumber(), c.value.asNumber(), 1e-9) << c.file;
        }
    }
}

// LibreOffice's CSV: rows of fields, quoted fields holding commas, quotes and line breaks.
QList<QStringList> readCsv(const QString& path) {
    QFile file(path);
    // No rows at all means the file could not be opened; an empty file still gives one row with
    // one empty field. The caller relies on this to notice a missing CSV.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // Starts with one empty row, because rows.last() needs a row before the first line break.
    QList<QStringList> rows{{}};
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one and a single quote ends the quoting,
            // so "a ""b"", c" is read as the one field a "b", c.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',' || ch == u'\n') {
            rows.last() << field;
            field.clear();
            if (ch == u'\n')
                rows.append(QStringList());
        } else {
            field += ch;
        }
    }
    // The last field has no separator after it to store it. A file that ends in a line break
    // therefore gains a last row with one empty field, which does no harm since rows are looked up
    // by index.
    rows.last() << field;
    return rows;
}

// Whether our cell says what LibreOffice wrote for it (values, not as shown: dates as
// "MM/DD/YYYY HH:MM:SS", times as "HH:MM:SS AM").
QString disagreement(const TCellValue& ours, const QString& theirs) {
    // Groups 1 to 3 are month, day and year, 4 to 6 the time, 7 the AM or PM. Both halves are
    // optional, so an empty field matches too and has to be turned away separately below.
    static const QRegularExpression dateTime(QStringLiteral(
        "^(?:(\\d\\d)/(\\d\\d)/(\\d{4}))? ?(?:(\\d\\d):(\\d\\d):(\\d\\d)(?: (AM|PM))?)?$"));
    switch (ours.kind()) {
    case TCellValue::Kind::Empty:
        return theirs.isEmpty() ? QString() : QStringLiteral("empty, LibreOffice: ") + theirs;
    case TCellValue::Kind::Text:
        return ours.asText() == theirs ? QString() : ours.asText() + " / " + theirs;
    case TCellValue::Kind::Boolean:
        return (ours.asBoolean() ? "TRUE" : "FALSE") == theirs ? QString() : "boolean / " + theirs;
    case TCellValue::Kind::Error:
        return QString();
    case TCellValue::Kind::Number:
        break;
    }
    // Without a shown text the values themselves are compared: "12.5%" becomes 0.125. The
    // tolerance is relative above 1 and a flat 1e-13 below it; a field that is no number leaves ok
    // false and counts as a disagreement.
    if (!ours.hasShownText()) {
        QString number = theirs;
        const bool percent = number.endsWith(u'%');
        bool ok = false;
        const double value = number.remove(u'%').toDouble(&ok) / (percent ? 100 : 1);
        const double tolerance = 1e-13 * std::max(1.0, std::fabs(value));
        return ok && std::fabs(value - ours.asNumber()) <= tolerance
                   ? QString()
                   : QString::number(ours.asNumber(), 'g', 17) + " / " + theirs;
    }
    const QRegularExpressionMatch m = dateTime.match(theirs);
    if (!m.hasMatch() || theirs.isEmpty())
        return ours.asText() + " / " + theirs;
    QStringList expected;
    // Puts the day first, as our texts do: "08/10/2007" becomes "10.08.2007".
    if (m.capturedLength(3) > 0)
        expected << QString("%1.%2.%3").arg(m.captured(2), m.captured(1), m.captured(3));
    // The field may hold a time that our cell's format does not show, so our own text decides
    // whether the time, and further down its seconds, are compared.
    const bool oursHasTime = ours.asText().contains(u':');
    if (oursHasTime) {
        // With AM or PM, 12 has to count as 0 before the PM hours are added: "12:30:00 AM" gives 0
        // and "05:47:13 PM" gives 17. The hour is then written without a leading zero.
        int hours = m.captured(4).toInt() % (m.capturedLength(7) ? 12 : 24);
        if (m.captured(7) == "PM")
            hours += 12;
        QString time = QString("%1:%2").arg(hours).arg(m.captured(5));
        if (ours.asText().count(u':') == 2)
            time += ":" + m.captured(6);
        expected << time;
    }
    return ours.asText() == expected.join(u' ') ? QString() : ours.asText() + " / " + theirs;
}

TEST(ExcelMadeWorkbooks, EveryCellAsLibreOfficeReadsIt) {
    QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // Each file with the sheet that is active in it, whose cells the reader gives.
    const QList<std::pair<QString, QString>> books{
        {"1904DateWindowing.xls", "Sheet1"},
        {"39634.xls", "14. EQUIPMENT Data"},
        {"58616.xlsx", "Template"},
        {"DateFormats.xls", "Sheet1"},
        {"DateFormatTests.xlsx", "Tests"},
        {"duprich1.xls", "Time Spent"},
        {"protect.xlsx", "Лист1"},
        {"shared_formulas.xls", "Label"},
        {"xlrd-Formate.xls", "Blätt1"},
        {"libreoffice-text-formulas.xls", "Лист1"},
        {"60284.xls", "Tpad"},
        {"cryptoapi-default-password.xls", "Лист1"},
        {"rc4-default-password.xls", "Лист1"},
    };
    QTemporaryDir folder, profile;
    QStringList arguments{
        "--headless",
        "--norestore",
        "--convert-to",
        "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,false,false,false,false,-1",
        "--outdir",
        folder.path()};
    for (const auto& book : books)
        arguments << excelMade(book.first);
    QProcess convert;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Gives LibreOffice an empty home directory, so the user's own settings stay out of the
    // result.
    env.insert("HOME", profile.path());
    convert.setProcessEnvironment(env);
    convert.start(office, arguments);
    // One run converts all the books, so the four minutes are for the whole list.
    ASSERT_TRUE(convert.waitForFinished(240000));
    for (const auto& [file, sheet] : books) {
        // The sheet name is part of the CSV's name: "60284.xls" with "Tpad" is read from
        // "60284-Tpad.csv".
        const QList<QStringList> theirs =
            readCsv(folder.filePath(QFileInfo(file).completeBaseName() + "-" + sheet + ".csv"));
        ASSERT_FALSE(theirs.isEmpty()) << file.toStdString() << ": no CSV from LibreOffice";
        const TCellArray cells = ReadActiveSheet(excelMade(file));
        int compared = 0;
        for (int r = 1; r <= cells.rowCount(); ++r) {
            for (int c = 1; c <= cells.columnCount(); ++c) {
                const int row = cells.firstRow() + r - 1, column = cells.firstColumn() + c - 1;
                // The CSV starts at A1, hence the sheet's row and column less one. Past the end of
                // the rows or of a short row, value() gives an empty string, which agrees with an
                // empty cell.
                const QString field = theirs.value(row - 1).value(column - 1);
                const QString wrong = disagreement(cells.at(r, c), field);
                EXPECT_TRUE(wrong.isEmpty()) << file.toStdString() << " row " << row << " column "
                                             << column << ": " << wrong.toStdString();
                compared += !cells.at(r, c).isEmpty();
            }
        }
        // Empty cells are not counted, so a book that was read as blank cannot pass by agreeing
        // with blank fields.
        EXPECT_GT(compared, 0) << file.toStdString();
    }
}

} // namespace

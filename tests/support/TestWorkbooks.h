#pragma once

#include "SheetCell.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace korvane::test {

// A cell as tests write it: C(), C(1250), C("RAL 7024"), C::error("#DIV/0!"), C::boolean(true),
// C::formula(C(8)) (a formula cell with its cached result).
struct C {
    TCellValue value;
    bool isFormula = false; // a formula cell with `value` as its cached result
    C() = default;
    C(double number) : value(TCellValue::number(number)) {}
    C(int number) : value(TCellValue::number(number)) {}
    C(const char* text) : value(TCellValue::text(QString::fromUtf8(text))) {}
    C(const QString& text) : value(TCellValue::text(text)) {}
    static C error(const QString& code) {
        C c;
        c.value = TCellValue::error(code);
        c.isFormula = true;
        return c;
    }
    static C formula(const C& result) {
        C c = result;
        c.isFormula = true;
        return c;
    }
    static C boolean(bool b) {
        C c;
        c.value = TCellValue::boolean(b);
        return c;
    }
};

using Rows = QList<QList<C>>;

struct TestSheet {
    QString name = QStringLiteral("Лист1");
    int firstRow = 1; // where rows[0][0] lies on the sheet
    int firstColumn = 1;
    Rows rows;
};

struct TestBook {
    QList<TestSheet> sheets;
    int activeSheet = 0;
};

TestBook bookOf(const Rows& rows);

enum class XlsxStrings { Shared, Inline };

// The parts of an .xlsx package for a book, by part name; tests may change them before writing.
QMap<QString, QByteArray> xlsxParts(const TestBook& book,
                                    XlsxStrings strings = XlsxStrings::Shared);
void writeZip(const QString& path, const QMap<QString, QByteArray>& parts);
void writeXlsx(const QString& path, const TestBook& book,
               XlsxStrings strings = XlsxStrings::Shared);
// An .xls (BIFF in an OLE2 compound file) as Excel writes it: whole numbers and hundredths as RK
// numbers (neighbours in one MULRK), error cells as formulas whose cached result is the error.
// Texts go to the shared string table (BIFF8), or into LABEL records (BIFF8 or BIFF5, whose texts
// are in code page 1251).
enum class XlsFormat { Biff8, Biff8Labels, Biff5 };
QByteArray xlsBytes(const TestBook& book, XlsFormat format = XlsFormat::Biff8);
void writeXls(const QString& path, const TestBook& book, XlsFormat format = XlsFormat::Biff8);
// UTF-8 text; numbers written with a point; fields quoted when they need it.
void writeCsv(const QString& path, const Rows& rows, QChar separator = QLatin1Char(';'));

void writeFile(const QString& path, const QByteArray& bytes);

// The order sheet of most tests: the six keywords as header, then the rows given.
Rows orderSheet(const Rows& dataRows);

} // namespace korvane::test

#pragma once

#include "Prompts.h"
#include "RecordingPrompts.h"
#include "SaveExcel.h"
#include "SheetReader.h"
#include "TestDatabase.h"
#include "XlsxInspector.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace korvane::test {

// The progress calls of a report, in order: "start", "max N", "step", "position N", "end".
class RecordingProgress : public IReportProgress {
public:
    QStringList events;
    void start() override { events << "start"; }
    void setMaximum(int maximum) override { events << QString("max %1").arg(maximum); }
    void step() override { events << "step"; }
    void setPosition(int position) override { events << QString("position %1").arg(position); }
    void end() override { events << "end"; }
};

// A written report: its values as the program's own reader reads the active sheet, and the
// formats, merges and pictures that reading values does not show.
struct ReportSheet {
    TCellArray cells;
    XlsxSheet layout;

    // A number as a double, a text as a string, an empty cell as an invalid value.
    QVariant value(int row, int column) const {
        const TCellValue& v =
            cells.at(row - cells.firstRow() + 1, column - cells.firstColumn() + 1);
        switch (v.kind()) {
        case TCellValue::Kind::Number:
            return v.asNumber();
        case TCellValue::Kind::Empty:
            return QVariant();
        default:
            return v.asText();
        }
    }
    QString text(int row, int column) const {
        const QVariant v = value(row, column);
        return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15)
                                               : v.toString();
    }
    // The last row holding a value.
    int lastRow() const { return cells.firstRow() + cells.rowCount() - 1; }
};

// Colours of the schema's dictionary, by key.
enum Colour { Ral1015 = 1, Ral7016 = 6, Ral9010 = 11 };

// Orders laid on pallets as the calculation leaves them, a program folder with the report's
// logo, and a run of the report against them.
class ReportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        QLocale::setDefault(QLocale::c());
        QDir(program.path()).mkpath("resources");
        for (const char* name : {"C.png", "C.bmp"})
            QFile::copy(QString(KORVANE_RESOURCE_SOURCE_DIR "/") + name, logoFile(name));
        out = folder.filePath("layout.xlsx");
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        EngineTest::TearDown();
    }

    QString logoFile(const QString& name) const { return program.filePath("resources/" + name); }

    int lastKey(const QString& table) { return scalar("select max(ID) from " + table).toInt(); }

    int addCustomer(const QString& name) {
        exec(QString("insert into Customers (Name, NameSravn) values (%1, %1)")
                 .arg(SqlDialect::quoted(name)));
        return lastKey("Customers");
    }
    int addMaterial(const QString& name, double thickness) {
        exec(QString("insert into Materials (Name, Width, Weight1m2, MaxH) values (%1, %2, 14, 50)")
                 .arg(SqlDialect::quoted(name))
                 .arg(thickness));
        return lastKey("Materials");
    }
    int addOrder(const QString& number, int customer, int material = 2) {
        exec(QString("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values "
                     "(%1, '2026-03-02', %2, %3, 1000)")
                 .arg(SqlDialect::quoted(number))
                 .arg(customer)
                 .arg(material));
        return lastKey("Applicates");
    }
    int addPosition(int order, int colour, int length, int width, int quantity,
                    const QString& comment = QString()) {
        exec(QString("insert into ApplicatePositions (ApplicateID, Width, Height, ColorID, "
                     "Quantity, Comment) values (%1, %2, %3, %4, %5, %6)")
                 .arg(order)
                 .arg(length)
                 .arg(width)
                 .arg(colour)
                 .arg(quantity)
                 .arg(comment.isNull() ? "null" : SqlDialect::quoted(comment)));
        return lastKey("ApplicatePositions");
    }
    int addPallet(int colour, int length, int width) {
        exec(QString("insert into Palletes (ColorID, Length, Width) values (%1, %2, %3)")
                 .arg(colour)
                 .arg(length)
                 .arg(width));
        return lastKey("Palletes");
    }
    // Lays the whole position on the pallet.
    void place(int pallet, int position, const QString& comment = QString()) {
        exec(QString("insert into Solutions (ApplicateID, PosID, PalleteID, QuantityInRow, "
                     "Quantity, Comment) select ApplicateID, ID, %1, 1, Quantity, %2 from "
                     "ApplicatePositions where ID = %3")
                 .arg(pallet)
                 .arg(comment.isNull() ? "null" : SqlDialect::quoted(comment))
                 .arg(position));
    }

    // Makes the order current, as a click in the order list does.
    void selectOrder(int order) {
        dm().UpdateRabStol(TDataModule1::IdCondition(order));
        ASSERT_FALSE(dm().QApplicates.isEmpty());
    }
    // Makes the pallet current in the order's pallet list.
    void selectPallet(int order, int pallet) {
        dm().OpenPallets(order);
        for (dm().QPallets.first(); !dm().QPallets.eof(); dm().QPallets.next()) {
            if (dm().QPallets.asInteger("id") == pallet)
                return;
        }
        FAIL() << "pallet " << pallet << " is not in the list of order " << order;
    }

    bool report(const QString& mode, const QString& shownNumber = QString(),
                const QString& file = QString()) {
        const TLayoutReportContext context{dm(), prompts, progress, program.path(), shownNumber};
        failure.clear();
        return SaveLayoutReport(context, file.isEmpty() ? out : file, mode, &failure);
    }

    ReportSheet reportSheet(const QString& file = QString()) {
        const QString path = file.isEmpty() ? out : file;
        const XlsxInspector book(path);
        EXPECT_EQ(book.activeSheet(), 1);
        return {ReadActiveSheet(path), book.sheet(1)};
    }

    // The texts of a row of cells from the first column to the last, joined by "|".
    static QString rowText(const ReportSheet& sheet, int row, int lastColumn = 7) {
        QStringList cells;
        for (int c = 1; c <= lastColumn; ++c)
            cells << sheet.text(row, c);
        return cells.join('|');
    }

    QTemporaryDir program;
    QTemporaryDir folder;
    QString out;
    RecordingPrompts prompts;
    RecordingProgress progress;
    QString failure;
};

} // namespace korvane::test

#pragma once

#include "Prompts.h"
#include "RecordingPrompts.h"
#include "SaveExcel.h"
#include "SheetReader.h"
#include "TestDatabase.h"
#include "XlsxInspector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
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

    int addCustomer(const QString& name) { return seeder().addCustomer(name); }
    int addMaterial(const QString& name, double thickness) {
        return seeder().addMaterial(name, thickness, 14, 50);
    }
    int addOrder(const QString& number, int customer, int material = 2) {
        return seeder().addOrder(number, "2026-03-02", customer, material, 1000);
    }
    int addPosition(int order, int colour, int length, int width, int quantity,
                    const QString& comment = QString()) {
        return seeder().addPosition(order, colour, length, width, quantity, comment);
    }
    int addPallet(int colour, int length, int width) {
        return seeder().addPallet(colour, length, width);
    }
    // Lays the whole position on the pallet.
    void place(int pallet, int position, const QString& comment = QString()) {
        seeder().place(pallet, position, 1, comment);
    }

    // Chooses the order to report, as a click in the order list does.
    void selectOrder(int order) {
        dm().UpdateRabStol(TDataModule1::IdCondition(order));
        ASSERT_FALSE(dm().QApplicates.isEmpty());
        shownOrder = order;
    }
    // Chooses the pallet to report, as a click in the order's pallet list does.
    void selectPallet(int order, int pallet) {
        dm().OpenPallets(order);
        shownOrder = order;
        shownPallet = pallet;
        for (dm().QPallets.first(); !dm().QPallets.eof(); dm().QPallets.next()) {
            if (dm().QPallets.asInteger("id") == pallet)
                return;
        }
        FAIL() << "pallet " << pallet << " is not in the list of order " << order;
    }

    // Every pallet of the order chosen, or the pallet chosen under the number given.
    enum Scope { AllPallets, OnePallet };
    bool report(Scope scope, int shownNumber = 0, const QString& file = QString()) {
        const TLayoutReportRequest request =
            scope == AllPallets
                ? TLayoutReportRequest::AllPallets(shownOrder)
                : TLayoutReportRequest::OnePallet(shownOrder, shownPallet, shownNumber);
        failure.clear();
        return SaveLayoutReport({dm(), prompts, progress, program.path()}, request,
                                file.isEmpty() ? out : file, &failure);
    }

    ReportSheet reportSheet(const QString& file = QString()) {
        const QString path = file.isEmpty() ? out : file;
        const XlsxInspector book(path);
        EXPECT_EQ(book.activeSheet(), 1);
        return {ReadActiveSheet(path), book.sheet(1)};
    }

    // Prints the workbook written into a PDF of the same name in the test's folder through
    // LibreOffice (a profile of its own), within the time given; returns its path, or an empty
    // one with the office's messages in *errors.
    QString printedByOffice(const QString& office, int milliseconds, QString* errors) {
        QTemporaryDir profile;
        QProcess convert;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", profile.path());
        convert.setProcessEnvironment(env);
        convert.start(office, {"--headless", "--norestore", "--convert-to", "pdf", "--outdir",
                               folder.path(), out});
        const bool finished = convert.waitForFinished(milliseconds);
        *errors = convert.readAllStandardOutput() + convert.readAllStandardError();
        const QString pdf = folder.filePath(QFileInfo(out).completeBaseName() + ".pdf");
        return finished && convert.exitCode() == 0 && QFile::exists(pdf) ? pdf : QString();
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
    int shownOrder = 0;
    int shownPallet = 0;
};

} // namespace korvane::test

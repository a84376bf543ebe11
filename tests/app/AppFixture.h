#pragma once

#include "Autoriz.h"
#include "DataGrid.h"
#include "ModalDialogs.h"
#include "RecordingPrompts.h"
#include "Sorter.h"
#include "TestDatabase.h"
#include "TextPrinting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

namespace korvane::test {

// The program on a demo database: a program folder with its settings file pointing at the
// test's database, the real windows offscreen, and prompts answered by the test.
// The next widget that the Tab key reaches.
QWidget* nextTabStop(QWidget* widget);

class AppTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString programFolder() const { return FFolder.path() + QLatin1Char('/'); }
    QString iniPath() const { return programFolder() + QStringLiteral("resources/example.ini"); }
    // The [CONNECT] lines for the test's database, or for a database of another name.
    QString connectLines(const QString& database = QString()) const;
    // Replaces the settings file.
    void writeIni(const QString& connect, const QString& progSettings = "AutoObrabotka=false\r\n");
    QString iniText() const;
    // The value of a key of the settings file as written.
    QString iniValue(const QString& key) const;
    // Copies the program's pictures into the program folder.
    void copyPictures();

    // Creates the splash window and runs its start-up step.
    TForm4& startProgram();
    // The program started on a good connection: the main window.
    TForm1& openMainWindow();

    // A mouse click on a row of a grid.
    static void clickRow(TDataGrid* grid, int row);
    // Buttons "Распечатать все раскладки", "Распечатать раскладку", "Расчет поддонов" as 1 (on)
    // or 0 (off) each.
    static QString buttons(const TForm1& f1) {
        auto mark = [](const QPushButton* b) { return b->isEnabled() ? '1' : '0'; };
        return QString() + mark(f1.Button1) + mark(f1.Button2) + mark(f1.Button3);
    }
    // Every row of a grid as its cells joined by "|"; only the first columns when given.
    static QStringList gridRows(const TDataGrid* grid, int columns = -1);
    // The pallet numbers of the blocks of a layout workbook, in order.
    static QStringList blockNumbers(const QString& file);

    // Pallets for an order as a calculation would leave them.
    QList<int> palletize(int order) { return seeder().palletize(order); }
    int orderId(const QString& number);

    RecordingPrompts prompts;
    std::unique_ptr<TForm4> form4;

private:
    QTemporaryDir FFolder;
};

} // namespace korvane::test

/*
 * Runs the program's windows on a test database and a temporary program folder. SetUp adds the
 * demo orders and writes the settings file before any window exists; startProgram then creates the
 * splash window and runs its timer step, and openMainWindow goes on to the main window. The other
 * helpers write and read the settings text, click grid rows, and turn grids and workbooks into
 * string lists that tests can compare.
 */
#include "AppFixture.h"

#include "CliRunner.h"
#include "DatabaseSetup.h"
#include "XlsxInspector.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace korvane::test {

QWidget* nextTabStop(QWidget* widget) {
    // The focus chain is a ring, so the walk ends when it comes back to the start; the widget
    // itself is then the answer.
    for (QWidget* next = widget->nextInFocusChain(); next != widget;
         next = next->nextInFocusChain()) {
        // The editor inside a date picker or an editable list belongs to it.
        if (widget->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus))
            continue;
        // A parent that passes its focus on to this child is reported instead of it, so a compound
        // control counts as one stop.
        QWidget* parent = next->parentWidget();
        return parent && parent->focusProxy() == next ? parent : next;
    }
    return widget;
}

void AppTest::SetUp() {
    EngineTest::SetUp();
    AddDemoOrders(dm());
    // Creating a file does not create its folder, so this comes before the settings are written.
    QDir(FFolder.path()).mkpath(QStringLiteral("resources"));
    TSettingsFile(iniPath()).create(settingsFor(params()));
}

void AppTest::TearDown() {
    // The windows go before the base fixture is torn down, while what it set up is still there.
    form4.reset();
    EngineTest::TearDown();
}

QString AppTest::connectLines(const QString& database) const {
    const ConnectionParams& p = params();
    if (p.engine == Engine::Sqlite) {
        // Another database name becomes a file in the test's own folder: "other" gives
        // other.sqlite.
        const QString file =
            database.isEmpty() ? sqliteDatabasePath(p) : FFolder.filePath(database + ".sqlite");
        return QStringLiteral("Serv=\r\nBaza=%1\r\nLog=\r\nPass=\r\nEngine=sqlite\r\n").arg(file);
    }
    return QStringLiteral("Serv=%1\r\nBaza=%2\r\nLog=\r\nPass=\r\nEngine=postgres\r\n")
        .arg(p.server, database.isEmpty() ? p.database : database);
}

void AppTest::writeIni(const QString& connect, const QString& progSettings) {
    QFile file(iniPath());
    // A failed assertion leaves this helper but not the test that called it, which goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((QStringLiteral("[CONNECT]\r\n") + connect + QStringLiteral("[PROGSETTIG]\r\n") +
                progSettings)
                   .toUtf8());
}

QString AppTest::iniText() const {
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString AppTest::iniValue(const QString& key) const {
    // Sections are ignored and the first matching key wins. A missing key gives "<absent>", which
    // tells it from a key with an empty value, such as "Log=".
    for (const QString& line : iniText().split(QStringLiteral("\r\n"))) {
        if (line.startsWith(key + QLatin1Char('='), Qt::CaseInsensitive))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("<absent>");
}

void AppTest::copyPictures() {
    for (const char* name :
         {"korvane_splash.png", "korvane_banner.jpg", "korvane_icon.png", "C.bmp", "C.png"}) {
        const QString file = QString::fromLatin1(name);
        QFile::copy(QStringLiteral(KORVANE_RESOURCE_DIR "/") + file,
                    programFolder() + QStringLiteral("resources/") + file);
    }
}

TForm4& AppTest::startProgram() {
    form4 = std::make_unique<TForm4>(prompts, programFolder());
    form4->show();
    // Called directly, so that tests need not wait for the timer to fire.
    form4->Timer1Timer();
    return *form4;
}

TForm1& AppTest::openMainWindow() {
    startProgram();
    if (!form4->Form1())
        throw std::runtime_error("the main window did not open");
    return *form4->Form1();
}

void AppTest::clickRow(TDataGrid* grid, int row) {
    const QModelIndex index = grid->model()->index(row, 0);
    // A row scrolled out of view has its rectangle outside the viewport, and the click would miss
    // it.
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(index).center());
}

QStringList AppTest::gridRows(const TDataGrid* grid, int columns) {
    QStringList result;
    const int shown = columns < 0 ? grid->model()->columnCount() : columns;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < shown; ++c)
            cells.append(grid->cellText(r, c));
        result.append(cells.join(QLatin1Char('|')));
    }
    return result;
}

QStringList AppTest::blockNumbers(const QString& file) {
    const XlsxInspector workbook(file);
    const XlsxSheet& sheet = workbook.sheet(1);
    QStringList numbers;
    for (int row = 1; row <= sheet.lastRow(); ++row) {
        if (sheet.text(row, 1) == "Под.№")
            numbers.append(sheet.text(row, 2));
    }
    return numbers;
}

int AppTest::orderId(const QString& number) {
    // The order may be current or archived, so both tables are searched; the one arg call fills
    // both places of %1.
    return scalar(QStringLiteral("select ID from Applicates where Number = %1 union all select ID "
                                 "from Applicates_archive where Number = %1")
                      .arg(SqlDialect::quoted(number)))
        .toInt();
}

} // namespace korvane::test

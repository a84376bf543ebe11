#include "CliRunner.h"
#include "FileKinds.h"
#include "PdfPages.h"
#include "ReportFixture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

using namespace korvane;
using namespace korvane::test;

namespace {

// korvane report against the test database, through a settings file that names it.
class ReportCliTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        const ConnectionParams& p = params();
        settings = writeSettings(settingsFolder, settingsFor(p));
        const int customer = addCustomer("ООО \"Ромашка\"");
        order = addOrder("К-5", customer);
        beige = addPallet(Ral1015, 3000, 1200);
        grey = addPallet(Ral7016, 2000, 1200);
        place(beige, addPosition(order, Ral1015, 3000, 1200, 10));
        place(grey, addPosition(order, Ral7016, 2000, 1200, 4));
        place(grey, addPosition(order, Ral7016, 1500, 1000, 6));
    }

    CliResult korvane(const QStringList& args) {
        return runKorvane(QStringList{"--settings", settings} + args);
    }

    QTemporaryDir settingsFolder;
    QString settings;
    int order = 0, beige = 0, grey = 0;
};

TEST_P(ReportCliTest, WritesEveryPalletOrOneAndPrintsTheFileName) {
    const CliResult all = korvane({"report", QString::number(order), "--out", out});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(all.out, out + "\n");
    // A pipe gets no bar, only its closing line, and no note of Qt's about its surroundings.
    EXPECT_EQ(all.err, "[2/2] поддонов\n");
    ReportSheet s = reportSheet();
    EXPECT_EQ(rowText(s, 3, 3), "Под.№|1| Фиброцементные плиты");
    EXPECT_EQ(rowText(s, 18, 3), "|Служебная записка №|К-5"); // 1 + 16 + 1
    EXPECT_EQ(rowText(s, 20, 3), "Под.№|2| Фиброцементные плиты");
    EXPECT_EQ(s.text(27, 2), "RAL 7016");
    EXPECT_EQ(s.layout.pictures.size(), 4); // a logo and a drawing per block

    // One pallet, under the number the pallet list shows for it.
    const QString single = folder.filePath("single.xlsx");
    const CliResult one = korvane(
        {"report", QString::number(order), "--pallet", QString::number(grey), "--out", single});
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(one.out, single + "\n");
    s = reportSheet(single);
    EXPECT_EQ(rowText(s, 3, 3), "Под.№|2| Фиброцементные плиты");
    EXPECT_EQ(s.text(10, 2), "RAL 7016");
    EXPECT_EQ(s.lastRow(), 17); // one block of two contents rows

    // Named *.pdf: a PDF document of a page per pallet, no workbook.
    const QString pdf = folder.filePath("layout.pdf");
    const CliResult document = korvane({"report", QString::number(order), "--out", pdf});
    ASSERT_EQ(document.exitCode, 0) << document.err.toStdString();
    EXPECT_EQ(document.out, pdf + "\n");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPageCount(file.readAll()), 2);
}

TEST_P(ReportCliTest, FailuresExitWithTheirTextAndWriteNothing) {
    const QString elsewhere = folder.filePath("missing/layout.xlsx");
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        QString error;
    } cases[] = {
        {"unwritable folder",
         {"report", QString::number(order), "--out", elsewhere},
         1,
         "Ошибка формирования ракладки!"},
        {"unwritable folder, PDF",
         {"report", QString::number(order), "--out", folder.filePath("missing/layout.pdf")},
         1,
         "Ошибка формирования ракладки!"},
        {"unknown order", {"report", "99999", "--out", out}, 1, "Заявка 99999 не найдена"},
        {"pallet of another order",
         {"report", QString::number(order), "--pallet", "99999", "--out", out},
         1,
         "не найден"},
        {"pallet that is not a number",
         {"report", QString::number(order), "--pallet", "2a", "--out", out},
         2,
         "PALLET"},
        {"no output file", {"report", QString::number(order)}, 2, "--out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = korvane(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_EQ(QDir(folder.path())
                      .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

// --out naming a link writes through it and keeps the link; a FIFO or a link to a device is
// refused before any work and left as it was.
TEST_P(ReportCliTest, ALinkIsWrittenThroughAndNoOtherKindOfFileIsReplaced) {
    const QString target = folder.filePath("target.xlsx");
    const QString link = folder.filePath("link.xlsx");
    ASSERT_TRUE(makeLinkToEmptyFile(link, target));
    const CliResult written = korvane({"report", QString::number(order), "--out", link});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(rowText(reportSheet(target), 3, 3), "Под.№|1| Фиброцементные плиты");

    const QString fifo = folder.filePath("fifo.xlsx");
    ASSERT_TRUE(makeFifo(fifo));
    const QString device = folder.filePath("null.xlsx");
    ASSERT_TRUE(QFile::link("/dev/null", device));
    for (const QString& name : {fifo, device}) {
        const CliResult refused = korvane({"report", QString::number(order), "--out", name});
        EXPECT_EQ(refused.exitCode, 1) << name.toStdString();
        EXPECT_TRUE(refused.err.contains("не является обычным файлом"))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
    }
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_EQ(QFileInfo(device).symLinkTarget(), "/dev/null");
    EXPECT_EQ(QDir(folder.path())
                  .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"fifo.xlsx", "link.xlsx", "null.xlsx", "target.xlsx"}));
}

// An order stored before its texts were bounded still has a report: a text longer than a cell
// holds is shortened there.
TEST_P(ReportCliTest, AStoredTextLongerThanACellHoldsIsShortened) {
    const int longOrder = addOrder(QString(40'000, QLatin1Char('7')), addCustomer("ИП Кузнецов"));
    const int pallet = addPallet(Ral1015, 3000, 1200);
    place(pallet, addPosition(longOrder, Ral1015, 3000, 1200, 2));
    const CliResult result = korvane({"report", QString::number(longOrder), "--out", out});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const ReportSheet s = reportSheet();
    int row = 1;
    while (row < s.lastRow() && s.text(row, 2) != "Служебная записка №")
        ++row;
    EXPECT_EQ(s.text(row, 3), QString(32'766, QLatin1Char('7')) + QChar(0x2026));
}

// Set KORVANE_REFERENCE_PROGRAM to a korvane of an earlier version (with its resources folder
// beside it) to check that this one writes the same workbook of two hundred pallets: every cell
// with its format, merges, widths, heights, page setup and every picture's anchors, size and text.
// The pictures' pixels are left out, and the number of picture files must agree (alike drawings
// share one). Without the variable the check is skipped.
TEST_P(ReportCliTest, TheWorkbookOfTwoHundredPalletsIsTheReferenceProgramsCellByCell) {
    const QString reference = qEnvironmentVariable("KORVANE_REFERENCE_PROGRAM");
    if (reference.isEmpty())
        GTEST_SKIP() << "KORVANE_REFERENCE_PROGRAM is not set";
    const int customer = addCustomer("ЗАО \"Кровля и фасад\"");
    const int big = addOrder("СК-200/7", customer);
    const int colours[] = {Ral1015, Ral7016, Ral9010};
    for (int p = 0; p < 200; ++p) {
        const int colour = colours[p % 3];
        const int pallet = addPallet(colour, 3000, 1200);
        // Every seventh pallet repeats an earlier one's look; one in five has a turned row.
        const int look = p % 7 == 6 ? p - 1 : p;
        for (int k = 0; k < 1 + look % 4; ++k)
            place(pallet,
                  addPosition(
                      big, colour, 1200 + 300 * k + look % 11 * 50, 600 + 150 * k, 2 + k + look % 9,
                      k == 1 && look % 5 == 0 ? QString("Повернуть на 90 град.") : QString()),
                  k == 2 ? QString("цоколь") : QString());
    }
    const QString mine = folder.filePath("mine.xlsx"), theirs = folder.filePath("theirs.xlsx");
    const QStringList report{"report", QString::number(big), "--out"};
    const CliResult a = korvane(report + QStringList{mine});
    ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
    const CliResult b = runKorvaneAt(
        reference, QStringList{"--settings", settings} + report + QStringList{theirs}, {});
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();

    const XlsxSheet ours = XlsxInspector(mine).sheet(1), ref = XlsxInspector(theirs).sheet(1);
    ASSERT_EQ(ours.cells.keys(), ref.cells.keys());
    for (auto it = ref.cells.begin(); it != ref.cells.end(); ++it) {
        const XlsxCell& x = ours.cells[it.key()];
        const XlsxCell& y = it.value();
        SCOPED_TRACE(
            QString("row %1 column %2").arg(it.key().first).arg(it.key().second).toStdString());
        ASSERT_EQ(x.value, y.value)
            << x.value.toString().toStdString() << " against " << y.value.toString().toStdString();
        ASSERT_EQ(x.fontName, y.fontName);
        ASSERT_EQ(x.fontSize, y.fontSize);
        ASSERT_EQ(x.bold, y.bold);
        ASSERT_EQ(x.thinBorder, y.thinBorder);
        ASSERT_EQ(x.alignment, y.alignment);
    }
    EXPECT_EQ(ours.merges, ref.merges);
    EXPECT_EQ(ours.columnWidths, ref.columnWidths);
    EXPECT_EQ(ours.defaultRowHeight, ref.defaultRowHeight);
    // Each row as high as there, whether the file gives it a height of its own or the default.
    int rows = std::max(ours.lastRow(), ref.lastRow());
    for (const XlsxSheet* sheet : {&ours, &ref}) {
        if (!sheet->rowHeights.isEmpty())
            rows = std::max(rows, sheet->rowHeights.lastKey());
    }
    for (int r = 1; r <= rows; ++r)
        EXPECT_EQ(ours.rowHeight(r), ref.rowHeight(r)) << "row " << r;
    EXPECT_EQ(ours.page.paperSize, ref.page.paperSize);
    EXPECT_EQ(ours.page.orientation, ref.page.orientation);
    EXPECT_EQ(ours.page.fitToPage, ref.page.fitToPage);
    EXPECT_EQ(ours.page.fitToWidth, ref.page.fitToWidth);
    EXPECT_EQ(ours.page.fitToHeight, ref.page.fitToHeight);
    EXPECT_EQ(ours.page.margins, ref.page.margins);
    EXPECT_EQ(ours.page.header, ref.page.header);
    EXPECT_EQ(ours.page.footer, ref.page.footer);
    EXPECT_EQ(ours.page.rowBreaks, ref.page.rowBreaks);
    ASSERT_EQ(ours.pictures.size(), ref.pictures.size());
    QSet<QByteArray> ourFiles, refFiles;
    for (qsizetype i = 0; i < ref.pictures.size(); ++i) {
        SCOPED_TRACE(i);
        const XlsxPicture& x = ours.pictures[i];
        const XlsxPicture& y = ref.pictures[i];
        EXPECT_EQ(QList<qint64>({x.row, x.column, x.rowOffset, x.columnOffset, x.width, x.height,
                                 x.toRow, x.toColumn, x.toRowOffset, x.toColumnOffset}),
                  QList<qint64>({y.row, y.column, y.rowOffset, y.columnOffset, y.width, y.height,
                                 y.toRow, y.toColumn, y.toRowOffset, y.toColumnOffset}));
        EXPECT_EQ(x.description, y.description);
        ourFiles.insert(x.file);
        refFiles.insert(y.file);
    }
    EXPECT_EQ(ourFiles.size(), refFiles.size());
}

KORVANE_INSTANTIATE_ENGINES(ReportCliTest);

} // namespace

/*
 * End-to-end tests of the report command: each runs the korvane program with real arguments and
 * checks its exit code, its two output streams and the files it leaves. The fixture fills the test
 * database with one order on two pallets and writes a settings file that leads the program to that
 * database. Results land in a temporary folder, where the tests read the workbook back through the
 * fixture's reader or count the pages of a PDF. The refusal tests also list that folder, so it
 * must hold nothing but what a test or the program put there.
 */
#include "CliRunner.h"
#include "FileKinds.h"
#include "PdfPages.h"
#include "ReportFixture.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace korvane;
using namespace korvane::test;

namespace {

// korvane report against the test database, through a settings file that names it.
class ReportCliTest : public ReportTest {
protected:
    // The base SetUp goes first, as it sets the output path. Beige is stored before grey, and the
    // tests expect them as pallets 1 and 2; grey carries two positions, so its block is one
    // contents row longer than beige's.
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

    // Kept apart from the output folder, because the failure test expects that one to be entirely
    // empty.
    QTemporaryDir settingsFolder;
    QString settings;
    // Database keys, not the numbers printed in the report: --pallet takes the key of grey, yet
    // its block shows 2.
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
    // The second block starts 17 rows below the first, so row 10 of a block, its first contents
    // row, is here 10 + 17 = 27.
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
    // A block with one contents row takes 16 rows, so two make 17.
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
    // Exit code 1 stands for a run that failed on its data or output, 2 for arguments that were
    // not accepted. The error is only a part of the expected message. The value 2a begins with a
    // digit, so a parser that stopped at the first letter would take it for 2.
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
        // Hidden files and folders count too, so a leftover temporary file or a newly created
        // "missing" folder fails the case.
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

    // Opening a FIFO for writing normally blocks until a reader comes, so a program that skipped
    // the check would hang here. The .xlsx ending leaves the kind of file as the reason to refuse.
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
    // QDir::System is needed for the list to include the FIFO and the link to a device. The
    // expected names are in QDir's default order, by name.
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
    // Finds the row by its label; if the label is missing, the loop ends on the last row and the
    // comparison below fails.
    int row = 1;
    while (row < s.lastRow() && s.text(row, 2) != "Служебная записка №")
        ++row;
    // An Excel cell holds at most 32,767 characters: 32,766 digits of the 40,000 stay and the
    // ellipsis takes the last place.
    EXPECT_EQ(s.text(row, 3), QString(32'766, QLatin1Char('7')) + QChar(0x2026));
}

// TEST_P only defines a pattern; without this instantiation the tests above would not run on any
// engine.
KORVANE_INSTANTIATE_ENGINES(ReportCliTest);

} // namespace

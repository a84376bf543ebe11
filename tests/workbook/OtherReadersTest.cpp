// A written workbook read back by readers nobody here wrote: openpyxl (Debian's python3-openpyxl),
// SheetJS (the npm package xlsx, installed into the build on first use) and LibreOffice (converted
// to CSV); each test skips where its reader is missing. Texts that look like the format's escapes
// and numbers that 16 digits do not give back must come back as they went in.
#include "SheetReader.h"
#include "WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

const QString Comment = QStringLiteral("_x0041_ and _x000D_ literal");
const QString Escapes = QStringLiteral("_x005F_ _x00e9_ _xD83D__xDE00_ 100_x_ _x12345_");
const double Numbers[] = {0.1 + 0.2, 1 / 3., std::ldexp(1.0, -1074), 1e300, 1234.5, -0.0625};

class OtherReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TWorkbookWriter book;
        TWorksheetWriter& sheet = book.activeSheet();
        sheet.setCell(1, 1, Comment);
        sheet.setCell(2, 1, Escapes);
        for (int i = 0; i < int(std::size(Numbers)); ++i)
            sheet.setCell(1, 2 + i, Numbers[i]);
        file = dir.filePath("readers.xlsx");
        book.saveAs(file);
    }

    // Runs a reader and gives its standard output; empty (with a failure) when it fails.
    QByteArray run(const QString& program, const QStringList& arguments, int seconds = 120) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(seconds * 1000)) {
            ADD_FAILURE() << program.toStdString() << " did not finish";
            return {};
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << ": "
                          << process.readAllStandardError().toStdString();
            return {};
        }
        return process.readAllStandardOutput();
    }

    // A reader's answer as JSON: [A1, A2, B1, C1, ...]. openpyxl undoes the escape of a literal
    // escape by removing every "x005F_", which takes "_x005F_" itself apart: A2 is not asked of it.
    void expectExactValues(const QByteArray& json, bool secondText = true) {
        const QJsonArray values = QJsonDocument::fromJson(json).array();
        ASSERT_EQ(values.size(), 2 + qsizetype(std::size(Numbers))) << json.toStdString();
        EXPECT_EQ(values[0].toString(), Comment);
        if (secondText) {
            EXPECT_EQ(values[1].toString(), Escapes);
        }
        for (int i = 0; i < int(std::size(Numbers)); ++i) {
            // JSON numbers are the shortest texts of the readers' doubles.
            const double read = values[2 + i].toDouble();
            EXPECT_EQ(std::memcmp(&read, &Numbers[i], sizeof read), 0)
                << i << ": " << values[2 + i].toVariant().toString().toStdString();
        }
    }

    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(OtherReadersTest, OurOwnReaderDecodesTheEscapes) {
    const TCellArray cells = ReadActiveSheet(file);
    EXPECT_EQ(cells.at(1, 1).asText(), Comment);
    EXPECT_EQ(cells.at(2, 1).asText(), Escapes);
    for (int i = 0; i < int(std::size(Numbers)); ++i)
        EXPECT_EQ(cells.at(1, 2 + i).asNumber(), Numbers[i]) << i;
}

TEST_F(OtherReadersTest, OpenpyxlReadsTextsAndNumbersBackExactly) {
    const QString python = "/usr/bin/python3";
    if (!QFileInfo(python).isExecutable() ||
        QProcess::execute(python, {"-c", "import openpyxl"}) != 0)
        GTEST_SKIP() << "Debian's python3-openpyxl is not installed";
    const QByteArray json =
        run(python, {"-c",
                     "import json, sys, openpyxl\n"
                     "s = openpyxl.load_workbook(sys.argv[1]).active\n"
                     "v = [s['A1'].value, s['A2'].value] + [s.cell(1, c).value for c in "
                     "range(2, 2 + int(sys.argv[2]))]\n"
                     "print(json.dumps(v))\n",
                     file, QString::number(std::size(Numbers))});
    expectExactValues(json, false);
}

TEST_F(OtherReadersTest, SheetJsReadsTextsAndNumbersBackExactly) {
    const QString node = QStandardPaths::findExecutable("node");
    const QString npm = QStandardPaths::findExecutable("npm");
    if (node.isEmpty() || npm.isEmpty())
        GTEST_SKIP() << "node and npm are not installed";
    const QString prefix = KORVANE_SHEETJS_DIR;
    const QString module = prefix + "/node_modules/xlsx";
    if (!QFileInfo::exists(module + "/package.json")) {
        QProcess install;
        install.start(
            npm, {"install", "--prefix", prefix, "--no-audit", "--no-fund", "--silent", "xlsx"});
        if (!install.waitForFinished(180000) || install.exitCode() != 0 ||
            !QFileInfo::exists(module + "/package.json"))
            GTEST_SKIP() << "npm could not install SheetJS (xlsx): "
                         << install.readAllStandardError().toStdString();
    }
    const QByteArray json = run(node, {"-e",
                                       "const X = require(process.argv[1]);\n"
                                       "const s = X.readFile(process.argv[2]).Sheets['Лист1'];\n"
                                       "const v = [s.A1.v, s.A2.v];\n"
                                       "for (let c = 1; c <= Number(process.argv[3]); ++c)\n"
                                       "  v.push(s[X.utils.encode_cell({r: 0, c})].v);\n"
                                       "console.log(JSON.stringify(v));\n",
                                       module, file, QString::number(std::size(Numbers))});
    expectExactValues(json);
}

TEST_F(OtherReadersTest, LibreOfficeReadsTheTextsBack) {
    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir profile;
    // UTF-8 CSV (filter options: comma, double quote, UTF-8).
    run(office,
        {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(), "--headless",
         "--norestore", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
         dir.path(), file},
        180);
    QFile csv(dir.filePath("readers.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].section(',', 0, 0), Comment);
    EXPECT_EQ(lines[1].section(',', 0, 0), Escapes);
}

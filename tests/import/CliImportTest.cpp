// korvane import, run as a program against a database of each engine.
#include "CliRunner.h"
#include "FileKinds.h"
#include "HostileSheets.h"
#include "TestDatabase.h"
#include "TestWorkbooks.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace korvane;
using namespace korvane::test;

namespace {

// Points the child program's home (and so its desktop folder) at a folder of the test.
class HomeFolder {
public:
    // The initializers read both variables before the body overwrites them, so the destructor has
    // the earlier values to put back. The change applies to the whole process, and a program
    // started while the object lives inherits it.
    explicit HomeFolder(const QString& path)
        : FHome(qgetenv("HOME")), FConfig(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", path.toUtf8());
        qputenv("XDG_CONFIG_HOME", (path + "/.config").toUtf8());
    }
    ~HomeFolder() {
        qputenv("HOME", FHome);
        // qgetenv gives an empty array for a variable that was not set, so an empty saved value
        // leads to unsetting XDG_CONFIG_HOME instead of leaving it set to nothing.
        FConfig.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", FConfig);
    }

private:
    QByteArray FHome;
    QByteArray FConfig;
};

class CliImportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const ConnectionParams& p = params();
        settings = writeSettings(dir, settingsFor(p));
        // The data module keeps no connection open while the program works on the database.
        connection().close();
    }
    // Puts the settings option before the subcommand, giving "--settings <path> import ...". The
    // HomeFolder object lives until the result has been made, so the test's own environment is
    // back before the caller looks at it.
    CliResult korvane(const QStringList& args) {
        HomeFolder home(dir.filePath("home"));
        return runKorvane(QStringList{"--settings", settings} + args);
    }
    // The extra arguments go last so that a case can repeat an option: importArgs(good,
    // {"--max-weight", "0"}) passes 1000 first and 0 after it, and the cases rely on the later
    // value counting.
    QStringList importArgs(const QString& file, const QStringList& more = {}) {
        return QStringList{"import",         file,           "--number", "N-7",        "--customer",
                           "Строй Комплекс", "--max-weight", "1000",     "--material", "2"} +
               more;
    }
    // Writes the same order.xlsx at every call, so a second sheet replaces the first. A test that
    // needs several sheets at once has to copy the file away between calls.
    QString sheet(const Rows& rows) {
        writeXlsx(dir.filePath("order.xlsx"), bookOf(rows));
        return dir.filePath("order.xlsx");
    }
    // Reads through a connection of its own, so it works while the fixture's connection stays
    // closed. The query is declared after the connection and is therefore destroyed before it.
    int count(const QString& table) {
        TDbConnection reader;
        reader.open(params());
        TQuery q(reader, "select count(*) from " + table);
        q.open();
        return q.value(0).toInt();
    }
    // Opens the fixture's connection just for this query and closes it again, so the next program
    // run finds it closed. The rows are taken out as texts first, their columns joined by "|".
    QStringList read(const QString& sql) {
        connection().open(params());
        const QStringList result = rows(sql);
        connection().close();
        return result;
    }

    // Unlike count() and read(), this does not open the connection itself: the caller has to open
    // it before and close it after.
    QStringList allTables() { return importedTablesRows(connection()); }

    QTemporaryDir dir;
    QString settings;
};

TEST_P(CliImportTest, ArchivesThenImportsAndPrintsTheOrder) {
    connection().open(params());
    exec("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values ('прежняя', "
         "'2026-01-05', 1, 2, 900)");
    connection().close();
    const CliResult r = korvane(importArgs(
        sheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5, "a"}, {"RAL 9005", 1200, 2000, 8, 3}})),
        // A tab on the command line is stored as the dialog stores it: a space.
        {"--date", "2026-03-02", "--comment", "через\t'склад'\x01"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList order = read("select ID, Number, Date, MatID, Comment, MaxW from Applicates");
    ASSERT_EQ(order.size(), 1);
    const QString id = order[0].section('|', 0, 0);
    // The comment was given as "через\t'склад'\x01": the tab has become a space, the \x01 is gone
    // and the single quotes are kept.
    EXPECT_EQ(order[0], id + "|N-7|2026-03-02|2|через 'склад'|1000");
    // The printed number is compared with the ID read from the table, which ties the output to the
    // row that was really stored.
    EXPECT_EQ(r.out, QString("Заявка %1 загружена, позиций: 2\n").arg(id));
    EXPECT_EQ(read("select Number from Applicates_archive"), QStringList({"прежняя"}));
    // The second sheet row has length 1200 and width 2000. It is turned so that the longer side
    // comes first, giving 2000|1200, and its comment says so. The two colour codes are stored as
    // the colour IDs 7 and 10.
    EXPECT_EQ(
        read(
            "select Width, Height, ColorID, Quantity, Comment from ApplicatePositions order by ID"),
        QStringList({"2500|1200|7|5|a", "2000|1200|10|3|Лист повернут на 90"}));
    // Without --calculate no pallets are made; the next test checks the opposite.
    EXPECT_EQ(count("Palletes"), 0);
}

TEST_P(CliImportTest, CalculatesWhenAskedAndPrintsJson) {
    const CliResult r =
        korvane(QStringList{"--format", "json"} +
                importArgs(sheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 60}})), {"--calculate"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(json["Positions"].toInt(), 1);
    EXPECT_GT(json["ID"].toInt(), 0);
    EXPECT_GT(count("Palletes"), 0);
    // Progress texts go to the error stream, which keeps standard output parseable as one JSON
    // object.
    EXPECT_TRUE(r.err.contains("Расчет завершен")) << r.err.toStdString();
}

TEST_P(CliImportTest, FailuresExitWithStatusOneAndWriteNothing) {
    struct Case {
        const char* name;
        QStringList args;
        const char* message;
    };
    // C() leaves the colour cell empty, which makes this a bad row that is reported, while the
    // next sheet has a length that is no number and aborts the import.
    const QString badRows = sheet(orderSheet({{C(), 2500, 1200, 8, 5}}));
    QFile::copy(badRows, dir.filePath("bad.xlsx"));
    const QString broken = sheet(orderSheet({{"RAL 7024", "2500 мм", 1200, 8, 5}}));
    QFile::copy(broken, dir.filePath("broken.xlsx"));
    writeFile(dir.filePath("text.xlsx"), "no workbook");
    // 2147483647 is the largest 32-bit signed value, so it still reads as a whole number and the
    // refusal has to come from the quantity limit.
    QFile::copy(sheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 2147483647}})),
                dir.filePath("many.xlsx"));
    // Opening a FIFO for reading normally blocks until a writer appears, so the program has to
    // refuse it without waiting on it.
    ASSERT_TRUE(makeFifo(dir.filePath("fifo.xlsx")));
    // This call has to come after the copies above: from here on order.xlsx holds the good sheet,
    // which the option cases share.
    const QString good = sheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    const QList<Case> cases{
        {"bad rows", importArgs(dir.filePath("bad.xlsx")),
         "Строка 0 |  | 2500 | 1200 | 8 | 5 |  | "},
        {"abort", importArgs(dir.filePath("broken.xlsx")),
         "Выполнение обработки заявки прервано, так как файл заявки содержит некорректные данные"},
        // The reason under the message.
        {"abort's reason", importArgs(dir.filePath("broken.xlsx")),
         "пожалуйста проверьте заявку\nФайл «"},
        {"abort's place", importArgs(dir.filePath("broken.xlsx")),
         "строка 2, столбец B («Длина»): «2500 мм» не является целым числом миллиметров"},
        {"not a workbook", importArgs(dir.filePath("text.xlsx")), "не является книгой"},
        {"empty number",
         {"import", good, "--number", "", "--customer", "C", "--max-weight", "", "--material", "2"},
         "Не заполнено поле № заявки\nНе указан максимальный вес поддона\n"},
        {"weight not a number", importArgs(good, {"--max-weight", "тонна"}),
         "Максимально допустимый вес поддона должен быть числом"},
        {"weight zero", importArgs(good, {"--max-weight", "0"}), "числом больше 0"},
        {"weight below zero", importArgs(good, {"--max-weight", "-5"}), "числом больше 0"},
        {"weight not a finite number", importArgs(good, {"--max-weight", "nan"}),
         "числом больше 0"},
        {"weight beyond any pallet", importArgs(good, {"--max-weight", "1e308"}),
         "не больше 10000 кг"},
        {"number too long", importArgs(good, {"--number", QString(256, QLatin1Char('7'))}),
         "Слишком длинный № заявки"},
        {"customer too long", importArgs(good, {"--customer", QString(256, QLatin1Char('c'))}),
         "Слишком длинное имя заказчика"},
        {"comment too long", importArgs(good, {"--comment", QString(1001, QLatin1Char('c'))}),
         "Слишком длинный комментарий"},
        {"quantity beyond the limit", importArgs(dir.filePath("many.xlsx")),
         "Строка 0: количество 2147483647"},
        {"sheet not a regular file", importArgs(dir.filePath("fifo.xlsx")),
         "не является обычным файлом"},
        {"sheet missing", importArgs(dir.filePath("absent.xlsx")),
         "absent.xlsx»: файл или папка не найдены"},
        {"unknown material", importArgs(good, {"--material", "99"}),
         "Нет материала с идентификатором 99"},
    };
    for (const Case& c : cases) {
        const CliResult r = korvane(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name << ": " << r.out.toStdString();
    }
    // Counted once after the loop, so a row left by whichever case would show here.
    EXPECT_EQ(count("Applicates"), 0);
    EXPECT_EQ(count("ApplicatePositions"), 0);
    // The bad-rows case leaves its report on the desktop below the test's home folder, with the
    // same line as in the message and a CRLF line end.
    QFile desktopFile(dir.filePath("home/Desktop/Некорректные строки.txt"));
    ASSERT_TRUE(desktopFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(desktopFile.readAll(),
              QString("Строка 0 |  | 2500 | 1200 | 8 | 5 |  | \r\n").toUtf8());
}

// A package beyond a limit of the sheet readers: the message names the file and the limit, the
// program exits with status 1, and the tables are as before (the earlier order not archived).
TEST_P(CliImportTest, PackagesBeyondAReaderLimitExitWithStatusOneAndStoreNothing) {
    // One order is imported first so that the tables are not empty: a refused import that had
    // already archived it would change the snapshot taken next.
    ASSERT_EQ(korvane(importArgs(sheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}})))).exitCode, 0);
    connection().open(params());
    const QStringList before = allTables();
    connection().close();
    for (const ReaderLimitPackage& package : readerLimitPackages()) {
        SCOPED_TRACE(package.name.toStdString());
        const QString path = dir.filePath("limit." + package.extension);
        package.write(path);
        const CliResult r = korvane(importArgs(path));
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(package.refusal)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // The connection is open just for the comparison, so the next package's run again finds it
        // closed.
        connection().open(params());
        EXPECT_EQ(allTables(), before);
        connection().close();
        QFile::remove(path);
    }
}

// Status 2 marks a command line that cannot be used, where status 1 marks refused data. The three
// cases leave out --material, leave out the sheet file, and give a date as 02.03.2026 where
// 2026-03-02 is accepted.
TEST_P(CliImportTest, BadUsageExitsWithStatusTwo) {
    const QString file = sheet(orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    for (const QStringList& args : {
             QStringList{"import", file, "--number", "1", "--customer", "C", "--max-weight", "1"},
             QStringList{"import", "--number", "1", "--customer", "C", "--max-weight", "1",
                         "--material", "2"},
             importArgs(file, {"--date", "02.03.2026"}),
         }) {
        const CliResult r = korvane(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << r.err.toStdString();
    }
    EXPECT_EQ(count("Applicates"), 0);
}

// gtest runs TEST_P bodies through an instantiation, so this line is what gives the cases above
// their engines.
KORVANE_INSTANTIATE_ENGINES(CliImportTest);

} // namespace

// The window never opens a file of its open embedded database beside its connection: the file
// dialogs tell types by name (listing the database's folder leaves its locks alone, so another
// program on the database never deletes its journal), and the database's files are refused as
// order sheet and as report target. The dialogs open where the operator's files are.
#include "AppFixture.h"
#include "CliRunner.h"
#include "FileKinds.h"
#include "QtPrompts.h"
#include "TestWorkbooks.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace korvane;
using namespace korvane::test;

namespace {

const QString Refused = "нельзя открыть или перезаписать";

// Descriptors of this process whose file has been deleted under it.
QStringList deletedOpenFiles(const QString& prefix) {
    return openFilesOf(prefix).filter(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
}

class DatabaseFilesWindowTest : public AppTest {
protected:
    QString database() const { return sqliteDatabasePath(params()); }
    QString databaseFolder() const { return QFileInfo(database()).absolutePath(); }
};

TEST_P(DatabaseFilesWindowTest, TheDatabaseItsJournalOrALinkIsRefusedAsOrderSheetArchivingNothing) {
    QTemporaryDir other;
    ASSERT_TRUE(QFile::link(database(), other.filePath("заявка.xlsx")));
    TForm1& f1 = openMainWindow();
    const QStringList working = rows("select Number from Applicates");
    for (const QString& sheet : {database(), database() + "-wal", other.filePath("заявка.xlsx")}) {
        prompts.messages.clear();
        prompts.openFileAnswers = {sheet};
        QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
        ASSERT_EQ(prompts.messages.size(), 1) << sheet.toStdString();
        EXPECT_EQ(prompts.messages[0].icon, IPrompts::Icon::Error);
        EXPECT_TRUE(prompts.messages[0].text.contains(Refused))
            << prompts.messages[0].text.toStdString();
        EXPECT_EQ(rows("select Number from Applicates"), working) << "the order was archived";
    }
    EXPECT_EQ(rows("pragma integrity_check"), QStringList{"ok"});
}

TEST_P(DatabaseFilesWindowTest, NoReportOrPdfIsWrittenOverTheDatabaseOrItsJournals) {
    palletize(orderId("ФС-0457"));
    QTemporaryDir other;
    ASSERT_TRUE(QFile::link(database(), other.filePath("отчёт.xlsx")));
    ASSERT_TRUE(QFile::link(database(), other.filePath("отчёт.pdf")));
    TForm1& f1 = openMainWindow();
    const QByteArray file = bytesReadAside(database());
    const QByteArray journal = bytesReadAside(database() + "-wal");
    for (const QString& target : {database(), database() + "-wal", database() + "-journal",
                                  other.filePath("отчёт.xlsx"), other.filePath("отчёт.pdf")}) {
        for (QPushButton* print : {f1.Button1, f1.Button2}) {
            prompts.messages.clear();
            prompts.saveFileAnswers = {target};
            QTest::mouseClick(print, Qt::LeftButton);
            ASSERT_EQ(prompts.messages.size(), 1) << target.toStdString();
            EXPECT_TRUE(prompts.messages[0].text.contains(Refused))
                << prompts.messages[0].text.toStdString();
            EXPECT_EQ(bytesReadAside(database()), file) << target.toStdString();
            EXPECT_EQ(bytesReadAside(database() + "-wal"), journal) << target.toStdString();
        }
    }
    EXPECT_TRUE(prompts.openedDocuments.isEmpty());
    EXPECT_FALSE(QFile::exists(database() + "-journal"));
    EXPECT_EQ(rows("pragma integrity_check"), QStringList{"ok"});
}

// The dialogs open in the user's documents folder the first time, then where the last file was
// chosen; the save dialog offers a name made from the order and pallet numbers.
TEST_P(DatabaseFilesWindowTest, DialogsOpenWhereTheOperatorsFilesAreAndOfferTheOrdersName) {
    copyPictures();
    palletize(orderId("ФС-0457"));
    TForm1& f1 = openMainWindow();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(documents).isDir())
        documents = QDir::homePath();
    QTemporaryDir reports;
    prompts.saveFileAnswers = {reports.filePath("все.xlsx")};
    QTest::mouseClick(f1.Button1, Qt::LeftButton);
    EXPECT_EQ(iniValue("LastFolder"), reports.path());
    clickRow(f1.cxGrid3, 1);
    QTest::mouseClick(f1.Button2, Qt::LeftButton);
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    EXPECT_EQ(iniValue("LastFolder"), reports.path()) << "a cancelled dialog chose no folder";
    EXPECT_EQ(prompts.dialogStarts,
              (QStringList{QDir(documents).filePath("Раскладка ФС-0457.xlsx"),
                           reports.filePath("Раскладка ФС-0457 поддон 2.xlsx"), reports.path()}));
    EXPECT_EQ(LayoutReportFileName(" 118/2 ", "3"), "Раскладка 118_2 поддон 3.xlsx");
    EXPECT_EQ(LayoutReportFileName("a:b*c?\"<>|\\", ""), "Раскладка a_b_c______.xlsx");
}

// The prompts of the test with Qt's real file dialogs, which the test drives.
class RealFileDialogs : public RecordingPrompts {
public:
    QString openFileName(const QString& filter, const QString& folder) override {
        return FReal.openFileName(filter, folder);
    }
    QString saveFileName(const QString& filter, const QString& proposed) override {
        return FReal.saveFileName(filter, proposed);
    }

private:
    TQtPrompts FReal;
};

// When the file dialog has listed its folder with each file's type and icon: then it is closed,
// or a file is typed in and chosen.
[[nodiscard]] ModalAnswer whenListed(const QString& folder, const QString& choose = QString(),
                                     int rows = 3) {
    return whenModalOpen<QFileDialog>([folder, choose, rows](QFileDialog* dialog) {
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // "Все файлы", as an operator looking for the database would choose.
        if (!dialog->nameFilters().isEmpty())
            dialog->selectNameFilter(dialog->nameFilters().last());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) >= rows; }, 10000));
        const QModelIndex root = model->index(folder);
        for (int row = 0; row < model->rowCount(root); ++row) {
            model->index(row, 0, root).data(Qt::DecorationRole);
            model->index(row, 2, root).data();
        }
        QTest::qWait(200);
        if (choose.isEmpty()) {
            dialog->reject();
            return;
        }
        // The operator goes to the sheet's folder and types its name (selectFile would leave the
        // focused name field alone).
        dialog->setDirectory(QFileInfo(choose).absolutePath());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(choose).fileName());
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog did not take " << choose.toStdString();
            dialog->reject();
        }
    });
}

// The issue's road: the open and save dialogs over the database's folder, another program on the
// database meanwhile, then an order saved in the window. The other program sees the order, no
// file of the database is deleted under the window, and the database is sound afterwards.
TEST_P(DatabaseFilesWindowTest, DialogsOverTheDatabaseFolderLeaveAnotherProgramAndTheWindowInStep) {
    palletize(orderId("ФС-0457"));
    TSettingsFile(iniPath()).writeFileDialogFolder(database());
    QTemporaryDir sheets;
    const QString sheet = sheets.filePath("заявка.csv");
    writeCsv(sheet, orderSheet({{"RAL 7024", 2500, 1200, 8, 5}}));
    RealFileDialogs real;
    form4 = std::make_unique<TForm4>(real, programFolder());
    form4->show();
    form4->Timer1Timer();
    ASSERT_NE(form4->Form1(), nullptr);
    TForm1& f1 = *form4->Form1();

    ASSERT_TRUE(f1.Button1->isEnabled());
    {
        const ModalAnswer save = whenListed(databaseFolder());
        QTest::mouseClick(f1.Button1, Qt::LeftButton);
    }
    {
        const ModalAnswer open = whenListed(databaseFolder());
        QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    }

    const CliResult other = runKorvane({"--settings", iniPath(), "orders", "--today"});
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();

    const ModalAnswer openSheet = whenListed(databaseFolder(), sheet);
    const ModalAnswer newOrder = whenModalOpen<TForm2>([](TForm2* order) {
        order->NZayavki->setText(QStringLiteral("СК-200"));
        order->Zakazchik->setEditText(QStringLiteral("ИП Кузнецов"));
        order->MaxWeight->setEditText(QStringLiteral("1000"));
        order->Material->setCurrentIndex(order->Material->findText(
            QStringLiteral("Фиброцементная плита 8 мм"), Qt::MatchStartsWith));
        order->Button1->click();
        if (order->isVisible()) {
            ADD_FAILURE() << "the new order dialog did not save the order";
            order->reject();
        }
    });
    QTest::mouseClick(f1.NewZayavka, Qt::LeftButton);
    EXPECT_EQ(real.texts(), QStringList());
    EXPECT_EQ(f1.PathZayavki->text(), sheet);

    const CliResult seen =
        runKorvane({"--settings", iniPath(), "orders", "--number", "СК-200", "--format", "csv"});
    ASSERT_EQ(seen.exitCode, 0) << seen.err.toStdString();
    EXPECT_EQ(seen.out.count(QStringLiteral("СК-200")), 1) << seen.out.toStdString();
    EXPECT_EQ(deletedOpenFiles(database()), QStringList());

    form4.reset();
    FDataModule->ADOConnection1.close();
    TDbConnection fresh;
    fresh.open(params());
    EXPECT_EQ(queryRows(fresh, "pragma integrity_check"), QStringList{"ok"});
    EXPECT_EQ(queryRows(fresh, "select count(*) from ApplicatePositions p join Applicates a on "
                               "a.ID = p.ApplicateID where a.Number = 'СК-200'"),
              QStringList{"1"});
}

// The traced run of a test: the test program runs itself, with only that test, under strace, which
// records every file its threads open. Another process that opens the same files (a Qt program
// listing the folder Qt's shared dialog settings last remember, say) is not seen.
const char* const TracedFolderVariable = "KORVANE_TEST_TRACED_FOLDER";

// A string as strace -xx prints it ("\x2f\x74"), decoded.
QString straceString(const QString& escaped) {
    QByteArray bytes;
    for (qsizetype at = 0; at + 3 < escaped.size(); at += 4)
        bytes.append(char(escaped.mid(at + 2, 2).toInt(nullptr, 16)));
    return QFile::decodeName(bytes);
}

// The paths the traced process tree opened (open, openat, openat2), in order, once each.
QStringList openedPaths(const QString& trace) {
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With -y a folder argument carries its path ("AT_FDCWD<\x2f...>", "7<\x2f...>"): a name
    // relative to it is joined to it.
    static const QRegularExpression call(
        QStringLiteral(R"re(\bopen(?:at2?)?\((?:(?:AT_FDCWD|-?\d+)(?:<([^>]*)>)?, )?"([^"]*)")re"));
    QStringList paths;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = call.match(line);
        if (!match.hasMatch())
            continue;
        QString path = straceString(match.captured(2));
        if (!path.startsWith(QLatin1Char('/')) && !match.captured(1).isEmpty())
            path = QDir(straceString(match.captured(1))).filePath(path);
        path = QDir::cleanPath(path);
        if (!paths.contains(path))
            paths.append(path);
    }
    return paths;
}

// The open, save and folder dialogs list a folder of database files, with their types and icons,
// without opening one of them. The dialogs run in a traced run of this test.
TEST(FileDialogs, ListAFolderWithoutOpeningItsFiles) {
    const QString traced = qEnvironmentVariable(TracedFolderVariable);
    if (!traced.isEmpty()) {
        TQtPrompts prompts;
        {
            const ModalAnswer open = whenListed(traced);
            EXPECT_EQ(prompts.openFileName(QString::fromUtf8(TForm1::OrderFileFilter), traced),
                      QString());
        }
        {
            const ModalAnswer save = whenListed(traced);
            EXPECT_EQ(prompts.saveFileName(QString::fromUtf8(TForm1::FileFilter),
                                           QDir(traced).filePath("отчёт.xlsx")),
                      QString());
        }
        const ModalAnswer folder = whenListed(traced, QString(), 1);
        EXPECT_EQ(prompts.folderName("Папка", traced), QString());
        return;
    }
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is not installed (scripts/install-deps installs it)";
    QTemporaryDir folder;
    const QStringList files{"KorvaneDemo.sqlite",
                            "KorvaneDemo.sqlite-wal",
                            "KorvaneDemo.sqlite-shm",
                            "заявка.xlsx",
                            "заявка.csv",
                            "README"};
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SQLite format 3");
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("папка"));
    const QString path = QFileInfo(folder.path()).canonicalFilePath();
    QTemporaryDir traces;
    const QString trace = traces.filePath("opens.trace");
    const CliResult run =
        runKorvaneAt(strace,
                     {"-f", "--seccomp-bpf", "-qq", "-xx", "-y", "-e", "trace=open,openat,openat2",
                      "-e", "signal=none", "-o", trace, QCoreApplication::applicationFilePath(),
                      "--gtest_filter=FileDialogs.ListAFolderWithoutOpeningItsFiles"},
                     {{TracedFolderVariable, path}, {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    ASSERT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.toStdString();
    const QStringList opened = openedPaths(trace);
    ASSERT_TRUE(opened.contains(path)) << "the trace does not show the folder being listed";
    QStringList openedFiles;
    for (const QString& file : opened) {
        if (file.startsWith(path + QLatin1Char('/')))
            openedFiles.append(file.mid(path.size() + 1));
    }
    EXPECT_EQ(openedFiles, QStringList());
}

// Types come from names alone, in Russian.
TEST(FileTypesByName, NameTypesInRussianWithoutOpeningFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("папка"));
    const TFileTypesByName types;
    struct Case {
        const char* name;
        const char* type;
    };
    for (const Case& c :
         {Case{"папка", "Папка"}, Case{"заказ.XLSX", "Таблица Excel"},
          Case{"заказ.xls", "Таблица Excel"}, Case{"заказ.csv", "Таблица CSV"},
          Case{"раскладка.pdf", "Документ PDF"}, Case{"KorvaneDemo.sqlite", "База данных SQLite"},
          Case{"KorvaneDemo.sqlite-wal", "Файл SQLITE-WAL"}, Case{"README", "Файл"}}) {
        const QFileInfo info(dir.filePath(QString::fromUtf8(c.name)));
        EXPECT_EQ(types.type(info), QString::fromUtf8(c.type)) << c.name;
        EXPECT_FALSE(types.icon(info).isNull()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Embedded, DatabaseFilesWindowTest, ::testing::Values(Engine::Sqlite),
                         engineLabel);

} // namespace

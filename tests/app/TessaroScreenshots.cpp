// tessaro_screenshots OUT_FOLDER LABEL [--windows]: the program on a fresh embedded demo database
// as an operator sees it on a desktop, saved as pictures of the whole screen (a real X server with
// a window manager; scripts/screenshot-tessaro starts both): the maximised main window after a
// calculation, the "Очистить архив" box, the open dialog of a new order and the new order dialog,
// each named NAME-LABEL.png. With --windows, also the screen during the new order's calculation,
// and the splash window and the colour dictionary as pictures of their windows alone. The boxes
// and dialogs are the real ones; a timer answers them as the operator would.
#include "Autoriz.h"
#include "CliRunner.h"
#include "DataGrid.h"
#include "DatabaseSetup.h"
#include "ModalDialogs.h"
#include "QtPrompts.h"
#include "SColor.h"
#include "SettingsFile.h"
#include "Sorter.h"
#include "Zayavka.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>

using namespace korvane;
using korvane::test::ModalAnswer;
using korvane::test::whenModalOpen;

namespace {

bool allSaved = true;

void copyResources(const QString& target) {
    const QString source = QStringLiteral(KORVANE_PROGRAM_DIR "/resources");
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(source).relativeFilePath(path);
        if (relative.endsWith(QLatin1String(".ini")))
            continue;
        QDir(target).mkpath(QFileInfo(relative).path());
        QFile::copy(path, QDir(target).filePath(relative));
    }
}

// Lets the window manager place the windows and the program paint them.
void settle(int ms = 600) {
    QTest::qWait(ms);
    QApplication::processEvents();
}

void report(const QString& file, bool ok) {
    QTextStream(stdout) << file << (ok ? "" : " (not saved)") << Qt::endl;
    allSaved = allSaved && ok;
}

void saveScreen(const QString& file) {
    settle();
    report(file, QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG", 0));
}

void saveWindow(QWidget* window, const QString& file) {
    settle();
    report(file, window->grab().save(file, "PNG", 0));
}

// An order sheet for the new order, and two more beside it for the open dialog to list.
QString writeOrderSheets(const QString& folder) {
    const char* sheets[][2] = {
        {"Заявка СК-115.csv", "Цвет;Длина;Ширина;Толщина;Количество;Комментарий\r\n"
                              "RAL 7024;3000;1200;8;24;\r\n"
                              "RAL 7024;2500;1200;8;40;\r\n"
                              "RAL 9010;3000;1500;8;16;фасад\r\n"},
        {"Заявка СК-116.csv", "Цвет;Длина;Ширина;Толщина;Количество;Комментарий\r\n"
                              "RAL 6005;3600;1500;10;12;\r\n"},
        {"Заявка ФС-0458.csv", "Цвет;Длина;Ширина;Толщина;Количество;Комментарий\r\n"
                               "RAL 1015;2500;1200;8;30;\r\n"},
    };
    for (const auto& sheet : sheets) {
        QFile file(QDir(folder).filePath(QString::fromUtf8(sheet[0])));
        if (file.open(QIODevice::WriteOnly))
            file.write(sheet[1]);
    }
    return QDir(folder).filePath(QString::fromUtf8(sheets[0][0]));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: tessaro_screenshots OUT_FOLDER LABEL [--windows]\n";
        return 2;
    }
    const QDir out(args[1]);
    auto picture = [&](const char* name) {
        return out.filePath(QString::fromLatin1(name) + QLatin1Char('-') + args[2] +
                            QStringLiteral(".png"));
    };
    const bool windows = args.contains(QStringLiteral("--windows"));
    // A dialog that never comes would leave the program waiting for ever.
    QTimer::singleShot(90000, [] {
        QTextStream(stderr) << "tessaro_screenshots: a dialog did not come, given up\n";
        std::_Exit(3);
    });

    InstallQtTranslations();
    QTemporaryDir folder;
    const QString programFolder = folder.path() + QLatin1Char('/');
    copyResources(programFolder + QStringLiteral("resources"));
    PrepareApplication(programFolder);
    ConnectSettings settings;
    settings.baza = QStringLiteral("KorvaneDemo");
    TSettingsFile(programFolder + QStringLiteral("resources/example.ini")).create(settings);
    ConnectionParams params;
    params.database = QStringLiteral("KorvaneDemo");
    params.programFolder = programFolder;
    CreateKorvaneDatabase(params, programFolder + QStringLiteral("resources"));
    {
        TDataModule1 demo;
        demo.Connect(params);
        AddDemoOrders(demo);
    }
    // The open dialog starts in the folder last used: the operator's folder of order sheets.
    const QString sheets = programFolder + QStringLiteral("Заявки");
    QDir().mkpath(sheets);
    const QString orderSheet = writeOrderSheets(sheets);
    TSettingsFile(programFolder + QStringLiteral("resources/example.ini"))
        .writeFileDialogFolder(orderSheet);

    TQtPrompts prompts;
    TForm4 form4(prompts, programFolder);
    form4.show();
    form4.LoadSplashImage();
    for (int i = 0; i < 10; ++i)
        form4.Timer2Timer();
    if (windows)
        saveWindow(&form4, out.filePath(QStringLiteral("splash.png")));
    form4.Timer1Timer();
    TForm1* main = form4.Form1();
    if (!main) {
        QTextStream(stderr) << "the main window did not open\n";
        return 1;
    }
    settle(1500);
    main->Button3Click();
    main->cxGrid3->selectRow(1);
    main->cxGrid3CellClick();
    saveScreen(picture("main-window"));
    // Another program recalculates the order shown: the bar above the grids says so.
    if (windows) {
        const korvane::test::CliResult other = korvane::test::runKorvane(
            {QStringLiteral("--settings"), programFolder + QStringLiteral("resources/example.ini"),
             QStringLiteral("calculate"), QStringLiteral("--quiet")});
        if (other.exitCode != 0)
            QTextStream(stderr) << "korvane calculate: " << other.err << Qt::endl;
        settle(2500);
        saveScreen(picture("notice-bar"));
        main->ReadShownAgain();
        main->cxGrid3->selectRow(1);
        main->cxGrid3CellClick();
    }
    // The same pallet with its drawing shown below the contents, then hidden again.
    if (auto* drawing = main->findChild<QToolButton*>(QStringLiteral("PalletPaneButton"))) {
        drawing->click();
        saveScreen(picture("main-window-drawing"));
        // The notification icon's menu, opened where a panel's notification area would be.
        const QRect screen = main->screen()->geometry();
        main->TrayMenu->popup(screen.bottomRight() - QPoint(main->TrayMenu->sizeHint().width(),
                                                            main->TrayMenu->sizeHint().height()));
        settle(500);
        saveScreen(picture("tray-menu"));
        main->TrayMenu->hide();
        drawing->click();
    }

    // "Очистить архив" asks first; the operator thinks better of it.
    {
        const ModalAnswer question = whenModalOpen<QMessageBox>([&](QMessageBox* box) {
            settle(800);
            saveScreen(picture("clear-archive"));
            box->button(QMessageBox::Cancel)->click();
        });
        main->N7->trigger();
    }

    // "Новая заявка": the open dialog, then the new order dialog for the sheet chosen.
    {
        const ModalAnswer open = whenModalOpen<QFileDialog>([&](QFileDialog* dialog) {
            settle(800);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name)
                name->setText(QFileInfo(orderSheet).fileName());
            saveScreen(picture("open-dialog"));
            if (name)
                QTest::keyClick(name, Qt::Key_Return); // "Открыть"
        });
        const ModalAnswer newOrder = whenModalOpen<TForm2>([&](TForm2* order) {
            settle(800);
            order->NZayavki->setText(QStringLiteral("СК-115"));
            order->Zakazchik->setEditText(QStringLiteral("ООО \"Строй Комплекс\""));
            order->MaxWeight->setEditText(QStringLiteral("1200"));
            order->Material->setCurrentIndex(order->Material->findText(
                QStringLiteral("Фиброцементная плита 8 мм"), Qt::MatchStartsWith));
            order->Comment->setText(QStringLiteral("Отгрузка в понедельник"));
            saveScreen(picture("new-order"));
            // Anything the import has to say is read and closed.
            const ModalAnswer said = whenModalOpen<QMessageBox>(
                [](QMessageBox* box) {
                    QTextStream(stderr) << "message: " << box->text() << Qt::endl;
                    box->accept();
                },
                ModalAnswer::Expect::Optional);
            order->Button1->click();
        });
        main->NewZayavka->click();
    }

    if (windows) {
        // The new order's calculation, pictured at its first stage: the run lets the timer in.
        QTimer::singleShot(
            0, [&] { saveScreen(out.filePath(QStringLiteral("calculation-progress.png"))); });
        main->Button3Click();

        form4.DataModule1()->OpenColors();
        TForm5 colours(*form4.DataModule1(), prompts, main);
        colours.show();
        saveWindow(&colours, out.filePath(QStringLiteral("colour-dictionary.png")));
        colours.hide();
    }

    if (windows) {
        // The connection panel from the menu: where the program works, on the embedded file and
        // with a server chosen (not connected).
        main->N6Click();
        settle(800);
        saveWindow(&form4, picture("connection-file"));
        const int server = form4.EngineBox->findData(int(Engine::Postgres));
        form4.EngineBox->setCurrentIndex(server);
        emit form4.EngineBox->activated(server);
        form4.Edit1->setText(QStringLiteral("srv-sklad01"));
        settle(300);
        saveWindow(&form4, picture("connection-server"));
        form4.Button3->click();
    }

    return allSaved ? 0 : 1;
}

// tessaro_screenshots OUT_FOLDER: the program's windows on a fresh embedded demo database, after
// a calculation, saved as pictures: the main window, the progress panel, the new order dialog,
// the colour dictionary and the splash window (scripts/screenshot-tessaro runs it under Xvfb).
#include "Autoriz.h"
#include "DataGrid.h"
#include "DatabaseSetup.h"
#include "RecordingPrompts.h"
#include "SColor.h"
#include "SettingsFile.h"
#include "Sorter.h"
#include "Zayavka.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace korvane;

namespace {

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

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(40);
    }
}

bool save(QWidget* window, const QString& file) {
    settle();
    const bool ok = window->grab().save(file);
    QTextStream(stdout) << file << (ok ? "" : " (not saved)") << '\n';
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    if (argc != 2) {
        QTextStream(stderr) << "usage: tessaro_screenshots OUT_FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir folder;
    const QString programFolder = folder.path() + QLatin1Char('/');
    copyResources(programFolder + QStringLiteral("resources"));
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

    test::RecordingPrompts prompts;
    TForm4 form4(prompts, programFolder);
    form4.show();
    form4.LoadSplashImage();
    for (int i = 0; i < 10; ++i)
        form4.Timer2Timer();
    bool ok = save(&form4, out.filePath(QStringLiteral("splash.png")));
    form4.Timer1Timer();
    TForm1* main = form4.Form1();
    if (!main) {
        QTextStream(stderr) << "the main window did not open: " << prompts.texts().join('\n')
                            << '\n';
        return 1;
    }
    main->showNormal();
    main->setGeometry(0, 0, 1358, 720);
    settle();
    main->Button3Click();
    main->cxGrid3->selectRow(1);
    main->cxGrid3CellClick();
    ok = save(main, out.filePath(QStringLiteral("main-window.png"))) && ok;

    main->CalcProgress(QStringLiteral("Расщепление исходных поддонов: проход 2"), 3, 6);
    ok = save(main, out.filePath(QStringLiteral("calculation-progress.png"))) && ok;
    main->Panel17->hide();

    TForm2 dialog(*form4.DataModule1(), prompts, main);
    dialog.show();
    settle();
    dialog.NZayavki->setText(QStringLiteral("СК-115"));
    dialog.Zakazchik->setEditText(QStringLiteral("ООО \"Строй Комплекс\""));
    dialog.MaxWeight->setEditText(QStringLiteral("1200"));
    dialog.Material->setCurrentIndex(0);
    dialog.Comment->setText(QStringLiteral("Отгрузка в понедельник"));
    ok = save(&dialog, out.filePath(QStringLiteral("new-order.png"))) && ok;
    dialog.done(QDialog::Rejected);

    form4.DataModule1()->OpenColors();
    TForm5 colours(*form4.DataModule1(), prompts, main);
    colours.show();
    ok = save(&colours, out.filePath(QStringLiteral("colour-dictionary.png"))) && ok;
    colours.hide();

    if (!prompts.messages.isEmpty())
        QTextStream(stderr) << "messages: " << prompts.texts().join('\n') << '\n';
    return ok ? 0 : 1;
}

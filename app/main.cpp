// tessaro: the operator's desktop program. Only the splash window is created here; it creates
// everything else.
#include "Autoriz.h"
#include "QtPrompts.h"
#include "SettingsFile.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaro"));
    const QString programFolder = korvane::TSettingsFile::programFolder();
    QApplication::setWindowIcon(
        QIcon(programFolder + QStringLiteral("resources/korvane_icon.png")));
    // The splash window is the main window: closing it, and only that, ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    korvane::TQtPrompts prompts;
    korvane::TForm4 form4(prompts, programFolder);
    form4.show();
    return app.exec();
}

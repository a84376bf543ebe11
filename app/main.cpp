// tessaro: the operator's desktop program. Only the splash window is created here; it creates
// everything else.
#include "Autoriz.h"
#include "QtPrompts.h"
#include "SettingsFile.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvane::InstallQtTranslations();
    const QString programFolder = korvane::TSettingsFile::programFolder();
    korvane::PrepareApplication(programFolder);
    korvane::TQtPrompts prompts;
    korvane::TForm4 form4(prompts, programFolder);
    form4.show();
    return app.exec();
}

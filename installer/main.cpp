// korvane-setup: installs the program, its database, its settings file and its desktop entries.
#include "QtPrompts.h"
#include "SystemSteps.h"
#include "UKorvaneSetup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvane::InstallQtTranslations();
    QApplication::setApplicationName(QStringLiteral("korvane-setup"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sheet Korvane Demo Installer"));
    korvane::TSystemSteps steps;
    korvane::TQtPrompts prompts;
    korvane::TInstallerForm form(steps, prompts);
    prompts.setOwner(&form);
    form.show();
    return app.exec();
}

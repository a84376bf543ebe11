// tessaro: the operator's desktop program. Only the splash window is created here; it creates
// everything else.
#include "Autoriz.h"
#include "ProgramLayout.h"
#include "QtPrompts.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvane::InstallQtTranslations();
    const korvane::TProgramLayout layout = korvane::TProgramLayout::current();
    korvane::PrepareApplication(layout.programFolder);
    korvane::TQtPrompts prompts;
    try {
        // An installed program's first start for this user: the user's own embedded database.
        layout.prepareUserFiles(true);
    } catch (const korvane::Exception& error) {
        // The splash window then fails to connect and offers the connection panel.
        prompts.message(error.message(), korvane::IPrompts::Icon::Error);
    }
    korvane::TForm4 form4(prompts, layout);
    form4.show();
    return app.exec();
}

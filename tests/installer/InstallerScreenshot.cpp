// installer_screenshot OUT.png: runs a whole installation of the built programs into temporary
// folders, on the test server when KORVANE_TEST_PG_SERVER names one and on the embedded database
// otherwise, and saves a picture of the installer window as it stands at the end.
#include "InstallerFixture.h"
#include "RecordingPrompts.h"
#include "TestDatabase.h"
#include "UKorvaneSetup.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <memory>

using namespace korvane;
using namespace korvane::test;

namespace {

// The built programs and their resources folder, as the package puts them in the archive.
QList<ZipEntry> builtPrograms() {
    const QString bin = QStringLiteral(KORVANE_PROGRAM_DIR "/");
    QList<ZipEntry> entries;
    const QString program = QFile::exists(bin + "tessaro") ? bin + "tessaro" : bin + "korvane";
    entries.append({"tessaro", readFile(program), executable()});
    entries.append({"korvane", readFile(bin + "korvane"), executable()});
    QDirIterator it(bin + "resources", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith("example.ini") || path.endsWith(".sqlite"))
            continue;
        entries.append({QDir(bin).relativeFilePath(path), readFile(path)});
    }
    for (Engine engine : {Engine::Postgres, Engine::Sqlite})
        entries.append(
            {QFileInfo(installScript(engine)).fileName(), readFile(installScript(engine))});
    return entries;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Sheet Korvane Demo Installer");
    if (argc != 2) {
        QTextStream(stderr) << "usage: installer_screenshot OUT.png\n";
        return 2;
    }
    InstallerFolders folders;
    writeZip(folders.archive(), builtPrograms());
    std::unique_ptr<KorvaneDemoOnServer> database;
    if (!postgresServer().isEmpty()) {
        database = std::make_unique<KorvaneDemoOnServer>();
        folders.steps.instances = {testServerInstance()};
    }
    RecordingPrompts prompts;
    TInstallerForm form(folders.steps, prompts);
    form.findChild<QLineEdit*>("FTargetEdit")->setText(folders.target());
    form.show();
    QApplication::processEvents();
    form.findChild<QPushButton*>("FInstallButton")->click();
    QApplication::processEvents();
    for (const auto& shown : prompts.messages)
        QTextStream(stdout) << "message box: " << shown.text << "\n";
    if (!form.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;
    return prompts.messages.size() == 1 && prompts.messages[0].icon == IPrompts::Icon::Information
               ? 0
               : 1;
}

#include "QtPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

namespace korvane {

namespace {

QMessageBox::Icon boxIcon(IPrompts::Icon icon) {
    switch (icon) {
    case IPrompts::Icon::Information:
        return QMessageBox::Information;
    case IPrompts::Icon::Warning:
        return QMessageBox::Warning;
    case IPrompts::Icon::Error:
        return QMessageBox::Critical;
    case IPrompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

int runBox(const QString& text, IPrompts::Icon icon, QMessageBox::StandardButtons buttons,
           QWidget* owner, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(boxIcon(icon), QGuiApplication::applicationDisplayName(), text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

// The extensions of a type of the dialog, "Таблицы (*.xlsx *.xls)" giving xlsx and xls; none for
// a type of every file.
QStringList typeSuffixes(const QString& nameFilter) {
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    QStringList suffixes;
    if (open < 0 || close < open)
        return suffixes;
    const QStringList patterns =
        nameFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pattern : patterns) {
        if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2 &&
            pattern != QLatin1String("*.*"))
            suffixes.append(pattern.mid(2).toLower());
    }
    return suffixes;
}

// The name chosen in a save dialog, with the chosen type's first extension (the one Qt's dialog
// also puts in when the type is changed) added when the name ends in none of the listed types'
// extensions: a name typed bare is written as the type the operator chose.
QString withChosenSuffix(const QString& path, const QFileDialog& dialog) {
    const QStringList chosen = typeSuffixes(dialog.selectedNameFilter());
    if (path.isEmpty() || chosen.isEmpty())
        return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const QString& type : dialog.nameFilters()) {
        if (typeSuffixes(type).contains(suffix))
            return path;
    }
    return path + QLatin1Char('.') + chosen.first();
}

// The file dialog, opened large enough for its columns, which fit their texts as the folder is
// read: the size, the type and the date of a file are shown whole. Empty when cancelled.
QString runFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, const QString& filter) {
    QFileDialog dialog(owner, QString(), QString(), QtFileFilter(filter));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // The caller replaces the file: no overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString chosen = dialog.selectedFiles().value(0);
    return mode == QFileDialog::AcceptSave ? withChosenSuffix(chosen, dialog) : chosen;
}

} // namespace

void FitFileDialog(QFileDialog& dialog) {
    QSize size = dialog.sizeHint().expandedTo(QSize(820, 500));
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    dialog.resize(size);
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!files || !model)
        return; // the desktop's own dialog
    QObject::connect(model, &QFileSystemModel::directoryLoaded, files, [files] {
        for (int column = 1; column < files->header()->count(); ++column)
            files->resizeColumnToContents(column);
    });
}

QTranslator* InstallQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file, also one without a dot in its name.
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        entries.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

QWidget* TQtPrompts::owner() const {
    return FOwner ? FOwner.data() : QApplication::activeWindow();
}

void TQtPrompts::message(const QString& text, Icon icon) {
    runBox(text, icon, QMessageBox::Ok, owner());
}

bool TQtPrompts::confirm(const QString& text, Icon icon) {
    // The questions come before what cannot be undone: Enter answers Cancel.
    return runBox(text, icon, QMessageBox::Ok | QMessageBox::Cancel, owner(),
                  QMessageBox::Cancel) == QMessageBox::Ok;
}

QString TQtPrompts::openFileName(const QString& filter) {
    return runFileDialog(owner(), QFileDialog::AcceptOpen, filter);
}

QString TQtPrompts::saveFileName(const QString& filter) {
    return runFileDialog(owner(), QFileDialog::AcceptSave, filter);
}

QString TQtPrompts::folderName(const QString& title, const QString& initialFolder) {
    return QFileDialog::getExistingDirectory(owner(), title, initialFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
}

namespace {

// How long the desktop's opener is waited for. It ends at once when it has no program for the
// document, or after handing it over; on a desktop it does not know it runs the program itself
// and lasts as long as that program, which is then taken as open.
constexpr int OpenerWait = 3000;

// Runs the desktop's opener on the document and tells whether it failed: it could not start, or
// ended with an error (no browser set up, for instance). A program it keeps running is left
// running.
bool runOpener(const QString& opener, const QString& document) {
    auto* process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QEventLoop wait;
    QObject::connect(process, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    QTimer::singleShot(OpenerWait, &wait, &QEventLoop::quit);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(opener, {document});
    if (process->state() != QProcess::NotRunning)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() != QProcess::NotRunning)
        return true;
    const bool opened = process->error() == QProcess::UnknownError &&
                        process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    process->deleteLater();
    return opened;
}

} // namespace

bool TQtPrompts::openDocument(const QString& pathOrUrl) {
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl)
                                                  : QUrl::fromUserInput(pathOrUrl);
    // Qt hands the document to xdg-open and reports only that it started; its answer is awaited
    // here, so that a desktop without a program for the document is noticed.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    return runOpener(opener, url.isLocalFile() ? url.toLocalFile() : url.toString());
}

void TQtPrompts::quit() {
    QCoreApplication::quit();
}

} // namespace korvane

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
#include <QStyle>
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
           QWidget* owner, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
           const QString& details = QString()) {
    QMessageBox box(boxIcon(icon), QGuiApplication::applicationDisplayName(), text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Behind the box's "Показать подробности..." button.
    if (!details.isEmpty())
        box.setDetailedText(details);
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

// The question before a save replaces a file, about the name that will be written.
QString replaceQuestion(const QFileInfo& file) {
    return QStringLiteral("Файл «%1» уже существует.\nЗаменить его?").arg(file.fileName());
}

// Qt's file dialog that, saving, asks before the chosen name replaces a file: about the name the
// caller will write (with the chosen type's extension), and stays open for another name on "Нет".
// Qt's own question would ask about the name as typed, before its extension is added.
class TAskingFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        if (acceptMode() == AcceptSave) {
            const QString typed = selectedFiles().value(0);
            const QFileInfo target(withChosenSuffix(typed, *this));
            if (!typed.isEmpty() && !QFileInfo(typed).isDir() && target.exists() &&
                !target.isDir() &&
                runBox(replaceQuestion(target), IPrompts::Icon::Warning,
                       QMessageBox::Yes | QMessageBox::No, this,
                       QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        QFileDialog::accept();
    }
};

// Qt's own file dialog, whatever the desktop offers (the desktop's dialogs guess a file's type
// from its content), telling types by name from its first listing on.
class TFileDialog {
public:
    TFileDialog(QWidget* owner, const QString& title, const QString& folder, const QString& filter)
        : FDialog(owner, title, folder, filter) {
        // Before the event loop runs, so that the first listing already uses it.
        FDialog.setIconProvider(&FTypes);
        FDialog.setOptions(QFileDialog::DontUseNativeDialog |
                           QFileDialog::DontUseCustomDirectoryIcons);
    }
    QFileDialog& dialog() { return FDialog; }
    // The file or folder chosen; empty when cancelled.
    QString exec() {
        // value(0) gives an empty string for an empty list, so an accepted dialog without a
        // selection reads like a cancelled one.
        return FDialog.exec() == QDialog::Accepted ? FDialog.selectedFiles().value(0) : QString();
    }

private:
    // Said before the dialog is made: a desktop's dialog would be made, and would start reading
    // the folder, by the dialog's constructor.
    struct QtDialogsOnly {
        // Members are built in the order of their declaration, so this runs before FDialog's
        // constructor. The attribute belongs to the whole application and stays on after this
        // dialog is gone.
        QtDialogsOnly() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    } FQtDialogsOnly;
    TFileTypesByName FTypes; // the dialog's model uses it to its end
    TAskingFileDialog FDialog;
};

// Opened large enough for its columns, which fit their texts as the folder is read: the size,
// the type and the date of a file are shown whole.
QString runFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, const QString& filter,
                      const QString& folder, const QString& proposedName) {
    TFileDialog file(owner, QString(), folder, QtFileFilter(filter));
    QFileDialog& dialog = file.dialog();
    // The dialog asks before a file is replaced, about the name with the chosen type's extension
    // (TAskingFileDialog), not Qt about the name as typed. Qt would add a default suffix only to
    // a name without any dot ("СК-114 от 12.05"): the chosen type's is added below instead.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    FitFileDialog(dialog);
    const QString chosen = file.exec();
    return mode == QFileDialog::AcceptSave ? withChosenSuffix(chosen, dialog) : chosen;
}

// One row of the table below. The suffix is in lower case without its dot, since type() compares
// it with a lowered suffix; the name is UTF-8 and is decoded when it is returned.
struct TypeName {
    const char* suffix;
    const char* name;
};

// The kinds of file an operator meets around the program; others are named by their suffix.
constexpr TypeName KnownTypes[] = {
    {"xlsx", "Таблица Excel"},
    {"xls", "Таблица Excel"},
    {"xlsm", "Таблица Excel"},
    {"ods", "Таблица OpenDocument"},
    {"csv", "Таблица CSV"},
    {"pdf", "Документ PDF"},
    {"txt", "Текстовый документ"},
    {"ini", "Файл настроек"},
    {"sql", "Сценарий SQL"},
    {"sqlite", "База данных SQLite"},
    {"sqlite3", "База данных SQLite"},
    {"db", "База данных"},
    {"png", "Рисунок PNG"},
    {"jpg", "Рисунок JPEG"},
    {"jpeg", "Рисунок JPEG"},
    {"bmp", "Рисунок BMP"},
    {"html", "Веб-страница"},
    {"zip", "Архив ZIP"},
    {"doc", "Документ Word"},
    {"docx", "Документ Word"},
    {"odt", "Документ OpenDocument"},
};

} // namespace

QIcon TFileTypesByName::icon(IconType type) const {
    QStyle* style = QApplication::style();
    switch (type) {
    case Computer:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case Desktop:
        return style->standardIcon(QStyle::SP_DesktopIcon);
    case Trashcan:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case Drive:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case Folder:
        return style->standardIcon(QStyle::SP_DirIcon);
    case File:
        break;
    }
    return style->standardIcon(QStyle::SP_FileIcon);
}

QIcon TFileTypesByName::icon(const QFileInfo& info) const {
    QStyle* style = QApplication::style();
    // Asked before isDir, because a root is a directory too and would otherwise get the folder
    // icon.
    if (info.isRoot())
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    if (info.isDir())
        return style->standardIcon(info.isSymLink() ? QStyle::SP_DirLinkIcon : QStyle::SP_DirIcon);
    return style->standardIcon(info.isSymLink() ? QStyle::SP_FileLinkIcon : QStyle::SP_FileIcon);
}

QString TFileTypesByName::type(const QFileInfo& info) const {
    if (info.isRoot())
        return QStringLiteral("Диск");
    if (info.isDir())
        return QStringLiteral("Папка");
    // suffix() is the part after the last dot: "Order.XLSX" gives "xlsx" and the table's Excel
    // name, while "data.tar.GZ" gives "gz", which the table lacks, and so ends as "Файл GZ".
    const QString suffix = info.suffix().toLower();
    for (const TypeName& known : KnownTypes) {
        if (suffix == QLatin1String(known.suffix))
            return QString::fromUtf8(known.name);
    }
    if (suffix.isEmpty())
        return QStringLiteral("Файл");
    return QStringLiteral("Файл ") + suffix.toUpper();
}

void FitFileDialog(QFileDialog& dialog) {
    // The screen's limit is applied last and wins over the wanted minimum: on an available area of
    // 800 by 480 the dialog gets at most 720 by 432, although 820 by 500 was asked for.
    QSize size = dialog.sizeHint().expandedTo(QSize(820, 500));
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    dialog.resize(size);
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!files || !model)
        return; // the desktop's own dialog
    // Runs again for each folder that is read. Column 0, the file name, keeps its width and the
    // columns after it are fitted. With the view as the connection's context, the lambda is
    // dropped when the view is destroyed.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, files, [files] {
        for (int column = 1; column < files->header()->count(); ++column)
            files->resizeColumnToContents(column);
    });
}

QTranslator* InstallQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The search goes from the full locale to the bare language, so a file for "ru" is found as
    // well as one for "ru_RU". If loading or installing fails, the translator is deleted at once
    // instead of staying with the application unused.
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
    // Labels and patterns come in pairs. A last label without patterns is dropped, and an empty
    // filter splits into a single part, so the loop does not run and the result is empty.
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
    // The QPointer turns null when the owner window is destroyed, so a later prompt falls back to
    // the active window instead of using a dead one. With no active window either, the box has no
    // parent.
    return FOwner ? FOwner.data() : QApplication::activeWindow();
}

void TQtPrompts::message(const QString& text, Icon icon) {
    runBox(text, icon, QMessageBox::Ok, owner());
}

void TQtPrompts::detailedMessage(const QString& text, Icon icon, const QString& details) {
    runBox(text, icon, QMessageBox::Ok, owner(), QMessageBox::NoButton, details);
}

bool TQtPrompts::confirm(const QString& text, Icon icon) {
    // The questions come before what cannot be undone: Enter answers Cancel.
    return runBox(text, icon, QMessageBox::Ok | QMessageBox::Cancel, owner(),
                  QMessageBox::Cancel) == QMessageBox::Ok;
}

QString TQtPrompts::openFileName(const QString& filter, const QString& folder) {
    return runFileDialog(owner(), QFileDialog::AcceptOpen, filter, folder, QString());
}

QString TQtPrompts::saveFileName(const QString& filter, const QString& proposed) {
    // Splits the proposal into the folder to open and the name to fill in: "/work/plan.xlsx" gives
    // "/work" and "plan.xlsx". A bare name is taken relative to the current directory; an empty
    // proposal passes no folder.
    const QFileInfo file(proposed);
    return runFileDialog(owner(), QFileDialog::AcceptSave, filter,
                         proposed.isEmpty() ? QString() : file.absolutePath(), file.fileName());
}

QString TQtPrompts::folderName(const QString& title, const QString& initialFolder) {
    TFileDialog folder(owner(), title, initialFolder, QString());
    QFileDialog& dialog = folder.dialog();
    // ShowDirsOnly works only in Directory mode, so the mode is set with it. ReadOnly keeps the
    // operator from creating, renaming or deleting folders inside the dialog. Both options are
    // added to those TFileDialog has set.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly);
    return folder.exec();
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

#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// Everything that asks the user or hands work to the desktop: message boxes, file dialogs,
// opening a document with the shell, and quitting. The program gives the real dialogs; the
// command line answers on the console; tests answer with a recorder, so nothing blocks in a modal
// loop. The one way for code below the windows to talk to the user.
class IPrompts {
public:
    enum class Icon { None, Information, Warning, Error };

    virtual ~IPrompts() = default;

    // A message box with an OK button.
    virtual void message(const QString& text, Icon icon = Icon::None) = 0;
    // The same box with details below its text: what the text sums up (the reason, the row, the
    // column, the value), which the box shows on request. Programs without such a box show the
    // details under the text.
    virtual void detailedMessage(const QString& text, Icon icon, const QString& details) {
        message(details.isEmpty() ? text : text + QStringLiteral("\n") + details, icon);
    }
    // A box with OK and Cancel, Cancel the default (the question comes before what cannot be
    // undone); true for OK.
    virtual bool confirm(const QString& text, Icon icon = Icon::Warning) = 0;
    // File dialogs; an empty result means the user cancelled. A filter is written as
    // "Таблицы|*.xls;*.xlsx|Все файлы|*.*". The open dialog starts in `folder`; the save dialog
    // in the folder of `proposed`, offering its name, and asks before the name chosen replaces a
    // file: the name it returns is the one to write, over a file only when the user said so.
    virtual QString openFileName(const QString& filter, const QString& folder) = 0;
    virtual QString saveFileName(const QString& filter, const QString& proposed) = 0;
    // The folder browser with a title, starting at initialFolder (none when empty); an empty result
    // means the user cancelled. Programs without a folder browser cancel.
    virtual QString folderName(const QString& title, const QString& initialFolder) {
        Q_UNUSED(title);
        Q_UNUSED(initialFolder);
        return QString();
    }
    // Opens a file or address with the desktop's program for it; false when the desktop has no
    // program for it (no browser set up, for instance).
    virtual bool openDocument(const QString& pathOrUrl) = 0;
    // Asks the application to end in an orderly way.
    virtual void quit() = 0;
};

// Shows nothing, opens nothing and answers every question with "no" or a cancelled dialog: for
// runs with no person to ask (scripts, batches, benchmarks). Derive to report messages elsewhere.
class TSilentPrompts : public IPrompts {
public:
    void message(const QString&, Icon) override {}
    bool confirm(const QString&, Icon) override { return false; }
    QString openFileName(const QString&, const QString&) override { return QString(); }
    QString saveFileName(const QString&, const QString&) override { return QString(); }
    bool openDocument(const QString&) override { return false; }
    void quit() override {}
};

} // namespace korvane

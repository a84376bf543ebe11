#pragma once

#include "Prompts.h"

#include <QAbstractFileIconProvider>
#include <QPointer>
#include <QWidget>

class QFileDialog;
class QTranslator;

namespace korvane {

// The prompts of a program with windows: real message boxes, file and folder dialogs, the
// desktop's document opener and the application's orderly shutdown.
class TQtPrompts : public IPrompts {
public:
    // The window the boxes and dialogs belong to; without one, the active window.
    void setOwner(QWidget* owner) { FOwner = owner; }

    void message(const QString& text, Icon icon = Icon::None) override;
    void detailedMessage(const QString& text, Icon icon, const QString& details) override;
    bool confirm(const QString& text, Icon icon = Icon::Warning) override;
    QString openFileName(const QString& filter, const QString& folder) override;
    QString saveFileName(const QString& filter, const QString& proposed) override;
    QString folderName(const QString& title, const QString& initialFolder) override;
    bool openDocument(const QString& pathOrUrl) override;
    void quit() override;

private:
    QWidget* owner() const;

    QPointer<QWidget> FOwner;
};

// Gives the standard dialogs and buttons (file dialogs, "Cancel", "Look in:") Qt's own Russian
// texts, from the distribution's Qt translations. The translator belongs to the application;
// null when the translations are not installed, and the dialogs stay in English.
QTranslator* InstallQtTranslations();

// The icons and the type column of the file dialogs, told by a file's name alone. The provider
// that Qt brings reads a file's first bytes to guess its type, and opening and closing the
// embedded database's files that way drops the locks this process holds on them (OffLimitsFiles.h);
// this one never opens a file, whatever folder the dialog shows, and names the types in Russian.
class TFileTypesByName : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// Opens a file dialog large enough for its columns and fits them to their texts as the folder is
// read (Qt's own dialog; the desktop's dialog is left as it is).
void FitFileDialog(QFileDialog& dialog);

// Turns a filter written "Таблицы|*.xls;*.xlsx|Все файлы|*.*" into Qt's
// "Таблицы (*.xls *.xlsx);;Все файлы (*)".
QString QtFileFilter(const QString& filter);

} // namespace korvane

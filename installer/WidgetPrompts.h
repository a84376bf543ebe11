#pragma once

#include "Prompts.h"

#include <QPointer>
#include <QWidget>

namespace korvane {

// The prompts of a program with windows: Qt's message boxes and file dialogs over the owner.
class TWidgetPrompts : public IPrompts {
public:
    void setOwner(QWidget* owner) { FOwner = owner; }

    void message(const QString& text, Icon icon) override;
    bool confirm(const QString& text, Icon icon) override;
    QString openFileName(const QString& filter) override;
    QString saveFileName(const QString& filter) override;
    QString folderName(const QString& title, const QString& initialFolder) override;
    void openDocument(const QString& pathOrUrl) override;
    void quit() override;

    // "Таблицы|*.xls;*.xlsx|Все файлы|*.*" as Qt's "Таблицы (*.xls *.xlsx);;Все файлы (*.*)".
    static QString qtFilter(const QString& filter);

private:
    QPointer<QWidget> FOwner;
};

} // namespace korvane

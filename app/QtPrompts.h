#pragma once

#include "Prompts.h"

namespace korvane {

// The program's prompts: real message boxes, file dialogs, the desktop's document opener and the
// application's orderly shutdown.
class TQtPrompts : public IPrompts {
public:
    void message(const QString& text, Icon icon = Icon::None) override;
    bool confirm(const QString& text, Icon icon = Icon::Warning) override;
    QString openFileName(const QString& filter) override;
    QString saveFileName(const QString& filter) override;
    void openDocument(const QString& pathOrUrl) override;
    void quit() override;
};

// Turns a filter written "Таблицы|*.xls;*.xlsx|Все файлы|*.*" into Qt's
// "Таблицы (*.xls *.xlsx);;Все файлы (*)".
QString QtFileFilter(const QString& filter);

} // namespace korvane

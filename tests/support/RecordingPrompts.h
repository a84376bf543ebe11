#pragma once

#include "Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::test {

// Prompts answered by the test: every call is recorded; answers are queued beforehand.
class RecordingPrompts : public IPrompts {
public:
    struct Shown {
        QString text;
        Icon icon;
        QString details; // detailedMessage()'s details
    };

    QList<Shown> messages;       // message() and confirm() texts in order
    QStringList openedDocuments; // openDocument()
    int quitCalls = 0;

    QList<bool> confirmAnswers;  // next answers of confirm(); OK when empty
    QStringList openFileAnswers; // next answers of openFileName(); cancel when empty
    // Next answers of saveFileName(), cancel when empty: each the name the user settled on, past
    // any question about replacing a file (the real dialog asks it; tests of it drive it).
    QStringList saveFileAnswers;
    QStringList filters;        // filters the dialogs were given
    QStringList dialogStarts;   // the folder (open) or proposed file (save) each dialog was given
    QStringList folderAnswers;  // next answers of folderName(); cancel when empty
    QStringList folderRequests; // "title|initial folder" of every folderName() call

    void message(const QString& text, Icon icon) override { messages.append({text, icon, {}}); }
    void detailedMessage(const QString& text, Icon icon, const QString& details) override {
        messages.append({text, icon, details});
    }
    bool confirm(const QString& text, Icon icon) override {
        messages.append({text, icon, {}});
        return confirmAnswers.isEmpty() ? true : confirmAnswers.takeFirst();
    }
    QString openFileName(const QString& filter, const QString& folder) override {
        filters.append(filter);
        dialogStarts.append(folder);
        return openFileAnswers.isEmpty() ? QString() : openFileAnswers.takeFirst();
    }
    QString saveFileName(const QString& filter, const QString& proposed) override {
        filters.append(filter);
        dialogStarts.append(proposed);
        return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
    }
    QString folderName(const QString& title, const QString& initialFolder) override {
        folderRequests.append(title + QLatin1Char('|') + initialFolder);
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    bool documentsOpen = true; // what openDocument() answers
    bool openDocument(const QString& pathOrUrl) override {
        openedDocuments.append(pathOrUrl);
        return documentsOpen;
    }
    void quit() override { ++quitCalls; }

    QStringList texts() const {
        QStringList result;
        for (const Shown& s : messages)
            result.append(s.text);
        return result;
    }
};

} // namespace korvane::test

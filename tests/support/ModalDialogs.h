#pragma once

// Answering the modal dialogs that the real windows open (message boxes, file dialogs, the
// program's own dialogs) in the window tests and the screenshot program.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace korvane::test {

// The answer to a modal dialog that a command is about to open. The dialog is polled for (every
// 20 ms): a window may run its event loop before it opens the dialog, and a dialog shown after
// another closes is not yet open when the command starts. Keep the object until the command has
// returned. A required dialog that has not opened within the bound fails the test, naming the
// class awaited and any other modal dialog open instead, which is closed so that the test cannot
// hang; an optional one (a message that may come) is only no longer awaited.
class ModalAnswer {
public:
    enum class Expect { Required, Optional };
    static constexpr int DefaultBoundMs = 10000;

    ModalAnswer(const char* dialogClass, std::function<QWidget*()> find,
                std::function<void(QWidget*)> drive, Expect expect, int boundMs)
        : FState(std::make_shared<State>()), FExpect(expect) {
        FState->deadline = QDeadlineTimer(boundMs);
        FPoll = new QTimer(qApp);
        QTimer* poll = FPoll;
        std::shared_ptr<State> state = FState;
        const QString awaited = QString::fromLatin1(dialogClass);
        QObject::connect(poll, &QTimer::timeout, poll,
                         [poll, state, find, drive, expect, awaited, boundMs] {
                             if (QWidget* dialog = find()) {
                                 poll->stop();
                                 state->answered = true;
                                 drive(dialog);
                             } else if (state->deadline.hasExpired()) {
                                 poll->stop();
                                 state->expired = true;
                                 if (expect == Expect::Required)
                                     failNotOpened(awaited, boundMs);
                             }
                         });
        poll->start(20);
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;
    ~ModalAnswer() {
        if (FExpect == Expect::Required && !FState->answered && !FState->expired) {
            // The poll reports at the bound; here only when no event loop let it run.
            const std::shared_ptr<State> state = FState;
            if (!QTest::qWaitFor([state] { return state->answered || state->expired; },
                                 int(state->deadline.remainingTime()) + 1000))
                ADD_FAILURE() << "no modal dialog awaited here opened";
        }
        FPoll->stop();
        FPoll->deleteLater();
    }

    bool answered() const { return FState->answered; }

private:
    struct State {
        bool answered = false;
        bool expired = false;
        QDeadlineTimer deadline;
    };

    static void failNotOpened(const QString& awaited, int boundMs) {
        QWidget* other = QApplication::activeModalWidget();
        ADD_FAILURE() << "no modal " << awaited.toStdString() << " opened within " << boundMs
                      << " ms"
                      << (other
                              ? " (open instead: " + std::string(other->metaObject()->className()) +
                                    " \"" + other->windowTitle().toStdString() + "\")"
                              : std::string());
        if (auto* dialog = qobject_cast<QDialog*>(other))
            dialog->reject();
        else if (other)
            other->close();
    }

    std::shared_ptr<State> FState;
    Expect FExpect;
    QTimer* FPoll;
};

// Runs drive(dialog) once a modal dialog of class Dialog is open and shown; call just before the
// command that opens it and keep the answer until the command has returned.
template <class Dialog>
[[nodiscard]] ModalAnswer whenModalOpen(std::function<void(Dialog*)> drive,
                                        ModalAnswer::Expect expect = ModalAnswer::Expect::Required,
                                        int boundMs = ModalAnswer::DefaultBoundMs) {
    return ModalAnswer(
        Dialog::staticMetaObject.className(),
        []() -> QWidget* {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible() ? dialog : nullptr;
        },
        [drive](QWidget* dialog) { drive(static_cast<Dialog*>(dialog)); }, expect, boundMs);
}

} // namespace korvane::test

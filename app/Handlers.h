#pragma once

#include "Prompts.h"

#include <QObject>
#include <exception>
#include <utility>

namespace korvane {

// Runs a window's handler the way the application runs every command: an error that escapes it
// is shown in an error box with its text, and the program goes on.
template <class Handler> void RunHandler(IPrompts& prompts, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        prompts.message(QString::fromUtf8(error.what()), IPrompts::Icon::Error);
    }
}

// Connects a signal to a handler without arguments, run through RunHandler.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, QObject* context,
                                       IPrompts& prompts, Handler handler) {
    return QObject::connect(sender, signal, context,
                            [&prompts, handler] { RunHandler(prompts, handler); });
}

} // namespace korvane

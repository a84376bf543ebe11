#pragma once

#include "Exception.h"

namespace korvane {

// What the operator reads when another program is writing to the database and did not finish
// within the wait.
inline constexpr const char* DatabaseBusyMessage =
    "База данных занята другим расчетом или загрузкой заявки. Повторите попытку позже.";

// A statement or connection failed; the text is the database's own message.
class EDatabaseError : public Exception {
public:
    // Refused: the database turned down the statement for its data or its text. Failure: the
    // database itself failed (connection lost, disk full, time-out). Busy: another program held
    // the database longer than the wait.
    enum class Kind { Refused, Failure, Busy };

    explicit EDatabaseError(const QString& message, Kind kind = Kind::Failure)
        : Exception(message), FKind(kind) {}
    Kind kind() const { return FKind; }

private:
    Kind FKind;
};

// Another program holds the database's writer lock (or the embedded file's write lock).
class EDatabaseBusy : public EDatabaseError {
public:
    EDatabaseBusy() : EDatabaseError(QString::fromUtf8(DatabaseBusyMessage), Kind::Busy) {}
};

} // namespace korvane

#pragma once

#include "Exception.h"

namespace korvane {

// A file that a user named and that cannot be used as it is: missing or unreadable, not a
// regular file (a folder, a FIFO, a device, a socket), larger than the reader takes, or one this
// process must not open (OffLimitsFiles.h).
class EFileError : public Exception {
public:
    enum class Kind { CannotOpen, NotRegular, TooLarge, OffLimits };
    EFileError(Kind kind, const QString& message) : Exception(message), FKind(kind) {}
    Kind kind() const { return FKind; }

private:
    Kind FKind;
};

} // namespace korvane

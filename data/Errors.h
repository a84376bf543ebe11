#pragma once

#include "Exception.h"

namespace korvane {

// A statement or connection failed; the text is the database's own message.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

} // namespace korvane

#pragma once

#include "Exception.h"

#include <QByteArray>
#include <QStringList>

namespace korvane {

// A compound file (OLE2 structured storage) that cannot be read; the text says what is wrong.
class ECompoundFileError : public Exception {
public:
    using Exception::Exception;
};

// Reads one stream of the root storage of a compound file held in memory: the first of `names`
// (compared without regard to case) that the root holds. Every sector number and chain is checked
// against the file, so a damaged file ends in ECompoundFileError, never in a wild read.
QByteArray ReadCompoundStream(const QByteArray& file, const QStringList& names);

} // namespace korvane

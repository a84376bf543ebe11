#pragma once

#include "FileError.h"

#include <QByteArray>
#include <QString>

namespace korvane {

// What a system error number (errno) means, in Russian: the system's own texts are English.
QString SystemErrorText(int error);

// The whole content of a regular file (links followed), at most `maxBytes` of it. Anything else
// is refused at once, without waiting on a FIFO or reading a device that never ends, and so is a
// file held off limits, before it is opened. A file built into the program (":/...") is read as
// it is.
QByteArray ReadRegularFile(const QString& path, qint64 maxBytes);

// The file that writing to `path` replaces: `path` itself, or the file its symbolic link names
// (a link is written through and kept). Refuses a target that exists and is not a regular file,
// a link that leads nowhere, and a file held off limits (OffLimitsFiles.h), before anything is
// opened or written.
QString RegularWriteTarget(const QString& path);

// Replaces the file that writing to `path` replaces (RegularWriteTarget) with `bytes` whole: the
// text goes to a temporary file beside it, which takes the name once complete.
void WriteRegularFile(const QString& path, const QByteArray& bytes);

} // namespace korvane

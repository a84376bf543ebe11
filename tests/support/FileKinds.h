#pragma once

// Files of the kinds a program must not take for a regular file to read or replace, made by the
// tests that check such a file is refused and left as it was.

#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace korvane::test {

inline bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Whether the path itself (not what a link leads to) is a FIFO.
inline bool isFifo(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// An empty regular file and a link to it.
inline bool makeLinkToEmptyFile(const QString& link, const QString& target) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    return QFile::link(target, link);
}

} // namespace korvane::test

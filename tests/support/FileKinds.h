#pragma once

// Files of the kinds a program must not take for a regular file to read or replace, made by the
// tests that check such a file is refused and left as it was.

#include <QByteArray>
#include <QFile>
#include <QProcess>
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

// The bytes of a file as another process reads them ("<none>" when there is none). A test must
// read a file of a database that it holds open this way: opening and closing the file in its own
// process would drop the locks its connection holds on it.
inline QByteArray bytesReadAside(const QString& path) {
    if (!QFile::exists(path))
        return "<none>";
    QProcess cat;
    cat.start(QStringLiteral("/bin/cat"), {path});
    cat.waitForFinished(60000);
    return cat.readAllStandardOutput();
}

} // namespace korvane::test

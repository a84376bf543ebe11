#pragma once

#include <QFile>

namespace korvane::bench {

// This process's peak resident memory in KB (VmHWM), or -1 where /proc does not tell it. Unlike
// getrusage's figure, which keeps the peak of the parent that forked the process, it starts
// afresh at exec, so a benchmark's child reports its own peak.
inline qint64 PeakMemoryKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace korvane::bench

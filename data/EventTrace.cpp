#include "EventTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvane {

namespace {

// The connections of this process that hold the writer lock.
std::mutex lockHoldersGuard;
std::set<const void*> lockHolders;

} // namespace

void TraceEvent(const char* event) {
    const char* path = std::getenv("KORVANE_EVENT_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%ld %ld %s %lld\n", long(getpid()),
                                     long(syscall(SYS_gettid)), event,
                                     (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    // One write of an appended line: lines of several processes never interleave.
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (write(file, line, size_t(length)) < 0) {
        // A trace that cannot be written changes nothing of the work.
    }
    close(file);
}

void TraceWriterLockTaken(const void* connection) {
    {
        const std::lock_guard<std::mutex> lock(lockHoldersGuard);
        lockHolders.insert(connection);
    }
    TraceEvent("took-writer-lock");
}

void TraceWriterLockReleased(const void* connection) {
    {
        const std::lock_guard<std::mutex> lock(lockHoldersGuard);
        if (lockHolders.erase(connection) == 0)
            return;
    }
    TraceEvent("released-writer-lock");
}

} // namespace korvane

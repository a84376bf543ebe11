/* Loaded into a program started by a concurrency test (LD_PRELOAD): once the program's libraries
 * are loaded, it appends "waiting" to the event trace that KORVANE_EVENT_TRACE names and waits
 * until the test closes the write end of the pipe whose read end KORVANE_START_GATE_FD names, so
 * that every program of a trial starts its work at one moment (or KORVANE_START_GATE_DELAY_MS
 * milliseconds after it). It then appends "started", and "finished" when the program exits, in the
 * data layer's line format (data/EventTrace.h). */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int gated = 0;

static void trace(const char* event) {
    const char* path = getenv("KORVANE_EVENT_TRACE");
    if (path == NULL || *path == '\0')
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[160];
    const int length =
        snprintf(line, sizeof line, "%ld %ld %s %lld\n", (long)getpid(), (long)getpid(), event,
                 (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (write(file, line, (size_t)length) < 0) {
        /* the test sees the event missing */
    }
    close(file);
}

__attribute__((constructor)) static void waitAtTheGate(void) {
    const char* text = getenv("KORVANE_START_GATE_FD");
    if (text == NULL || *text == '\0')
        return;
    const int gate = atoi(text);
    trace("waiting");
    char byte;
    ssize_t got;
    while ((got = read(gate, &byte, 1)) > 0 || (got < 0 && errno == EINTR)) {
    }
    close(gate);
    const char* delay = getenv("KORVANE_START_GATE_DELAY_MS");
    const long ms = delay != NULL ? atol(delay) : 0;
    if (ms > 0) {
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    gated = 1;
    trace("started");
}

__attribute__((destructor)) static void traceTheEnd(void) {
    if (gated)
        trace("finished");
}

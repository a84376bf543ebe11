#pragma once

// A trace of when this process takes and releases the database's writer lock, for seeing how the
// programs of several workstations took turns. When the environment variable KORVANE_EVENT_TRACE
// names a file, each event appends one line "PID TID EVENT NANOSECONDS" to it; the time is the
// machine's monotonic clock, which every process on the machine shares. Without the variable
// nothing is written.

namespace korvane {

void TraceEvent(const char* event);

// The writer lock taken by a connection of this process ("took-writer-lock"), and released
// ("released-writer-lock", only when that connection held it: a unit of work that ends, or a
// connection that closes inside one).
void TraceWriterLockTaken(const void* connection);
void TraceWriterLockReleased(const void* connection);

} // namespace korvane

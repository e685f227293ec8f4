// The runs of every simulated process id: how often the id has ended, and
// whether a process is served it now. An id served again after its end is
// another run of a process; a thread keeps the run it took the id in, so
// the user side tells an ended process's threads from its successor's, and
// every layer refuses a thread whose run is not the id's live one.
#pragma once

#include "win32/win32.h"

#include <cstdint>

namespace win32 {

// The run a thread taking pid now joins.
uint32_t processRun(DWORD pid);
// Whether run is the run of pid a process is served now.
bool processRunLive(DWORD pid, uint32_t run);
// pid's run ends: its threads are refused from here on, and threads that
// take the id from here on join the next run, which is not served until
// serveProcessId. Serving waits until the matching finishProcessEnd.
void beginProcessEnd(DWORD pid);
void finishProcessEnd(DWORD pid);
// A process is served pid (its run after the last end), once no end of the
// id is still under way.
void serveProcessId(DWORD pid);
// Every ended id served again, without waiting.
void serveEveryEndedId();

} // namespace win32

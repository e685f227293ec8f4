// How often each simulated process id has ended: an id served again after
// its end is another run of a process, and a thread keeps the run it was
// given, so the user side tells an ended process's threads from its
// successor's.
#pragma once

#include "win32/win32.h"

#include <cstdint>

namespace win32 {

// The run a thread taking pid now joins.
uint32_t processRun(DWORD pid);
// pid's run ends: threads that take the id from here on join the next.
void endProcessRun(DWORD pid);

} // namespace win32

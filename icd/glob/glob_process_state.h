// Process-wide state of the client driver that is not exported.
#pragma once

#include <atomic>
#include <cstdint>

// Set at process detach: nothing is torn down while the process exits.
extern std::atomic<bool> vtGlob_processDetaching;
// Bindings in force in the calling thread's process: threads that made a
// context current, plus the temporary bindings of context creation and
// deletion. Read and written under the context lock.
uint32_t &vtGlob_processBoundThreads(void);
#define vtGlob_boundThreadCount (vtGlob_processBoundThreads())

// Process attach: clears the detach flag, gives the calling thread no current
// context, initialises the lock records.
void vtGlob_processAttach(void);
// Process detach: from now on context deletion tears nothing down.
void vtGlob_processDetach(void);

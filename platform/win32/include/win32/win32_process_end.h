// A simulated process's end, for the user side. A thread belongs to the
// process instance it took its id in (win32_currentProcessInstance); once
// that instance ended, every platform call the thread makes (the engine's
// and the driver's through it, the runtime's, the registry's, the window
// system's) gets that call's failure and changes nothing, also after a new
// process is served the id: win32_callerProcessEnded is the one check every
// layer asks.
//
// A module that keeps records per process registers a procedure once (at
// load; a procedure given twice is kept once); the engine runs them all
// when it ends a process (eng_endProcess), on its own thread and with no
// lock of its held.
#pragma once

#include "win32/win32.h"

typedef void (*Win32ProcessEndProc)(DWORD pid);
WIN32_API void win32_addProcessEndProc(Win32ProcessEndProc proc);

// Whether the calling thread's process instance is not the one its id is
// served to now: it ended, or the id is not served since its last end.
WIN32_API BOOL win32_callerProcessEnded(void);

// The two halves of an end: the instance ends at once (its threads are
// refused from here on), and after the kernel side's clean-up the
// procedures run. A process served the id meanwhile (win32_serveProcessId)
// waits until they have, so nothing it makes is taken for the ended one's.
WIN32_API void win32_beginProcessEnd(DWORD pid);
WIN32_API void win32_finishProcessEnd(DWORD pid);
// Both halves at once.
WIN32_API void win32_endProcess(DWORD pid);
// A new process is served the id, once no end of it is under way; threads
// that took the id since its end belong to it, those of the ended instance
// never do.
WIN32_API void win32_serveProcessId(DWORD pid);
// Every ended id is served again (the engine's shutdown), without waiting.
WIN32_API void win32_serveEndedProcessIds(void);

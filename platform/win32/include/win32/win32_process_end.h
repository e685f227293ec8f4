// The user side's part of a simulated process's end. A module that keeps
// records per process registers a procedure once (at load; a procedure
// given twice is kept once); the engine runs them all when it ends a
// process (eng_endProcess), on its own thread and with no lock of its held.
#pragma once

#include "win32/win32.h"

typedef void (*Win32ProcessEndProc)(DWORD pid);
WIN32_API void win32_addProcessEndProc(Win32ProcessEndProc proc);
WIN32_API void win32_endProcess(DWORD pid);

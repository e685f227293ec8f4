// What the window system offers the engine that follows it, besides the
// observer: a count of changes that tells whether regions read one after
// another came from one state of the windows, and the end of a process's
// windows.
#pragma once

#include "win32/win32.h"

// How many changes the windows have had (each one the observer is told of).
// Regions read between two equal counts all come from one state of the
// windows: no two of them overlap.
WIN32_API DWORD win32_windowChanges(void);

// Holds back every change of the windows another thread makes (it waits
// inside its call) until the holding thread releases them: what the holder
// reads meanwhile all comes from one state of the windows. A change under
// way when the hold is asked for ends first; the holder may still change
// windows itself. One hold at a time: a second holder waits for the
// release. A release from a thread that holds nothing does nothing.
WIN32_API void win32_holdWindowChanges(void);
WIN32_API void win32_releaseWindowChanges(void);

// A process that ends loses its windows: each window created under
// processId is destroyed as by DestroyWindow. Returns how many.
WIN32_API int win32_destroyProcessWindows(DWORD processId);

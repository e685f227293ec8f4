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

// A process that ends loses its windows: each window created under
// processId is destroyed as by DestroyWindow. Returns how many.
WIN32_API int win32_destroyProcessWindows(DWORD processId);

// The in-process server's shared pieces: the one class id it serves, the
// count of live extension objects that keeps it loaded, and the call trace.
#pragma once

#include "com/com.h"

// {6A1C7B52-3E0D-4F8A-9C21-5B7D0E4A9F13}
inline constexpr CLSID CLSID_DisplayExt = {0x6A1C7B52, 0x3E0D, 0x4F8A, {0x9C, 0x21, 0x5B, 0x7D, 0x0E, 0x4A, 0x9F, 0x13}};

extern ULONG g_dllRefCount;

// One debug string: the text, a carriage return and a line feed.
void Trace(const char *text);

// The module's entry points: the info entry the client driver binds by name,
// and the process attach and detach work.
#pragma once

#include "lark_export.h"
#include "win32/win32.h"

#include <cstdint>

// Fills the procedure slots of the current context's DsmPublicContext and
// returns the size of the DsmPrivateContext. Exported under the module's
// generic name, its own base name and a sibling module's name.
LARK_EXPORT_C uint32_t vtCorvanDSM_info(void);
LARK_EXPORT_C uint32_t tolvadsmDSM_info(void);
LARK_EXPORT_C uint32_t brasqdsmDSM_info(void);

enum : DWORD { DSM_PROCESS_DETACH = 0, DSM_PROCESS_ATTACH = 1 };

// The module entry: at process detach the kernel module frees the texture
// memory of the process. TRUE for every reason. The library calls it with
// attach when it is loaded and with detach once, at process exit (or when it
// is unloaded), while the kernel side is still up.
BOOL vtCorvanDSM_dllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The first client-driver entry points the runtime calls after loading the
// library.
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ogl_env.h"

#include <type_traits>

// Every entry point has exactly the type the runtime calls it with.
#define GLOB_CHECK_ENTRY_TYPE(name) static_assert(std::is_same_v<decltype(&name), name##Fn>);
GLOB_CHECK_ENTRY_TYPE(DrvValidateVersion)
GLOB_CHECK_ENTRY_TYPE(DrvSetCallbackProcs)
GLOB_CHECK_ENTRY_TYPE(DrvCreateContext)
GLOB_CHECK_ENTRY_TYPE(DrvCreateLayerContext)
GLOB_CHECK_ENTRY_TYPE(DrvDeleteContext)
GLOB_CHECK_ENTRY_TYPE(DrvCopyContext)
GLOB_CHECK_ENTRY_TYPE(DrvShareLists)
GLOB_CHECK_ENTRY_TYPE(DrvSetContext)
GLOB_CHECK_ENTRY_TYPE(DrvReleaseContext)
GLOB_CHECK_ENTRY_TYPE(DrvGetProcAddress)
GLOB_CHECK_ENTRY_TYPE(DrvDescribeLayerPlane)
GLOB_CHECK_ENTRY_TYPE(DrvSetLayerPaletteEntries)
GLOB_CHECK_ENTRY_TYPE(DrvGetLayerPaletteEntries)
GLOB_CHECK_ENTRY_TYPE(DrvRealizeLayerPalette)
GLOB_CHECK_ENTRY_TYPE(DrvSwapLayerBuffers)
#undef GLOB_CHECK_ENTRY_TYPE

// The version is not examined.
BOOL DrvValidateVersion(DWORD version) {
  vtOgl_fillEnvTable();
  return 1;
}

// Stores the first count callbacks in the order SetCurrentValue,
// GetCurrentValue, GetDHGLRC; the ones beyond count keep their values.
void DrvSetCallbackProcs(int count, void **procs) {
  if (!procs) return;
  if (count >= 1) vtGlob_pfn.setCurrentValue = reinterpret_cast<IcdSetCurrentValueFn>(procs[0]);
  if (count >= 2) vtGlob_pfn.getCurrentValue = reinterpret_cast<IcdGetCurrentValueFn>(procs[1]);
  if (count >= 3) vtGlob_pfn.getDHGLRC = reinterpret_cast<IcdGetDHGLRCFn>(procs[2]);
}

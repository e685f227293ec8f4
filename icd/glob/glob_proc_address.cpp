// DrvGetProcAddress: the extension functions by exact name, in a fixed order.
#include "glob_entry_points.h"
#include "ocm_exports.h"
#include "ogl_extensions.h"

#include <cstring>

namespace {

struct NamedProc {
  const char *name;
  FARPROC proc;
};

// The cast drops the signature, so a caller must cast the pointer back to the function's real type
// before calling it.
template <typename Fn> FARPROC proc(Fn fn) { return reinterpret_cast<FARPROC>(fn); }

// Names are unique, so the order does not affect which entry a lookup finds.
const NamedProc kExtensionProcs[] = {
    {"glTexImage3DEXT", proc(&vtOcm_glTexImage3DEXT_onionskin)},
    {"glTexSubImage3DEXT", proc(&vtOcm_glTexSubImage3DEXT_onionskin)},
    {"glGetHardwareBufferVTEXT", proc(&glGetHardwareBufferVTEXT)},
    {"glCreateSurfaceVTEXT", proc(&glCreateSurfaceVTEXT)},
    {"glSaveSurfaceVTEXT", proc(&glSaveSurfaceVTEXT)},
    {"glRestoreSurfaceVTEXT", proc(&glRestoreSurfaceVTEXT)},
    {"glFreeSurfaceVTEXT", proc(&glFreeSurfaceVTEXT)},
    {"glNewBufferRegion", proc(&glNewBufferRegion)},
    {"glReadBufferRegion", proc(&glReadBufferRegion)},
    {"glDrawBufferRegion", proc(&glDrawBufferRegion)},
    {"glDeleteBufferRegion", proc(&glDeleteBufferRegion)},
    {"glBufferRegionEnabled", proc(&glBufferRegionEnabled)},
    {"glAddSwapHintRectWIN", proc(&glAddSwapHintRectWIN)},
};
// Adding or removing an entry stops the build until this count is changed too.
static_assert(sizeof(kExtensionProcs) / sizeof(kExtensionProcs[0]) == 13);

} // namespace

FARPROC DrvGetProcAddress(LPCSTR name) {
  // strcmp must not be given a null pointer.
  if (!name) return nullptr;
  // Case and suffix count: "glTexImage3D" does not find "glTexImage3DEXT". No current context is
  // consulted, so a name gives the same pointer on every thread.
  for (const NamedProc &entry : kExtensionProcs)
    if (std::strcmp(entry.name, name) == 0) return entry.proc;
  return nullptr;
}

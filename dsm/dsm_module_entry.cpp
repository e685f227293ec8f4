// The info entry and the module entry.
#include "dsm_module_entry.h"

#include "dsm_command_page.h"
#include "dsm_context_state.h"
#include "dsm_current.h"
#include "dsm_device_context.h"
#include "dsm_geometry_state.h"
#include "dsm_immediate_table.h"
#include "dsm_vertex_formats.h"
#include "dsm_kernel_channel.h"
#include "dsm_predraw.h"
#include "dsm_notify.h"
#include "dsm_pixel_ops.h"
#include "dsm_rasterizer_table.h"
#include "dsm_surfaces.h"
#include "texel_formats.h"
#include "dsm_texture_images.h"
#include "dsm_texture_registers.h"
#include "dsm_texmem_client.h"

#include <atomic>
#include <cstdlib>

namespace {

// The texture-image callbacks (dsm_texture_images.h).
#define DSM_TEXTURE_IMAGE_SLOTS(X)                               \
  X(texSubImage1D, vtCorvanDSM_texSubImage1D)                    \
  X(texSubImage2D, vtCorvanDSM_texSubImage2D)                    \
  X(copyTexSubImage1D, vtCorvanDSM_copyTexSubImage1D)            \
  X(copyTexSubImage2D, vtCorvanDSM_copyTexSubImage2D)            \
  X(copyTexSubImage3D, vtCorvanDSM_copyTexSubImage3D)            \
  X(texSubImage3D, vtCorvanDSM_texSubImage3D)                    \
  X(stubReturnZero, vtCorvanDSM_stubReturnZero)                  \
  X(textureImageDefined, vtCorvanDSM_textureImageDefined)        \
  X(getTexImage1D, vtCorvanDSM_getTexImage1D)                    \
  X(getTexImage2D, vtCorvanDSM_getTexImage2D)                    \
  X(getTexImage3D, vtCorvanDSM_getTexImage3D)                    \
  X(chooseTexelFormat, vtCorvanDSM_chooseTexelFormat)            \
  X(colorTableNop, vtCorvanDSM_colorTableNop)                    \
  X(storeColorTable, vtCorvanDSM_storeColorTable)                \
  X(getColorTable, vtCorvanDSM_getColorTable)                    \
  X(textureFitsProxy, vtCorvanDSM_textureFitsProxy)              \
  X(storePolygonStipple, vtCorvanDSM_storePolygonStipple)        \
  X(getPolygonStipple, vtCorvanDSM_getPolygonStipple)

// X(slot name, procedure): the procedure slots this module fills. Slots not
// listed keep the client driver's preset.
#define DSM_FILLED_SLOTS(X)                                      \
  X(createDeviceContext, vtCorvanDSM_createDeviceContext)        \
  X(installImmediateTable, vtCorvanDSM_installImmediateTable)    \
  X(fetchCurrentState, vtCorvanDSM_fetchCurrentState)            \
  X(releaseCurrentState, vtCorvanDSM_releaseCurrentState)        \
  X(destroyDeviceContext, vtCorvanDSM_destroyDeviceContext)      \
  X(createSurface, vtCorvanDSM_createSurface)                    \
  X(saveSurface, vtCorvanDSM_saveSurface)                        \
  X(restoreSurface, vtCorvanDSM_restoreSurface)                  \
  X(freeSurface, vtCorvanDSM_freeSurface)                        \
  X(addSwapHintRect, vtCorvanDSM_addSwapHintRect)                \
  X(getOcclusionResult, vtCorvanDSM_getOcclusionResult)          \
  X(initContextState, vtCorvanDSM_initContextState)              \
  X(reserved146, vtCorvanDSM_reserved146)                        \
  X(makeCurrent, vtCorvanDSM_makeCurrent)                        \
  X(flushCommandPage, vtCorvanDSM_flushCommandPage)              \
  X(finish, vtCorvanDSM_finish)                                  \
  X(setWindowRectangles, vtCorvanDSM_setWindowRectangles)        \
  X(reserved163, vtCorvanDSM_reserved163)                        \
  X(debugQuery, vtCorvanDSM_debugQuery)                          \
  X(begin, vtCorvanDSM_glBegin)                                  \
  X(geometryStateChanged, vtCorvanDSM_geometryStateChanged)      \
  X(validateBeforeDraw, vtCorvanDSM_validateBeforeDraw)          \
  X(pushCurrentState, vtCorvanDSM_pushCurrentState)              \
  X(resetVertexFormats, vtCorvanDSM_resetVertexFormats)          \
  X(rasterStateChanged, vtCorvanDSM_rasterStateChanged)          \
  X(fragmentStateChanged, vtCorvanDSM_fragmentStateChanged)      \
  X(pixelStateChanged, vtCorvanDSM_pixelStateChanged)            \
  X(bufferSelectChanged, vtCorvanDSM_bufferSelectChanged)        \
  X(clearValuesChanged, vtCorvanDSM_clearValuesChanged)          \
  X(validateTextureUnit, vtCorvanDSM_validateTextureUnit)        \
  X(clear, vtCorvanDSM_clear)                                    \
  X(accum, vtCorvanDSM_accum)                                    \
  X(setRasterPos, vtCorvanDSM_setRasterPos)                      \
  X(bitmap, vtCorvanDSM_bitmap)                                  \
  X(drawPixels, vtCorvanDSM_drawPixels)                          \
  X(copyPixels, vtCorvanDSM_copyPixels)                          \
  X(readPixels, vtCorvanDSM_readPixels)                          \
  X(setTexturePriority, vtCorvanDSM_setTexturePriority)          \
  X(deleteHwTexture, vtCorvanDSM_deleteHwTexture)                \
  X(hwTextureImageChanged, vtCorvanDSM_hwTextureImageChanged)    \
  X(isTextureResident, vtCorvanDSM_isTextureResident)            \
  X(defineHwTexture, vtCorvanDSM_defineHwTexture)                \
  X(downloadColorTable, vtCorvanDSM_downloadColorTable)          \
  X(deleteColorTable, vtCorvanDSM_deleteColorTable)              \
  DSM_TEXTURE_IMAGE_SLOTS(X)

// The first detach sets this, and nothing clears it, so the texture memory is released at most
// once even when the exit handler and a direct call to vtCorvanDSM_dllMain both report a detach.
// It is atomic so that two threads detaching at the same moment still yield a single winner.
std::atomic<bool> detached{false};

// Adapts the module entry to the argument-less signature std::atexit requires. The null instance
// and reserved pointers are harmless because vtCorvanDSM_dllMain leaves both parameters unnamed
// and unused.
void detachAtExit() { vtCorvanDSM_dllMain(nullptr, DSM_PROCESS_DETACH, nullptr); }

// Registered at load, so it runs before whatever was set up earlier in the
// process (the kernel side among it) is taken down.
__attribute__((constructor)) void attachAtLoad() {
  // An attach does no work of its own in vtCorvanDSM_dllMain; it neither frees anything nor
  // touches the detached flag.
  vtCorvanDSM_dllMain(nullptr, DSM_PROCESS_ATTACH, nullptr);
  // atexit runs its handlers in reverse order of registration, so registering this early or late
  // decides which other teardown work it precedes.
  std::atexit(detachAtExit);
}

} // namespace

// Works on the calling thread's current record. Filling is optional but the size is returned
// either way, so a caller can ask for it before a context is current. A repeated call stores the
// same pointers again and changes nothing else.
uint32_t vtCorvanDSM_info(void) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  // Both a missing record and a record without a public context end up as a null dsm, which skips
  // the filling.
  if (DsmPublicContext *dsm = record ? record->dsmPublicContext : nullptr) {
// Each row of the list becomes one assignment: X(finish, vtCorvanDSM_finish) turns into
// dsm->finish = vtCorvanDSM_finish. A procedure whose signature does not fit its slot therefore
// fails to compile, and a new slot needs just one new row.
#define DSM_FILL_SLOT(slot, procedure) dsm->slot = procedure;
    // The list passes its macro argument on to DSM_TEXTURE_IMAGE_SLOTS, so this line fills the
    // texture-image callbacks too.
    DSM_FILLED_SLOTS(DSM_FILL_SLOT)
#undef DSM_FILL_SLOT
    for (PcmStageFn &draw : dsm->drawFrontPrimitives) draw = vtCorvanDSM_bindFrontRasterizer;
    // The front and back tables are arrays, so loops fill them instead of rows in the slot list.
    // Every entry of a table gets the same bind procedure, whatever its index.
    for (PcmStageFn &draw : dsm->drawBackPrimitives) draw = vtCorvanDSM_bindBackRasterizer;
  }
  // Taken from the struct itself, so a field added to DsmPrivateContext changes the reported size
  // without a constant to keep in step.
  return sizeof(DsmPrivateContext);
}

// Both extra names forward to the one implementation, so a change there reaches all three exports
// alike.
uint32_t tolvadsmDSM_info(void) { return vtCorvanDSM_info(); }
uint32_t brasqdsmDSM_info(void) { return vtCorvanDSM_info(); }

// Only a detach has an effect; other reasons fall straight through to the return.
BOOL vtCorvanDSM_dllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The reason is tested first, so an attach never reaches the exchange and cannot use up the
  // flag. The first detach reads false and frees the memory of this process; a later one reads
  // true and skips the call.
  if (reason == DSM_PROCESS_DETACH && !detached.exchange(true)) vtCorvanDSM_textureFreeProcess(GetCurrentProcessId());
  return 1;
}

// The DiPublicContext of a context and its service tables.
#include "alloc_tracker.h"
#include "di/di_services.h"
#include "glob_dispatch.h"
#include "ogl/ogl_state.h"
#include "ogl_error.h"
#include "pcm_services.h"
#include "sum/sum_window.h"

// Fills both placeholder slots, so a call through either one returns at once instead of jumping
// through a null pointer.
void vtDi_doNothing(void) {}

void vtDi_installDeviceVertexEntries(const OcmProc *entries) { vtGlob_replaceVertexEntries(entries); }
uint32_t vtDi_reservedServiceB1(uint32_t value) { return value; }
void vtDi_reservedServiceB2(void) {}

// Stores pointers and handles only and allocates nothing, so there is no failure path and the
// result is 0 in every case. The sum argument is read just for its hdc.
int32_t vtDi_initPublicContext(DiPublicContext *di, OglContext *ogl, SumContext *sum, uint32_t) {
  di->oglContext = ogl;
  di->hdc = sum->hdc;
  di->reserved0[0] = di->reserved0[1] = 0;
  di->reserved1 = 0;
  di->reserved5[0] = 0;
  // Both tables are filled by position, so the order here has to follow the field order of each
  // record.
  di->allocServices = {vtGlob_calloc, vtGlob_alloc, vtGlob_realloc, vtGlob_free, vtGlob_freeClass, vtOgl_setError};
  di->contextServices = {vtDi_installDeviceVertexEntries,
                         vtDi_reservedServiceB1,
                         vtDi_reservedServiceB2,
                         vtSum_resizeWindow,
                         vtPcm_rasterPosFogValue,
                         vtPcm_requirePipeline,
                         vtOgl_layoutGeneratedMipmaps,
                         vtOgl_dropDeviceTexture};
  di->placeholders[0] = di->placeholders[1] = vtDi_doNothing;
  return 0;
}

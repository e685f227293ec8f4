// The initial pixel maps: size 1, the one entry 0.
#include "alloc_tracker.h"
#include "ogl/ogl_state.h"

bool vtOgl_initPixelMap(OglContext *ogl, int index) {
  OglPixelMap &map = ogl->pixelMaps[index];
  // Integer 0 and float 0.0 have the same bits.
  map.entries = vtGlob_calloc(1, sizeof(uint32_t), ALLOC_CLASS_OBJECT);
  map.size = map.entries ? 1 : 0;
  return map.entries == nullptr;
}

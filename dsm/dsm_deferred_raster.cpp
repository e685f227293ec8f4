// The raster group's deferred worker: smoothing, stipple, width, size,
// polygon mode and offset, and the three smoothing hints.
#include "dsm_deferred_validation.h"

#include "dsm_deferred_flags.h"
#include "dsm_selection_flags.h"

namespace {

// Carries one numbered kind of changed GL raster state into the private context. Enables become
// REMF bits, hints and the wide-line and large-point tests become RMMF bits, and polygon modes go
// to the two face words, while the numeric values are shadowed in c->fragment. No kind depends on
// a shadow that another one fills, so each can be applied alone; the all-kinds value runs them in
// turn.
bool enabled(const OglContext *gl, uint32_t bit) { return gl->enableWords[OGL_ENABLE_WORD_FRAGMENT] & bit; }

// A hint's FAST and NICE bits: GL_FASTEST sets FAST, GL_NICEST sets NICE,
// anything else clears both.
void writeHint(DsmPrivateContext *c, uint32_t hint, uint32_t fast, uint32_t nice) {
  dsmWriteFlag(c, DSM_WORD_RMMF, fast, hint == GL_FASTEST);
  dsmWriteFlag(c, DSM_WORD_RMMF, nice, hint == GL_NICEST);
}

// GL_FILL has no bit of its own: it is both bits clear, so both are written each time to remove
// the previous mode.
void writePolygonMode(DsmPrivateContext *c, DsmFlagWord face, uint32_t mode) {
  dsmWriteFlag(c, face, BFD_POLYGON_MODE_POINT, mode == GL_POINT);
  dsmWriteFlag(c, face, BFD_POLYGON_MODE_LINE, mode == GL_LINE);
}

} // namespace

void vtCorvanDSM_applyRasterState(DsmPrivateContext *c, const OglContext *gl, uint32_t kind) {
  if (!gl) return;
  DsmFragmentState &f = c->fragment;
  switch (kind) {
  case 0: dsmWriteFlag(c, DSM_WORD_REMF, REMF_LINE_SMOOTH, enabled(gl, OGL_ENABLE_LINE_SMOOTH)); break;
  case 1: dsmWriteFlag(c, DSM_WORD_REMF, REMF_POINT_SMOOTH, enabled(gl, OGL_ENABLE_POINT_SMOOTH)); break;
  case 2: dsmWriteFlag(c, DSM_WORD_REMF, REMF_POLYGON_SMOOTH, enabled(gl, OGL_ENABLE_POLYGON_SMOOTH)); break;
  case 3:
    // The flag only tells wide lines from the rest: 2.5 sets it, 1.0 and 0.5 clear it. The shadow
    // keeps the width as given, without clamping.
    dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_LINE_WIDTH, gl->line.lineWidth > 1.0f);
    f.lineWidth = gl->line.lineWidth;
    break;
  case 4:
    f.lineStippleRepeat = gl->line.lineStippleRepeat;
    f.lineStipplePattern = gl->line.lineStipplePattern;
    break;
  case 5: dsmWriteFlag(c, DSM_WORD_REMF, REMF_LINE_STIPPLE, enabled(gl, OGL_ENABLE_LINE_STIPPLE)); break;
  case 6:
    // Same rule as for line width: only sizes above 1.0 set the flag, and the unclamped size is
    // shadowed.
    dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_POINT_SIZE, gl->point.pointSize > 1.0f);
    f.pointSize = gl->point.pointSize;
    break;
  case 7:
    // Element 0 is the front face and element 1 the back; separate words let the two faces draw in
    // different modes.
    writePolygonMode(c, DSM_WORD_BFD_FRONT, gl->polygon.polygonMode[0]);
    writePolygonMode(c, DSM_WORD_BFD_BACK, gl->polygon.polygonMode[1]);
    break;
  case 8:
    f.polygonOffsetFactor = gl->polygon.polygonOffsetFactor;
    // Units are stored multiplied by 256, so 2.0 becomes 512.0. With a depth size of 0 or 1 they
    // are forced to zero, though the factor above is still copied.
    f.polygonOffsetUnits = c->depthBits > 1 ? gl->polygon.polygonOffsetUnits * 256.0f : 0.0f;
    break;
  case 9: dsmWriteFlag(c, DSM_WORD_REMF, REMF_POLYGON_OFFSET_FILL, enabled(gl, OGL_ENABLE_POLYGON_OFFSET_FILL)); break;
  case 10: dsmWriteFlag(c, DSM_WORD_REMF, REMF_POLYGON_OFFSET_LINE, enabled(gl, OGL_ENABLE_POLYGON_OFFSET_LINE)); break;
  case 11:
    dsmWriteFlag(c, DSM_WORD_REMF, REMF_POLYGON_OFFSET_POINT, enabled(gl, OGL_ENABLE_POLYGON_OFFSET_POINT));
    break;
  case 12: f.polygonStipple = gl->polygonStipple.polygonStipple; break;
  case 13: dsmWriteFlag(c, DSM_WORD_REMF, REMF_POLYGON_STIPPLE, enabled(gl, OGL_ENABLE_POLYGON_STIPPLE)); break;
  case 14: writeHint(c, gl->hint.lineSmoothHint, RMMF_LINE_SMOOTH_HINT_FAST, RMMF_LINE_SMOOTH_HINT_NICE); break;
  case 15: writeHint(c, gl->hint.pointSmoothHint, RMMF_POINT_SMOOTH_HINT_FAST, RMMF_POINT_SMOOTH_HINT_NICE); break;
  case 16:
    writeHint(c, gl->hint.polygonSmoothHint, RMMF_POLYGON_SMOOTH_HINT_FAST, RMMF_POLYGON_SMOOTH_HINT_NICE);
    break;
  case DSM_KIND_RASTER_ALL:
    // The bound excludes this case's own number, which keeps the recursion from repeating itself.
    for (uint32_t k = 0; k < DSM_KIND_RASTER_ALL; ++k) vtCorvanDSM_applyRasterState(c, gl, k);
    break;
  default: break; // 17 and anything outside the table
  }
}

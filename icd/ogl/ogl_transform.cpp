// The transform and viewport groups: matrix mode, user clip planes (kept in
// the eye space of the call), viewport and depth range.
#include "ogl/ogl_transform.h"

#include "ogl/ogl_call.h"
#include "ogl/ogl_deferred_save.h"
#include "ogl_matrix.h"
#include "pcm_services.h"

#include <algorithm>

namespace {

constexpr uint32_t kClipPlanes = 6;

// Inclusive at both ends: -0.5 becomes 0, 1.5 becomes 1, and 0 and 1 stay as they are.
double clampUnit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

} // namespace

void vtOgl_setMatrixMode(GLenum mode) {
  if (OglContext *ogl = vtOgl_currentState()) ogl->transform.matrixMode = mode;
}

void vtOgl_setClipPlane(uint32_t index, const float plane[4]) {
  OglContext *ogl = vtOgl_currentState();
  // The index is tested even here, since it selects both the stored plane and the state id
  // reported below.
  if (!ogl || index >= kClipPlanes) return;
  float *stored = ogl->transform.clipPlanes[index];
  if (std::equal(plane, plane + 4, stored)) return;
  std::copy(plane, plane + 4, stored);
  // Each plane has its own state id, so a change to plane 2 reports PCM_STATE_CLIP_PLANE0 + 2 and
  // leaves the others alone.
  vtPcm_stateChanged(PCM_STATE_CLIP_PLANE0 + index);
}

void vtOgl_setViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  int32_t *stored = ogl->viewport.viewport;
  if (stored[0] == x && stored[1] == y && stored[2] == width && stored[3] == height) return;
  stored[0] = x, stored[1] = y, stored[2] = width, stored[3] = height;
  vtPcm_stateChanged(PCM_STATE_VIEWPORT);
}

void vtOgl_setDepthRange(float near_val, float far_val) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  float *stored = ogl->viewport.depthRange;
  if (stored[0] == near_val && stored[1] == far_val) return;
  stored[0] = near_val, stored[1] = far_val;
  vtPcm_stateChanged(PCM_STATE_DEPTH_RANGE);
}

void vtOcm_glMatrixMode(GLenum mode) {
  if (!vtOgl_recordOutsideBegin()) return;
  // The three matrix modes have consecutive values, so a range test is enough.
  if (mode < GL_MODELVIEW || mode > GL_TEXTURE) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  // A pending save has to copy the group while the old mode is still in it; after the store below
  // it would keep the new one.
  if (vtOgl_savePending(GL_TRANSFORM_BIT)) vtOgl_saveTransformGroup();
  vtOgl_setMatrixMode(mode);
}

void vtOcm_glClipPlane(GLenum plane, const GLdouble *equation) {
  if (!vtOgl_recordOutsideBegin()) return;
  // Unsigned on purpose: a value below GL_CLIP_PLANE0 wraps to a huge index, so the single
  // comparison rejects both ends.
  const uint32_t index = plane - GL_CLIP_PLANE0;
  if (index >= kClipPlanes) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  const float object[4] = {float(equation[0]), float(equation[1]), float(equation[2]), float(equation[3])};
  float eye[4];
  // The plane is transformed at once, so later matrix changes do not move it. The setter compares
  // eye coordinates, and the same equation given under another matrix can therefore count as a
  // change.
  vtOgl_transformPlane(object, eye);
  if (vtOgl_savePending(GL_TRANSFORM_BIT)) vtOgl_saveTransformGroup();
  vtOgl_setClipPlane(index, eye);
}

void vtOcm_glDepthRange(GLclampd near_val, GLclampd far_val) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const double n = clampUnit(near_val), f = clampUnit(far_val);
  if (vtOgl_savePending(GL_VIEWPORT_BIT)) vtOgl_saveViewportGroup();
  // Compared before rounding: a value without an exact float form is a
  // change every time.
  float *stored = record->oglContext->viewport.depthRange;
  // For example 0.5 is exact as a float and a repeat returns here, while a repeated 0.1 differs
  // from its stored float and is reported again.
  if (double(stored[0]) == n && double(stored[1]) == f) return;
  stored[0] = float(n);
  stored[1] = float(f);
  vtPcm_stateChanged(PCM_STATE_DEPTH_RANGE);
}

void vtOcm_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (width < 0 || height < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  // Clamped before the setter compares, so widths of 3000 and 2048 are the same state. Negative
  // sizes had to be refused earlier, because the minimum would let them through.
  width = std::min(width, OGL_MAX_VIEWPORT_DIM);
  height = std::min(height, OGL_MAX_VIEWPORT_DIM);
  if (vtOgl_savePending(GL_VIEWPORT_BIT)) vtOgl_saveViewportGroup();
  vtOgl_setViewport(x, y, width, height);
}

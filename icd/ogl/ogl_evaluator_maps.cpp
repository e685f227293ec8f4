// glMap1 and glMap2: control points stored as packed floats whatever the
// argument type. The new array is allocated before anything is committed, so
// a call that fails keeps the old map whole.
#include "ogl/ogl_evaluators.h"

#include "alloc_tracker.h"
#include "ogl/ogl_call.h"

namespace {

// Copies the control points of glMap1 and glMap2 into arrays owned by the context's maps. The four
// entries at the end narrow the domain ends to float and hand over to the map1 or map2 template
// for their point type. The template checks the arguments, turns the target into an index that
// selects both the component count and the map slot, copies the caller's strided points into a
// tight array and swaps that in for the old one.
constexpr int32_t kMaxOrder = 30;
// Values per control point of each target, GL_MAP1_COLOR_4 order.
constexpr int32_t kComponents[OGL_EVAL_TARGETS] = {4, 1, 3, 1, 2, 3, 4, 3, 4};

// A new class-2 array of count floats, or null with GL_OUT_OF_MEMORY.
float *newPoints(size_t count) {
  auto *points = static_cast<float *>(vtGlob_calloc(count, sizeof(float), ALLOC_CLASS_OBJECT));
  // The error is recorded here, so the callers just return on null.
  if (!points) vtOgl_setError(GL_OUT_OF_MEMORY);
  return points;
}

template <typename T>
void map1(GLenum target, float u1, float u2, GLint stride, GLint order, const T *points) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // The targets are consecutive, so one range test covers them and the subtraction gives the table
  // index: GL_MAP1_VERTEX_3 gives 7, which has 3 components.
  if (target < GL_MAP1_COLOR_4 || target > GL_MAP1_VERTEX_4) return vtOgl_setError(GL_INVALID_ENUM);
  const int index = int(target - GL_MAP1_COLOR_4);
  const int32_t k = kComponents[index];
  // Strides count values of T, not bytes, and may not be smaller than one point. A reversed domain
  // (u1 > u2) is accepted; only an empty one is refused.
  if (u1 == u2 || order < 1 || order > kMaxOrder || stride < k) return vtOgl_setError(GL_INVALID_VALUE);
  if (!points) return vtOgl_setError(GL_INVALID_VALUE);
  float *stored = newPoints(size_t(k) * size_t(order));
  if (!stored) return;
  // With 3 components and a stride of 5, the y of point 2 moves from points[11] to stored[7]. The
  // source index is computed in size_t so that a large stride cannot overflow an int.
  for (int32_t i = 0; i < order; ++i)
    for (int32_t c = 0; c < k; ++c) stored[i * k + c] = float(points[size_t(i) * size_t(stride) + size_t(c)]);
  OglMap1 &map = record->oglContext->map1[index];
  // The class must match the one newPoints and the initial maps allocate with.
  vtGlob_free(map.points, ALLOC_CLASS_OBJECT);
  map = {k, order, u1, u2, stored};
}

template <typename T>
void map2(GLenum target, float u1, float u2, GLint ustride, GLint uorder, float v1, float v2, GLint vstride,
          GLint vorder, const T *points) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (target < GL_MAP2_COLOR_4 || target > GL_MAP2_VERTEX_4) return vtOgl_setError(GL_INVALID_ENUM);
  const int index = int(target - GL_MAP2_COLOR_4);
  const int32_t k = kComponents[index];
  if (vorder < 1 || vorder > kMaxOrder || uorder < 1 || uorder > kMaxOrder || u1 == u2 || v1 == v2 ||
      ustride < k || vstride < k)
    return vtOgl_setError(GL_INVALID_VALUE);
  if (!points) return vtOgl_setError(GL_INVALID_VALUE);
  float *stored = newPoints(size_t(k) * size_t(uorder) * size_t(vorder));
  if (!stored) return;
  // v runs fastest in the stored array whatever the caller's layout. With uorder 2, vorder 4 and 3
  // components, point (1, 2) starts at (1 * 4 + 2) * 3 = 18.
  for (int32_t i = 0; i < uorder; ++i)
    for (int32_t j = 0; j < vorder; ++j)
      for (int32_t c = 0; c < k; ++c)
        stored[(i * vorder + j) * k + c] =
            float(points[size_t(i) * size_t(ustride) + size_t(j) * size_t(vstride) + size_t(c)]);
  OglMap2 &map = record->oglContext->map2[index];
  vtGlob_free(map.points, ALLOC_CLASS_OBJECT);
  map = {k, uorder, vorder, u1, u2, v1, v2, stored};
}

} // namespace

void vtOcm_glMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat *points) {
  map1(target, u1, u2, stride, order, points);
}
void vtOcm_glMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble *points) {
  // Only the domain is narrowed here; the points are converted one by one during the copy.
  map1(target, float(u1), float(u2), stride, order, points);
}
void vtOcm_glMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
                   GLint vstride, GLint vorder, const GLfloat *points) {
  map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void vtOcm_glMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,
                   GLint vstride, GLint vorder, const GLdouble *points) {
  map2(target, float(u1), float(u2), ustride, uorder, float(v1), float(v2), vstride, vorder, points);
}

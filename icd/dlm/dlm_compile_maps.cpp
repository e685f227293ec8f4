// Compiling the calls that pass arrays of values: evaluator control points,
// pixel maps and texture priorities. The array is copied into the command
// pool next to its record, so executing the list never reads client memory.
// Control points are copied tightly (the record's strides describe the
// copy), double maps and integer pixel maps become floats. Counts and sizes
// are checked before anything is read: a call whose copy size would be
// meaningless records the error its entry point raises instead.
#include "dlm/dlm_compile_record.h"
#include "dlm/dlm_compile_entries.h"
#include "ocm_context.h"
#include "ogl/ogl_pixel_state.h"
#include "ogl/ogl_textures.h"

#include <algorithm>

namespace {

// The error glMap raises for these arguments before reading any point; 0
// when the copy can be made.
GLenum mapError(int32_t k, GLint order, GLint stride) {
  // A negative k means vtOgl_mapComponents refused the target. Testing it first also keeps a
  // negative count out of the stride test and the copy size.
  if (k < 0) return GL_INVALID_ENUM;
  // stride counts values, not bytes, and must cover one whole point: with k = 3 a stride of 2 is
  // refused and 3 is a tight array. The cap on order bounds the size of the copy.
  if (order < 1 || order > OCM_EVAL_MAX_ORDER || stride < k) return GL_INVALID_VALUE;
  return 0;
}

// Shared by the float and double forms, which both end in a Map1fCommand. With a null dlm nothing
// is recorded.
template <typename T>
void compileMap1(DlmContext *dlm, GLenum target, T u1, T u2, GLint stride, GLint order, const T *points) {
  if (!dlm) return;
  const int32_t k = vtOgl_mapComponents(target);
  if (GLenum error = mapError(k, order, stride)) return vtDlm_recordError(error);
  auto *record = dlmPlaceRecord<Map1fCommand>(dlm);
  if (!record) return;
  // k = 3 and order = 4 ask for 48 bytes. When no place is given the function leaves before the
  // append, so the unfilled record never joins the list.
  auto *copy = static_cast<GLfloat *>(dlmPlaceData(dlm, uint64_t(k) * uint64_t(order) * sizeof(GLfloat)));
  if (!copy) return;
  // The source advances by stride and the copy by k: with stride 5 and k = 3, point 2 is read at
  // points + 10 and written at copy + 6.
  for (GLint i = 0; i < order; ++i)
    std::transform(points + ptrdiff_t(i) * stride, points + ptrdiff_t(i) * stride + k, copy + ptrdiff_t(i) * k,
                   [](T v) { return float(v); });
  record->target = target, record->u1 = float(u1), record->u2 = float(u2), record->stride = k;
  record->order = order, record->points = copy;
  dlmAppendRecord(dlm, record, DlmFlush::NO);
}

template <typename T>
void compileMap2(DlmContext *dlm, GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2,
                 GLint vstride, GLint vorder, const T *points) {
  if (!dlm) return;
  const int32_t k = vtOgl_mapComponents(target);
  // The u arguments are judged before the v arguments, and only the first error found is recorded.
  GLenum error = mapError(k, uorder, ustride);
  if (!error) error = mapError(k, vorder, vstride);
  if (error) return vtDlm_recordError(error);
  auto *record = dlmPlaceRecord<Map2fCommand>(dlm);
  if (!record) return;
  // Each factor is widened before multiplying, so the product is not formed in 32-bit int and
  // dlmPlaceData can judge the real size.
  const uint64_t values = uint64_t(k) * uint64_t(uorder) * uint64_t(vorder);
  auto *copy = static_cast<GLfloat *>(dlmPlaceData(dlm, values * sizeof(GLfloat)));
  if (!copy) return;
  GLfloat *out = copy;
  // v runs fastest. With k = 3, uorder = 2 and vorder = 4 the copy holds 24 floats and point (1,
  // 2) lands at 1 * 12 + 2 * 3 = 18, matching the ustride of 12 and vstride of 3 stored below.
  // Changing the loop order means changing those strides too.
  for (GLint i = 0; i < uorder; ++i)
    for (GLint j = 0; j < vorder; ++j, out += k) {
      const T *point = points + ptrdiff_t(i) * ustride + ptrdiff_t(j) * vstride;
      std::transform(point, point + k, out, [](T v) { return float(v); });
    }
  record->target = target, record->u1 = float(u1), record->u2 = float(u2), record->ustride = vorder * k;
  record->uorder = uorder, record->v1 = float(v1), record->v2 = float(v2), record->vstride = k;
  record->vorder = vorder, record->points = copy;
  dlmAppendRecord(dlm, record, DlmFlush::NO);
}

// Index and stencil maps keep integers; colour maps scale to 0..1.
bool indexMap(GLenum map) { return map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S; }
// Relies on the pixel map names being consecutive enum values, from I_TO_I to A_TO_A.
bool knownMap(GLenum map) { return map >= GL_PIXEL_MAP_I_TO_I && map <= GL_PIXEL_MAP_A_TO_A; }
float mapValue(GLenum, GLfloat v) { return v; }
// Scaled in double because a float cannot hold every 32-bit integer. For a colour map 4294967295
// becomes 1.0; for an index map 7 stays 7.0.
float mapValue(GLenum map, GLuint v) { return indexMap(map) ? float(v) : float(double(v) * (1.0 / 4294967295.0)); }
float mapValue(GLenum map, GLushort v) { return indexMap(map) ? float(v) : float(double(v) * (1.0 / 65535.0)); }

template <typename T> void compilePixelMap(DlmContext *dlm, GLenum map, GLsizei mapsize, const T *values) {
  if (!dlm) return;
  // The size is judged before the name, so a call with both wrong records GL_INVALID_VALUE.
  if (mapsize < 1 || mapsize > OGL_MAX_PIXEL_MAP_TABLE) return vtDlm_recordError(GL_INVALID_VALUE);
  if (!knownMap(map)) return vtDlm_recordError(GL_INVALID_ENUM);
  auto *record = dlmPlaceRecord<PixelMapfvCommand>(dlm);
  if (!record) return;
  auto *copy = static_cast<GLfloat *>(dlmPlaceData(dlm, uint64_t(mapsize) * sizeof(GLfloat)));
  if (!copy) return;
  std::transform(values, values + mapsize, copy, [map](T v) { return mapValue(map, v); });
  record->map = map, record->mapsize = mapsize, record->values = copy;
  // Pixel maps take part in converting images, so texture images still waiting are finished before
  // this record is appended.
  dlmAppendRecord(dlm, record, DlmFlush::YES);
}

} // namespace

void vtDlm_compileMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat *points) {
  compileMap1(DLM_COMPILE_START(Map1f, target, u1, u2, stride, order, points), target, u1, u2, stride, order,
              points);
}
// The start macro gets the caller's doubles; narrowing to float happens only while the record is
// filled.
void vtDlm_compileMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble *points) {
  compileMap1(DLM_COMPILE_START(Map1d, target, u1, u2, stride, order, points), target, u1, u2, stride, order,
              points);
}
void vtDlm_compileMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
                        GLint vstride, GLint vorder, const GLfloat *points) {
  compileMap2(DLM_COMPILE_START(Map2f, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), target,
              u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void vtDlm_compileMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
                        GLdouble v2, GLint vstride, GLint vorder, const GLdouble *points) {
  compileMap2(DLM_COMPILE_START(Map2d, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), target,
              u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

void vtDlm_compilePixelMapfv(GLenum map, GLsizei mapsize, const GLfloat *values) {
  compilePixelMap(DLM_COMPILE_START(PixelMapfv, map, mapsize, values), map, mapsize, values);
}
void vtDlm_compilePixelMapuiv(GLenum map, GLsizei mapsize, const GLuint *values) {
  compilePixelMap(DLM_COMPILE_START(PixelMapuiv, map, mapsize, values), map, mapsize, values);
}
void vtDlm_compilePixelMapusv(GLenum map, GLsizei mapsize, const GLushort *values) {
  compilePixelMap(DLM_COMPILE_START(PixelMapusv, map, mapsize, values), map, mapsize, values);
}

// Names first, then priorities, both unchanged (the entry point clamps).
void vtDlm_compilePrioritizeTextures(GLsizei n, const GLuint *textures, const GLclampf *priorities) {
  DlmContext *dlm = DLM_COMPILE_START(PrioritizeTextures, n, textures, priorities);
  if (!dlm) return;
  // Must come before the sizes below, where a negative n cast to uint64_t would become a huge
  // count.
  if (n < 0) return vtDlm_recordError(GL_INVALID_VALUE);
  auto *record = dlmPlaceRecord<PrioritizeTexturesCommand>(dlm);
  if (!record) return;
  // With n = 0 both requests still give a place, so an empty call is recorded like any other.
  auto *names = static_cast<GLuint *>(dlmPlaceData(dlm, uint64_t(n) * sizeof(GLuint)));
  // The second place is asked for only if the first was given, so one failure raises one error and
  // the single null test covers both.
  auto *copy = names ? static_cast<GLfloat *>(dlmPlaceData(dlm, uint64_t(n) * sizeof(GLfloat))) : nullptr;
  if (!copy) return;
  std::copy(textures, textures + n, names);
  std::copy(priorities, priorities + n, copy);
  record->n = n, record->textures = names, record->priorities = copy;
  dlmAppendRecord(dlm, record, DlmFlush::NO);
}

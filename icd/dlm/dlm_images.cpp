// The shared steps of the compiled image calls.
#include "dlm/dlm_images.h"

#include "alloc_tracker.h"
#include "dlm/dlm_compile_record.h"
#include "dlm_pixels.h"
#include "ogl/ogl_textures.h"

void dlmCloseAndFlush(DlmContext *dlm) {
  dlm->builder->closeOpenPrimitive();
  if (vtOgl_finishListTextures) vtOgl_finishListTextures();
}

GLenum dlmImageFormatError(GLenum format, GLenum type, DlmImageUse use) {
  const bool stencil = use == DlmImageUse::DRAW && format == GL_STENCIL_INDEX;
  // The GL values from GL_DEPTH_COMPONENT to GL_LUMINANCE_ALPHA are consecutive, so the range
  // takes depth, the single colors, RGB, RGBA and both luminance formats. GL_STENCIL_INDEX lies
  // just below it and needs its own test.
  const bool known = format == GL_COLOR_INDEX || stencil ||
                     (format >= GL_DEPTH_COMPONENT && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR_EXT ||
                     format == GL_BGRA_EXT;
  if (!known) return GL_INVALID_ENUM;
  if (type >= GL_BYTE && type <= GL_FLOAT) return 0;
  // Bitmaps are bits of indexes only.
  if (type == GL_BITMAP && (format == GL_COLOR_INDEX || stencil)) return 0;
  return GL_INVALID_ENUM;
}

bool dlmPlaceImageCopy(DlmContext *dlm, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const void *pixels, const void **copy) {
  *copy = nullptr;
  if (!pixels) return true;
  const int64_t bytes = vtDlm_imageSize(width, height, 1, format, type);
  void *place = dlmPlaceData(dlm, uint64_t(bytes));
  if (!place) return false;
  // Copied now, since the client may change or free its pixels as soon as the call returns.
  vtDlm_unpackImage(width, height, 1, format, type, pixels, place);
  *copy = place;
  return true;
}

void *dlmProcessImageCopy(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                          const void *pixels, bool volume, bool *failed) {
  *failed = false;
  const int64_t bytes = vtDlm_imageSize(width, height, depth, format, type);
  if (!pixels || bytes <= 0) return nullptr;
  // A size that overflowed arrives as INT64_MAX, fails this limit and is reported as
  // GL_OUT_OF_MEMORY like a failed allocation. A 4 x 4 x 2 GL_RGBA image of GL_UNSIGNED_BYTE asks
  // for 128 bytes.
  void *copy = uint64_t(bytes) <= kDlmLargestImageCopy ? vtGlob_alloc(size_t(bytes), ALLOC_CLASS_PROCESS) : nullptr;
  if (!copy) {
    *failed = true;
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return nullptr;
  }
  vtDlm_unpackImage(width, height, depth, format, type, pixels, copy, volume);
  return copy;
}

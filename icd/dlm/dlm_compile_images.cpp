// Compiling the calls that hand over an image: glBitmap, glDrawPixels, the
// texture sub-images and the 3-D texture images. The image is checked for
// what decides its size, copied now through the unpack modes in force (the
// list never reads client memory) and replayed under the tight modes. The
// copies of the 2-D calls share the command ring with their records; the
// 3-D copies are process-wide blocks their records own. Proxy targets are
// answered at once and never recorded. Pending texture images are settled
// first, so they replay before the call that may use them.
#include "dlm/dlm_compile_entries.h"
#include "dlm/dlm_compile_record.h"
#include "dlm/dlm_images.h"
#include "ogl/ogl_textures.h"

namespace {

bool compileAndExecute(const DlmContext *dlm) { return dlm->listMode == GL_COMPILE_AND_EXECUTE; }

// The proxy rule of the texture calls: run at once in GL_COMPILE_AND_EXECUTE
// mode or for the call's proxy target; true when the call ends there.
template <typename Fn, typename... A>
bool answeredAtOnce(const DlmContext *dlm, int index, GLenum target, GLenum proxy, A... args) {
  if (compileAndExecute(dlm) || target == proxy) dlmRunImmediate<Fn>(index, args...);
  return target == proxy;
}
#define DLM_PROXY_RULE(dlm, call, target, proxy, ...) \
  answeredAtOnce<OcmFn_gl##call>(dlm, OCM_IDX_gl##call, target, proxy, __VA_ARGS__)

// The first failing size or format check of a texture image call; 0 when
// the image can be copied.
GLenum textureImageError(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type) {
  if (width < 0 || height < 0 || depth < 0) return GL_INVALID_VALUE;
  return dlmImageFormatError(format, type, DlmImageUse::TEXTURE);
}

// Places the record of class R with its copy in the command ring, fills it
// and appends it; nothing is appended when either has no room.
template <typename R, typename Fill>
void recordPooledImage(DlmContext *dlm, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const void *pixels, Fill fill) {
  R *record = dlmPlaceRecord<R>(dlm);
  if (!record) return;
  const void *copy = nullptr;
  if (!dlmPlaceImageCopy(dlm, width, height, format, type, pixels, &copy)) return;
  fill(record, copy);
  dlmAppendRecord(dlm, record, DlmFlush::NO);
}

} // namespace

// glBitmap settles the open primitive and pending images before it runs, so
// the raster position it moves is the one the list leaves. A null image
// (the usual way to move the raster position alone) is recorded without a
// copy and never read.
void vtDlm_compileBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                         const GLubyte *bitmap) {
  DlmContext *dlm = dlmCompilingContext();
  if (!dlm) return;
  dlmCloseAndFlush(dlm);
  if (compileAndExecute(dlm)) DLM_RUN_IMMEDIATE(Bitmap, width, height, xorig, yorig, xmove, ymove, bitmap);
  if (width < 0 || height < 0) return vtDlm_recordError(GL_INVALID_VALUE);
  recordPooledImage<BitmapCommand>(dlm, width, height, GL_COLOR_INDEX, GL_BITMAP, bitmap,
                                   [&](BitmapCommand *r, const void *copy) {
                                     r->width = width, r->height = height, r->xorig = xorig, r->yorig = yorig;
                                     r->xmove = xmove, r->ymove = ymove;
                                     r->bitmap = static_cast<const GLubyte *>(copy);
                                   });
}

void vtDlm_compileDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid *pixels) {
  DlmContext *dlm = DLM_COMPILE_START(DrawPixels, width, height, format, type, pixels);
  if (!dlm) return;
  dlmCloseAndFlush(dlm);
  if (width < 0 || height < 0) return vtDlm_recordError(GL_INVALID_VALUE);
  if (GLenum error = dlmImageFormatError(format, type, DlmImageUse::DRAW)) return vtDlm_recordError(error);
  recordPooledImage<DrawPixelsCommand>(dlm, width, height, format, type, pixels,
                                       [&](DrawPixelsCommand *r, const void *copy) {
                                         r->width = width, r->height = height, r->format = format, r->type = type;
                                         r->pixels = copy;
                                       });
}

// Targets, levels and offsets are checked by the entry point at each replay.
void vtDlm_compileTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                                const GLvoid *pixels) {
  DlmContext *dlm = dlmCompilingContext();
  if (!dlm || DLM_PROXY_RULE(dlm, TexSubImage1D, target, GL_PROXY_TEXTURE_1D, target, level, xoffset, width, format,
                             type, pixels))
    return;
  dlmCloseAndFlush(dlm);
  if (GLenum error = textureImageError(width, 0, 0, format, type)) return vtDlm_recordError(error);
  recordPooledImage<TexSubImage1DCommand>(dlm, width, 1, format, type, pixels,
                                          [&](TexSubImage1DCommand *r, const void *copy) {
                                            r->target = target, r->level = level, r->xoffset = xoffset;
                                            r->width = width, r->format = format, r->type = type, r->pixels = copy;
                                          });
}

void vtDlm_compileTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const GLvoid *pixels) {
  DlmContext *dlm = dlmCompilingContext();
  if (!dlm || DLM_PROXY_RULE(dlm, TexSubImage2D, target, GL_PROXY_TEXTURE_2D, target, level, xoffset, yoffset,
                             width, height, format, type, pixels))
    return;
  dlmCloseAndFlush(dlm);
  if (GLenum error = textureImageError(width, height, 0, format, type)) return vtDlm_recordError(error);
  recordPooledImage<TexSubImage2DCommand>(dlm, width, height, format, type, pixels,
                                          [&](TexSubImage2DCommand *r, const void *copy) {
                                            r->target = target, r->level = level, r->xoffset = xoffset;
                                            r->yoffset = yoffset, r->width = width, r->height = height;
                                            r->format = format, r->type = type, r->pixels = copy;
                                          });
}

// A 3-D image whose copy cannot be had is still recorded, without contents.
void vtDlm_compileTexImage3DEXT(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                                GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels) {
  DlmContext *dlm = dlmCompilingContext();
  if (!dlm || DLM_PROXY_RULE(dlm, TexImage3DEXT, target, OGL_PROXY_TEXTURE_3D, target, level, internalformat, width,
                             height, depth, border, format, type, pixels))
    return;
  dlmCloseAndFlush(dlm);
  if (target != OGL_TEXTURE_3D) return vtDlm_recordError(GL_INVALID_ENUM);
  if (border != 0 && border != 1) return vtDlm_recordError(GL_INVALID_VALUE);
  if (GLenum error = textureImageError(width, height, depth, format, type)) return vtDlm_recordError(error);
  auto *r = dlmPlaceRecord<TexImage3DEXTCommand>(dlm);
  if (!r) return;
  bool failed;
  r->pixels = dlmProcessImageCopy(width, height, depth, format, type, pixels, true, &failed);
  r->target = OGL_TEXTURE_3D, r->level = level, r->internalFormat = internalformat, r->width = width;
  r->height = height, r->depth = depth, r->border = border, r->format = format, r->type = type;
  dlmAppendRecord(dlm, r, DlmFlush::NO);
}

// A 3-D sub-image whose copy cannot be had is left out of the list.
void vtDlm_compileTexSubImage3DEXT(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                   GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                   const void *pixels) {
  DlmContext *dlm = dlmCompilingContext();
  if (!dlm || DLM_PROXY_RULE(dlm, TexSubImage3DEXT, target, OGL_PROXY_TEXTURE_3D, target, level, xoffset, yoffset,
                             zoffset, width, height, depth, format, type, pixels))
    return;
  dlmCloseAndFlush(dlm);
  if (GLenum error = textureImageError(width, height, depth, format, type)) return vtDlm_recordError(error);
  auto *r = dlmPlaceRecord<TexSubImage3DEXTCommand>(dlm);
  if (!r) return;
  bool failed;
  void *copy = dlmProcessImageCopy(width, height, depth, format, type, pixels, true, &failed);
  if (failed) return;
  r->target = target, r->level = level, r->xoffset = xoffset, r->yoffset = yoffset, r->zoffset = zoffset;
  r->width = width, r->height = height, r->depth = depth, r->format = format, r->type = type, r->pixels = copy;
  dlmAppendRecord(dlm, r, DlmFlush::NO);
}

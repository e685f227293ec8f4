// Compiled texture images: glTexImage1D and glTexImage2D copy their pixels
// tightly and hand them to the GL state's pending chain, which later becomes
// a hidden texture (one BindDLTexture record) or RealTexImage records. The
// calls themselves settle nothing: their images wait until a call that
// depends on texture or pixel state, a packed primitive or glEndList.
#include "alloc_tracker.h"
#include "dlm/dlm_compile_entries.h"
#include "dlm/dlm_compile_record.h"
#include "dlm/dlm_images.h"
#include "ogl/ogl_textures.h"

namespace {

// The checks of the shared part, in order; 0 when the image can be copied.
GLenum textureImageError(GLenum target, GLenum ownTarget, GLsizei width, GLsizei height, GLint border,
                         GLenum format, GLenum type) {
  if (target != ownTarget) return GL_INVALID_ENUM;
  if (border != 0 && border != 1) return GL_INVALID_VALUE;
  if (width < 0 || height < 0) return GL_INVALID_VALUE;
  return dlmImageFormatError(format, type, DlmImageUse::TEXTURE);
}

// The shared part of both compile entries, after the immediate call ran:
// the open primitive ends (settling what waited before it), the image is
// checked, copied and handed to the chain.
void compileImage(DlmContext *dlm, GLenum target, GLenum ownTarget, GLint level, GLint internalFormat,
                  GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid *pixels) {
  dlm->builder->closeOpenPrimitive();
  if (GLenum error = textureImageError(target, ownTarget, width, height, border, format, type))
    return vtDlm_recordError(error);
  bool failed;
  void *copy = dlmProcessImageCopy(width, height, 1, format, type, pixels, false, &failed);
  if (failed) return;
  vtOgl_recordListTexImage(target, level, internalFormat, width, height, 0, border, format, type, copy);
}

// Appends a record the flush built; the flush runs ahead of the record that
// caused it, so these neither close the primitive nor flush again.
void append(DlmContext *dlm, Command *record) { dlm->compileVector->append(record); }

DlmContext *recordingContext(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  return dlm && dlm->compileVector ? dlm : nullptr;
}

} // namespace

void vtDlm_compileTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                             GLenum format, GLenum type, const GLvoid *pixels) {
  DlmContext *dlm = dlmCompilingContext();
  if (!dlm) return;
  // A proxy image is answered at once and never recorded.
  const bool proxy = target == GL_PROXY_TEXTURE_1D;
  if (dlm->listMode == GL_COMPILE_AND_EXECUTE || proxy)
    DLM_RUN_IMMEDIATE(TexImage1D, target, level, internalFormat, width, border, format, type, pixels);
  if (proxy) return;
  compileImage(dlm, target, GL_TEXTURE_1D, level, internalFormat, width, 1, border, format, type, pixels);
}

void vtDlm_compileTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const GLvoid *pixels) {
  DlmContext *dlm = dlmCompilingContext();
  if (!dlm) return;
  const bool proxy = target == GL_PROXY_TEXTURE_2D;
  if (dlm->listMode == GL_COMPILE_AND_EXECUTE || proxy)
    DLM_RUN_IMMEDIATE(TexImage2D, target, level, internalFormat, width, height, border, format, type, pixels);
  if (proxy) return;
  compileImage(dlm, target, GL_TEXTURE_2D, level, internalFormat, width, height, border, format, type, pixels);
}

void vtDlm_recordRealTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                                GLenum format, GLenum type, void *pixels) {
  DlmContext *dlm = recordingContext();
  auto *r = dlm ? dlmPlaceRecord<RealTexImage1DCommand>(dlm) : nullptr;
  if (!r) return vtGlob_free(pixels, ALLOC_CLASS_PROCESS);
  r->target = target, r->level = level, r->internalFormat = internalFormat, r->width = width, r->border = border;
  r->format = format, r->type = type, r->pixels = pixels;
  append(dlm, r);
}

void vtDlm_recordRealTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                GLint border, GLenum format, GLenum type, void *pixels) {
  DlmContext *dlm = recordingContext();
  auto *r = dlm ? dlmPlaceRecord<RealTexImage2DCommand>(dlm) : nullptr;
  if (!r) return vtGlob_free(pixels, ALLOC_CLASS_PROCESS);
  r->target = target, r->level = level, r->internalFormat = internalFormat, r->width = width, r->height = height;
  r->border = border, r->format = format, r->type = type, r->pixels = pixels;
  append(dlm, r);
}

void vtDlm_recordBindDLTexture(GLenum target, GLuint texelID) {
  DlmContext *dlm = recordingContext();
  auto *r = dlm ? dlmPlaceRecord<BindDLTextureCommand>(dlm) : nullptr;
  if (!r) return vtOgl_deleteListTexture(target, texelID);
  r->target = target, r->texelID = texelID;
  append(dlm, r);
}

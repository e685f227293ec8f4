// Compiled texture images: glTexImage1D and glTexImage2D copy their pixels
// tightly and hand them to the GL state's pending chain, which later becomes
// a hidden texture (one BindDLTexture record) or RealTexImage records.
#include "alloc_tracker.h"
#include "dlm/dlm_compile_entries.h"
#include "dlm/dlm_texture_copy.h"
#include "dlm_command.h"
#include "dlm_list.h"
#include "ogl/ogl_textures.h"

#include <new>

namespace {

void closeAndAppend(DlmContext *dlm, Command *record) {
  if (dlm->builder) dlm->builder->closeOpenPrimitive();
  dlm->compileVector->append(record);
}

DlmContext *compilingDlm(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  return dlm && dlm->compileVector ? dlm : nullptr;
}

// The shared part of both compile entries, after the immediate call ran.
void compileImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid *pixels) {
  void *copy = nullptr;
  if (pixels && width > 0 && height > 0) {
    bool outOfMemory = false;
    copy = vtDlm_copyTightImage(width, height, format, type, pixels, &outOfMemory);
    if (outOfMemory) return vtOgl_setError(GL_OUT_OF_MEMORY);
  }
  vtOgl_recordListTexImage(target, level, internalFormat, width, height, 0, border, format, type, copy);
}

} // namespace

void vtDlm_compileTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                             GLenum format, GLenum type, const GLvoid *pixels) {
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  if (!dlm || !dlm->builder) return;
  // A proxy image is answered at once and never recorded.
  const bool proxy = target == GL_PROXY_TEXTURE_1D;
  if ((dlm->listMode == GL_COMPILE_AND_EXECUTE || proxy) && record->ocmContext) {
    if (OcmProc immediate = record->ocmContext->apiTable.entry[OCM_IDX_glTexImage1D])
      reinterpret_cast<OcmFn_glTexImage1D>(immediate)(target, level, internalFormat, width, border, format, type,
                                                      pixels);
  }
  if (proxy) return;
  compileImage(target, level, internalFormat, width, 1, border, format, type, pixels);
}

void vtDlm_compileTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const GLvoid *pixels) {
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  if (!dlm || !dlm->builder) return;
  const bool proxy = target == GL_PROXY_TEXTURE_2D;
  if ((dlm->listMode == GL_COMPILE_AND_EXECUTE || proxy) && record->ocmContext) {
    if (OcmProc immediate = record->ocmContext->apiTable.entry[OCM_IDX_glTexImage2D])
      reinterpret_cast<OcmFn_glTexImage2D>(immediate)(target, level, internalFormat, width, height, border, format,
                                                      type, pixels);
  }
  if (proxy) return;
  compileImage(target, level, internalFormat, width, height, border, format, type, pixels);
}

void vtDlm_recordRealTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                                GLenum format, GLenum type, void *pixels) {
  DlmContext *dlm = compilingDlm();
  void *place = dlm ? vtDlm_placeRecord(dlm, dlmRecordBytes<RealTexImage1DCommand>()) : nullptr;
  if (!place) {
    vtGlob_free(pixels, ALLOC_CLASS_PROCESS);
    return;
  }
  auto *r = new (place) RealTexImage1DCommand;
  r->target = target, r->level = level, r->internalFormat = internalFormat, r->width = width, r->border = border;
  r->format = format, r->type = type, r->pixels = pixels;
  closeAndAppend(dlm, r);
}

void vtDlm_recordRealTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                GLint border, GLenum format, GLenum type, void *pixels) {
  DlmContext *dlm = compilingDlm();
  void *place = dlm ? vtDlm_placeRecord(dlm, dlmRecordBytes<RealTexImage2DCommand>()) : nullptr;
  if (!place) {
    vtGlob_free(pixels, ALLOC_CLASS_PROCESS);
    return;
  }
  auto *r = new (place) RealTexImage2DCommand;
  r->target = target, r->level = level, r->internalFormat = internalFormat, r->width = width, r->height = height;
  r->border = border, r->format = format, r->type = type, r->pixels = pixels;
  closeAndAppend(dlm, r);
}

void vtDlm_recordBindDLTexture(GLenum target, GLuint texelID) {
  DlmContext *dlm = compilingDlm();
  void *place = dlm ? vtDlm_placeRecord(dlm, dlmRecordBytes<BindDLTextureCommand>()) : nullptr;
  if (!place) return vtOgl_deleteListTexture(target, texelID);
  auto *r = new (place) BindDLTextureCommand;
  r->target = target, r->texelID = texelID;
  closeAndAppend(dlm, r);
}

// What the compile functions of the image calls share: the context they
// record into, the immediate call they run first, the format and type
// checks, and the two homes of a tight copy (the command ring next to its
// record, or a process-wide block the record owns). Every copy is read
// through the unpack modes in force while the call is compiled.
#pragma once

#include "dlm_services.h"
#include "glob_process.h"
#include "ocm_context.h"

#include <GL/gl.h>
#include <cstdint>

// The largest tight copy a list takes, in bytes: a larger image is
// GL_OUT_OF_MEMORY, never a copy cut short.
inline constexpr uint64_t kDlmLargestImageCopy = 0xFFFFFFF8u;

// The calling context's display-list record while it compiles; else null.
inline DlmContext *dlmCompilingContext(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  return dlm && dlm->builder && dlm->compileVector ? dlm : nullptr;
}

// Runs the call's immediate entry from the context's own API table (the
// live dispatch holds the compile entry) with the caller's arguments.
template <typename Fn, typename... A> inline void dlmRunImmediate(int index, A... args) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->ocmContext) return;
  if (OcmProc immediate = record->ocmContext->apiTable.entry[index]) reinterpret_cast<Fn>(immediate)(args...);
}
#define DLM_RUN_IMMEDIATE(call, ...) dlmRunImmediate<OcmFn_gl##call>(OCM_IDX_gl##call, __VA_ARGS__)

// Ends the open packed primitive (which settles pending texture images
// before its record) and settles what is still pending: the record that
// follows replays after both.
void dlmCloseAndFlush(DlmContext *dlm);

// Which formats an image call takes: glDrawPixels also stencil indexes (and
// stencil bitmaps), the texture calls not.
enum class DlmImageUse { DRAW, TEXTURE };
// GL_INVALID_ENUM when format and type make no image of this use; else 0.
GLenum dlmImageFormatError(GLenum format, GLenum type, DlmImageUse use);

// The tight copy of a width x height image in dlm's command ring, right
// after the record placed last. True with *copy null when pixels is null
// (nothing is read); false with GL_OUT_OF_MEMORY raised when there is no
// room or the image is larger than a list takes.
bool dlmPlaceImageCopy(DlmContext *dlm, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const void *pixels, const void **copy);

// A process-wide (class 3) tight copy of depth images; volume applies the
// skip-images and image-height modes. Null without one: pixels null or an
// empty image (*failed false), or the copy could not be had (*failed true,
// GL_OUT_OF_MEMORY raised).
void *dlmProcessImageCopy(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                          const void *pixels, bool volume, bool *failed);

// What record replay needs beyond the public entry points: the calling
// context's private dispatch slots, its unpack modes, and the release of a
// hidden list texture.
#pragma once

#include "api/ocm_api.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "ogl_error.h"

#include <GL/gl.h>
#include <cstdint>

struct DisplayList;

// The calling context's live dispatch entry at slot; null without one.
template <typename Fn> inline Fn dlmSlotEntry(int slot) {
  GlobContext *glob = vtGlob_currentGlob();
  return glob ? reinterpret_cast<Fn>(glob->procTable.slot[slot]) : nullptr;
}

// Calls fn with the arguments when there is one.
template <typename Fn, typename... A> inline void dlmCall(Fn fn, A... args) {
  if (fn) fn(args...);
}

// Rows and images back to back, alignment 1.
inline constexpr OglPixelStoreModes kDlmTightUnpack = {0, 0, 0, 0, 0, 1, 0, 0};

OglPixelStoreModes dlmUnpackState(const GlobContextRecord *record);
// Copies modes over the context's unpack modes and tells the device module
// that pixel state changed.
void dlmLoadUnpackState(GlobContextRecord *record, const OglPixelStoreModes &modes);

// A packed primitive: glBegin, the packed-vertex slot with the stream, glEnd,
// as the flags ask (fast records always begin and end).
void dlmReplayPacked(GLenum mode, GLuint flags, GLuint numVerts, GLuint vertexSize, const GLuint *data,
                     DisplayList *list, bool fast);

// When the calling thread's context has its display-list word, the hidden
// texture a list-texture record names leaves the context's list textures.
void dlmReleaseListTexture(GLenum target, GLuint texelID);

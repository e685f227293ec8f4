// The deferred save of one attribute group by its setters: when a
// glPushAttrib left the group pending, the group's bytes go into the highest
// stack entry still waiting for it before the setter changes anything
// (ogl_deferred_save.cpp).
#pragma once

#include "ogl_context.h"

#include <GL/gl.h>
#include <cstddef>
#include <cstdint>

// Saves [contextOffset, contextOffset + size) of the current context's
// record for the group bit when that bit is pending; nothing otherwise.
void vtOgl_saveGroupIfPending(uint32_t bit, size_t contextOffset, size_t size);

// The groups saved whole, by the record member that holds each: a setter
// names the member and the group bit comes from here, so the two cannot
// disagree. (The lighting group is saved in parts, ogl_deferred_save.h.)
struct OglSavedGroup {
  uint32_t bit;
  size_t contextOffset;
  size_t size;
};
#define OGL_SAVED_GROUP(bit, member) {bit, offsetof(OglContext, member), sizeof(OglContext::member)}
inline constexpr OglSavedGroup kOglSavedGroups[] = {
    OGL_SAVED_GROUP(GL_HINT_BIT, hint),
    OGL_SAVED_GROUP(GL_EVAL_BIT, eval),
    OGL_SAVED_GROUP(GL_TRANSFORM_BIT, transform),
    OGL_SAVED_GROUP(GL_VIEWPORT_BIT, viewport),
    OGL_SAVED_GROUP(GL_PIXEL_MODE_BIT, pixelMode),
    OGL_SAVED_GROUP(GL_LINE_BIT, line),
    OGL_SAVED_GROUP(GL_POINT_BIT, point),
    OGL_SAVED_GROUP(GL_POLYGON_BIT, polygon),
    OGL_SAVED_GROUP(GL_POLYGON_STIPPLE_BIT, polygonStipple),
    OGL_SAVED_GROUP(GL_TEXTURE_BIT, texture),
    OGL_SAVED_GROUP(GL_FOG_BIT, fog),
    OGL_SAVED_GROUP(GL_SCISSOR_BIT, scissor),
    OGL_SAVED_GROUP(GL_STENCIL_BUFFER_BIT, stencil),
    OGL_SAVED_GROUP(GL_DEPTH_BUFFER_BIT, depth),
    OGL_SAVED_GROUP(GL_COLOR_BUFFER_BIT, colorBuffer),
    OGL_SAVED_GROUP(GL_ACCUM_BUFFER_BIT, accum),
};
#undef OGL_SAVED_GROUP

// The group bit of the member at contextOffset; 0 for a member that is no
// group of the table (which OGL_SAVE_GROUP refuses to compile).
constexpr uint32_t vtOgl_savedGroupBit(size_t contextOffset) {
  for (const OglSavedGroup &group : kOglSavedGroups)
    if (group.contextOffset == contextOffset) return group.bit;
  return 0;
}

#define OGL_SAVE_GROUP(member)                                                                       \
  do {                                                                                               \
    constexpr uint32_t groupBit = vtOgl_savedGroupBit(offsetof(OglContext, member));                 \
    static_assert(groupBit != 0, "OGL_SAVE_GROUP names a member that is no attribute group");        \
    vtOgl_saveGroupIfPending(groupBit, offsetof(OglContext, member), sizeof(OglContext::member));    \
  } while (0)

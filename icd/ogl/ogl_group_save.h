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
};
inline constexpr OglSavedGroup kOglSavedGroups[] = {
    {GL_HINT_BIT, offsetof(OglContext, hint)},
    {GL_EVAL_BIT, offsetof(OglContext, eval)},
    {GL_TRANSFORM_BIT, offsetof(OglContext, transform)},
    {GL_VIEWPORT_BIT, offsetof(OglContext, viewport)},
    {GL_PIXEL_MODE_BIT, offsetof(OglContext, pixelMode)},
    {GL_LINE_BIT, offsetof(OglContext, line)},
    {GL_POINT_BIT, offsetof(OglContext, point)},
    {GL_POLYGON_BIT, offsetof(OglContext, polygon)},
    {GL_POLYGON_STIPPLE_BIT, offsetof(OglContext, polygonStipple)},
    {GL_TEXTURE_BIT, offsetof(OglContext, texture)},
    {GL_FOG_BIT, offsetof(OglContext, fog)},
    {GL_SCISSOR_BIT, offsetof(OglContext, scissor)},
    {GL_STENCIL_BUFFER_BIT, offsetof(OglContext, stencil)},
    {GL_DEPTH_BUFFER_BIT, offsetof(OglContext, depth)},
    {GL_COLOR_BUFFER_BIT, offsetof(OglContext, colorBuffer)},
    {GL_ACCUM_BUFFER_BIT, offsetof(OglContext, accum)},
};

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

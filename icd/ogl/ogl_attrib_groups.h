// The enable flags each attribute group owns, per enable word: one table for
// the attribute stack's push and restore and for context copy.
#pragma once

#include "ogl_attrib.h"

#include <GL/gl.h>
#include <cstdint>

struct OglGroupEnables {
  uint32_t group; // the GL_*_BIT
  uint32_t words[OGL_ENABLE_WORDS];
};

inline constexpr OglGroupEnables kOglScissorEnables = {GL_SCISSOR_BIT, {0, 0, 0x1, 0, 0}};
inline constexpr OglGroupEnables kOglEvalEnables = {GL_EVAL_BIT, {0, 0, 0xFFFFE, 0, 0}};
inline constexpr OglGroupEnables kOglTransformEnables = {GL_TRANSFORM_BIT, {0, 0, 0, 0xFF, 0}};
inline constexpr OglGroupEnables kOglFogEnables = {GL_FOG_BIT, {0, 0, 0, 0x100, 0}};
inline constexpr OglGroupEnables kOglTextureEnables = {GL_TEXTURE_BIT, {0, 0, 0, 0x7F000, 0}};
inline constexpr OglGroupEnables kOglPointEnables = {GL_POINT_BIT, {0, 0, 0, 0, 0x1}};
inline constexpr OglGroupEnables kOglLineEnables = {GL_LINE_BIT, {0, 0, 0, 0, 0x6}};
inline constexpr OglGroupEnables kOglPolygonEnables = {GL_POLYGON_BIT, {0, 0, 0, 0x800, 0xF8}};
inline constexpr OglGroupEnables kOglLightingEnables = {GL_LIGHTING_BIT, {0, 0xFF, 0, 0x600, 0}};
inline constexpr OglGroupEnables kOglColorBufferEnables = {GL_COLOR_BUFFER_BIT, {0, 0, 0, 0, 0x1F00}};
inline constexpr OglGroupEnables kOglDepthEnables = {GL_DEPTH_BUFFER_BIT, {0, 0, 0, 0, 0xA000}};
inline constexpr OglGroupEnables kOglStencilEnables = {GL_STENCIL_BUFFER_BIT, {0, 0, 0, 0, 0x4000}};

// Groups that own enable flags (GL_ENABLE_BIT included: all of words 1-4).
inline constexpr uint32_t OGL_GROUPS_WITH_ENABLES = 0xD75CE;

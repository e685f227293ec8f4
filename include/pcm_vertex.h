// The records the software pipeline hands from stage to stage and, for each
// run of primitives, to the device module's draw slots: the processed
// vertex, a vertex-list entry and a primitive header, with the bits of the
// vertex-content (VDF) word and of a header's flags.
#pragma once

#include <cstdint>

// One word of a vertex's window coordinates: 16.16 fixed point or a float,
// as the device module's rasterizer chose.
union PcmWindowWord {
  int32_t fixed;
  float value;
};

// One processed vertex: 40 words.
struct PcmVertex {
  uint32_t vClipCodes; // view-volume outcodes
  uint32_t mClipCodes; // user clip-plane outcodes: bit 6 + plane
  float objCoord[4];
  float eyeCoord[4];
  float processedNormal[3];
  float clipCoord[4];
  float nDCoord[4];
  float color[4];
  float colorIndex;
  float specularColor[4];
  float texCoord[4];
  float wReciprocal;
  float fogInterpolant;
  uint32_t edgeFlag; // 0 or 1
  PcmWindowWord windowCoord[3]; // written and read by the device module only
};
static_assert(sizeof(PcmVertex) == 40 * 4);

// View-volume outcodes of vClipCodes.
inline constexpr uint32_t PCM_CLIP_LEFT = 0x1;
inline constexpr uint32_t PCM_CLIP_RIGHT = 0x2;
inline constexpr uint32_t PCM_CLIP_BOTTOM = 0x4;
inline constexpr uint32_t PCM_CLIP_TOP = 0x8;
inline constexpr uint32_t PCM_CLIP_NEAR = 0x10;
inline constexpr uint32_t PCM_CLIP_FAR = 0x20;

// One entry of a vertex list: the processed vertex and the input slot that
// feeds it.
struct PcmVertexPtrBlock {
  PcmVertex *vertex;
  uint32_t index;
};

// One primitive, or a whole batch of points, lines, a line loop or strip, or
// a polygon.
struct PcmPrimHeader {
  PcmVertexPtrBlock *vertices;
  uint32_t numVertices;
  uint32_t mode; // GL_POINTS .. GL_POLYGON
  uint32_t flags;
  int32_t clipResult; // +n accepted whole, 0 clipped (vertices rewritten), -n rejected
};

// PcmPrimHeader.flags.
inline constexpr uint32_t PCM_PRIM_POINTS = 0x1;
inline constexpr uint32_t PCM_PRIM_LINES = 0x2;
inline constexpr uint32_t PCM_PRIM_LINE_STRIP = 0x4;
inline constexpr uint32_t PCM_PRIM_LINE_LOOP = 0x8;
inline constexpr uint32_t PCM_PRIM_TRIANGLE = 0x10;
inline constexpr uint32_t PCM_PRIM_QUAD = 0x20;
inline constexpr uint32_t PCM_PRIM_POLYGON = 0x40;
inline constexpr uint32_t PCM_PRIM_QUAD_STRIP_QUAD = 0x80;
inline constexpr uint32_t PCM_PRIM_STRIP_TRIANGLE = 0x100;
inline constexpr uint32_t PCM_PRIM_FAN_TRIANGLE = 0x200;
inline constexpr uint32_t PCM_PRIM_REVERSED = 0x800;
inline constexpr uint32_t PCM_PRIM_LOOP_SAVED = 0x1000;
inline constexpr uint32_t PCM_PRIM_CONTINUED = 0x2000;
inline constexpr uint32_t PCM_PRIM_FILLED = 0x3F0;
inline constexpr uint32_t PCM_PRIM_FILLED_NOT_POLYGON = 0x3B0;

// The vertex-content word: which PcmVertex fields carry per-vertex values.
inline constexpr uint32_t VDF_TEXTURE_PER_VERTEX = 0x1;
inline constexpr uint32_t VDF_SPECULAR_RGB_PER_VERTEX = 0x2;
inline constexpr uint32_t VDF_W_RECIPROCAL_PER_VERTEX = 0x4;
inline constexpr uint32_t VDF_FOG_FACTOR_PER_VERTEX = 0x8;
inline constexpr uint32_t VDF_RGBA_PER_VERTEX = 0x10;
inline constexpr uint32_t VDF_INDEX_PER_VERTEX = 0x20;
inline constexpr uint32_t VDF_EDGE_FLAG_PER_VERTEX = 0x40;

// vClipCodes: the clip w is not above the smallest w the divide accepts.
inline constexpr uint32_t PCM_CLIP_W_BOUND = 0x1000;

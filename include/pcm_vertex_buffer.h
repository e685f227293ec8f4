// The vertex-input buffer of pipeline mode: 256 vertex slots stored as
// structure of arrays, with one set-bit word per slot naming the attributes
// the application gave for it. The PCM_ATTR_ bits share their values with
// the packed display-list vertex format.
#pragma once

#include "ogl_attrib.h"

#include <cstdint>

inline constexpr uint32_t PCM_ATTR_XY = 0x1;
inline constexpr uint32_t PCM_ATTR_Z = 0x2;
inline constexpr uint32_t PCM_ATTR_W = 0x4;
inline constexpr uint32_t PCM_ATTR_NORMAL = 0x8;
inline constexpr uint32_t PCM_ATTR_RGB = 0x10;
inline constexpr uint32_t PCM_ATTR_ALPHA = 0x20;
inline constexpr uint32_t PCM_ATTR_INDEX = 0x100;
inline constexpr uint32_t PCM_ATTR_S = 0x200;
inline constexpr uint32_t PCM_ATTR_T = 0x400;
inline constexpr uint32_t PCM_ATTR_R = 0x800;
inline constexpr uint32_t PCM_ATTR_Q = 0x1000;
inline constexpr uint32_t PCM_ATTR_EDGE = 0x2000;
inline constexpr uint32_t PCM_ATTR_FRONT_AMBIENT = 0x4000;
inline constexpr uint32_t PCM_ATTR_FRONT_DIFFUSE = 0x8000;
inline constexpr uint32_t PCM_ATTR_FRONT_SPECULAR = 0x10000;
inline constexpr uint32_t PCM_ATTR_FRONT_EMISSION = 0x20000;
inline constexpr uint32_t PCM_ATTR_FRONT_SHININESS = 0x40000;
inline constexpr uint32_t PCM_ATTR_FRONT_INDEXES = 0x80000;
inline constexpr uint32_t PCM_ATTR_BACK_AMBIENT = 0x100000;
inline constexpr uint32_t PCM_ATTR_BACK_DIFFUSE = 0x200000;
inline constexpr uint32_t PCM_ATTR_BACK_SPECULAR = 0x400000;
inline constexpr uint32_t PCM_ATTR_BACK_EMISSION = 0x800000;
inline constexpr uint32_t PCM_ATTR_BACK_SHININESS = 0x1000000;
inline constexpr uint32_t PCM_ATTR_BACK_INDEXES = 0x2000000;

// Groups of set bits.
inline constexpr uint32_t PCM_ATTR_COLOR = 0x30;
inline constexpr uint32_t PCM_ATTR_TEXCOORD = 0x1E00;
inline constexpr uint32_t PCM_ATTR_FRONT_MATERIAL = 0xFC000;
inline constexpr uint32_t PCM_ATTR_BACK_MATERIAL = 0x3F00000;
inline constexpr uint32_t PCM_ATTR_MATERIAL = 0x3FFC000;
// The bits whose differences between slots make the flush propagate.
inline constexpr uint32_t PCM_ATTR_PROPAGATED = 0x3FFE319;
// The current-value bits a restore of the current values clears.
inline constexpr uint32_t PCM_ATTR_CURRENT_VALUES = 0x3F38;

enum : uint32_t {
  PCM_BUFFER_SLOTS = 256,
  PCM_NO_PRIMITIVE = 0x7FFFFFFF, // primMode while no primitive is open
};

// One vertex kept outside the arrays: the first vertex of a split line loop.
struct PcmSavedVertex {
  float position[4];
  float normal[3];
  float color[4];
  float colorIndex;
  float texCoord[4];
  OglMaterial frontMaterial;
  OglMaterial backMaterial;
  uint32_t edgeFlag;
  uint32_t setBits;
};

struct PcmVertexBuffer {
  uint32_t commonBits; // AND of the closed slots' set bits; all ones when empty
  uint32_t anyBits;    // OR of the same; 0 when empty
  uint32_t primMode;   // GL_POINTS .. GL_POLYGON, PCM_NO_PRIMITIVE when none is open
  uint32_t vertexCount; // closed vertices; also the slot receiving attributes now
  uint32_t loopVertexSaved;
  uint32_t continued;
  uint32_t begun;
  uint32_t ended;
  uint32_t modeCapacity[10];
  uint32_t capacity;
  float position[PCM_BUFFER_SLOTS][4];
  float normal[PCM_BUFFER_SLOTS][3];
  float color[PCM_BUFFER_SLOTS][4];
  float colorIndex[PCM_BUFFER_SLOTS];
  float texCoord[PCM_BUFFER_SLOTS][4];
  OglMaterial frontMaterial[PCM_BUFFER_SLOTS];
  OglMaterial backMaterial[PCM_BUFFER_SLOTS];
  uint32_t edgeFlag[PCM_BUFFER_SLOTS];
  uint32_t setBits[PCM_BUFFER_SLOTS + 1]; // the last word is never set
  PcmSavedVertex savedVertex;
};

// The packed vertex stream shared by the display-list builder (the writer)
// and its two readers, the vertex pipeline's packed replay and the device
// module's packed-vertex entry. One 32-bit mask, the vertex format, says which
// attributes every vertex of a stream carries; the words of one vertex follow
// the attribute order below, highest bit first, position last.
#pragma once

#include <cstdint>

using DlmVertexFormat = uint32_t;

enum : uint32_t {
  DLM_VF_BACK_COLOR_INDEXES = 0x2000000,  // 3 floats
  DLM_VF_BACK_SHININESS = 0x1000000,      // 1 float
  DLM_VF_BACK_EMISSION = 0x800000,        // 4 floats
  DLM_VF_BACK_SPECULAR = 0x400000,
  DLM_VF_BACK_DIFFUSE = 0x200000,
  DLM_VF_BACK_AMBIENT = 0x100000,
  DLM_VF_FRONT_COLOR_INDEXES = 0x80000,
  DLM_VF_FRONT_SHININESS = 0x40000,
  DLM_VF_FRONT_EMISSION = 0x20000,
  DLM_VF_FRONT_SPECULAR = 0x10000,
  DLM_VF_FRONT_DIFFUSE = 0x8000,
  DLM_VF_FRONT_AMBIENT = 0x4000,
  DLM_VF_EDGE_FLAG = 0x2000,  // one integer word, 1 or 0
  DLM_VF_TEXCOORD4 = 0x1000,
  DLM_VF_TEXCOORD3 = 0x800,
  DLM_VF_TEXCOORD2 = 0x400,
  DLM_VF_TEXCOORD1 = 0x200,
  DLM_VF_INDEX = 0x100,  // 3 words, the index as a float in the third
  DLM_VF_PACKED_RGB = 0x40,   // device reader only: one word of packed bytes
  DLM_VF_PACKED_RGBA = 0x80,  // never written by display lists
  DLM_VF_COLOR4 = 0x20,
  DLM_VF_COLOR3 = 0x10,
  DLM_VF_NORMAL = 0x8,
  DLM_VF_VERTEX4 = 0x4,
  DLM_VF_VERTEX3 = 0x2,
  DLM_VF_VERTEX2 = 0x1,

  DLM_VF_POSITION = DLM_VF_VERTEX2 | DLM_VF_VERTEX3 | DLM_VF_VERTEX4,
  DLM_VF_COLOR = DLM_VF_COLOR3 | DLM_VF_COLOR4,
  DLM_VF_TEXCOORD = DLM_VF_TEXCOORD1 | DLM_VF_TEXCOORD2 | DLM_VF_TEXCOORD3 | DLM_VF_TEXCOORD4,
  DLM_VF_FRONT_MATERIAL = 0xFC000,
  DLM_VF_BACK_MATERIAL = 0x3F00000,
  DLM_VF_ATTRIBUTE_BITS = 0x3FFFFFF,

  // In a packed-primitive record's flags word.
  DLM_VF_BEGIN_MARK = 0x40000000,
  DLM_VF_END_MARK = 0x80000000,

  // A section's kind word: bit 31 ends the open primitive and begins one of
  // mode kind & 15.
  DLM_SECTION_NEW_PRIMITIVE = 0x80000000,
  DLM_SECTION_MODE_MASK = 0xF,
  DLM_SECTION_HEADER_WORDS = 2,

  DLM_VERTEX_MAX_WORDS = 59,
};

// Which member of a group a vertex carries when the mask holds several.
constexpr uint32_t dlmPositionMember(DlmVertexFormat f) {
  return (f & DLM_VF_VERTEX3)   ? DLM_VF_VERTEX3
         : (f & DLM_VF_VERTEX2) ? DLM_VF_VERTEX2
         : (f & DLM_VF_VERTEX4) ? DLM_VF_VERTEX4
                                : 0u;
}
constexpr uint32_t dlmColorMember(DlmVertexFormat f) {
  return (f & DLM_VF_COLOR4) ? DLM_VF_COLOR4 : (f & DLM_VF_COLOR3) ? DLM_VF_COLOR3 : 0u;
}
constexpr uint32_t dlmTexCoordMember(DlmVertexFormat f) {
  return (f & DLM_VF_TEXCOORD4)   ? DLM_VF_TEXCOORD4
         : (f & DLM_VF_TEXCOORD3) ? DLM_VF_TEXCOORD3
         : (f & DLM_VF_TEXCOORD2) ? DLM_VF_TEXCOORD2
         : (f & DLM_VF_TEXCOORD1) ? DLM_VF_TEXCOORD1
                                  : 0u;
}

// Words each group's member occupies in one vertex.
constexpr uint32_t dlmPositionWords(DlmVertexFormat f) {
  const uint32_t m = dlmPositionMember(f);
  return m == DLM_VF_VERTEX3 ? 3u : m == DLM_VF_VERTEX2 ? 2u : m == DLM_VF_VERTEX4 ? 4u : 0u;
}
constexpr uint32_t dlmColorWords(DlmVertexFormat f) {
  const uint32_t m = dlmColorMember(f);
  return m == DLM_VF_COLOR4 ? 4u : m == DLM_VF_COLOR3 ? 3u : 0u;
}
constexpr uint32_t dlmTexCoordWords(DlmVertexFormat f) {
  const uint32_t m = dlmTexCoordMember(f);
  return m == DLM_VF_TEXCOORD4 ? 4u : m == DLM_VF_TEXCOORD3 ? 3u : m == DLM_VF_TEXCOORD2 ? 2u
                                    : m == DLM_VF_TEXCOORD1 ? 1u : 0u;
}
constexpr uint32_t dlmMaterialWords(DlmVertexFormat f) {
  uint32_t words = 0;
  for (uint32_t side = 0; side < 2; ++side) {
    const uint32_t base = side ? DLM_VF_BACK_AMBIENT : DLM_VF_FRONT_AMBIENT;
    words += (f & base) ? 4u : 0u;         // ambient
    words += (f & (base << 1)) ? 4u : 0u;  // diffuse
    words += (f & (base << 2)) ? 4u : 0u;  // specular
    words += (f & (base << 3)) ? 4u : 0u;  // emission
    words += (f & (base << 4)) ? 1u : 0u;  // shininess
    words += (f & (base << 5)) ? 3u : 0u;  // colour indexes
  }
  return words;
}

// Words of one vertex of format f (attribute bits only; the device reader's
// packed-colour bits 0x40 and 0x80 are not counted here).
constexpr uint32_t dlmVertexWords(DlmVertexFormat f) {
  return dlmMaterialWords(f) + ((f & DLM_VF_EDGE_FLAG) ? 1u : 0u) + dlmTexCoordWords(f) +
         ((f & DLM_VF_INDEX) ? 3u : 0u) + dlmColorWords(f) + ((f & DLM_VF_NORMAL) ? 3u : 0u) +
         dlmPositionWords(f);
}

// The largest vertex: every attribute, position as x, y, z, w.
static_assert(dlmVertexWords(DLM_VF_ATTRIBUTE_BITS & ~(DLM_VF_VERTEX2 | DLM_VF_VERTEX3)) ==
              DLM_VERTEX_MAX_WORDS);
static_assert(dlmVertexWords(DLM_VF_COLOR3 | DLM_VF_VERTEX3) == 6);

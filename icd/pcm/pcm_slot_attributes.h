// The attributes of one buffer slot by set bit: where each lives in the
// buffer, in a saved vertex and in the GL state, so that propagation,
// write-back, carrying and saving walk one table.
#pragma once

#include "ogl_context.h"
#include "pcm_services.h"

#include <GL/gl.h>

#include <cstddef>

namespace pcm_slots {

enum class Source : uint8_t { Normal, Color, Index, TexCoord, Edge, Material };

struct AttributeGroup {
  uint32_t bits;
  Source source;
  uint8_t face;   // materials: 0 front, 1 back
  uint8_t offset; // materials: first float of the component in OglMaterial
  uint8_t count;  // floats of the group
};

constexpr uint8_t materialOffset(size_t bytes) { return uint8_t(bytes / sizeof(float)); }

// In propagation order.
inline constexpr AttributeGroup kGroups[] = {
    {PCM_ATTR_NORMAL, Source::Normal, 0, 0, 3},
    {PCM_ATTR_COLOR, Source::Color, 0, 0, 4},
    {PCM_ATTR_INDEX, Source::Index, 0, 0, 1},
    {PCM_ATTR_TEXCOORD, Source::TexCoord, 0, 0, 4},
    {PCM_ATTR_EDGE, Source::Edge, 0, 0, 1},
    {PCM_ATTR_FRONT_AMBIENT, Source::Material, 0, materialOffset(offsetof(OglMaterial, ambient)), 4},
    {PCM_ATTR_FRONT_DIFFUSE, Source::Material, 0, materialOffset(offsetof(OglMaterial, diffuse)), 4},
    {PCM_ATTR_FRONT_SPECULAR, Source::Material, 0, materialOffset(offsetof(OglMaterial, specular)), 4},
    {PCM_ATTR_FRONT_EMISSION, Source::Material, 0, materialOffset(offsetof(OglMaterial, emission)), 4},
    {PCM_ATTR_FRONT_SHININESS, Source::Material, 0, materialOffset(offsetof(OglMaterial, shininess)), 1},
    {PCM_ATTR_FRONT_INDEXES, Source::Material, 0, materialOffset(offsetof(OglMaterial, colorIndexes)), 3},
    {PCM_ATTR_BACK_AMBIENT, Source::Material, 1, materialOffset(offsetof(OglMaterial, ambient)), 4},
    {PCM_ATTR_BACK_DIFFUSE, Source::Material, 1, materialOffset(offsetof(OglMaterial, diffuse)), 4},
    {PCM_ATTR_BACK_SPECULAR, Source::Material, 1, materialOffset(offsetof(OglMaterial, specular)), 4},
    {PCM_ATTR_BACK_EMISSION, Source::Material, 1, materialOffset(offsetof(OglMaterial, emission)), 4},
    {PCM_ATTR_BACK_SHININESS, Source::Material, 1, materialOffset(offsetof(OglMaterial, shininess)), 1},
    {PCM_ATTR_BACK_INDEXES, Source::Material, 1, materialOffset(offsetof(OglMaterial, colorIndexes)), 3},
};

inline float *materialComponent(OglMaterial &material, const AttributeGroup &group) {
  return reinterpret_cast<float *>(&material) + group.offset;
}

// The floats of a group in slot s; edge flags are handled as words.
inline float *slotFloats(PcmVertexBuffer &buffer, const AttributeGroup &group, uint32_t s) {
  switch (group.source) {
  case Source::Normal: return buffer.normal[s];
  case Source::Color: return buffer.color[s];
  case Source::Index: return &buffer.colorIndex[s];
  case Source::TexCoord: return buffer.texCoord[s];
  case Source::Material:
    return materialComponent(group.face ? buffer.backMaterial[s] : buffer.frontMaterial[s], group);
  case Source::Edge: break;
  }
  return nullptr;
}

// The colour-material bits of the attribute flags for glColorMaterial's face
// and mode: 0x40 emission, 0x80 ambient, 0x100 diffuse, 0x200 specular;
// 0x800 front, 0x400 back.
inline uint32_t colorMaterialAttributeFlags(const OglLightingAttrib &lighting) {
  uint32_t f = 0;
  switch (lighting.colorMaterialParameter) {
  case GL_AMBIENT: f |= 0x80; break;
  case GL_DIFFUSE: f |= 0x100; break;
  case GL_AMBIENT_AND_DIFFUSE: f |= 0x180; break;
  case GL_EMISSION: f |= 0x40; break;
  case GL_SPECULAR: f |= 0x200; break;
  default: break;
  }
  const uint32_t face = lighting.colorMaterialFace;
  return f | (face == GL_FRONT_AND_BACK ? 0xC00 : face == GL_FRONT ? 0x800 : 0x400);
}

// The material bits whose ambient, diffuse, specular or emission components
// follow the current colour under colour material (0 when it is off).
inline uint32_t colorMaterialBits(uint32_t enableFlags, uint32_t attributeFlags) {
  if (!(enableFlags & 0x200)) return 0;
  uint32_t front = 0;
  if (attributeFlags & 0x40) front |= PCM_ATTR_FRONT_EMISSION;
  if (attributeFlags & 0x80) front |= PCM_ATTR_FRONT_AMBIENT;
  if (attributeFlags & 0x100) front |= PCM_ATTR_FRONT_DIFFUSE;
  if (attributeFlags & 0x200) front |= PCM_ATTR_FRONT_SPECULAR;
  uint32_t bits = 0;
  if (attributeFlags & 0x800) bits |= front;
  if (attributeFlags & 0x400) bits |= front << 6; // the back bits sit six above the front ones
  return bits;
}

// Sets the named material components of the GL state to colour.
inline void copyColorIntoMaterials(OglContext *ogl, uint32_t bits, const float *color) {
  for (const AttributeGroup &group : kGroups) {
    if (group.source != Source::Material || !(bits & group.bits)) continue;
    float *target = materialComponent(ogl->lighting.materials[group.face], group);
    for (int k = 0; k < 4; ++k) target[k] = color[k];
  }
}

} // namespace pcm_slots

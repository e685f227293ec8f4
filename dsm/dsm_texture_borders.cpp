// The one-texel frame round every level image of the client's texture
// storage, filled with the border colour wherever the filters or the wraps
// can sample it, so that the software sampler reads the border from the
// frame like any other texel.
#include "texel_formats.h"
#include "dsm_texture_shadows.h"

#include <GL/gl.h>
#include <cstring>

namespace {

constexpr GLenum kClampToBorder = 0x812D, kClampToEdge = 0x812F;
constexpr uint32_t kMarker = 0x81; // a first texel holding it is always refilled

bool linear(GLenum filter) {
  return filter == GL_LINEAR || filter == GL_LINEAR_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_LINEAR;
}

void put(uint8_t *texel, uint32_t component, uint32_t bytes, uint32_t value) {
  if (bytes == 1) texel[component] = uint8_t(value);
  else if (bytes == 2) {
    const uint16_t v = uint16_t(value);
    std::memcpy(texel + 2 * component, &v, 2);
  } else {
    std::memcpy(texel + 4 * component, &value, 4);
  }
}

uint32_t component(const uint8_t *texel, uint32_t index, uint32_t bytes) {
  if (bytes == 1) return texel[index];
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, texel + 2 * index, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, texel + 4 * index, 4);
  return v;
}

// Whether the level's first texel already is the border texel (and holds no
// marker component).
bool alreadyFilled(const uint8_t *image, const uint8_t *texel, uint32_t texelBytes, uint32_t componentBytes) {
  for (uint32_t i = 0; i < texelBytes / componentBytes; ++i) {
    const uint32_t stored = component(image, i, componentBytes);
    if (stored != component(texel, i, componentBytes) || stored == kMarker) return false;
  }
  return true;
}

void fillRun(uint8_t *at, uint32_t count, const uint8_t *texel, uint32_t bytes) {
  for (uint32_t i = 0; i < count; ++i) std::memcpy(at + size_t(i) * bytes, texel, bytes);
}

// The frame of one slice: first and last rows whole, then the first and
// last texel of every row between.
void frameSlice(uint8_t *slice, uint32_t width, uint32_t height, const uint8_t *texel, uint32_t bytes) {
  const size_t row = size_t(width + 2) * bytes;
  fillRun(slice, width + 2, texel, bytes);
  fillRun(slice + (height + 1) * row, width + 2, texel, bytes);
  for (uint32_t y = 1; y <= height; ++y) {
    std::memcpy(slice + y * row, texel, bytes);
    std::memcpy(slice + y * row + row - bytes, texel, bytes);
  }
}

} // namespace

bool vtCorvanDSM_borderTexel(uint32_t format, const float c[4], DsmBorderTexel *out) {
  auto byte = [](float v) { return uint32_t(v * 255.0f); };
  auto half = [](float v) { return uint32_t(v * 65535.0f); };
  uint8_t *texel = out->bytes;
  std::memset(texel, 0, 4);
  auto layout = [&](uint32_t texelBytes, uint32_t componentBytes) {
    out->texelBytes = texelBytes;
    out->componentBytes = componentBytes;
  };
  switch (format) {
  case DSM_TEXEL_RGBA8:
  case DSM_TEXEL_RGB8:
    layout(4, 1);
    put(texel, 0, 1, byte(c[0]));
    put(texel, 1, 1, byte(c[1]));
    put(texel, 2, 1, byte(c[2]));
    put(texel, 3, 1, format == DSM_TEXEL_RGBA8 ? byte(c[3]) : 0);
    return true;
  case DSM_TEXEL_LA16:
    layout(4, 2);
    put(texel, 0, 2, half(c[0]));
    put(texel, 1, 2, half(c[3]));
    return true;
  case DSM_TEXEL_LA8:
    layout(2, 1);
    put(texel, 0, 1, byte(c[0]));
    put(texel, 1, 1, byte(c[3]));
    return true;
  case DSM_TEXEL_L16:
  case DSM_TEXEL_I16: layout(2, 2), put(texel, 0, 2, half(c[0])); return true;
  case DSM_TEXEL_L8:
  case DSM_TEXEL_I8: layout(1, 1), put(texel, 0, 1, byte(c[0])); return true;
  case DSM_TEXEL_A16:
  case DSM_TEXEL_DEPTH16: layout(2, 2), put(texel, 0, 2, half(c[3])); return true;
  case DSM_TEXEL_A8: layout(1, 1), put(texel, 0, 1, byte(c[3])); return true;
  case DSM_TEXEL_DEPTH32: layout(4, 4), put(texel, 0, 4, uint32_t(double(c[3]) * 4294967295.0)); return true;
  default: return false;
  }
}

bool vtCorvanDSM_fillBorder2D(uint8_t *image, uint32_t width, uint32_t height, const DsmBorderTexel &t) {
  if (alreadyFilled(image, t.bytes, t.texelBytes, t.componentBytes)) return false;
  frameSlice(image, width, height, t.bytes, t.texelBytes);
  return true;
}

bool vtCorvanDSM_fillBorder1D(uint8_t *image, uint32_t width, const DsmBorderTexel &t) {
  return vtCorvanDSM_fillBorder2D(image, width, 1, t);
}

bool vtCorvanDSM_fillBorder3D(uint8_t *image, uint32_t width, uint32_t height, uint32_t depth,
                              const DsmBorderTexel &t) {
  if (alreadyFilled(image, t.bytes, t.texelBytes, t.componentBytes)) return false;
  const size_t slice = size_t(width + 2) * (height + 2) * t.texelBytes;
  fillRun(image, (width + 2) * (height + 2), t.bytes, t.texelBytes);
  fillRun(image + (depth + 1) * slice, (width + 2) * (height + 2), t.bytes, t.texelBytes);
  for (uint32_t z = 1; z <= depth; ++z) frameSlice(image + z * slice, width, height, t.bytes, t.texelBytes);
  return true;
}

void vtCorvanDSM_writeTextureBorders(DsmPrivateContext *c, uint32_t dimension) {
  const OglTextureObject *t = c->textureShadows.texture;
  if (!t || (t->levels[0].layout & OGL_LEVEL_BORDER_MASK)) return; // a real border is the texture's own
  const OglTextureParams &p = *c->textureShadows.parameters;
  const uint32_t wraps[3] = {p.textureWrapS, p.textureWrapT, p.textureWrapR};
  bool toBorder = false, toEdge = false;
  for (uint32_t w : wraps) {
    toBorder |= w == kClampToBorder;
    toEdge |= w == kClampToEdge;
  }
  const bool sampled = linear(p.textureMinFilter) || linear(p.textureMagFilter) || toBorder;
  const bool clamped = p.textureWrapS == GL_CLAMP || p.textureWrapT == GL_CLAMP || toBorder || toEdge;
  DsmBorderTexel texel;
  if (!sampled || !clamped || !vtCorvanDSM_borderTexel(t->levels[0].texelFormat & 0xF, p.textureBorderColor, &texel))
    return;
  const uint32_t texelBytes = t->levels[0].layout & OGL_LEVEL_BYTES_PER_TEXEL;
  for (uint32_t i = 0; i <= c->textureShadows.highestLevel && i < OGL_TEXTURE_LEVELS; ++i) {
    const OglTextureLevel &l = t->levels[i];
    uint8_t *image = static_cast<uint8_t *>(l.data);
    if (!image) continue;
    // A level left from an image of another format (level 0 given anew
    // with other texels) holds texels of its own size: level 0's border
    // texels would run past its buffer. Such a texture is incomplete and
    // never sampled.
    if ((l.texelFormat & 0xF) != (t->levels[0].texelFormat & 0xF) || (l.layout & OGL_LEVEL_BYTES_PER_TEXEL) != texelBytes)
      continue;
    if (dimension == 0) vtCorvanDSM_fillBorder1D(image, l.width, texel);
    else if (dimension == 1) vtCorvanDSM_fillBorder2D(image, l.width, l.height, texel);
    else vtCorvanDSM_fillBorder3D(image, l.width, l.height, l.depth, texel);
  }
}

// Hand-built textures for the sampler: every level in framed storage of its
// own (frame included), filled with a sentinel, texels set component by
// component in stored units; a GL state holding the texture, from which the
// sampler state is prepared as the rasterizers will prepare it.
#pragma once

#include "sampler.h"
#include "dsm_selection_flags.h"
#include "texel_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace sampler_test {

constexpr uint8_t kSentinel = 0xEE;

struct TestTexture {
  std::unique_ptr<OglTextureObject> object = std::make_unique<OglTextureObject>();
  std::vector<std::vector<uint8_t>> storage;
  const DsmTexelFormatInfo *info;

  // Level n is (width >> n) x (height >> n) x (depth >> n), at least 1.
  TestTexture(uint32_t target, uint32_t format, int32_t width, int32_t height, int32_t depth, int levels)
      : storage(size_t(levels)), info(vtCorvanDSM_texelFormatInfo(format)) {
    object->target = target;
    object->levelCount = uint16_t(levels);
    object->deviceTexture = -1;
    for (int n = 0; n < levels; ++n) {
      OglTextureLevel &l = object->levels[n];
      l.width = uint16_t(std::max(1, width >> n));
      l.height = uint16_t(target == OGL_TARGET_1D ? 1 : std::max(1, height >> n));
      l.depth = uint16_t(target == OGL_TARGET_3D ? std::max(1, depth >> n) : 0);
      l.texelFormat = format;
      l.layout = info->bytes;
      const size_t slices = target == OGL_TARGET_3D ? size_t(l.depth) + 2 : 1;
      storage[n].assign((size_t(l.width) + 2) * (size_t(l.height) + 2) * slices * info->bytes, kSentinel);
      l.data = storage[n].data();
    }
  }
  uint8_t *at(int level, int32_t i, int32_t j, int32_t k = -1) {
    const OglTextureLevel &l = object->levels[level];
    const int64_t slice = object->target == OGL_TARGET_3D ? int64_t(k + 1) * (l.height + 2) : 0;
    return storage[level].data() + ((slice + j + 1) * (l.width + 2) + i + 1) * info->bytes;
  }
  void set(int level, int32_t i, int32_t j, int32_t k, const std::vector<uint32_t> &components) {
    uint8_t *p = at(level, i, j, k);
    const size_t count = std::min(components.size(), size_t(info->componentCount));
    for (size_t c = 0; c < count; ++c)
      for (int b = 0; b < info->componentBytes; ++b) *p++ = uint8_t(components[c] >> (8 * b));
  }
  // Every texel of a level from f(i, j, k).
  template <typename F> void fill(int level, F f) {
    const OglTextureLevel &l = object->levels[level];
    const int32_t slices = object->target == OGL_TARGET_3D ? l.depth : 1;
    for (int32_t k = 0; k < slices; ++k)
      for (int32_t j = 0; j < l.height; ++j)
        for (int32_t i = 0; i < l.width; ++i) set(level, i, j, object->target == OGL_TARGET_3D ? k : -1, f(i, j, k));
  }
  void withBorder() {
    for (OglTextureLevel &l : object->levels) l.layout |= 1u << OGL_LEVEL_BORDER_SHIFT;
  }
};

class Sampler : public ::testing::Test {
protected:
  void SetUp() override {
    ogl = std::make_unique<OglContext>();
    ogl->texture.textureEnvMode = GL_MODULATE;
  }
  // Binds the texture with the given parameters and prepares the state.
  void use(TestTexture &texture, uint32_t wrap, uint32_t minFilter, uint32_t magFilter) {
    const uint32_t target = texture.object->target;
    ogl->boundTextures[target] = texture.object.get();
    OglTextureParams &p = ogl->texture.textureParams[target];
    p.textureWrapS = p.textureWrapT = p.textureWrapR = wrap;
    p.textureMinFilter = minFilter;
    p.textureMagFilter = magFilter;
    prepare(target);
  }
  void prepare(uint32_t target) {
    const float colorScale[3] = {255.0f, 255.0f, 255.0f};
    vtCorvanDSM_prepareSampler(&state, ogl.get(), target, colorScale, 255.0f);
  }
  OglTextureParams &params(uint32_t target) { return ogl->texture.textureParams[target]; }

  std::unique_ptr<OglContext> ogl;
  DsmSamplerState state{};
};

// A span of `count` pixels starting at (s, t, r, q) with x and y steps.
struct TestSpan {
  float coords[DSM_TC_ELEMENTS] = {};
  std::vector<TexelRgba> texels;
  std::vector<uint32_t> mask;
  DsmTextureSpan span{};
  explicit TestSpan(int32_t count, TexelRgba fill = {-1.0f, -1.0f, -1.0f, -1.0f}) : texels(size_t(count), fill) {
    coords[DSM_TC_Q] = 1.0f;
    span.texCoords = coords;
    span.count = count;
    span.texels = texels.data();
  }
  TestSpan &at(float s, float t, float r = 0.0f, float q = 1.0f) {
    coords[DSM_TC_S] = s;
    coords[DSM_TC_T] = t;
    coords[DSM_TC_R] = r;
    coords[DSM_TC_Q] = q;
    return *this;
  }
  // Steps along x (dx) and y (dy) of s, t, r, q.
  TestSpan &dx(float ds, float dt, float dr = 0.0f, float dq = 0.0f) {
    coords[DSM_TC_S + 1] = ds;
    coords[DSM_TC_T + 1] = dt;
    coords[DSM_TC_R + 1] = dr;
    coords[DSM_TC_Q + 1] = dq;
    return *this;
  }
  TestSpan &dy(float ds, float dt, float dr = 0.0f, float dq = 0.0f) {
    coords[DSM_TC_S + 2] = ds;
    coords[DSM_TC_T + 2] = dt;
    coords[DSM_TC_R + 2] = dr;
    coords[DSM_TC_Q + 2] = dq;
    return *this;
  }
  TestSpan &masked(std::vector<uint32_t> words) {
    mask = std::move(words);
    span.pixelMask = mask.data();
    span.flags |= DSM_TEXTURE_SPAN_MASKED;
    return *this;
  }
};

} // namespace sampler_test

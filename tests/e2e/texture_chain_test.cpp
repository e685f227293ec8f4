// A texture's mipmap chain changing shape through the whole stack, in both
// modes, with and without texture memory: level 0 redefined smaller, larger
// or of another aspect under a chain of other levels, levels defined one at a
// time from the top, through display lists and through glCopyTexImage, 1-D
// and 2-D. Every level is its own image: after each sequence every level
// defined reads back as its last image with its own size, and a quad drawn
// texel for pixel shows level 0.
#include "mode_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

enum class StepKind {
  Image,        // glTexImage of the level
  Copy,         // glCopyTexImage of the level from pixels drawn for it
  ListImage,    // glTexImage of the level inside a GL_COMPILE_AND_EXECUTE list
  ListPyramid,  // a list compiled with the whole chain of a w x h level 0, then called
  CallPyramid,  // the last ListPyramid list called again
};

struct Step {
  StepKind kind;
  int level, width, height;
};

struct ChainCase {
  const char *name;
  GLenum target;          // GL_TEXTURE_1D or GL_TEXTURE_2D
  GLenum format;          // internal format and image format alike
  std::vector<Step> steps;
};

constexpr int kLevels = 16;
constexpr int kCopyX = 20, kCopyY = 20;  // where copied pixels are drawn
constexpr int kQuadX = 120, kQuadY = 40; // where the texture is shown

int componentsOf(GLenum format) { return format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1; }

// The texels a step gives its level: different for every step.
std::vector<uint8_t> imageBytes(int step, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(step * 53 + int(i) * 29 + 7);
  return bytes;
}

// Every level of a texture as GL keeps it: each its own image.
struct ModelLevel {
  int width = 0, height = 0;
  std::vector<uint8_t> texels;
};

const std::vector<ChainCase> &chainCases() {
  using K = StepKind;
  static const std::vector<ChainCase> cases = {
      {"LevelZeroAloneChangingShape", GL_TEXTURE_2D, GL_RGBA,
       {{K::Image, 0, 16, 16}, {K::Image, 0, 2, 8}, {K::Image, 0, 1, 1}, {K::Image, 0, 32, 4}}},
      {"SmallerLevelZeroUnderAFullChain", GL_TEXTURE_2D, GL_RGBA,
       {{K::Image, 0, 16, 16}, {K::Image, 1, 8, 8}, {K::Image, 2, 4, 4}, {K::Image, 3, 2, 2}, {K::Image, 4, 1, 1},
        {K::Image, 0, 8, 2}}},
      {"LevelZeroOfOneTexelUnderAFullChain", GL_TEXTURE_2D, GL_RGBA,
       {{K::Image, 0, 16, 16}, {K::Image, 1, 8, 8}, {K::Image, 2, 4, 4}, {K::Image, 3, 2, 2}, {K::Image, 4, 1, 1},
        {K::Image, 0, 1, 1}}},
      {"LargerLevelZeroThenItsChain", GL_TEXTURE_2D, GL_RGBA,
       {{K::Image, 0, 4, 4}, {K::Image, 1, 2, 2}, {K::Image, 2, 1, 1}, {K::Image, 0, 16, 16}, {K::Image, 1, 8, 8},
        {K::Image, 2, 4, 4}, {K::Image, 3, 2, 2}, {K::Image, 4, 1, 1}}},
      {"OtherAspectAndBack", GL_TEXTURE_2D, GL_RGBA,
       {{K::Image, 0, 8, 2}, {K::Image, 1, 4, 1}, {K::Image, 2, 2, 1}, {K::Image, 3, 1, 1}, {K::Image, 0, 2, 8},
        {K::Image, 1, 1, 4}, {K::Image, 2, 1, 2}, {K::Image, 0, 8, 2}}},
      {"OneLevelAtATimeFromTheTop", GL_TEXTURE_2D, GL_RGBA,
       {{K::Image, 3, 1, 1}, {K::Image, 2, 2, 2}, {K::Image, 1, 4, 4}, {K::Image, 0, 8, 8}, {K::Image, 4, 1, 1},
        {K::Image, 0, 16, 16}, {K::Image, 0, 2, 2}, {K::Image, 5, 1, 1}}},
      {"SmallerLevelZeroThroughAList", GL_TEXTURE_2D, GL_RGBA,
       {{K::Image, 0, 16, 16}, {K::Image, 1, 8, 8}, {K::Image, 2, 4, 4}, {K::Image, 3, 2, 2}, {K::Image, 4, 1, 1},
        {K::ListImage, 0, 8, 2}}},
      {"ACalledChainRedefinedSmallerAndCalledAgain", GL_TEXTURE_2D, GL_RGBA,
       {{K::ListPyramid, 0, 16, 16}, {K::Image, 0, 8, 2}, {K::CallPyramid, 0, 0, 0}, {K::ListImage, 0, 2, 2}}},
      {"CopiedSmallerLevelZero", GL_TEXTURE_2D, GL_RGB,
       {{K::Image, 0, 16, 16}, {K::Image, 1, 8, 8}, {K::Image, 2, 4, 4}, {K::Image, 3, 2, 2}, {K::Image, 4, 1, 1},
        {K::Copy, 0, 4, 2}}},
      {"CopiedChainOneLevelAtATime", GL_TEXTURE_2D, GL_RGB,
       {{K::Copy, 0, 8, 8}, {K::Copy, 1, 4, 4}, {K::Copy, 2, 2, 2}, {K::Copy, 3, 1, 1}, {K::Copy, 0, 16, 4},
        {K::Copy, 1, 8, 2}, {K::Copy, 0, 2, 2}}},
      {"OneDimensionalSmallerThroughAList", GL_TEXTURE_1D, GL_LUMINANCE,
       {{K::Image, 0, 8, 1}, {K::Image, 1, 4, 1}, {K::Image, 2, 2, 1}, {K::Image, 3, 1, 1}, {K::ListImage, 0, 2, 1}}},
      {"OneDimensionalLargerAndSmaller", GL_TEXTURE_1D, GL_LUMINANCE,
       {{K::Image, 0, 2, 1}, {K::Image, 1, 1, 1}, {K::Image, 0, 16, 1}, {K::Image, 1, 8, 1}, {K::Image, 4, 1, 1},
        {K::Image, 0, 1, 1}}},
      {"OneDimensionalCopies", GL_TEXTURE_1D, GL_LUMINANCE,
       {{K::Image, 0, 8, 1}, {K::Image, 1, 4, 1}, {K::Image, 2, 2, 1}, {K::Image, 3, 1, 1}, {K::Copy, 0, 2, 1},
        {K::Copy, 1, 1, 1}, {K::Copy, 0, 32, 1}}},
  };
  return cases;
}

class TextureChains : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }

  // Runs one case on a new texture object and checks it against the model.
  void runCase(const ChainCase &c) {
    SCOPED_TRACE(c.name);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(c.target, name);
    ModelLevel model[kLevels];
    GLuint pyramidList = 0;
    std::vector<ModelLevel> pyramid;
    for (size_t s = 0; s < c.steps.size(); ++s) {
      const Step &step = c.steps[s];
      SCOPED_TRACE(::testing::Message() << "step " << s);
      switch (step.kind) {
      case StepKind::Image:
      case StepKind::ListImage:
      case StepKind::Copy: {
        ModelLevel &level = model[step.level];
        level = {step.width, step.height, imageBytes(int(s), size_t(step.width * step.height * componentsOf(c.format)))};
        if (step.kind == StepKind::Copy) {
          copyInto(c, step, level.texels);
        } else {
          GLuint list = 0;
          if (step.kind == StepKind::ListImage) {
            list = glGenLists(1);
            glNewList(list, GL_COMPILE_AND_EXECUTE);
          }
          texImage(c, step.level, step.width, step.height, level.texels.data());
          if (list) {
            glEndList();
            glDeleteLists(list, 1);
          }
        }
        break;
      }
      case StepKind::ListPyramid: {
        pyramidList = glGenLists(1);
        pyramid.clear();
        glNewList(pyramidList, GL_COMPILE);
        for (int n = 0, w = step.width, h = step.height;; ++n, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
          pyramid.push_back({w, h, imageBytes(int(s) * kLevels + n, size_t(w * h * componentsOf(c.format)))});
          texImage(c, n, w, h, pyramid.back().texels.data());
          if (w == 1 && h == 1) break;
        }
        glEndList();
        [[fallthrough]];
      }
      case StepKind::CallPyramid:
        glCallList(pyramidList);
        for (size_t n = 0; n < pyramid.size(); ++n) model[n] = pyramid[n];
        break;
      }
      ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
      expectLevels(c, model);
    }
    expectLevelZeroShown(c, model);
    if (pyramidList) glDeleteLists(pyramidList, 1);
    glDeleteTextures(1, &name);
  }

  static void texImage(const ChainCase &c, int level, int width, int height, const uint8_t *texels) {
    if (c.target == GL_TEXTURE_1D)
      glTexImage1D(GL_TEXTURE_1D, level, GLint(c.format), width, 0, c.format, GL_UNSIGNED_BYTE, texels);
    else
      glTexImage2D(GL_TEXTURE_2D, level, GLint(c.format), width, height, 0, c.format, GL_UNSIGNED_BYTE, texels);
  }

  // Draws the level's texels as pixels (a luminance texel as a grey pixel,
  // whose red the copy takes) and copies them into the level.
  static void copyInto(const ChainCase &c, const Step &step, const std::vector<uint8_t> &texels) {
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < size_t(step.width * step.height); ++i)
      for (int k = 0; k < 3; ++k) rgb.push_back(c.format == GL_LUMINANCE ? texels[i] : texels[i * 3 + size_t(k)]);
    glRasterPos2i(kCopyX, kCopyY);
    glDrawPixels(step.width, step.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (c.target == GL_TEXTURE_1D)
      glCopyTexImage1D(GL_TEXTURE_1D, step.level, c.format, kCopyX, kCopyY, step.width, 0);
    else
      glCopyTexImage2D(GL_TEXTURE_2D, step.level, c.format, kCopyX, kCopyY, step.width, step.height, 0);
  }

  // Every defined level has its own size and its last image.
  void expectLevels(const ChainCase &c, const ModelLevel *model) {
    for (int n = 0; n < kLevels; ++n) {
      const ModelLevel &level = model[n];
      if (level.width == 0) continue;
      GLint width = -1, height = -1;
      glGetTexLevelParameteriv(c.target, n, GL_TEXTURE_WIDTH, &width);
      glGetTexLevelParameteriv(c.target, n, GL_TEXTURE_HEIGHT, &height);
      EXPECT_EQ(width, level.width) << "level " << n;
      EXPECT_EQ(height, level.height) << "level " << n;
      std::vector<uint8_t> back(level.texels.size() + 8, 0xCD);
      glGetTexImage(c.target, n, c.format, GL_UNSIGNED_BYTE, back.data());
      EXPECT_EQ(back[level.texels.size()], 0xCD) << "level " << n << " written past its image";
      back.resize(level.texels.size());
      EXPECT_EQ(back, level.texels) << "level " << n;
    }
  }

  // Whether the levels form GL's complete chain of level 0.
  static bool complete(const ChainCase &c, const ModelLevel *model) {
    int w = model[0].width, h = model[0].height;
    if (w == 0) return false;
    for (int n = 1; w > 1 || h > 1; ++n) {
      w = std::max(1, w / 2), h = std::max(1, h / 2);
      if (model[n].width != w || (c.target == GL_TEXTURE_2D && model[n].height != h)) return false;
    }
    return true;
  }

  // A quad of level 0's size, a pixel to each texel: the texels of level 0
  // (a luminance texel replaces red, green and blue), under a mipmap filter
  // when the chain is complete.
  void expectLevelZeroShown(const ChainCase &c, const ModelLevel *model) {
    const ModelLevel &level0 = model[0];
    const int w = level0.width, h = level0.height;
    glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, complete(c, model) ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(c.target);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(kQuadX, kQuadY);
    glTexCoord2f(1, 0);
    glVertex2i(kQuadX + w, kQuadY);
    glTexCoord2f(1, 1);
    glVertex2i(kQuadX + w, kQuadY + h);
    glTexCoord2f(0, 1);
    glVertex2i(kQuadX, kQuadY + h);
    glEnd();
    glDisable(c.target);
    std::vector<uint8_t> shown(size_t(w * h * 3));
    glReadPixels(kQuadX, kQuadY, w, h, GL_RGB, GL_UNSIGNED_BYTE, shown.data());
    const int components = componentsOf(c.format);
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(shown[size_t(i * 3 + k)], level0.texels[size_t(i * components + (components == 1 ? 0 : k))])
            << "pixel " << i % w << ", " << i / w << " component " << k;
  }
};

class TextureChainsNoTextureChip : public TextureChains {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

TEST_P(TextureChains, EveryLevelKeepsItsOwnImageWhateverTheChainBecomes) {
  for (const ChainCase &c : chainCases()) runCase(c);
}

TEST_P(TextureChainsNoTextureChip, EveryLevelKeepsItsOwnImageWhateverTheChainBecomes) {
  for (const ChainCase &c : chainCases()) runCase(c);
}

INSTANTIATE_BOTH_MODES(TextureChains);
INSTANTIATE_BOTH_MODES(TextureChainsNoTextureChip);

} // namespace

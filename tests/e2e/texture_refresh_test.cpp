// A texture object draws its image as it stands after every change, however
// the image came (a display list, a copy, glTexImage): sub-images, copies,
// redefinitions, a list replayed again, the list deleted, two objects given
// one list's image, mipmap generation after a copy. The texture chip keeps
// its own copy of the texels; each change must reach it. Through the whole
// stack in both modes, with and without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "mode_fixture.h"
#include "stack_config.h"

namespace texture_refresh_test {
namespace {

constexpr int kSize = 64;
constexpr GLenum kGenerateMipmap = 0x8191;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

// n texels of one RGB colour (0x00RRGGBB).
std::vector<GLubyte> rgbTexels(int n, uint32_t colour) {
  std::vector<GLubyte> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), {GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour)});
  return out;
}

uint32_t pixelAt(int x, int y) {
  GLubyte p[3] = {};
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The bound texture's nearest texels (or a mipmap filter's) under
// GL_REPLACE, with target enabled: set once, as a program would, so that
// no later draw changes texture state.
void useNearest(GLenum target, bool mipmapped = false) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(target);
}

// The four quarters of the window, lower left first, after drawing the
// bound 2x2 (or 2-texel 1-D) texture over it.
std::array<uint32_t, 4> drawnQuarters() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  drawTexturedRect(0, 0, kSize, kSize);
  glFinish();
  return {pixelAt(16, 16), pixelAt(48, 16), pixelAt(16, 48), pixelAt(48, 48)};
}

// A list defining level 0 of target from n x n (n texels in 1-D) of one
// colour.
GLuint listDefining(GLenum target, int n, uint32_t colour) {
  const std::vector<GLubyte> texels = rgbTexels(n * n, colour);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  if (target == GL_TEXTURE_1D) glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, n, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glEndList();
  return list;
}

void subImage(GLenum target, int x, int y, int n, uint32_t colour) {
  const std::vector<GLubyte> texels = rgbTexels(n * n, colour);
  if (target == GL_TEXTURE_1D) glTexSubImage1D(GL_TEXTURE_1D, 0, x, n, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  else glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, n, n, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
}

// The window's lower left n x n pixels cleared to colour (no texture
// state touched).
void fillCorner(uint32_t colour, int n = 2) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, n, n);
  glClearColor((colour >> 16 & 0xFF) / 255.0f, (colour >> 8 & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

struct RefreshCase {
  const char *what;
  GLenum target;
  // Runs after object 10 was given the list's red 2x2 image (2 texels in
  // 1-D) and drawn once; the list's name is passed.
  std::function<void(GLuint list)> change;
  std::array<uint32_t, 4> quarters; // then drawn
};

std::array<uint32_t, 4> all(uint32_t c) { return {c, c, c, c}; }

const RefreshCase kRefreshCases[] = {
    {"whole sub-image", GL_TEXTURE_2D, [](GLuint) { subImage(GL_TEXTURE_2D, 0, 0, 2, kBlue); }, all(kBlue)},
    {"one-texel sub-image", GL_TEXTURE_2D, [](GLuint) { subImage(GL_TEXTURE_2D, 1, 0, 1, kBlue); },
     {kRed, kBlue, kRed, kRed}},
    {"1-D whole sub-image", GL_TEXTURE_1D, [](GLuint) { subImage(GL_TEXTURE_1D, 0, 0, 2, kBlue); }, all(kBlue)},
    {"1-D one-texel sub-image", GL_TEXTURE_1D, [](GLuint) { subImage(GL_TEXTURE_1D, 1, 0, 1, kBlue); },
     {kRed, kBlue, kRed, kBlue}},
    {"copied sub-image", GL_TEXTURE_2D,
     [](GLuint) {
       fillCorner(kGreen);
       glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 1, 0, 0, 2, 1);
     },
     {kRed, kRed, kGreen, kGreen}},
    {"1-D copied sub-image", GL_TEXTURE_1D,
     [](GLuint) {
       fillCorner(kGreen);
       glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 0, 0, 0, 1);
     },
     {kGreen, kRed, kGreen, kRed}},
    {"redefined by glTexImage2D", GL_TEXTURE_2D,
     [](GLuint) {
       const std::vector<GLubyte> texels = rgbTexels(4, kBlue);
       glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
     },
     all(kBlue)},
    {"sub-image, then the list again", GL_TEXTURE_2D,
     [](GLuint list) {
       subImage(GL_TEXTURE_2D, 0, 0, 2, kBlue);
       drawnQuarters();
       glCallList(list);
     },
     all(kRed)},
    {"list deleted", GL_TEXTURE_2D, [](GLuint list) { glDeleteLists(list, 1); }, all(kRed)},
    {"sub-image, then the list deleted", GL_TEXTURE_2D,
     [](GLuint list) {
       subImage(GL_TEXTURE_2D, 0, 0, 2, kBlue);
       glDeleteLists(list, 1);
     },
     all(kBlue)},
    {"another object given the list's image under other pixel transfer", GL_TEXTURE_2D,
     [](GLuint list) {
       glPixelTransferf(GL_GREEN_BIAS, 1);
       glBindTexture(GL_TEXTURE_2D, 11);
       glCallList(list);
       useNearest(GL_TEXTURE_2D);
       EXPECT_EQ(drawnQuarters(), all(kRed | kGreen)) << "the other object";
       glPixelTransferf(GL_GREEN_BIAS, 0);
       glBindTexture(GL_TEXTURE_2D, 10);
     },
     all(kRed)},
    {"another object given the list's image and changed", GL_TEXTURE_2D,
     [](GLuint list) {
       glBindTexture(GL_TEXTURE_2D, 11);
       glCallList(list);
       useNearest(GL_TEXTURE_2D);
       drawnQuarters();
       subImage(GL_TEXTURE_2D, 0, 0, 2, kBlue);
       EXPECT_EQ(drawnQuarters(), all(kBlue)) << "the changed object";
       glBindTexture(GL_TEXTURE_2D, 10);
     },
     all(kRed)},
    {"this object changed, then another given the list's image", GL_TEXTURE_2D,
     [](GLuint list) {
       subImage(GL_TEXTURE_2D, 0, 0, 2, kBlue);
       glBindTexture(GL_TEXTURE_2D, 11);
       glCallList(list);
       useNearest(GL_TEXTURE_2D);
       EXPECT_EQ(drawnQuarters(), all(kRed)) << "the other object";
       glBindTexture(GL_TEXTURE_2D, 10);
     },
     all(kBlue)},
};

class TextureRefresh : public ConfiguredStack {
protected:
  TextureRefresh() : ConfiguredStack(kSize, kSize) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    usePixelWindow(kSize, kSize);
    glDisable(GL_DITHER);
  }
};

// A display list gives object 10 a red image, drawn once; each change is
// then drawn and read back.
TEST_P(TextureRefresh, ListImagesFollowEveryChange) {
  for (const RefreshCase &c : kRefreshCases) {
    SCOPED_TRACE(c.what);
    const GLuint list = listDefining(c.target, 2, kRed);
    glBindTexture(c.target, 10);
    glCallList(list);
    useNearest(c.target);
    EXPECT_EQ(drawnQuarters(), all(kRed)) << "before the change";
    c.change(list);
    EXPECT_EQ(drawnQuarters(), c.quarters);
    // The texels read back agree with what is drawn.
    std::vector<GLubyte> texels(4 * 3, 0x5A);
    glGetTexImage(c.target, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    const uint32_t first = uint32_t(texels[0]) << 16 | uint32_t(texels[1]) << 8 | texels[2];
    EXPECT_EQ(first, c.quarters[0]) << "texel 0 read back";
    glDisable(c.target);
    const GLuint names[2] = {10, 11};
    glDeleteTextures(2, names);
    if (glIsList(list)) glDeleteLists(list, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A 4x4 texture whose list image was drawn, then its list deleted, draws
// on: the object still holds the image.
TEST_P(TextureRefresh, DeletingTheListKeepsTheImage) {
  const GLuint list = listDefining(GL_TEXTURE_2D, 4, kBlue);
  glBindTexture(GL_TEXTURE_2D, 10);
  glCallList(list);
  useNearest(GL_TEXTURE_2D);
  EXPECT_EQ(drawnQuarters(), all(kBlue));
  glDeleteLists(list, 1);
  EXPECT_EQ(drawnQuarters(), all(kBlue));
  std::vector<GLubyte> texels(16 * 3, 0x5A);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  EXPECT_EQ(texels[2], 255);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_2D, 10);
  EXPECT_EQ(drawnQuarters(), all(kBlue)) << "rebound";
  glDisable(GL_TEXTURE_2D);
  const GLuint name = 10;
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A copy into a texture that generates its mipmaps, drawn with before,
// replaces level 0 and the levels made from it: read back and drawn
// minified through level 1.
struct GeneratedCopyCase {
  const char *what;
  GLint internalFormat; // of the red image the copy replaces
  bool drawnFirst;
  bool generate;
  bool mipmapFilter;
};

const GeneratedCopyCase kGeneratedCopyCases[] = {
    {"generating, drawn before the copy", GL_RGBA, true, true, true},
    {"generating, drawn unmipmapped before the copy", GL_RGBA, true, true, false},
    {"generating, another format, drawn before", GL_RGB, true, true, true},
    {"generating, not drawn before", GL_RGBA, false, true, true},
    {"not generating, drawn before", GL_RGBA, true, false, false},
};

TEST_P(TextureRefresh, CopyIntoGeneratingTextureReachesEveryLevel) {
  for (const GeneratedCopyCase &c : kGeneratedCopyCases) {
    SCOPED_TRACE(c.what);
    glBindTexture(GL_TEXTURE_2D, 12);
    glTexParameteri(GL_TEXTURE_2D, kGenerateMipmap, c.generate ? GL_TRUE : GL_FALSE);
    const std::vector<GLubyte> red = rgbTexels(16, kRed);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, red.data());
    useNearest(GL_TEXTURE_2D, c.mipmapFilter);
    if (c.drawnFirst) {
      EXPECT_EQ(drawnQuarters(), all(kRed));
    }
    fillCorner(kBlue, 4);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 0);
    std::array<GLubyte, 16 * 4> texels{};
    for (int level = 0; level <= (c.generate ? 2 : 0); ++level) {
      texels.fill(0x5A);
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      EXPECT_EQ((std::array<int, 4>{texels[0], texels[1], texels[2], texels[3]}),
                (std::array<int, 4>{0, 0, 255, 255}))
          << "level " << level;
    }
    EXPECT_EQ(drawnQuarters(), all(kBlue)) << "level 0 drawn";
    if (c.generate) {
      // Four texels over two pixels: level 1.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
      glClear(GL_COLOR_BUFFER_BIT);
      drawTexturedRect(8, 8, 10, 10);
      glFinish();
      EXPECT_EQ(pixelAt(8, 8), kBlue) << "level 1 drawn";
      EXPECT_EQ(pixelAt(12, 12), kBlack);
    }
    glDisable(GL_TEXTURE_2D);
    const GLuint name = 12;
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

INSTANTIATE_TEST_SUITE_P(Configs, TextureRefresh, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace texture_refresh_test

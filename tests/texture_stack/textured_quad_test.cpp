// A mipmapped texture drawn through the whole stack (runtime, client driver,
// device module, kernel module, board): in device-direct mode the device
// module has the kernel place the texture and download its levels into
// texture memory, and the board samples them there; in pipeline mode the
// same frame is drawn through the client driver's pipeline. Both modes must
// show every level's texels where the level of detail picks that level.
#include <GL/gl.h>

#include <cstdlib>

#include "board/texture_memory.h"
#include "demo_run.h"
#include "slice/slice_fixture.h"

namespace {

constexpr uint32_t kSize = 16, kLevels = 5; // 16, 8, 4, 2, 1

// Level 0 is a 4 x 4 checker of two colours; every smaller level is one
// colour of its own, so the level that was sampled shows.
uint32_t texelColour(uint32_t level, uint32_t x, uint32_t y) {
  static const uint32_t kLevelColour[kLevels] = {0, 0x20C040, 0x4040E0, 0xE0E020, 0x30D0D0};
  if (level) return kLevelColour[level];
  return ((x / 4 + y / 4) & 1) ? 0xE02020 : 0x2020E0;
}

class TexturedQuad : public Slice {
protected:
  void loadTexture() {
    glBindTexture(GL_TEXTURE_2D, 1);
    for (uint32_t l = 0; l < kLevels; ++l) {
      const uint32_t n = kSize >> l;
      std::vector<uint8_t> image;
      for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
          const uint32_t c = texelColour(l, x, y);
          image.insert(image.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
        }
      glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, GLsizei(n), GLsizei(n), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   image.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }

  // A window-aligned square of n pixels at (x, y) carrying the whole texture.
  static void square(int x, int y, int n) {
    const float x0 = float(x) / 32 - 1, y0 = float(y) / 32 - 1, x1 = float(x + n) / 32 - 1, y1 = float(y + n) / 32 - 1;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(x0, y0);
    glTexCoord2f(1, 0), glVertex2f(x1, y0);
    glTexCoord2f(1, 1), glVertex2f(x1, y1);
    glTexCoord2f(0, 1), glVertex2f(x0, y1);
    glEnd();
  }

  // The 64 x 64 window: the texture magnified on a 32-pixel square (level
  // 0, two pixels a texel) and minified on squares of 8, 4 and 2 pixels
  // (levels 1, 2 and 3). Rows of the image run from the top.
  std::vector<uint32_t> draw(bool pipeline, uint32_t *width, uint32_t *height) {
    workstation_forcePipeline(pipeline);
    openWindow(100, 80, 64, 64);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    loadTexture();
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    square(0, 0, 32);
    square(40, 0, 8);
    square(40, 16, 4);
    square(40, 24, 2);
    glFinish();
    SwapBuffers(ws.dc);
    std::vector<uint32_t> pixels = demo_windowPixels(ws, width, height);
    const GLuint name = 1;
    glDeleteTextures(1, &name);
    workstation_closeWindow(&ws);
    return pixels;
  }
};

TEST_F(TexturedQuad, DeviceDirectAndPipelineShowEveryLevelAlike) {
  uint32_t w = 0, h = 0, pw = 0, ph = 0;
  const std::vector<uint32_t> direct = draw(false, &w, &h);
  const std::vector<uint32_t> pipeline = draw(true, &pw, &ph);
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 64u);
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  auto pixel = [&](const std::vector<uint32_t> &image, uint32_t x, uint32_t y) {
    return image[size_t(h - 1 - y) * w + x] & 0xFFFFFF; // y from the bottom
  };
  // Level 0: away from the texel edges each pixel is its texel's colour.
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      if (x % 2 == 0 || y % 2 == 0) continue;
      const uint32_t expected = texelColour(0, x / 2, y / 2);
      ASSERT_EQ(pixel(direct, x, y), expected) << "device-direct at " << x << ", " << y;
      ASSERT_EQ(pixel(pipeline, x, y), expected) << "pipeline at " << x << ", " << y;
    }
  // The minified squares: the inner pixels show their level's colour.
  struct Square {
    uint32_t x, y, n, level;
  };
  for (const Square &s : {Square{40, 0, 8, 1}, Square{40, 16, 4, 2}, Square{40, 24, 2, 3}}) {
    SCOPED_TRACE(testing::Message() << "level " << s.level);
    const uint32_t cx = s.x + s.n / 2 - 1, cy = s.y + s.n / 2 - 1;
    EXPECT_EQ(pixel(direct, cx, cy), texelColour(s.level, 0, 0));
    EXPECT_EQ(pixel(pipeline, cx, cy), texelColour(s.level, 0, 0));
  }
  // And the two frames agree everywhere.
  size_t differing = 0;
  for (size_t i = 0; i < direct.size(); ++i) differing += (direct[i] & 0xFFFFFF) != (pipeline[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0u);
}

// The device-direct frame was sampled from texture memory: the texture the
// driver downloaded through the kernel occupies a slot on the board.
TEST_F(TexturedQuad, DeviceDirectTexelsComeFromTextureMemory) {
  workstation_forcePipeline(false);
  openWindow(100, 80, 64, 64);
  glViewport(0, 0, 64, 64);
  loadTexture();
  glEnable(GL_TEXTURE_2D);
  square(0, 0, 32);
  glFinish();
  uint32_t pages = 0;
  for (uint32_t group = 0; group < 256; ++group) pages += boardTexturePageCount(ws.board, group);
  EXPECT_GT(pages, 0u);
  workstation_closeWindow(&ws);
}

} // namespace

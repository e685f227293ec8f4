// A textured rectangle drawn by the board from texture memory, in
// device-direct mode and in pipeline mode, through the whole stack: both
// modes sample the same texels and agree on the window's pixels. The
// texture's slot is the test's answer (group 1, member 2) and the test
// loads its texels there through the board's texel DMA.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "board_texture_unit.h"
#include "demo_run.h"
#include "dsm_texture_handles.h"
#include "ogl_texture.h"
#include "slice/slice_fixture.h"

namespace {

constexpr uint32_t kGroup = 1, kMember = 2, kSize = 4;
DsmTextureHandleNode answer{};

// Texel (x, y): red from x, green from y, blue 0x40.
uint32_t texelColour(uint32_t x, uint32_t y) { return (60 * x + 20) << 16 | (60 * y + 20) << 8 | 0x40; }

} // namespace

// The texture-memory client's validation, answered by the test.
__attribute__((visibility("default"))) DsmTextureHandleNode *vtCorvanDSM_validateTextureSlot(uint32_t handle, DsmTextureHandleNode *) {
  answer = {handle, 0, int32_t(kGroup << 4 | kMember), nullptr};
  return &answer;
}
__attribute__((visibility("default"))) void vtCorvanDSM_defineHwTexture(OglTextureObject *) {}

namespace {

class TexturedModes : public Slice {
protected:
  // Level 0 of the texture in the client driver and, framed, in the slot.
  void loadTexture() {
    std::vector<uint8_t> image, framed;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint32_t c = texelColour(x, y);
        image.insert(image.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
      }
    for (int32_t y = -1; y <= int32_t(kSize); ++y)
      for (int32_t x = -1; x <= int32_t(kSize); ++x) {
        const uint32_t cx = uint32_t(std::clamp(x, 0, int32_t(kSize) - 1)), cy = uint32_t(std::clamp(y, 0, int32_t(kSize) - 1));
        const uint8_t *t = &image[(cy * kSize + cx) * 4];
        framed.insert(framed.end(), t, t + 4);
      }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ASSERT_EQ(board_runImageDma(ws.board, framed.data(), uint32_t(boardTextureSlotOffset(kGroup, kMember)), 0,
                                uint32_t(framed.size()), 1, uint32_t(framed.size()), 1),
              framed.size());
  }

  std::vector<uint32_t> draw(bool pipeline, uint32_t *width, uint32_t *height) {
    workstation_forcePipeline(pipeline);
    openWindow(100, 80, 64, 64);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    loadTexture();
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glFinish();
    SwapBuffers(ws.dc);
    std::vector<uint32_t> pixels = demo_windowPixels(ws, width, height);
    workstation_closeWindow(&ws);
    return pixels;
  }
};

TEST_F(TexturedModes, DeviceDirectAndPipelineSampleTheSameTexels) {
  uint32_t w = 0, h = 0, pw = 0, ph = 0;
  const std::vector<uint32_t> direct = draw(false, &w, &h);
  const std::vector<uint32_t> pipeline = draw(true, &pw, &ph);
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 64u);
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  // Each texel covers 16 x 16 pixels; away from the texel edges every pixel
  // is its texel's colour in both modes. Rows of the image run from the top.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      if (x % 16 == 0 || x % 16 == 15 || y % 16 == 0 || y % 16 == 15) continue;
      const uint32_t expected = texelColour(x / 16, (h - 1 - y) / 16);
      ASSERT_EQ(direct[size_t(y) * w + x] & 0xFFFFFF, expected) << "device-direct at " << x << ", " << y;
      ASSERT_EQ(pipeline[size_t(y) * w + x] & 0xFFFFFF, expected) << "pipeline at " << x << ", " << y;
    }
}

} // namespace

// Images in an RGB window on an 8-bit display (the 3-3-2 format), through
// the whole stack in device-direct and pipeline mode: glDrawPixels of RGBA
// and RGB images keeps each channel in its place, and glReadPixels then
// glDrawPixels of what was read puts back the same 3-3-2 bytes.
#include <GL/gl.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// The 3-3-2 byte a colour 0x00RRGGBB keeps: each channel to the nearest of
// its steps.
uint32_t to332(uint32_t c) {
  const uint32_t r = (((c >> 16) & 0xFF) * 7 + 127) / 255, g = (((c >> 8) & 0xFF) * 7 + 127) / 255,
                 b = ((c & 0xFF) * 3 + 127) / 255;
  return r << 5 | g << 2 | b;
}

// Colours that tell the channels apart, with a grey between steps.
const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xC0C0C0, 0xFF8000, 0x2060A0, 0xFFFFFF, 0x000000};
constexpr int kCount = int(sizeof kColours / sizeof kColours[0]);

class EightBitPixels : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", 8)); }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam());
    ASSERT_EQ(pdev()->bitsPerPixel, 8u);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    GLint bits[3] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    ASSERT_EQ(bits[0] * 100 + bits[1] * 10 + bits[2], 332) << "not the 3-3-2 format";
    glViewport(0, 0, kWidth, kHeight);
    usePixelWindow(kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    back_ = findBackPlane(board_);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  // The stored bytes of a w x h block from window pixel (x, y), rows upward,
  // against want (a byte a pixel); empty when all match.
  std::string wrongBytes(int x, int y, int w, int h, const std::vector<uint32_t> &want) {
    glFinish();
    std::ostringstream wrong;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const uint32_t got = backPixel(board_, back_, x + i, y + j), expect = want[size_t(j * w + i)];
        if (got != expect) wrong << " (" << i << "," << j << ")=" << std::hex << got << " not " << expect << std::dec;
      }
    return wrong.str();
  }
  GlWindow window_;
  BackPlane back_;
};

// An RGBA and an RGB image of the colours: each pixel stores the 3-3-2 byte
// of its colour, red in the top bits, blue in the low ones.
TEST_P(EightBitPixels, ImagesStoreEachColourAsItsThreeThreeTwoByte) {
  std::vector<GLubyte> rgba, rgb;
  std::vector<uint32_t> want;
  for (uint32_t c : kColours) {
    const GLubyte r = GLubyte(c >> 16), g = GLubyte(c >> 8), b = GLubyte(c);
    rgba.insert(rgba.end(), {r, g, b, 0xFF});
    rgb.insert(rgb.end(), {r, g, b});
    want.push_back(to332(c));
  }
  glRasterPos2f(4.25f, 4.25f);
  glDrawPixels(kCount, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glRasterPos2f(4.25f, 8.25f);
  glDrawPixels(kCount, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  EXPECT_EQ(wrongBytes(4, 4, kCount, 1, want), "") << "RGBA";
  EXPECT_EQ(wrongBytes(4, 8, kCount, 1, want), "") << "RGB";
}

// Every 3-3-2 byte, read as RGBA and as RGB, comes back as the same byte
// when the image read is drawn back over a cleared window.
TEST_P(EightBitPixels, ReadPixelsDrawnBackRestoreEveryByte) {
  constexpr int kSide = 16, kAt = 8;
  std::vector<uint32_t> every(kSide * kSide);
  for (int k = 0; k < kSide * kSide; ++k) {
    every[size_t(k)] = uint32_t(k);
    board_setPixel(board_, back_.plane, uint32_t(back_.left + kAt + k % kSide), uint32_t(back_.bottom - kAt - k / kSide),
                   uint32_t(k));
  }
  ASSERT_EQ(wrongBytes(kAt, kAt, kSide, kSide, every), "");
  for (GLenum format : {GLenum(GL_RGBA), GLenum(GL_RGB)}) {
    SCOPED_TRACE(format == GL_RGBA ? "RGBA" : "RGB");
    const size_t bytes = format == GL_RGBA ? 4 : 3;
    std::vector<GLubyte> image(kSide * kSide * bytes, 0xCD);
    glReadPixels(kAt, kAt, kSide, kSide, format, GL_UNSIGNED_BYTE, image.data());
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(wrongBytes(kAt, kAt, 1, 1, {0}), "");
    glRasterPos2f(kAt + 0.25f, kAt + 0.25f);
    glDrawPixels(kSide, kSide, format, GL_UNSIGNED_BYTE, image.data());
    EXPECT_EQ(wrongBytes(kAt, kAt, kSide, kSide, every), "");
  }
}

// A 3-3-2 byte's colour as a clear colour: each channel exactly one of its
// steps.
void clearTo332(uint32_t byte) {
  glClearColor(float(byte >> 5 & 7) / 7.0f, float(byte >> 2 & 7) / 7.0f, float(byte & 3) / 3.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The accumulation buffer over 3-3-2 pixels: a colour loaded and returned
// comes back as the same byte, and two clears blended half and half (a
// two-frame motion blur) give each channel the nearest step of the mean of
// their values (pairs whose steps sum to even numbers, so no mean lies
// midway between steps).
TEST_P(EightBitPixels, AccumulationKeepsStepsAndBlendsToTheNearestOne) {
  GLint accumBits = 0;
  glGetIntegerv(GL_ACCUM_RED_BITS, &accumBits);
  ASSERT_GT(accumBits, 0) << "no accumulation buffer";
  for (uint32_t c : kColours) {
    SCOPED_TRACE(testing::Message() << "colour " << std::hex << c);
    clearTo332(to332(c));
    glAccum(GL_LOAD, 1.0f);
    clearTo332(0);
    glAccum(GL_RETURN, 1.0f);
    EXPECT_EQ(wrongBytes(0, 0, 16, 12, std::vector<uint32_t>(16 * 12, to332(c))), "");
  }
  struct Blend {
    uint32_t first, second, mean; // 3-3-2 bytes
  };
  const Blend blends[] = {
      {3u << 5 | 1u << 2 | 0u, 1u << 5 | 1u << 2 | 2u, 2u << 5 | 1u << 2 | 1u},
      {6u << 5 | 2u << 2 | 3u, 2u << 5 | 4u << 2 | 1u, 4u << 5 | 3u << 2 | 2u},
      {7u << 5 | 1u << 2 | 0u, 1u << 5 | 7u << 2 | 2u, 4u << 5 | 4u << 2 | 1u},
  };
  for (const Blend &blend : blends) {
    SCOPED_TRACE(testing::Message() << "blend " << std::hex << blend.first << " " << blend.second);
    clearTo332(blend.first);
    glAccum(GL_LOAD, 0.5f);
    clearTo332(blend.second);
    glAccum(GL_ACCUM, 0.5f);
    glAccum(GL_RETURN, 1.0f);
    EXPECT_EQ(wrongBytes(0, 0, 16, 12, std::vector<uint32_t>(16 * 12, blend.mean)), "");
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A copy whose source lies partly under another window (a strip across the
// window's columns) copies the bytes of its visible part exactly and writes
// nothing where its source is covered.
TEST_P(EightBitPixels, APartlyCoveredCopySourceCopiesItsVisibleBytes) {
  constexpr int kFromX = 4, kFromY = 4, kSide = 24, kToX = 34, kToY = 20, kStripX = 16, kStripWidth = 8;
  glClear(GL_COLOR_BUFFER_BIT);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i)
      board_setPixel(board_, back_.plane, uint32_t(back_.left + kFromX + i), uint32_t(back_.bottom - kFromY - j),
                     uint32_t((i * 7 + j * 13) & 0xFF));
  HWND strip = win32_createWindow("strip", 100 + kStripX, 80, kStripWidth, kHeight, TRUE);
  ASSERT_NE(strip, nullptr);
  glRasterPos2f(kToX + 0.25f, kToY + 0.25f);
  glCopyPixels(kFromX, kFromY, kSide, kSide, GL_COLOR);
  std::vector<uint32_t> want(kSide * kSide);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const bool covered = kFromX + i >= kStripX && kFromX + i < kStripX + kStripWidth;
      want[size_t(j * kSide + i)] = covered ? 0u : uint32_t((i * 7 + j * 13) & 0xFF);
    }
  EXPECT_EQ(wrongBytes(kToX, kToY, kSide, kSide, want), "");
  DestroyWindow(strip);
}

INSTANTIATE_BOTH_MODES(EightBitPixels);

} // namespace

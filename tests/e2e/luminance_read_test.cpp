// glReadPixels of GL_LUMINANCE and GL_LUMINANCE_ALPHA into every component
// type through the whole stack, in both modes, under several pack modes.
// The byte types take the luminance of the 8-bit components,
// (r + g + b + 1) / 3; the wider types take it from the 24-bit components
// (C = c x 0x10101 at 8 bits a component, the 3-3-2 step's fraction on an
// 8-bit display), with s = R + G + B + 1: s / 1536 as GL_SHORT, s / 768 as
// GL_UNSIGNED_SHORT, (s / 3) << 7 | s / 0x60000 as GL_INT,
// (s / 3) << 8 | s / 0x30000 as GL_UNSIGNED_INT and (s / 3) / 16777215 as
// GL_FLOAT, so that no precision is lost to the 8-bit average first.
#include "mode_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

constexpr int kW = 5, kH = 2;
constexpr int kAtX = 30, kAtY = 20;

// Pixels whose components differ, so that the average of the 8-bit
// components and the wide sum disagree in the wide types.
constexpr uint8_t kPixels[kW * kH][3] = {
    {10, 20, 31}, {200, 100, 51}, {255, 255, 255}, {0, 0, 0},   {1, 2, 4},
    {255, 0, 0},  {0, 255, 254},  {128, 64, 33},  {77, 78, 80}, {254, 255, 253},
};

bool byteType(GLenum type) { return type == GL_BYTE || type == GL_UNSIGNED_BYTE; }
size_t typeBytes(GLenum type) { return byteType(type) ? 1 : type == GL_SHORT || type == GL_UNSIGNED_SHORT ? 2 : 4; }

// A stored pixel's components as the reads see them: 8-bit (c) and 24-bit
// (C, each a fraction of 0xFFFFFF).
struct Components {
  uint32_t c[3], C[3];
};

// A pixel of a buffer with 8 bits a component.
Components fullComponents(const uint8_t *rgb) {
  Components k{};
  for (int i = 0; i < 3; ++i) k.c[i] = rgb[i], k.C[i] = rgb[i] * 0x10101u;
  return k;
}

// A pixel of a 3-3-2 buffer: stored at the nearest step, read back with its
// bits repeated down the byte, or as the step's fraction of 0xFFFFFF.
Components threeThreeTwoComponents(const uint8_t *rgb) {
  Components k{};
  for (int i = 0; i < 3; ++i) {
    const uint32_t top = i == 2 ? 3 : 7, step = (rgb[i] * top + 127) / 255;
    k.c[i] = i == 2 ? step * 0x55u : (step << 5 | step << 2 | step >> 1);
    k.C[i] = uint32_t((uint64_t(step) * 0xFFFFFF * 2 + top) / (2 * top));
  }
  return k;
}

// The element bytes of luminance of one pixel as type.
std::vector<uint8_t> luminanceElement(GLenum type, const Components &k) {
  uint32_t bits = 0;
  if (byteType(type)) {
    const uint32_t l = (k.c[0] + k.c[1] + k.c[2] + 1u) / 3u;
    bits = type == GL_BYTE ? l >> 1 : l;
  } else {
    const uint32_t s = k.C[0] + k.C[1] + k.C[2] + 1u;
    switch (type) {
    case GL_SHORT: bits = s / 1536u; break;
    case GL_UNSIGNED_SHORT: bits = s / 768u; break;
    case GL_INT: bits = (s / 3u) << 7 | s / 0x60000u; break;
    case GL_UNSIGNED_INT: bits = (s / 3u) << 8 | s / 0x30000u; break;
    default: {
      const float f = float(s / 3u) * (1.0f / 16777215.0f);
      std::memcpy(&bits, &f, 4);
    }
    }
  }
  std::vector<uint8_t> out(typeBytes(type));
  std::memcpy(out.data(), &bits, out.size()); // little-endian elements
  return out;
}

// Alpha 1 (drawn without alpha) as type: the largest value of the type.
std::vector<uint8_t> alphaOneElement(GLenum type) {
  uint32_t bits = 0;
  switch (type) {
  case GL_BYTE: bits = 0x7F; break;
  case GL_UNSIGNED_BYTE: bits = 0xFF; break;
  case GL_SHORT: bits = 0x7FFF; break;
  case GL_UNSIGNED_SHORT: bits = 0xFFFF; break;
  case GL_INT: bits = 0x7FFFFFFF; break;
  case GL_UNSIGNED_INT: bits = 0xFFFFFFFF; break;
  default: {
    const float one = 1.0f;
    std::memcpy(&bits, &one, 4);
  }
  }
  std::vector<uint8_t> out(typeBytes(type));
  std::memcpy(out.data(), &bits, out.size());
  return out;
}

struct PackCase {
  const char *name;
  GLint alignment, rowLength, skipPixels, skipRows;
  bool swap;
};

const PackCase kPackCases[] = {
    {"tight", 1, 0, 0, 0, false},
    {"aligned to 8", 8, 0, 0, 0, false},
    {"row length and skips", 4, 9, 2, 1, false},
    {"bytes swapped", 2, 0, 0, 0, true},
};

const GLenum kTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT};

class LuminanceRead : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    drawPixels();
  }
  static void drawPixels() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2f(kAtX + 0.25f, kAtY + 0.25f);
    glDrawPixels(kW, kH, GL_RGB, GL_UNSIGNED_BYTE, kPixels);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  }
  // Every pack case, format and type read and compared with what stored
  // gives of each pixel.
  static void readEveryCombination(Components (*stored)(const uint8_t *rgb));
};

void LuminanceRead::readEveryCombination(Components (*stored)(const uint8_t *rgb)) {
  for (const PackCase &pack : kPackCases)
    for (GLenum format : {GLenum(GL_LUMINANCE), GLenum(GL_LUMINANCE_ALPHA)})
      for (GLenum type : kTypes) {
        SCOPED_TRACE(::testing::Message() << pack.name << ", format 0x" << std::hex << format << ", type 0x" << type);
        const size_t components = format == GL_LUMINANCE ? 1 : 2, element = typeBytes(type);
        const size_t pixelBytes = components * element;
        const int rowPixels = pack.rowLength ? pack.rowLength : kW;
        size_t rowBytes = size_t(rowPixels) * pixelBytes;
        rowBytes = (rowBytes + size_t(pack.alignment) - 1) / size_t(pack.alignment) * size_t(pack.alignment);
        const size_t first = size_t(pack.skipRows) * rowBytes + size_t(pack.skipPixels) * pixelBytes;
        std::vector<uint8_t> read(first + rowBytes * kH + 16, 0xCD);
        // The bytes outside the pixels stay as they were.
        std::vector<uint8_t> expected = read;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            uint8_t *at = &expected[first + size_t(y) * rowBytes + size_t(x) * pixelBytes];
            std::vector<uint8_t> l = luminanceElement(type, stored(kPixels[y * kW + x]));
            std::vector<uint8_t> a = alphaOneElement(type);
            if (pack.swap) {
              std::reverse(l.begin(), l.end());
              std::reverse(a.begin(), a.end());
            }
            std::memcpy(at, l.data(), element);
            if (components == 2) std::memcpy(at + element, a.data(), element);
          }
        glPixelStorei(GL_PACK_ALIGNMENT, pack.alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, pack.rowLength);
        glPixelStorei(GL_PACK_SKIP_PIXELS, pack.skipPixels);
        glPixelStorei(GL_PACK_SKIP_ROWS, pack.skipRows);
        glPixelStorei(GL_PACK_SWAP_BYTES, pack.swap);
        glReadPixels(kAtX, kAtY, kW, kH, format, type, read.data());
        ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
        std::ostringstream wrong;
        for (size_t i = 0; i < read.size(); ++i)
          if (read[i] != expected[i]) wrong << " [" << i << "]=" << int(read[i]) << " not " << int(expected[i]);
        EXPECT_EQ(wrong.str(), "");
      }
}

TEST_P(LuminanceRead, EveryTypeTakesTheLuminanceOfItsOwnPrecision) { readEveryCombination(fullComponents); }

// The same on an 8-bit display (a 3-3-2 window).
class LuminanceReadEightBits : public LuminanceRead {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", 8)); }
  void SetUp() override {
    ModeStack::SetUp();
    ASSERT_EQ(pdev()->bitsPerPixel, 8u);
    usePixelWindow(kWidth, kHeight);
    glDisable(GL_DITHER);
    drawPixels();
  }
};

TEST_P(LuminanceReadEightBits, EveryTypeTakesTheLuminanceOfItsOwnPrecision) {
  readEveryCombination(threeThreeTwoComponents);
}

INSTANTIATE_BOTH_MODES(LuminanceReadEightBits);
INSTANTIATE_BOTH_MODES(LuminanceRead);

} // namespace

// Colour indexes beyond the buffer's bits and index rectangles on the whole
// stack, in device-direct and pipeline mode, with and without the texture
// chip: a fogged index keeps its integer bits until the buffer masks it, an
// index or stencil read keeps the bits of the type asked for (a negative one
// its sign as GL_FLOAT), an index read as colours takes the index-to-colour
// maps, pixel rectangles and copies take the index logic op and mask, and an
// overlay layer context's glDrawPixels writes the overlay, its reads follow
// the same rules and its fogged lines ignore the edge flag.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "index_window.h"
#include "stack_config.h"

namespace index_pixels_test {
namespace {

constexpr int kWidth = 40, kHeight = 32;

// Pixel (x, y)'s index as it is in the buffer: no transfer.
int indexAt(int x, int y) {
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  GLubyte index = 0;
  glReadPixels(x, y, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
  glPopAttrib();
  return index;
}

// The raster position at pixel (x, y) and object z under identity matrices.
void rasterAt(int x, int y, float z = 0) {
  glRasterPos3f(2 * (float(x) + 0.25f) / kWidth - 1, 2 * (float(y) + 0.25f) / kHeight - 1, z);
}

// A quad over the window at eye distance 0.5 (identity matrices).
void quadOverTheWindow(float index) {
  glIndexf(index);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, -0.5f);
  glVertex3f(1, -1, -0.5f);
  glVertex3f(1, 1, -0.5f);
  glVertex3f(-1, 1, -0.5f);
  glEnd();
}

class IndexPixels : public IndexWindowStack {
protected:
  IndexPixels() : IndexWindowStack(kWidth, kHeight, 24) {}
  void SetUp() override {
    IndexWindowStack::SetUp();
    if (HasFatalFailure()) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
};

// I = i + (1 - f) i_f clamps only f; the buffer keeps the low 8 bits of
// the result, fogged or not.
TEST_P(IndexPixels, FoggedIndexBeyondTheBufferKeepsItsLowBits) {
  struct Case {
    const char *name;
    GLenum mode;
    float index, fogIndex, density, end;
    int expected;
  };
  // At eye distance 0.5: linear to end 1e6 gives f = 1 (to a millionth),
  // to end 1 gives 0.5; GL_EXP of density 1 gives e^-0.5, GL_EXP2 of
  // density 2 gives e^-1.
  const Case cases[] = {
      {"fog changing nothing", GL_LINEAR, 300, 200, 1, 1e6f, 300 & 0xFF},
      {"linear, half way", GL_LINEAR, 200, 200, 1, 1, 300 & 0xFF},
      {"exp, 278.7", GL_EXP, 200, 200, 1, 1, 279 & 0xFF},
      {"exp2, 287.9", GL_EXP2, 250, 60, 2, 1, 288 & 0xFF},
  };
  for (const Case &c : cases) {
    glClearIndex(0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GLint(c.mode));
    glFogf(GL_FOG_INDEX, c.fogIndex);
    glFogf(GL_FOG_DENSITY, c.density);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, c.end);
    quadOverTheWindow(c.index);
    EXPECT_EQ(indexAt(20, 16), c.expected) << c.name;
  }
  glDisable(GL_FOG);
  quadOverTheWindow(300);
  EXPECT_EQ(indexAt(20, 16), 300 & 0xFF) << "without fog";

  // An image, a copy and a bitmap of index 200 fogged half way to fog index
  // 200 at the raster position's eye distance 0.5: 300.
  const GLubyte source = 200;
  rasterAt(2, 2);
  glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &source);
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_INDEX, 200);
  glFogf(GL_FOG_END, 1);
  rasterAt(10, 10, -0.5f);
  glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &source);
  EXPECT_EQ(indexAt(10, 10), 300 & 0xFF) << "glDrawPixels";
  rasterAt(12, 12, -0.5f);
  glCopyPixels(2, 2, 1, 1, GL_COLOR);
  EXPECT_EQ(indexAt(12, 12), 300 & 0xFF) << "glCopyPixels";
  glIndexi(200);
  rasterAt(14, 14, -0.5f);
  const GLubyte bit = 0x80;
  glBitmap(1, 1, 0, 0, 0, 0, &bit);
  EXPECT_EQ(indexAt(14, 14), 300 & 0xFF) << "glBitmap";
}

// A read's index shift and offset; shifts and stored values are chosen so
// that no fraction is left.
struct Transfer {
  int shift, offset;
};

// stored after the transfer's shift and offset.
long transferred(long stored, Transfer t) {
  return (t.shift >= 0 ? stored << t.shift : stored >> -t.shift) + t.offset;
}

// Pixel (3, 3) read in format (GL_COLOR_INDEX or GL_STENCIL_INDEX) as every
// integer type and GL_FLOAT under t: the final conversion masks the index
// to the bits of an integer type (a negative one in two's complement), and
// GL_FLOAT takes the value itself, sign and all.
void expectReadsOfEveryType(GLenum format, long stored, Transfer t) {
  glPixelTransferi(GL_INDEX_SHIFT, t.shift);
  glPixelTransferi(GL_INDEX_OFFSET, t.offset);
  const long full = transferred(stored, t);
  SCOPED_TRACE((format == GL_STENCIL_INDEX ? "stencil " : "index ") + std::to_string(stored) + ", shift " +
               std::to_string(t.shift) + ", offset " + std::to_string(t.offset));
  GLubyte ub = 0;
  GLbyte b = 0;
  GLushort us = 0;
  GLshort s = 0;
  GLuint ui = 0;
  GLint i = 0;
  GLfloat f = 0;
  glReadPixels(3, 3, 1, 1, format, GL_UNSIGNED_BYTE, &ub);
  glReadPixels(3, 3, 1, 1, format, GL_BYTE, &b);
  glReadPixels(3, 3, 1, 1, format, GL_UNSIGNED_SHORT, &us);
  glReadPixels(3, 3, 1, 1, format, GL_SHORT, &s);
  glReadPixels(3, 3, 1, 1, format, GL_UNSIGNED_INT, &ui);
  glReadPixels(3, 3, 1, 1, format, GL_INT, &i);
  glReadPixels(3, 3, 1, 1, format, GL_FLOAT, &f);
  EXPECT_EQ(long(ub), full & 0xFF);
  EXPECT_EQ(long(b), full & 0x7F);
  EXPECT_EQ(long(us), full & 0xFFFF);
  EXPECT_EQ(long(s), full & 0x7FFF);
  EXPECT_EQ(long(ui), full & 0xFFFFFFFFL);
  EXPECT_EQ(long(i), full & 0x7FFFFFFF);
  EXPECT_EQ(f, float(full));
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
}

const Transfer kTransfers[] = {{0, 100}, {1, 3}, {0, -250}, {-3, -30}, {2, -1000}, {-1, 0}};

// Index 3 read as colours: each component is the index's entry of its own
// I_TO_R, I_TO_G, I_TO_B or I_TO_A map (the index masked to the map's
// size) whether GL_MAP_COLOR is on or not, after the index shift and offset.
void expectColourReadsThroughTheMaps() {
  // Eighths whose nearest byte is floor(256 f) too.
  const GLfloat red[4] = {0, 0.25f, 0.5f, 1}, green[1] = {0.5f}, blue[2] = {0.375f, 0.125f};
  const GLfloat alpha[8] = {0, 0.25f, 0.125f, 0.5f, 0.375f, 0, 1, 0.125f};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, red);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 1, green);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 2, blue);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 8, alpha);
  struct Case {
    bool mapColor;
    Transfer transfer;
    int index; // after the transfer
  };
  const Case cases[] = {{false, {0, 0}, 3}, {true, {0, 0}, 3}, {false, {1, 0}, 6}, {false, {0, -10}, -7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mapColor ? "GL_MAP_COLOR on" : "GL_MAP_COLOR off") + ", index " +
                 std::to_string(c.index));
    glPixelTransferi(GL_MAP_COLOR, c.mapColor);
    glPixelTransferi(GL_INDEX_SHIFT, c.transfer.shift);
    glPixelTransferi(GL_INDEX_OFFSET, c.transfer.offset);
    const float expected[4] = {red[c.index & 3], green[0], blue[c.index & 1], alpha[c.index & 7]};
    GLfloat f[4] = {-1, -1, -1, -1};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_FLOAT, f);
    GLubyte ub[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, ub);
    GLushort bgr[3] = {};
    glReadPixels(3, 3, 1, 1, GL_BGR_EXT, GL_UNSIGNED_SHORT, bgr);
    GLfloat green1 = -1;
    glReadPixels(3, 3, 1, 1, GL_GREEN, GL_FLOAT, &green1);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(f[k], expected[k], 1e-6) << "GL_FLOAT component " << k;
      EXPECT_EQ(int(ub[k]), int(expected[k] * 255 + 0.5f)) << "GL_UNSIGNED_BYTE component " << k;
    }
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(bgr[2 - k], expected[k] * 65535, 1.0) << "GL_UNSIGNED_SHORT component " << k;
    EXPECT_NEAR(green1, expected[1], 1e-6) << "GL_GREEN";
  }
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
}

// The final conversion of a read masks an index to the bits of the type
// asked for (none for GL_FLOAT), not to the buffer's; a negative index
// keeps its sign as GL_FLOAT.
TEST_P(IndexPixels, IndexReadsKeepTheBitsOfTheirType) {
  glClearIndex(200);
  glClearStencil(8);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  for (Transfer t : kTransfers) {
    expectReadsOfEveryType(GL_COLOR_INDEX, 200, t);
    if (stencilBits > 0) expectReadsOfEveryType(GL_STENCIL_INDEX, 8, t);
  }
  // Through the I_TO_I map: 200 -> 1000 read as a short keeps 1000.
  std::vector<GLuint> map(256);
  for (size_t k = 0; k < map.size(); ++k) map[k] = GLuint(5 * k);
  glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 256, map.data());
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
  GLushort mapped = 0;
  glReadPixels(3, 3, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_SHORT, &mapped);
  EXPECT_EQ(mapped, 1000) << "through the map";
  // GL_BITMAP keeps bit 0: 200 (0xC8) reads 0 and 201 reads 1.
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  for (int index : {200, 201}) {
    glClearIndex(float(index));
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte bits = 0x55;
    glReadPixels(3, 3, 1, 1, GL_COLOR_INDEX, GL_BITMAP, &bits);
    EXPECT_EQ(bits >> 7, index & 1) << "GL_BITMAP of " << index;
  }
}

// A colour-index window read as colours goes through the index-to-colour
// maps, with GL_MAP_COLOR off too.
TEST_P(IndexPixels, ColourReadsTakeTheIndexMaps) {
  glClearIndex(3);
  glClear(GL_COLOR_BUFFER_BIT);
  expectColourReadsThroughTheMaps();
}

// Index 0x35 over 0xA5: glDrawPixels and glCopyPixels take the index logic
// op and the index mask as glRectf does.
TEST_P(IndexPixels, PixelRectanglesTakeTheIndexLogicOpAndMask) {
  constexpr int kSource = 0x35, kDestination = 0xA5;
  struct Op {
    GLenum op;
    int expected;
  };
  const Op ops[] = {{GL_XOR, 0x90}, {GL_AND, 0x25}, {GL_OR, 0xB5}, {GL_INVERT, 0x5A}, {GL_COPY, 0x35}};
  for (const Op &op : ops)
    for (int how = 0; how < 3; ++how) {
      static const char *const hows[] = {"glRectf", "glDrawPixels", "glCopyPixels"};
      glDisable(GL_INDEX_LOGIC_OP);
      glClearIndex(kDestination);
      glClear(GL_COLOR_BUFFER_BIT);
      // The copy's source: the source index at (2, 2).
      rasterAt(2, 2);
      const GLubyte source = kSource;
      glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &source);
      glEnable(GL_INDEX_LOGIC_OP);
      glLogicOp(op.op);
      rasterAt(10, 10);
      if (how == 0) {
        glIndexi(kSource);
        glRectf(-1, -1, 1, 1);
      } else if (how == 1) {
        const GLubyte image[4] = {kSource, kSource, kSource, kSource};
        glDrawPixels(2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, image);
      } else {
        glCopyPixels(2, 2, 1, 1, GL_COLOR);
      }
      EXPECT_EQ(indexAt(10, 10), op.expected) << hows[how] << ", logic op 0x" << std::hex << op.op;
    }
  // The index mask under a logic op: XOR reaches the low nibble only.
  glIndexMask(0x0F);
  glLogicOp(GL_XOR);
  rasterAt(12, 12);
  const GLubyte image = kSource;
  glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &image);
  EXPECT_EQ(indexAt(12, 12), (kDestination & 0xF0) | ((kSource ^ kDestination) & 0x0F)) << "mask 0x0F";
}

INSTANTIATE_TEST_SUITE_P(Configurations, IndexPixels, ::testing::ValuesIn(indexWindowConfigs()), stackConfigName);

// An overlay layer context (8 index bits) over an RGBA window, at 32 and 8
// bits: glDrawPixels of an index through the shift and offset reaches the
// overlay at the raster position, and nothing around it.
class OverlayDrawPixels : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel)); }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    overlay_ = wglCreateLayerContext(window_.dc, 1);
    ASSERT_NE(overlay_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window_.dc, overlay_));
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  void TearDown() override {
    if (overlay_) {
      wglMakeCurrent(nullptr, nullptr);
      EXPECT_TRUE(wglDeleteContext(overlay_));
    }
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
  HGLRC overlay_ = nullptr;
};

TEST_P(OverlayDrawPixels, DrawPixelsWritesTheOverlay) {
  glClearIndex(4);
  glClear(GL_COLOR_BUFFER_BIT);
  glRasterPos2f(20.5f, 20.5f);
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  ASSERT_TRUE(valid);
  glPixelTransferi(GL_INDEX_SHIFT, 1);
  glPixelTransferi(GL_INDEX_OFFSET, 1);
  const GLubyte image[2] = {1, 2};
  glDrawPixels(2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, image);
  EXPECT_EQ(indexAt(20, 20), 3);
  EXPECT_EQ(indexAt(21, 20), 5);
  EXPECT_EQ(indexAt(22, 20), 4) << "past the image";
  EXPECT_EQ(indexAt(20, 21), 4) << "above the image";
  // Copied through the same transfer under XOR onto the clear index.
  glEnable(GL_INDEX_LOGIC_OP);
  glLogicOp(GL_XOR);
  glRasterPos2i(5, 5);
  glCopyPixels(20, 20, 2, 1, GL_COLOR);
  EXPECT_EQ(indexAt(5, 5), ((3 << 1) + 1) ^ 4);
  EXPECT_EQ(indexAt(6, 5), ((5 << 1) + 1) ^ 4);
}

// The overlay's indexes read like the main plane's: as every type (a
// negative one keeps its sign as GL_FLOAT) and as colours through the maps;
// and the RGBA window's stencil read as every type.
TEST_P(OverlayDrawPixels, ReadsKeepTheSignAndTakeTheMaps) {
  glClearIndex(200);
  glClear(GL_COLOR_BUFFER_BIT);
  for (Transfer t : kTransfers) expectReadsOfEveryType(GL_COLOR_INDEX, 200, t);
  glClearIndex(3);
  glClear(GL_COLOR_BUFFER_BIT);
  expectColourReadsThroughTheMaps();

  ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glClearStencil(8);
  glClear(GL_STENCIL_BUFFER_BIT);
  for (Transfer t : kTransfers) expectReadsOfEveryType(GL_STENCIL_INDEX, 8, t);
  glClearStencil(5);
  glClear(GL_STENCIL_BUFFER_BIT);
  expectReadsOfEveryType(GL_STENCIL_INDEX, 5, {0, -10});
}

// Fogged lines, a strip and points in the overlay, drawn after the edge
// flag went off: each draws its 30, 30 and 2 pixels, in every round.
TEST_P(OverlayDrawPixels, FoggedLinesIgnoreTheEdgeFlag) {
  auto segment = [](GLenum primitive, float y) {
    glBegin(primitive);
    glVertex2f(5.5f, y);
    glVertex2f(35.5f, y + 5);
    glEnd();
  };
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_INDEX, 0);
  for (int round = 0; round < 3; ++round) {
    glClearIndex(4);
    glClear(GL_COLOR_BUFFER_BIT);
    glEdgeFlag(round == 0 ? GL_TRUE : GL_FALSE);
    glEnable(GL_FOG);
    glIndexi(9);
    segment(GL_LINES, 2.5f);
    segment(GL_LINE_STRIP, 12.5f);
    segment(GL_POINTS, 22.5f);
    glDisable(GL_FOG);
    std::vector<GLubyte> pixels(size_t(kWidth * kHeight));
    glReadPixels(0, 0, kWidth, kHeight, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 9), 30 + 30 + 2) << "round " << round;
  }
  glEdgeFlag(GL_TRUE);
}

std::vector<StackConfig> overlayConfigs() {
  std::vector<StackConfig> out;
  for (int bits : {32, 8})
    for (bool chip : {true, false})
      for (bool pipeline : {false, true}) out.push_back({pipeline, chip, bits});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Configurations, OverlayDrawPixels, ::testing::ValuesIn(overlayConfigs()), stackConfigName);

} // namespace
} // namespace index_pixels_test

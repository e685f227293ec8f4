// Depth images and colour-index images through the whole stack, in
// device-direct and in pipeline mode. A depth image goes from the device
// module through the kernel module's pixel pass (unpack, depth scale and
// bias) and back to the board as depth points, which the board's pixel
// engine tests and writes like any fragment: the depth function decides
// which land, the depth mask and a disabled depth test keep the depth plane,
// and the raster colour goes to the colour buffer. Colour indexes drawn into
// an RGBA window go through the pixel maps.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace pixel_depth_test {
namespace {

constexpr int kW = 7, kH = 3; // an odd width: one short packet ends each row
constexpr int kAtX = 20, kAtY = 30;

class PixelDepth : public ModeStack {
 protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits_);
    glClearColor(0, 0, 0, 0);
    glClearDepth(kCleared);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    step_ = 1.0 / std::ldexp(1.0, depthBits_);
  }

  static void rasterAt(int x, int y) { glRasterPos2f(float(x) + 0.25f, float(y) + 0.25f); }

  // The depth buffer one pixel around the image, rows upward.
  std::vector<float> depthAround() {
    std::vector<float> out(size_t((kW + 2) * (kH + 2)), -1.0f);
    glReadPixels(kAtX - 1, kAtY - 1, kW + 2, kH + 2, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
    return out;
  }
  std::vector<uint8_t> rgbaAround() {
    std::vector<uint8_t> out(size_t(4 * (kW + 2) * (kH + 2)), 0xCD);
    glReadPixels(kAtX - 1, kAtY - 1, kW + 2, kH + 2, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

  // Compares the depth around the image: inside(i) gives the expected depth
  // of image pixel i, the border keeps the cleared depth.
  template <typename F> std::string depthMismatches(const std::vector<float> &got, F inside) {
    std::ostringstream wrong;
    for (int y = 0; y < kH + 2; ++y)
      for (int x = 0; x < kW + 2; ++x) {
        const bool in = x >= 1 && x <= kW && y >= 1 && y <= kH;
        const double expect = in ? inside((y - 1) * kW + (x - 1)) : kCleared;
        const float value = got[size_t(y * (kW + 2) + x)];
        if (std::fabs(value - expect) > 2 * step_)
          wrong << " (" << x - 1 << "," << y - 1 << ")=" << value << " not " << expect;
      }
    return wrong.str();
  }

  static constexpr double kCleared = 0.5;
  GLint depthBits_ = 0;
  double step_ = 0;
};

// Image pixel i's depth: spread over [0, 1] with both ends.
double depthOf(int i) { return i == 0 ? 0.0 : i == kW * kH - 1 ? 1.0 : std::fmod(0.137 * i + 0.05, 1.0); }

TEST_P(PixelDepth, DepthImagesRoundTripAsFloatUnsignedShortAndUnsignedInt) {
  ASSERT_GT(depthBits_, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  std::vector<float> floats(kW * kH);
  std::vector<uint16_t> shorts(kW * kH);
  std::vector<uint32_t> words(kW * kH);
  for (int i = 0; i < kW * kH; ++i) {
    floats[size_t(i)] = float(depthOf(i));
    shorts[size_t(i)] = uint16_t(std::lround(depthOf(i) * 65535.0));
    words[size_t(i)] = uint32_t(std::llround(depthOf(i) * 4294967295.0));
  }
  struct Case {
    const char *name;
    GLenum type;
    const void *data;
  } cases[] = {{"GL_FLOAT", GL_FLOAT, floats.data()},
               {"GL_UNSIGNED_SHORT", GL_UNSIGNED_SHORT, shorts.data()},
               {"GL_UNSIGNED_INT", GL_UNSIGNED_INT, words.data()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_DEPTH_BUFFER_BIT);
    rasterAt(kAtX, kAtY);
    glDrawPixels(kW, kH, GL_DEPTH_COMPONENT, c.type, c.data);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    // What the image holds: short depths are depthOf rounded to 1/65535.
    const auto drawn = [&](int i) {
      return c.type == GL_UNSIGNED_SHORT ? shorts[size_t(i)] / 65535.0 : depthOf(i);
    };
    EXPECT_EQ(depthMismatches(depthAround(), drawn), "");

    // Read back in the drawn type.
    std::vector<uint32_t> read(kW * kH, 0xCDCDCDCD);
    glReadPixels(kAtX, kAtY, kW, kH, GL_DEPTH_COMPONENT, c.type, read.data());
    for (int i = 0; i < kW * kH; ++i) {
      double got = 0;
      if (c.type == GL_FLOAT) got = reinterpret_cast<const float *>(read.data())[i];
      else if (c.type == GL_UNSIGNED_SHORT) got = reinterpret_cast<const uint16_t *>(read.data())[i] / 65535.0;
      else got = read[size_t(i)] / 4294967295.0;
      EXPECT_NEAR(got, drawn(i), 2 * step_ + (c.type == GL_UNSIGNED_SHORT ? 1.0 / 65535.0 : 0.0)) << "pixel " << i;
    }
  }
}

TEST_P(PixelDepth, WideRowsAndTheDepthTransferLandWhereTheImageIs) {
  // A row of 12 points goes as a packet of four points and packets of five
  // and one; depth scale 2 and bias -0.25 clamp at both ends.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  constexpr int w = 12;
  std::vector<float> image(w * 2);
  for (int i = 0; i < w * 2; ++i) image[size_t(i)] = float(i) / float(w * 2 - 1);
  glPixelTransferf(GL_DEPTH_SCALE, 2.0f);
  glPixelTransferf(GL_DEPTH_BIAS, -0.25f);
  rasterAt(kAtX, kAtY);
  glDrawPixels(w, 2, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
  glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
  glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  std::vector<float> read(size_t((w + 1) * 3), -1.0f);
  glReadPixels(kAtX, kAtY, w + 1, 3, GL_DEPTH_COMPONENT, GL_FLOAT, read.data());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x <= w; ++x) {
      const bool in = x < w && y < 2;
      const double expect = in ? std::clamp(2.0 * image[size_t(y * w + x)] - 0.25, 0.0, 1.0) : kCleared;
      EXPECT_NEAR(read[size_t(y * (w + 1) + x)], expect, 2 * step_) << "at " << x << "," << y;
    }
}

TEST_P(PixelDepth, ZoomedDepthImagesCoverTheirZoomedRectangle) {
  // Each source pixel becomes a 2 x 2 block; the stage between the kernel's
  // pass and the points holds the zoomed image.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  const GLfloat image[3 * 2] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.8f};
  glPixelZoom(2.0f, 2.0f);
  rasterAt(kAtX, kAtY);
  glDrawPixels(3, 2, GL_DEPTH_COMPONENT, GL_FLOAT, image);
  glPixelZoom(1.0f, 1.0f);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  std::vector<float> read(size_t(7 * 5), -1.0f);
  glReadPixels(kAtX, kAtY, 7, 5, GL_DEPTH_COMPONENT, GL_FLOAT, read.data());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const double expect = x < 6 && y < 4 ? image[(y / 2) * 3 + x / 2] : kCleared;
      EXPECT_NEAR(read[size_t(y * 7 + x)], expect, 2 * step_) << "at " << x << "," << y;
    }
}

TEST_P(PixelDepth, CopiedDepthLandsAtTheRasterPosition) {
  // The get stage reads the depth rectangle, the points draw it again.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  std::vector<float> image(kW * kH);
  for (int i = 0; i < kW * kH; ++i) image[size_t(i)] = float(depthOf(i));
  rasterAt(kAtX, kAtY);
  glDrawPixels(kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
  rasterAt(kAtX + 20, kAtY + 10);
  glCopyPixels(kAtX, kAtY, kW, kH, GL_DEPTH);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  std::vector<float> read(size_t(kW * kH), -1.0f);
  glReadPixels(kAtX + 20, kAtY + 10, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, read.data());
  for (int i = 0; i < kW * kH; ++i) EXPECT_NEAR(read[size_t(i)], depthOf(i), 2 * step_) << "pixel " << i;
}

TEST_P(PixelDepth, TheDepthFunctionDecidesWhichPointsLandInTheRasterColour) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glColor3ub(200, 40, 10);
  rasterAt(kAtX, kAtY); // the raster colour is the current colour here
  std::vector<float> image(kW * kH);
  for (int i = 0; i < kW * kH; ++i) image[size_t(i)] = i % 2 ? 0.75f : 0.25f; // behind, in front
  glDrawPixels(kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(depthMismatches(depthAround(), [](int i) { return i % 2 ? kCleared : 0.25; }), "");
  const std::vector<uint8_t> rgba = rgbaAround();
  std::ostringstream wrong;
  for (int y = 0; y < kH + 2; ++y)
    for (int x = 0; x < kW + 2; ++x) {
      const bool in = x >= 1 && x <= kW && y >= 1 && y <= kH;
      const bool landed = in && ((y - 1) * kW + (x - 1)) % 2 == 0;
      const uint8_t *p = &rgba[size_t(4 * (y * (kW + 2) + x))];
      const std::array<int, 3> got{p[0], p[1], p[2]};
      const std::array<int, 3> expect = landed ? std::array<int, 3>{200, 40, 10} : std::array<int, 3>{0, 0, 0};
      if (got != expect) wrong << " (" << x - 1 << "," << y - 1 << ")";
    }
  EXPECT_EQ(wrong.str(), "") << "colour where the points passed, and only there";
}

TEST_P(PixelDepth, FogBlendsThePointColourByTheRasterDistance) {
  // Linear fog from 0 to 2 at eye distance 1: half way to the fog colour.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  const GLfloat fogColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  setLinearFog(2.0f, fogColour);
  glEnable(GL_FOG);
  glColor3f(1.0f, 0.0f, 0.0f);
  glRasterPos3f(float(kAtX) + 0.25f, float(kAtY) + 0.25f, -1.0f);
  const GLfloat depth[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  glDrawPixels(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
  glDisable(GL_FOG);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  GLubyte p[4] = {};
  glReadPixels(kAtX + 1, kAtY + 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_EQ(p[1], 0);
  EXPECT_NEAR(p[2], 128, 1);
}

TEST_P(PixelDepth, NoDepthIsWrittenWithoutTheDepthTestOrUnderAClosedDepthMask) {
  std::vector<float> image(kW * kH, 0.125f);
  glColor3ub(0, 255, 0);
  // Without the depth test the colour is written and the depth is not.
  glDisable(GL_DEPTH_TEST);
  rasterAt(kAtX, kAtY);
  glDrawPixels(kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
  EXPECT_EQ(depthMismatches(depthAround(), [](int) { return kCleared; }), "") << "depth test off";
  GLubyte centre[4] = {};
  glReadPixels(kAtX + 3, kAtY + 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
  EXPECT_EQ(centre[1], 255) << "the raster colour is drawn";
  // Under a closed depth mask the test runs and nothing is stored.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_FALSE);
  glDrawPixels(kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
  glDepthMask(GL_TRUE);
  EXPECT_EQ(depthMismatches(depthAround(), [](int) { return kCleared; }), "") << "depth mask closed";
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

TEST_P(PixelDepth, DepthImagesAreClippedToTheWindow) {
  // Half the image left of the window and its top rows above it.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  std::vector<float> image(size_t(8 * 4), 0.125f);
  glRasterPos2f(0.25f, float(kHeight - 2) + 0.25f);
  glBitmap(0, 0, 0, 0, -4.0f, 0.0f, nullptr); // moves the raster to x = -3.75, still valid
  glDrawPixels(8, 4, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  std::vector<float> corner(size_t(6 * 3), -1.0f);
  glReadPixels(0, kHeight - 3, 6, 3, GL_DEPTH_COMPONENT, GL_FLOAT, corner.data());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x < 4 && y >= 1; // image columns 4..7, rows 0..1
      EXPECT_NEAR(corner[size_t(y * 6 + x)], in ? 0.125 : kCleared, 2 * step_) << "at " << x << "," << y;
    }
}

// ---- Colour indexes into an RGBA window, through the pixel maps ----------

TEST_P(PixelDepth, ColourIndexImagesGoThroughTheIndexToRgbaMaps) {
  // Eight entries each; the index shift and offset come first.
  GLfloat red[8], green[8], blue[8], alpha[8];
  for (int i = 0; i < 8; ++i) {
    red[i] = float(i * 32) / 255.0f;
    green[i] = float(255 - i * 32) / 255.0f;
    blue[i] = float((i * 97) % 256) / 255.0f;
    alpha[i] = 1.0f;
  }
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 8, red);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 8, green);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 8, blue);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 8, alpha);
  struct Case {
    const char *name;
    GLint shift, offset;
  } cases[] = {{"plain", 0, 0}, {"offset 3", 0, 3}, {"shift 1", 1, 0}};
  GLubyte bytes[kW * kH];
  GLushort shorts[kW * kH];
  for (int i = 0; i < kW * kH; ++i) bytes[i] = GLubyte(i * 5 % 8), shorts[i] = GLushort(i * 5 % 8 + 8 * i);
  for (const Case &c : cases) {
    for (GLenum type : {GLenum(GL_UNSIGNED_BYTE), GLenum(GL_UNSIGNED_SHORT)}) {
      SCOPED_TRACE(std::string(c.name) + (type == GL_UNSIGNED_BYTE ? " / GL_UNSIGNED_BYTE" : " / GL_UNSIGNED_SHORT"));
      glClear(GL_COLOR_BUFFER_BIT);
      glPixelTransferi(GL_INDEX_SHIFT, c.shift);
      glPixelTransferi(GL_INDEX_OFFSET, c.offset);
      rasterAt(kAtX, kAtY);
      glDrawPixels(kW, kH, GL_COLOR_INDEX, type, type == GL_UNSIGNED_BYTE ? static_cast<const void *>(bytes)
                                                                        : static_cast<const void *>(shorts));
      ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
      const std::vector<uint8_t> rgba = rgbaAround();
      std::ostringstream wrong;
      for (int y = 0; y < kH + 2; ++y)
        for (int x = 0; x < kW + 2; ++x) {
          const bool in = x >= 1 && x <= kW && y >= 1 && y <= kH;
          std::array<int, 3> expect{0, 0, 0};
          if (in) {
            const int p = (y - 1) * kW + (x - 1);
            const int index = type == GL_UNSIGNED_BYTE ? bytes[p] : shorts[p];
            const int entry = ((index << c.shift) + c.offset) & 7; // the map's size masks the index
            expect = {entry * 32, 255 - entry * 32, (entry * 97) % 256};
          }
          const uint8_t *q = &rgba[size_t(4 * (y * (kW + 2) + x))];
          if (std::array<int, 3>{q[0], q[1], q[2]} != expect)
            wrong << " (" << x - 1 << "," << y - 1 << ")=" << int(q[0]) << "/" << int(q[1]) << "/" << int(q[2]);
        }
      EXPECT_EQ(wrong.str(), "");
    }
  }
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  // Reading colour indexes of an RGBA window is refused.
  GLuint index = 0;
  glReadPixels(kAtX, kAtY, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_INT, &index);
  EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_OPERATION));
}

INSTANTIATE_BOTH_MODES(PixelDepth);

} // namespace
} // namespace pixel_depth_test

// The demo's texture, pixel, evaluator and selection scenes, and the
// complete scene that draws them all over the lit objects blended in the
// accumulation buffer, run through the whole stack in device-direct and in
// pipeline mode: each object's pixels on the monitor are checked against a
// reference the test works out from the scene's data (the texture's
// quadrant colours where the cube's faces put them, the font's bits, the
// image, the surface's colour map where the patch projects, the tiles with
// the picked one lit up, the blend of the two frames' clear colours), and
// the scene's report against the selection hit and the pixel round trip.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "demo_run.h"
#include "demo_scene_layout.h"
#include "demo_session.h"
#include "slice_fixture.h"

namespace {

// ---- A little matrix arithmetic of our own, column-major as GL keeps it.

using Mat4 = std::array<double, 16>;
using Vec4 = std::array<double, 4>;

Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 mul(const Mat4 &a, const Mat4 &b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
  return r;
}

Vec4 times(const Mat4 &m, const Vec4 &v) {
  Vec4 r{};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k) r[size_t(row)] += m[size_t(k * 4 + row)] * v[size_t(k)];
  return r;
}

Mat4 translate(double x, double y, double z) {
  Mat4 m = identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

Mat4 rotateX(double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Mat4 rotateY(double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

Mat4 rotateZ(double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 frustum(double l, double r, double b, double t, double n, double f) {
  return {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
          0, 0, -2 * f * n / (f - n), 0};
}

Mat4 ortho(double l, double r, double b, double t, double n, double f) {
  return {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
          -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
}

// Window x and y of an object point through modelview, projection and a
// viewport.
struct WindowPoint {
  double x, y;
};
WindowPoint toWindow(const Mat4 &projection, const Mat4 &modelview, const DemoRect &viewport, const Vec4 &point) {
  const Vec4 clip = times(projection, times(modelview, point));
  return {viewport.x + (clip[0] / clip[3] + 1) * 0.5 * viewport.width,
          viewport.y + (clip[1] / clip[3] + 1) * 0.5 * viewport.height};
}

// ---- Colours

int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

int largestDifference(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift : {0, 8, 16}) largest = std::max(largest, std::abs(channel(a, shift) - channel(b, shift)));
  return largest;
}

uint32_t rgbOf(const double c[3]) {
  auto level = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return level(c[0]) << 16 | level(c[1]) << 8 | level(c[2]);
}

std::string hex(uint32_t rgb) {
  std::ostringstream out;
  out << "0x" << std::hex << rgb;
  return out.str();
}

// ---- The fixture: one scene's first frame in a fresh window, in the mode
// of the test's parameter, and the window as the monitor shows it.

class SceneObjects : public Slice, public ::testing::WithParamInterface<bool> {
protected:
  static constexpr int kWidth = 320, kHeight = 240;

  void run(const char *scene, uint32_t frames = 1) {
    DemoOptions options;
    options.frames = frames;
    options.windowWidth = kWidth;
    options.windowHeight = kHeight;
    options.pipeline = GetParam();
    std::string error;
    ASSERT_NE(demo_findScene(scene), nullptr) << scene;
    ASSERT_TRUE(demo_run(&ws, options, *demo_findScene(scene), &result, &error)) << error;
    ASSERT_EQ(result.sceneReports.size(), 1u);
    report = result.sceneReports[0];
    uint32_t width = 0, height = 0;
    pixels = demo_windowPixels(ws, &width, &height);
    ASSERT_EQ(width, uint32_t(kWidth));
    ASSERT_EQ(height, uint32_t(kHeight));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  void TearDown() override {
    if (ws.window) workstation_closeWindow(&ws);
    Slice::TearDown();
  }
  // Window pixel (x, y), y up from the bottom row, as 0x00RRGGBB.
  uint32_t at(int x, int y) const { return pixels[size_t(kHeight - 1 - y) * kWidth + size_t(x)]; }

  // The caption's glyphs: every set bit in the caption's colour, every
  // clear bit (and the column between glyphs) not.
  void expectCaption(int x0, int y0) {
    int set = 0;
    for (int i = 0; kDemoCaption[i]; ++i)
      for (int row = 0; row < kDemoGlyphHeight; ++row)
        for (int column = 0; column < kDemoGlyphAdvance; ++column) {
          const int x = x0 + i * kDemoGlyphAdvance + column, y = y0 + row;
          const bool bit = column < kDemoGlyphWidth && (demo_glyphRow(kDemoCaption[i], row) >> (4 - column) & 1);
          set += bit;
          if (bit)
            EXPECT_EQ(at(x, y), kDemoCaptionColour) << "'" << kDemoCaption[i] << "' row " << row << " column " << column;
          else
            EXPECT_NE(at(x, y), kDemoCaptionColour) << "'" << kDemoCaption[i] << "' row " << row << " column " << column;
        }
    EXPECT_GT(set, 100) << "the caption's glyphs have bits";
  }

  // The image exactly where it was drawn, and the scene's own read-back.
  void expectImage(int x0, int y0, uint32_t frames) {
    int wrong = 0;
    for (int y = 0; y < kDemoImageHeight; ++y)
      for (int x = 0; x < kDemoImageWidth; ++x)
        if (at(x0 + x, y0 + y) != demo_imagePixel(x, y) && wrong++ < 4)
          ADD_FAILURE() << "image pixel (" << x << ", " << y << "): " << hex(at(x0 + x, y0 + y)) << ", drawn "
                        << hex(demo_imagePixel(x, y));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(report.roundTrips, frames);
    EXPECT_EQ(report.exactRoundTrips, frames);
    EXPECT_EQ(report.pixelsDiffering, 0u);
  }

  // The cube's front-facing faces show each texture quadrant's colour
  // where the quadrant's centre lands.
  void expectTexturedCube(const DemoRect &viewport) {
    const DemoCubePose pose = demo_texturedCubePose(0);
    const double h = double(pose.half) * pose.nearPlane / pose.distance;
    const Mat4 projection = frustum(-h, h, -h, h, pose.nearPlane, pose.farPlane);
    const Mat4 modelview =
        mul(translate(0, 0, -pose.distance), mul(rotateX(pose.angleX), rotateY(pose.angleY)));
    int probed = 0;
    for (int face = 0; face < 6; ++face) {
      float c[4][3];
      demo_texturedCubeFace(face, c);
      // Front-facing and not seen edge-on: the outward normal (the face's
      // centre on this cube) must point well towards the eye at the origin.
      Vec4 normal{0, 0, 0, 0}, centre{0, 0, 0, 1};
      for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 3; ++a) normal[size_t(a)] += c[k][a] / 4.0, centre[size_t(a)] += c[k][a] / 4.0;
      const Vec4 n = times(modelview, normal), e = times(modelview, centre);
      const double toEye = -(n[0] * e[0] + n[1] * e[1] + n[2] * e[2]) /
                           std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * (e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
      if (toEye < 0.3) continue;
      for (const auto &[s, t] : {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
        Vec4 p{0, 0, 0, 1};
        for (int a = 0; a < 3; ++a) p[size_t(a)] = c[0][a] + s * (c[1][a] - c[0][a]) + t * (c[3][a] - c[0][a]);
        const WindowPoint w = toWindow(projection, modelview, viewport, p);
        const uint32_t want = demo_textureTexel(int(s * kDemoTextureSize), int(t * kDemoTextureSize));
        const uint32_t got = at(int(std::floor(w.x)), int(std::floor(w.y)));
        EXPECT_LE(largestDifference(got, want), 3)
            << "face " << face << " texture (" << s << ", " << t << ") at (" << w.x << ", " << w.y << "): "
            << hex(got) << ", texel " << hex(want);
        ++probed;
      }
    }
    EXPECT_EQ(probed, 12) << "three faces face the viewer";
  }

  // The surface's colour map where the patch projects: for probes inside
  // the patch, the pixel's centre is taken back to (u, v) on the patch by
  // Newton steps, and its colour is the colour map's there.
  void expectSurface(const DemoRect &viewport) {
    const DemoSurfacePose pose = demo_surfacePose(0);
    const Mat4 projection = ortho(-pose.half, pose.half, -pose.half, pose.half, -pose.half, pose.half);
    const Mat4 modelview = mul(rotateX(pose.tiltX), rotateZ(pose.spinZ));
    auto bernstein = [](int i, double t) {
      static const double kBinomial[4] = {1, 3, 3, 1};
      return kBinomial[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
    };
    auto surfaceAt = [&](double u, double v) {
      Vec4 p{0, 0, 0, 1};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          float q[3];
          demo_surfaceControlPoint(i, j, q);
          for (int a = 0; a < 3; ++a) p[size_t(a)] += bernstein(i, u) * bernstein(j, v) * q[a];
        }
      return toWindow(projection, modelview, viewport, p);
    };
    auto colourAt = [](double u, double v) {
      double c[3] = {};
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          float corner[4];
          demo_surfaceCornerColour(i, j, corner);
          const double weight = (i ? u : 1 - u) * (j ? v : 1 - v);
          for (int a = 0; a < 3; ++a) c[a] += weight * corner[a];
        }
      return rgbOf(c);
    };
    for (double u0 : {0.2, 0.5, 0.8})
      for (double v0 : {0.2, 0.5, 0.8}) {
        const WindowPoint w0 = surfaceAt(u0, v0);
        const double px = std::floor(w0.x) + 0.5, py = std::floor(w0.y) + 0.5;
        double u = u0, v = v0;
        for (int step = 0; step < 6; ++step) {
          const double h = 1e-4;
          const WindowPoint w = surfaceAt(u, v), wu = surfaceAt(u + h, v), wv = surfaceAt(u, v + h);
          const double a = (wu.x - w.x) / h, b = (wv.x - w.x) / h, c = (wu.y - w.y) / h, d = (wv.y - w.y) / h;
          const double det = a * d - b * c, ex = px - w.x, ey = py - w.y;
          u += (d * ex - b * ey) / det;
          v += (a * ey - c * ex) / det;
        }
        const uint32_t got = at(int(px), int(py)), want = colourAt(u, v);
        EXPECT_LE(largestDifference(got, want), 4)
            << "surface (" << u0 << ", " << v0 << ") at pixel (" << px << ", " << py << "): " << hex(got)
            << ", colour map " << hex(want);
      }
  }

  // The selection hit: two tiles under the pick point, the nearer the
  // second; its depth is the tile's window depth; the render pass shows it
  // lit up and the others in their colours where nothing covers them.
  void expectPick(const DemoRect &viewport, double depthFar) {
    ASSERT_TRUE(report.picked);
    EXPECT_EQ(report.hits, 2) << "the second and third tiles lie under the pick point";
    EXPECT_EQ(report.names, (std::vector<uint32_t>{kDemoTileGroupName, 2}));
    EXPECT_EQ(report.pickX, viewport.x + int(kDemoPickU * float(viewport.width)));
    EXPECT_EQ(report.pickY, viewport.y + int(kDemoPickV * float(viewport.height)));
    // ortho(0, 1, 0, 1, 0, 1): eye z -0.25 is window depth 0.25 of the range.
    const double want = -kDemoTiles[1].z * depthFar * 4294967295.0;
    EXPECT_NEAR(double(report.minDepth), want, 1e-5 * 4294967296.0);
    EXPECT_NEAR(double(report.maxDepth), want, 1e-5 * 4294967296.0);

    auto pixelAt = [&](double u, double v) {
      return at(viewport.x + int(u * viewport.width), viewport.y + int(v * viewport.height));
    };
    EXPECT_EQ(at(report.pickX, report.pickY), kDemoPickedColour);
    EXPECT_EQ(pixelAt(0.5, 0.8), kDemoPickedColour);
    EXPECT_EQ(pixelAt(0.15, 0.5), kDemoTiles[0].colour);
    EXPECT_EQ(pixelAt(0.85, 0.3), kDemoTiles[2].colour);
  }

  DemoResult result;
  DemoSceneReport report;
  std::vector<uint32_t> pixels;
};

TEST_P(SceneObjects, TexturedCubeShowsItsQuadrantsOnEveryFaceItTurnsToTheViewer) {
  run("textures");
  expectTexturedCube(demo_soloLayout(kWidth, kHeight).texturedCube);
}

TEST_P(SceneObjects, CaptionBitsAndImageLandWhereDrawnAndTheImageReadsBackExactly) {
  run("pixels", 2);
  const DemoLayout layout = demo_soloLayout(kWidth, kHeight);
  expectCaption(layout.captionX, layout.captionY);
  expectImage(layout.imageX, layout.imageY, 2);
}

TEST_P(SceneObjects, SurfaceShowsItsColourMapWhereThePatchProjects) {
  run("eval");
  expectSurface(demo_soloLayout(kWidth, kHeight).surface);
}

TEST_P(SceneObjects, SelectionPicksTheNearerOfTwoTilesAndTheRenderPassLightsItUp) {
  run("pick");
  expectPick(demo_soloLayout(kWidth, kHeight).tiles, 1.0);
}

TEST_P(SceneObjects, CompleteSceneDrawsEveryObjectOverTheBlendOfTwoFrames) {
  run("complete");
  const DemoLayout layout = demo_completeLayout(kWidth, kHeight);
  {
    SCOPED_TRACE("textured cube");
    expectTexturedCube(layout.texturedCube);
  }
  {
    SCOPED_TRACE("caption");
    expectCaption(layout.captionX, layout.captionY);
  }
  {
    SCOPED_TRACE("image");
    expectImage(layout.imageX, layout.imageY, 1);
  }
  {
    SCOPED_TRACE("surface");
    expectSurface(layout.surface);
  }
  {
    SCOPED_TRACE("tiles");
    expectPick(layout.tiles, kDemoOverlayDepthFar);
  }
  // The background left of the lit objects is half the previous frame's
  // clear colour (frame 15 of the cycle: 0.4, 0.15, 0.15) and half this
  // one's (0.1, 0.15, 0.35), within a level of the 16-bit buffer's rounding.
  EXPECT_EQ(report.accumulatedFrames, 1u);
  const double previous[3] = {0.4, 0.15, 0.15}, current[3] = {0.1, 0.15, 0.35};
  const uint32_t a = rgbOf(previous), b = rgbOf(current);
  for (const int y : {kHeight / 2 - 10, kHeight / 2, kHeight / 2 + 10}) {
    const uint32_t got = at(2, y);
    for (int shift : {0, 8, 16})
      EXPECT_LE(std::abs(2 * channel(got, shift) - channel(a, shift) - channel(b, shift)), 3)
          << "(2, " << y << "): " << hex(got) << ", halfway between " << hex(a) << " and " << hex(b);
  }
}

// Two simulated processes draw the textured cube at once: each defines its
// own texture under its own process id, and each window shows it.
TEST_P(SceneObjects, TwoProcessesEachShowTheirOwnTexture) {
  DemoOptions options;
  options.processes = 2;
  options.frames = 1;
  options.windowWidth = kWidth;
  options.windowHeight = kHeight;
  options.pipeline = GetParam();
  options.desktop = false;
  std::vector<uint32_t> screen;
  DemoSession session;
  std::string error;
  ASSERT_TRUE(demo_runSession(&ws, options, *demo_findScene("textures"), &session,
                              [&](const std::vector<HWND> &) { screen = demo_screenPixels(ws); }, &error))
      << error;
  ASSERT_EQ(session.processes.size(), 2u);
  EXPECT_EQ(session.after, session.before);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("window " + std::to_string(i + 1));
    const RECT &r = session.processes[i].window;
    pixels.assign(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels[size_t(y) * kWidth + size_t(x)] = screen[size_t(r.top + y) * ws.screenWidth + size_t(r.left + x)];
    expectTexturedCube(demo_soloLayout(kWidth, kHeight).texturedCube);
  }
}

// In a window smaller than the image every object still draws without an
// error; the image, partly outside, is not read back.
TEST_P(SceneObjects, TinyWindowDrawsWithoutErrorsAndReadsNoImageBack) {
  DemoOptions options;
  options.frames = 2;
  options.windowWidth = 24;
  options.windowHeight = 20;
  options.pipeline = GetParam();
  std::string error;
  ASSERT_TRUE(demo_run(&ws, options, *demo_findScene("complete"), &result, &error)) << error;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_EQ(result.sceneReports.size(), 1u);
  EXPECT_EQ(result.sceneReports[0].roundTrips, 0u);
  EXPECT_TRUE(result.sceneReports[0].picked);
  EXPECT_EQ(result.sceneReports[0].accumulatedFrames, 2u);
  EXPECT_GT(result.board.fragmentsDrawn, 0u);
}

// The summary has a line for each result the scene reported.
TEST_P(SceneObjects, SummaryReportsTheRoundTripTheHitAndTheBlend) {
  run("complete", 2);
  DemoOptions options;
  options.windowWidth = kWidth;
  options.windowHeight = kHeight;
  char *buffer = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buffer, &size);
  demo_printSummary(out, ws, options, result);
  std::fclose(out);
  const std::string text(buffer, size);
  free(buffer);
  const DemoRect &tiles = demo_completeLayout(kWidth, kHeight).tiles;
  const std::string pick = "selection: 2 hits at " + std::to_string(tiles.x + int(kDemoPickU * float(tiles.width))) +
                           "," + std::to_string(tiles.y + int(kDemoPickV * float(tiles.height))) +
                           "; picked names 100 2, depth 0.125000 to 0.125000\n";
  for (const std::string &line : {std::string("pixel round trip (glDrawPixels, then glReadPixels): exact in 2 of 2 frames (exact: "
                                               "glReadPixels returned every pixel as glDrawPixels drew it)\n"),
                                   pick, std::string("accumulation buffer: 2 frames blended from two passes")})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, SceneObjects, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Pipeline" : "DeviceDirect";
                         });

} // namespace

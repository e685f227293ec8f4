// The image actions through the whole stack: a window of bands is read into
// an image, painted over, and the image drawn back, by the host program's
// scene files on the booted workstation. With a 32-bit display and "Fast
// Readback" on, colours and depths go through the board's surfaces; with
// "Fast Readback" off colours go row by row and depths still through the
// surfaces; on an 8-bit display everything goes row by row. The rectangle
// action's own pixels are checked here too. (In pipeline
// mode the device module answers the plug-in's hardware-buffer probe with
// none, and the host gets no device at all.)
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "heidi_session.h"
#include "support/temp_registry.h"

namespace {

constexpr int kWidth = 100, kHeight = 80;
constexpr uint32_t kPaint = 0x0000FF, kProbe = 0xFF00FF;
constexpr int kProbeDepth = 4000000;

// Bands of rows (GL's upward rows, lowest first) of uneven heights, each with
// its colour and depth, and a bar of columns in front of them: no band and
// no column looks like its mirror image. A near band lies in front of the
// probe, a far one behind it. A grey band lies between 3-3-2 steps.
struct Band {
  int y0, y1;
  uint32_t color;
  int z;
};
const Band kBands[] = {{0, 3, 0x00FF00, 1000},     {4, 12, 0xFFFF00, 9000000}, {13, 19, 0xFFFFFF, 2000},
                       {20, 34, 0xFF0000, 8000000}, {35, 40, 0x00FF00, 3000},   {41, 61, 0xFFFF00, 7000000},
                       {62, 66, 0xC0C0C0, 1500},    {67, 79, 0xFF0000, 6000000}};
constexpr int kBarX0 = 70, kBarX1 = 77, kBarZ = 2500;
constexpr uint32_t kBarColor = 0x00FFFF;

uint32_t at(const std::vector<uint32_t> &window, int x, int y, int width = kWidth) {
  return window[size_t(y) * size_t(width) + size_t(x)];
}

// Whether the bands put a near depth at pixel (x, y).
bool nearAt(int x, int y) {
  if (x >= kBarX0 && x <= kBarX1)
    return kBarZ < kProbeDepth;
  for (const Band &b : kBands)
    if (y >= b.y0 && y <= b.y1)
      return b.z < kProbeDepth;
  return false;
}

std::string rgb(uint32_t c) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", c & 0xFFFFFF);
  return text;
}

std::string quad(int x0, int y0, int x1, int y1, int z) {
  const std::string zs = "," + std::to_string(z);
  return "polytriangle " + std::to_string(x0) + "," + std::to_string(y0) + zs + " " + std::to_string(x1) + "," +
         std::to_string(y0) + zs + " " + std::to_string(x0) + "," + std::to_string(y1) + zs + " " +
         std::to_string(x1) + "," + std::to_string(y1) + zs + "\n";
}

// The bands and the bar in a window of width x height (the bands cut off
// at its top, the bar left out when it lies past its right edge).
// Double-buffered unless doubleBuffering is false.
std::string bands(bool fastReadback, int width = kWidth, int height = kHeight, bool doubleBuffering = true) {
  std::string scene = "window " + std::to_string(width) + " " + std::to_string(height) + "\nbuffer_depth 24\n" +
                      "fast_readback " + (fastReadback ? "1" : "0") + "\ndouble_buffering " +
                      (doubleBuffering ? "1" : "0") + "\n";
  for (const Band &b : kBands)
    scene += "color " + rgb(b.color) + "\n" + quad(0, b.y0, width, b.y1 + 1, b.z);
  scene += "color " + rgb(kBarColor) + "\n" + quad(kBarX0, 0, kBarX1 + 1, height, kBarZ);
  return scene;
}

// Paints the whole window blue at the far end of the depth range (the
// rectangle's corners lie on pixel edges: its far edges reach past the window).
std::string paintOver(int width = kWidth, int height = kHeight) {
  return "color " + rgb(kPaint) + "\nrectangle 0 " + std::to_string(width) + " 0 " + std::to_string(height) + "\n";
}

// A rectangle from its top-left pixel (x1, y1) to its bottom-right one.
struct Rect {
  int x1, y1, x2, y2;
  bool holds(int x, int y) const { return x >= x1 && x <= x2 && y <= y1 && y >= y2; }
  std::string operator()() const {
    return std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " + std::to_string(y2);
  }
};

enum class Display { Fast32, RowsForColor32, Rows8 };
void PrintTo(Display display, std::ostream *out) {
  const char *const names[] = {"fast, 32 bits", "rows for colour, 32 bits", "rows, 8 bits"};
  *out << names[int(display)];
}

class HeidiImageStack : public ::testing::TestWithParam<Display> {
protected:
  bool fastReadback() const { return GetParam() != Display::RowsForColor32; }
  // The window after scene (and the resized scenes after it, the last one
  // width x height), as the monitor shows it, 0xRRGGBB by (x, y) in GL's rows.
  std::vector<uint32_t> play(const std::string &scene, const std::vector<std::string> &resized = {},
                             int width = kWidth, int height = kHeight) {
    HeidiSessionOptions options;
    options.sceneText = scene;
    options.resizedScenes = resized;
    options.displayBits = GetParam() == Display::Rows8 ? 8 : 32;
    HeidiSessionResult result;
    std::string error;
    EXPECT_TRUE(heidi_runSession(options, &result, &error)) << error;
    EXPECT_EQ(result.messageBoxes, 0);
    std::vector<uint32_t> window(size_t(width) * size_t(height), 0xDEAD);
    if (result.pixelsWidth != uint32_t(width) || result.pixelsHeight != uint32_t(height)) {
      ADD_FAILURE() << "the window shows " << result.pixelsWidth << " x " << result.pixelsHeight;
      return window;
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        window[size_t(y) * size_t(width) + size_t(x)] =
            result.pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)] & 0xFFFFFF;
    return window;
  }
  // The paint and the probe as the monitor shows them. Both are whole
  // channels, which 3-3-2 keeps: the 8-bit display shows them unchanged
  // (the kernel module loads the RGB window's colour map, not the plug-in).
  void learnShownColors() {
    const std::vector<uint32_t> halves =
        play("window " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\ncolor " + rgb(kPaint) +
             "\nrectangle 0 50 0 80\ncolor " + rgb(kProbe) + "\nrectangle 50 100 0 80\n");
    paint_ = halves[10];
    probe_ = halves[90];
    EXPECT_EQ(rgb(paint_), rgb(kPaint));
    EXPECT_EQ(rgb(probe_), rgb(kProbe));
  }
  // Every pixel of a window of width x height against expected(x, y);
  // stops at the first few differences.
  template <typename Expected>
  void expectWindow(const std::vector<uint32_t> &window, const Expected &expected, int width = kWidth,
                    int height = kHeight) {
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y)
      for (int x = 0; x < width && wrong < 5; ++x) {
        const size_t k = size_t(y) * size_t(width) + size_t(x);
        const uint32_t want = expected(x, y);
        if (window[k] != want) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << rgb(window[k]) << ", not " << rgb(want);
        }
      }
  }

  lark_test::TempRegistry registry_;
  uint32_t paint_ = kPaint, probe_ = kProbe;
};

// On the 8-bit display the window keeps 3-3-2 colours: a row read widens
// them and drawing the rows back must store the same 3-3-2 bytes, so the
// monitor shows exactly what it showed before.
class HeidiColourImageStack : public HeidiImageStack {};
class HeidiDepthImageStack : public HeidiImageStack {};

// Rectangles touching the top row, the bottom row, neither, and the whole window.
const Rect kRects[] = {{5, 79, 44, 60}, {60, 17, 89, 0}, {10, 45, 75, 21}, {0, 79, 99, 0}};

// Fast colour images stand for the saved rectangle: the memory they were
// handed holds nothing of it, so drawing one back must restore the
// rectangle where it was read, not its mirror about the window's middle.
TEST_P(HeidiColourImageStack, AColourImageDrawnBackRestoresItsRectangleExactly) {
  learnShownColors();
  const std::vector<uint32_t> alone = play(bands(fastReadback()));
  for (const Rect &r : kRects) {
    SCOPED_TRACE(r());
    const std::vector<uint32_t> window =
        play(bands(fastReadback()) + "read_color_image saved " + r() + "\n" + paintOver() + "draw_image saved\n");
    expectWindow(window, [&](int x, int y) { return r.holds(x, y) ? at(alone, x, y) : paint_; });
  }
}

// Depths drawn back decide what a probe drawn afterwards hides: inside the
// rectangle the near bands hide it again, everywhere else it shows.
TEST_P(HeidiDepthImageStack, ADepthImageDrawnBackRestoresItsRectangle) {
  learnShownColors();
  for (const Rect &r : kRects) {
    SCOPED_TRACE(r());
    const std::vector<uint32_t> window =
        play(bands(fastReadback()) + "read_depth_image saved " + r() + "\n" + paintOver() + "draw_image saved\n" +
             "color " + rgb(kProbe) + "\n" + quad(0, 0, kWidth, kHeight, kProbeDepth));
    expectWindow(window, [&](int x, int y) { return r.holds(x, y) && nearAt(x, y) ? paint_ : probe_; });
  }
}

// An image read before a larger read (which, on the fast path, takes a new
// block) still draws its own rectangle.
TEST_P(HeidiColourImageStack, AnEarlierImageDrawsItsOwnRectangleAfterALargerRead) {
  learnShownColors();
  const std::vector<uint32_t> alone = play(bands(fastReadback()));
  const Rect small{20, 50, 39, 30}, large{0, 79, 99, 0};
  const std::vector<uint32_t> window = play(bands(fastReadback()) + "read_color_image first " + small() +
                                            "\nread_color_image second " + large() + "\n" + paintOver() +
                                            "draw_image first\n");
  expectWindow(window, [&](int x, int y) { return small.holds(x, y) ? at(alone, x, y) : paint_; });
}

// A colour image of one row drawn back restores that row, as one of
// several rows does, at every buffer depth: a fast read's image holds no
// pixels, so drawing it as points would paint whatever its memory holds.
TEST_P(HeidiColourImageStack, AOneRowImageDrawnBackRestoresItsRowAtEveryBufferDepth) {
  learnShownColors();
  const Rect rows[] = {{10, 40, 59, 40}, {10, 41, 59, 40}};
  for (int depth : {1, 16, 24, 32})
    for (const Rect &r : rows) {
      SCOPED_TRACE("buffer depth " + std::to_string(depth) + ", rectangle " + r());
      const std::vector<uint32_t> window =
          play("window " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\nbuffer_depth " +
               std::to_string(depth) + "\nfast_readback " + (fastReadback() ? "1" : "0") +
               "\ncolor FF0000\nrectangle 0 99 0 79\nread_color_image R " + r() + "\n" + paintOver() +
               "draw_image R\nswap\n");
      expectWindow(window, [&](int x, int y) { return r.holds(x, y) ? 0xFF0000u : paint_; });
    }
}

// Rectangles reaching past the window's edges (64 x 48), starting above it
// or left of it: the part inside the window is read and drawn back, and
// nothing else changes. (A row drawn from a raster position left of the
// window is not drawn at all, so the rows of an image starting there come
// back only through the surfaces.)
const Rect kPastTheEdges[] = {{10, 60, 80, 5}, {30, 50, 70, -4}, {-5, 30, 20, 10}, {-3, 50, 70, -2}};
constexpr int kSmallWidth = 64, kSmallHeight = 48;

TEST_P(HeidiColourImageStack, AnImageStartingPastTheWindowsEdgeDrawsBackItsPartInTheWindow) {
  learnShownColors();
  const std::vector<uint32_t> alone = play(bands(fastReadback(), kSmallWidth, kSmallHeight), {}, kSmallWidth,
                                           kSmallHeight);
  for (const Rect &r : kPastTheEdges) {
    if (r.x1 < 0 && GetParam() != Display::Fast32)
      continue;
    SCOPED_TRACE(r());
    const std::vector<uint32_t> window =
        play(bands(fastReadback(), kSmallWidth, kSmallHeight) + "read_color_image saved " + r() + "\n" +
                 paintOver(kSmallWidth, kSmallHeight) + "draw_image saved\n",
             {}, kSmallWidth, kSmallHeight);
    expectWindow(
        window, [&](int x, int y) { return r.holds(x, y) ? at(alone, x, y, kSmallWidth) : paint_; }, kSmallWidth,
        kSmallHeight);
  }
}

// Depth images on the 32-bit display, where they always go through the
// surfaces.
class HeidiDepthSurfaceStack : public HeidiImageStack {};

TEST_P(HeidiDepthSurfaceStack, ADepthImageStartingPastTheWindowsEdgeDrawsBackItsPartInTheWindow) {
  learnShownColors();
  for (const Rect &r : kPastTheEdges) {
    SCOPED_TRACE(r());
    const std::vector<uint32_t> window =
        play(bands(fastReadback(), kSmallWidth, kSmallHeight) + "read_depth_image saved " + r() + "\n" +
                 paintOver(kSmallWidth, kSmallHeight) + "draw_image saved\n" + "color " + rgb(kProbe) + "\n" +
                 quad(0, 0, kSmallWidth, kSmallHeight, kProbeDepth),
             {}, kSmallWidth, kSmallHeight);
    expectWindow(
        window, [&](int x, int y) { return r.holds(x, y) && nearAt(x, y) ? paint_ : probe_; }, kSmallWidth,
        kSmallHeight);
  }
}

// The window changes size between two bindings of the device (64 x 48 to a
// smaller and to a larger one): an image read afterwards, drawn back after
// a fill, restores its rectangle where it lies in the window as it is now.
struct Resize {
  int width, height;
  Rect rect;
};
const Resize kResizes[] = {{32, 32, {4, 20, 19, 5}}, {96, 80, {10, 70, 60, 40}}, {96, 80, {50, 75, 95, 0}}};

TEST_P(HeidiColourImageStack, AnImageReadAfterTheWindowChangesSizeDrawsBackItsRectangle) {
  learnShownColors();
  for (const Resize &z : kResizes) {
    SCOPED_TRACE(std::to_string(z.width) + " x " + std::to_string(z.height) + ", rectangle " + z.rect());
    const std::string before = bands(fastReadback(), kSmallWidth, kSmallHeight);
    const std::vector<uint32_t> alone = play(before, {bands(fastReadback(), z.width, z.height)}, z.width, z.height);
    const std::vector<uint32_t> window =
        play(before,
             {bands(fastReadback(), z.width, z.height) + "read_color_image saved " + z.rect() + "\n" +
              paintOver(z.width, z.height) + "draw_image saved\n"},
             z.width, z.height);
    expectWindow(
        window, [&](int x, int y) { return z.rect.holds(x, y) ? at(alone, x, y, z.width) : paint_; }, z.width,
        z.height);
  }
}

// Windows that swap by exchange (FastBufferSwaps) as well as by copy, single-
// and double-buffered, with and without a change of size: a colour image
// drawn back restores its rectangle, which the monitor shows after the
// device's swap; on the fast path the surfaces move the buffer the device
// draws into, and the read leaves the window as it was.
TEST_P(HeidiColourImageStack, AColourImageDrawnBackRestoresItsRectangleUnderEitherSwapMethod) {
  const Rect r = kRects[2];
  const Resize &z = kResizes[1];
  for (const char *swaps : {"FALSE", "TRUE"}) {
    ASSERT_TRUE(registry_.setDriverSetting("FastBufferSwaps", swaps));
    learnShownColors();
    for (const bool doubleBuffering : {true, false}) {
      SCOPED_TRACE(std::string("FastBufferSwaps ") + swaps + (doubleBuffering ? ", double" : ", single") +
                   "-buffered");
      const std::string scene = bands(fastReadback(), kWidth, kHeight, doubleBuffering);
      const std::vector<uint32_t> alone = play(scene);
      expectWindow(play(scene + "read_color_image saved " + r() + "\n"),
                   [&](int x, int y) { return at(alone, x, y); });
      expectWindow(play(scene + "read_color_image saved " + r() + "\n" + paintOver() + "draw_image saved\n"),
                   [&](int x, int y) { return r.holds(x, y) ? at(alone, x, y) : paint_; });
      // Resized from 64 x 48.
      const std::string before = bands(fastReadback(), kSmallWidth, kSmallHeight, doubleBuffering);
      const std::string after = bands(fastReadback(), z.width, z.height, doubleBuffering);
      const std::vector<uint32_t> resized = play(before, {after}, z.width, z.height);
      expectWindow(
          play(before,
               {after + "read_color_image saved " + z.rect() + "\n" + paintOver(z.width, z.height) +
                "draw_image saved\n"},
               z.width, z.height),
          [&](int x, int y) { return z.rect.holds(x, y) ? at(resized, x, y, z.width) : paint_; }, z.width, z.height);
    }
  }
}

// The probe shows where the scene's depths lie behind it: inside the
// rectangle the depths drawn back hide it where the scene alone does.
TEST_P(HeidiDepthImageStack, ADepthImageReadAfterTheWindowChangesSizeDrawsBackItsRectangle) {
  learnShownColors();
  for (const Resize &z : kResizes) {
    SCOPED_TRACE(std::to_string(z.width) + " x " + std::to_string(z.height) + ", rectangle " + z.rect());
    const std::string before = bands(fastReadback(), kSmallWidth, kSmallHeight);
    const std::string probe = "color " + rgb(kProbe) + "\n" + quad(0, 0, z.width, z.height, kProbeDepth);
    const std::vector<uint32_t> alone = play(before, {bands(fastReadback(), z.width, z.height) + probe}, z.width,
                                             z.height);
    const std::vector<uint32_t> window =
        play(before,
             {bands(fastReadback(), z.width, z.height) + "read_depth_image saved " + z.rect() + "\n" +
              paintOver(z.width, z.height) + "draw_image saved\n" + probe},
             z.width, z.height);
    expectWindow(
        window,
        [&](int x, int y) { return z.rect.holds(x, y) && at(alone, x, y, z.width) != probe_ ? paint_ : probe_; },
        z.width, z.height);
  }
}

// The rectangle action covers its pixels from its first corner to its
// second, both included: its outline's vertical edges lie on pixel
// boundaries and light the columns at their coordinates (x1 and x2), as the
// horizontal edges light the rows y1 and y2; a background over the whole
// window paints its last column too. The one pixel left is (x2, y2), whose
// centre lies outside the fill: every outline edge through it ends or
// starts on its lower-left corner, which lies inside no pixel's diamond, so
// GL's diamond-exit rule lights it for none.
class HeidiRectangleStack : public HeidiImageStack {};

TEST_P(HeidiRectangleStack, ARectangleCoversTheColumnsAndRowsOfItsCorners) {
  learnShownColors();
  const Rect rects[] = {{10, 15, 20, 5}, {0, kHeight - 1, kWidth - 1, 0}};
  for (const Rect &r : rects) {
    SCOPED_TRACE(r());
    const std::vector<uint32_t> window =
        play("window " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\ncolor " + rgb(kProbe) +
             "\nrectangle 0 " + std::to_string(kWidth) + " 0 " + std::to_string(kHeight) + "\ncolor " + rgb(kPaint) +
             "\nrectangle " + std::to_string(r.x1) + " " + std::to_string(r.x2) + " " + std::to_string(r.y2) + " " +
             std::to_string(r.y1) + "\n");
    expectWindow(window, [&](int x, int y) { return r.holds(x, y) && !(x == r.x2 && y == r.y1) ? paint_ : probe_; });
  }
}

std::string displayName(const ::testing::TestParamInfo<Display> &info) {
  static const char *const names[] = {"Fast32", "RowsForColor32", "Rows8"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Displays, HeidiColourImageStack,
                         ::testing::Values(Display::Fast32, Display::RowsForColor32, Display::Rows8), displayName);
INSTANTIATE_TEST_SUITE_P(Displays, HeidiDepthImageStack,
                         ::testing::Values(Display::Fast32, Display::RowsForColor32, Display::Rows8), displayName);
INSTANTIATE_TEST_SUITE_P(Displays, HeidiDepthSurfaceStack, ::testing::Values(Display::Fast32, Display::RowsForColor32),
                         displayName);
INSTANTIATE_TEST_SUITE_P(Displays, HeidiRectangleStack, ::testing::Values(Display::Fast32, Display::Rows8),
                         displayName);

} // namespace

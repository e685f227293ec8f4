// Text and lines drawn by the board equal the engine's own drawing of the
// same calls; glyphs of every width class are read as whole words from the
// engine's padded glyph copies (the sanitizer build checks those reads).
#include <cstring>
#include <random>

#include "gdi_fixture.h"

namespace {

// Makes the same text and line calls on the screen and on a shadow bitmap, then compares the two
// inside a 400 by 240 region. SetUp gives both the same random pixels, so a stray write shows up
// as well as a missing one. A SlotRecorder on the device's hardware block notes which slots a call
// reached, which tells a drawing made by the board from one handed to the engine. Both surfaces
// gather the cases of a test, so a call on one needs its twin on the other before difference() is
// asked.
constexpr LONG kRegionWidth = 400, kRegionHeight = 240;

// One glyph: its bits record with random rows.
struct Glyph {
  std::vector<uint64_t> storage; // 8-byte aligned GLYPHBITS
  // Points into storage, so a copied Glyph would still refer to the first one's bits. The tests
  // keep glyphs in place and hand out the address of this member.
  GLYPHDEF def;
  Glyph(LONG width, LONG height, POINTL origin, uint32_t seed) {
    // A count of bytes: each row is padded to a whole byte, so a glyph 17 wide and 6 high takes
    // (17 + 7) / 8 = 3 bytes a row and 18 in all.
    size_t rows = size_t((width + 7) / 8 * height);
    // Adding 7 before the division rounds header plus rows up to whole 8-byte words, and the zero
    // fill leaves the spare bytes at the end defined.
    storage.assign((offsetof(GLYPHBITS, aj) + rows + 7) / 8, 0);
    auto *bits = reinterpret_cast<GLYPHBITS *>(storage.data());
    bits->ptlOrigin = origin;
    bits->sizlBitmap = SIZEL{width, height};
    std::mt19937 rng(seed);
    for (size_t i = 0; i < rows; ++i)
      bits->aj[i] = uint8_t(rng());
    def.pgb = bits;
  }
};

class TextLinesTest : public GdiBootTest {
protected:
  // The engine's drawing on a copy of the screen's top-left region.
  void SetUp() override {
    GdiBootTest::SetUp();
    startShadow();
  }
  // Makes a new shadow in the device's current bitmap format and copies a freshly randomized
  // screen region into it. It has to run again after a mode change, because the old shadow still
  // has the old format.
  void startShadow() {
    shadow_ = std::make_unique<EngBitmap>(1024, 768, device()->bitmapFormat);
    PixelView real = region();
    fillRandom(real, 99);
    // The bitmap is larger than the region, so its view is narrowed first; source and destination
    // then have the same size.
    PixelView copy = shadow_->pixels();
    copy.width = kRegionWidth;
    copy.height = kRegionHeight;
    copyPixels(copy, real);
  }
  PixelView region() {
    PixelView v = pixelsOf(screen());
    v.width = kRegionWidth;
    v.height = kRegionHeight;
    return v;
  }
  // Sees the region alone, so the coordinates used for drawing have to stay below 400 and 240 to
  // be checked. An empty string means the two agree.
  std::string difference() {
    PixelView copy = shadow_->pixels();
    copy.width = kRegionWidth;
    copy.height = kRegionHeight;
    return firstDifference(region(), copy);
  }
  std::unique_ptr<EngBitmap> shadow_;
};

TEST_F(TextLinesTest, TextOfEveryGlyphWidthEqualsTheEnginesText) {
  for (ULONG bits : {8u, 32u}) {
    // The first pass uses the mode already set and the shadow from SetUp; a change of mode makes
    // both stale.
    if (bits == 32) {
      ASSERT_TRUE(setMode(1024, 768, 32, 60));
      startShadow();
    }
    // Held by pointer so that each def keeps its address while the vector grows; positions stores
    // those addresses.
    std::vector<std::unique_ptr<Glyph>> glyphs;
    std::vector<GLYPHPOS> positions;
    LONG x = 12;
    // The widths add up to 364, and 13 gaps of one pixel take x from 12 to 389. The last glyph
    // starts at 318 and ends before 388, inside the background's right edge at 395.
    const LONG widths[] = {5, 8, 10, 16, 17, 20, 24, 25, 32, 33, 40, 64, 70};
    for (size_t i = 0; i < std::size(widths); ++i) {
      // Heights run from 4 to 22. The origin leaves three rows from the baseline down: glyph 8 is
      // 22 high on baseline 40 and covers rows 21 to 42, just inside the background's top at 20.
      LONG height = 4 + LONG(i * 7 % 19);
      glyphs.push_back(std::make_unique<Glyph>(widths[i], height, POINTL{LONG(i % 3), -height + 3}, uint32_t(i + 1)));
      positions.push_back(GLYPHPOS{HGLYPH(i), &glyphs.back()->def, POINTL{x, 40 + LONG(i % 4)}});
      x += widths[i] + 1;
    }
    // Fixed pitch: every glyph placed from the first by the advance.
    std::vector<std::unique_ptr<Glyph>> cells;
    std::vector<GLYPHPOS> fixed;
    for (uint32_t i = 0; i < 9; ++i) {
      cells.push_back(std::make_unique<Glyph>(12, 16, POINTL{1, -12}, 100 + i));
      fixed.push_back(GLYPHPOS{HGLYPH(i), &cells.back()->def, POINTL{0, 0}});
    }
    // Only this position counts; the others stay at 0,0 and follow from the advance. The ninth
    // cell lands at 200 + 8 * 14 = 312, reversed at 200 - 112 = 88, and vertically at 150 + 8 * 7
    // = 206, where cells 16 rows high overlap.
    fixed[0].ptl = POINTL{200, 150};
    // The clip cuts through glyphs: glyph 2 covers columns 29 to 38 and loses one at the left edge
    // of 30, glyph 11 covers 255 to 318 and is cut at 300, and glyph 12 lies wholly outside.
    RECTL background = {0, 20, 395, 90}, clipBounds = {30, 28, 300, 45}, opaque = {10, 25, 380, 60};
    // The engine reads extra rectangles up to an all-zero one, so the second entry is the
    // terminator.
    RECTL underline[2] = {{12, 48, 300, 50}, {0, 0, 0, 0}};
    RECTL fixedBackground = {60, 100, 330, 220};
    BRUSHOBJ *fore = keep(eng_createSolidBrush(bits == 8 ? 0xE5 : 0x00C08040)),
             *back = keep(eng_createSolidBrush(bits == 8 ? 0x1A : 0x00203040));
    const struct {
      std::vector<GLYPHPOS> *glyphs;
      RECTL background;
      ULONG charInc;
      FLONG accel;
      CLIPOBJ *clip;
      RECTL *opaque, *extra;
    } cases[] = {
        {&positions, background, 0, SO_HORIZONTAL, nullptr, &opaque, underline},
        {&positions, background, 0, SO_HORIZONTAL, keep(eng_createClip(nullptr, 0, &clipBounds)), &opaque, nullptr},
        {&fixed, fixedBackground, 14, SO_HORIZONTAL, nullptr, nullptr, nullptr},
        {&fixed, fixedBackground, 14, SO_HORIZONTAL | SO_REVERSED, nullptr, nullptr, nullptr},
        {&fixed, fixedBackground, 7, SO_VERTICAL, nullptr, nullptr, nullptr},
    };
    SlotRecorder recorder;
    // Installed after the mode is set, so it hooks the hardware block used in this pass, and
    // removed before the next mode change.
    recorder.install(&device()->hwBlock, true);
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << bits << " bpp, advance " << c.charInc << " accel " << c.accel);
      STROBJ *str = keep(eng_createString(c.glyphs->data(), ULONG(c.glyphs->size()), &c.background, c.charInc, c.accel));
      recorder.clear();
      ASSERT_TRUE(textOut(screen(), str, nullptr, c.clip, c.extra, c.opaque, fore, back, nullptr, 0x0D0D));
      ASSERT_TRUE(EngTextOut(shadow_->so, str, nullptr, c.clip, c.extra, c.opaque, fore, back, nullptr, 0x0D0D));
      // Both surfaces keep what earlier cases drew, so one mismatch can show again in later cases;
      // the first failing trace is the one to follow.
      EXPECT_EQ(difference(), "");
      EXPECT_EQ(recorder.count(5), 0u); // drawn by the board
      EXPECT_GT(recorder.count(17), 3u);
    }
    recorder.uninstall();
  }
}

TEST_F(TextLinesTest, AGlyphBelowTheBoundsIsCutAndOneAtTheirRightIsSkipped) {
  // The tall glyph covers rows 50 to 79 and the bounds end at 60, which leaves 10 rows. The wide
  // one starts at column 100, the exclusive right edge, so no column of it is inside.
  Glyph tall(8, 30, POINTL{0, 0}, 1), wide(9, 4, POINTL{0, 0}, 2);
  GLYPHPOS glyphs[2] = {{1, &tall.def, {20, 50}}, {2, &wide.def, {100, 50}}};
  RECTL background = {20, 50, 100, 60};
  STROBJ *str = keep(eng_createString(glyphs, 2, &background, 0, SO_HORIZONTAL));
  SlotRecorder recorder;
  recorder.install(&device()->hwBlock, false);
  BRUSHOBJ *fore = keep(eng_createSolidBrush(1));
  ASSERT_TRUE(textOut(screen(), str, nullptr, nullptr, nullptr, nullptr, fore, nullptr, nullptr, 0x0D0D));
  // The single 17 shows that the skipped glyph adds no call of its own. This is an ASSERT because
  // the second recorded call is read next.
  ASSERT_EQ(recorder.drawingSlots(), (std::vector<int>{18, 17, 19}));
  EXPECT_EQ(recorder.calls[1].rect.bottom - recorder.calls[1].rect.top, 10); // 30 rows cut to the bounds
}

TEST_F(TextLinesTest, LinesAndPathsEqualTheEnginesLines) {
  // Whole pixels in the 28.4 fixed point that GDI paths use: 10 becomes 160.
  auto fix = [](LONG v) { return FIX(v * 16); };
  std::vector<POINTFIX> points = {
      {fix(10), fix(10)}, {fix(90), fix(14)}, {fix(30), fix(80)},                                  // closed triangle
      {fix(150), fix(10)}, {fix(152), fix(120)}, {fix(260), fix(118)}, {fix(180), fix(30)}, {fix(390), fix(200)},
      {fix(5), fix(230)},                                                                          // open zigzag
      {fix(300), fix(100)}, {fix(301), fix(100)}, {fix(300), fix(101)},                            // tiny closed
  };
  // Splits the one point list into runs of 3, 6 and 3, which must add up to its 12 points.
  ULONG counts[3] = {3, 6, 3};
  BOOL closed[3] = {TRUE, FALSE, TRUE};
  PATHOBJ *path = keep(eng_createPath(points.data(), counts, closed, 3));
  RECTL bounds = {20, 12, 250, 200};
  CLIPOBJ *rect = keep(eng_createClip(nullptr, 0, &bounds));
  BRUSHOBJ *pen = keep(eng_createSolidBrush(0x00A5C3E7));
  SlotRecorder recorder;
  recorder.install(&device()->hwBlock, true);
  for (CLIPOBJ *clip : {static_cast<CLIPOBJ *>(nullptr), rect}) {
    for (MIX mix : {MIX(0x0D0D), MIX(0x0707)}) {
      SCOPED_TRACE(testing::Message() << (clip ? "clipped" : "unclipped") << " mix " << std::hex << mix);
      recorder.clear();
      ASSERT_TRUE(strokePath(screen(), path, clip, nullptr, pen, nullptr, nullptr, mix));
      ASSERT_TRUE(EngStrokePath(shadow_->so, path, clip, nullptr, pen, nullptr, nullptr, mix));
      // One call per subpath, clipped or not: the tiny triangle at column 300 lies beyond the
      // clip's right edge at 250 and is still counted.
      EXPECT_EQ(recorder.count(20), 3u);
      // The diagonals reach the region's corners. Row 200 is the clip's exclusive bottom edge, so
      // that line is wholly clipped away, and the last entry starts and ends on one pixel; each
      // still makes one slot call.
      const LONG ends[][4] = {{0, 0, 399, 239}, {399, 0, 0, 239}, {5, 200, 300, 200}, {100, 5, 100, 230}, {7, 7, 7, 7}};
      for (const auto &e : ends) {
        ASSERT_TRUE(lineTo(screen(), clip, pen, e[0], e[1], e[2], e[3], nullptr, mix));
        ASSERT_TRUE(EngLineTo(shadow_->so, clip, pen, e[0], e[1], e[2], e[3], nullptr, mix));
      }
      EXPECT_EQ(recorder.count(20), 3u + std::size(ends));
      EXPECT_EQ(recorder.count(5), 0u);
      EXPECT_EQ(difference(), "");
    }
  }
}

TEST_F(TextLinesTest, PathsTheBoardCannotDrawGoToTheEngine) {
  std::vector<POINTFIX> many;
  // Whole-pixel points from column 10 to 10 + 5 * 64 = 330, so the number of points is what sets
  // this path apart.
  for (LONG i = 0; i < 65; ++i)
    many.push_back(POINTFIX{FIX((10 + 5 * i) * 16), FIX((20 + (i % 2) * 30) * 16)});
  // 10 * 16 + 8 is 10.5 pixels, the one coordinate here that is off the pixel grid.
  POINTFIX half[2] = {{FIX(10 * 16 + 8), FIX(100 * 16)}, {FIX(200 * 16), FIX(120 * 16)}};
  ULONG count65 = 65, count2 = 2;
  PATHOBJ *long65 = keep(eng_createPath(many.data(), &count65, nullptr, 1));
  PATHOBJ *fractional = keep(eng_createPath(half, &count2, nullptr, 1));
  RECTL rects[2] = {{0, 0, 100, 100}, {150, 0, 300, 100}};
  CLIPOBJ *complex = keep(eng_createClip(rects, 2, nullptr));
  FLOAT_LONG style[2] = {};
  LINEATTRS styled = {};
  styled.pstyle = style;
  styled.cstype = 2;
  LINEATTRS geometric = {};
  geometric.fl = LA_GEOMETRIC;
  BRUSHOBJ *pen = keep(eng_createSolidBrush(0x3C));
  const struct {
    PATHOBJ *path;
    CLIPOBJ *clip;
    LINEATTRS *attributes;
  } cases[] = {{long65, nullptr, nullptr}, {fractional, nullptr, nullptr}, {fractional, complex, nullptr},
               {fractional, nullptr, &styled}, {fractional, nullptr, &geometric}};
  SlotRecorder recorder;
  recorder.install(&device()->hwBlock, false);
  for (const auto &c : cases) {
    recorder.clear();
    ASSERT_TRUE(strokePath(screen(), c.path, c.clip, nullptr, pen, nullptr, c.attributes, 0x0D0D));
    ASSERT_TRUE(EngStrokePath(shadow_->so, c.path, c.clip, nullptr, pen, nullptr, c.attributes, 0x0D0D));
    EXPECT_TRUE(recorder.engineDrew());
  }
  // Compared before the last part, whose stroke is not repeated on the shadow.
  EXPECT_EQ(difference(), "");
  // While GDI draws into both buffers a fractional point is rounded instead.
  recorder.uninstall();
  module().setDrawAllGdiBuffers(1);
  recorder.install(&device()->hwBlock, false);
  recorder.clear();
  ASSERT_TRUE(strokePath(screen(), fractional, nullptr, nullptr, pen, nullptr, nullptr, 0x0D0D));
  recorder.uninstall();
  // Switched back before the recording is checked, because a failed ASSERT leaves the test at
  // once. The recorder keeps its calls after uninstall.
  module().setDrawAllGdiBuffers(0);
  ASSERT_EQ(recorder.drawingSlots(), std::vector<int>{20});
  EXPECT_EQ(recorder.calls[0].line.flags, 1);
  ASSERT_EQ(recorder.calls[0].points.size(), 2u);
  EXPECT_EQ(recorder.calls[0].points[0].x, 11); // 10.5 rounded
  EXPECT_EQ(recorder.calls[0].points[1].y, 120);
}

} // namespace

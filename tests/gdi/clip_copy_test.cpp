// Copies within one surface through a clip region of many rectangles: the
// board copies each rectangle on its own, and the walk's direction keeps
// every source pixel unread-over, so the result is that of a memmove.
#include <string>

#include "gdi_fixture.h"

namespace {

const POINTL kShifts[] = {{5, 3}, {-5, 3}, {5, -3}, {-5, -3}, {0, 7}, {7, 0}, {0, -7}, {-7, 0}};

// The pixels at 0,0 to 200,150 of a surface.
PixelView cornerOf(SURFOBJ *surface) {
  PixelView v = pixelsOf(surface);
  v.width = 200;
  v.height = 150;
  return v;
}

bool inRects(const std::vector<RECTL> &rects, LONG x, LONG y) {
  for (const RECTL &r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      return true;
  return false;
}

// How many pixels of got differ from a memmove of old's pixels by shift
// within the target and the clip (rop 0xCC, or 0x66: source xor target);
// the first one is described in first.
size_t wrongPixels(const PixelView &got, const PixelView &old, const RECTL &target, const std::vector<RECTL> &clip,
                   POINTL shift, ROP4 rop, std::string &first) {
  size_t wrong = 0;
  for (LONG y = 0; y < got.height; ++y)
    for (LONG x = 0; x < got.width; ++x) {
      uint32_t expect = old.get(x, y);
      if (x >= target.left && x < target.right && y >= target.top && y < target.bottom && inRects(clip, x, y)) {
        const uint32_t source = old.get(x - shift.x, y - shift.y);
        expect = rop == 0xCCCC ? source : source ^ expect;
      }
      if (got.get(x, y) != expect && wrong++ == 0)
        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got.get(x, y)) +
                " != " + std::to_string(expect);
    }
  return wrong;
}

class ClipCopyTest : public GdiBootTest {
protected:
  // Clips of two or three rectangles that do not lie in bands as given,
  // every shift, on the screen and within a device bitmap: the board path
  // and the engine's own drawing both equal a memmove.
  void overlapsThroughUnbandedClips() {
    const struct {
      const char *what;
      std::vector<RECTL> rects;
    } clips[] = {
        {"one beside the middle of a taller one", {{100, 100, 120, 140}, {122, 110, 140, 120}}},
        {"two staggered", {{100, 100, 130, 125}, {135, 112, 160, 140}}},
        {"three staggered", {{100, 105, 118, 140}, {120, 100, 140, 122}, {142, 115, 160, 135}}},
        {"two overlapping", {{100, 100, 130, 130}, {120, 110, 160, 140}}},
    };
    const RECTL target = {100, 100, 160, 140};
    SURFOBJ *bitmap = deviceBitmap(200, 150);
    ASSERT_NE(bitmap, nullptr);
    SlotRecorder recorder;
    recorder.install(&device()->hwBlock, true);
    uint32_t seed = 1;
    for (SURFOBJ *surface : {screen(), bitmap})
      for (const auto &c : clips) {
        CLIPOBJ *clip = keep(eng_createClip(c.rects.data(), ULONG(c.rects.size()), nullptr));
        const ULONG pieces = CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0);
        for (ROP4 rop : {ROP4(0xCCCC), ROP4(0x6666)})
          for (const POINTL &d : kShifts) {
            SCOPED_TRACE(testing::Message() << (surface == bitmap ? "device bitmap, " : "screen, ") << c.what
                                            << ", shift " << d.x << "," << d.y << ", rop " << std::hex << rop);
            const PixelView v = cornerOf(surface);
            fillRandom(v, seed++);
            EngBitmap before(v.width, v.height, surface->iBitmapFormat);
            copyPixels(before.pixels(), v);
            POINTL from = {target.left - d.x, target.top - d.y};
            RECTL rect = target;
            recorder.clear();
            ASSERT_TRUE(rop == 0xCCCC ? copyBits(surface, surface, clip, nullptr, &rect, &from)
                                      : bitBlt(surface, surface, nullptr, clip, nullptr, &rect, &from, nullptr,
                                               nullptr, nullptr, rop));
            EXPECT_EQ(recorder.count(10), pieces);
            EXPECT_EQ(recorder.count(5), 0u) << "the board did it all";
            std::string first;
            EXPECT_EQ(wrongPixels(v, before.pixels(), target, c.rects, d, rop, first), 0u) << "board, first " << first;

            EngBitmap engine(v.width, v.height, surface->iBitmapFormat);
            copyPixels(engine.pixels(), before.pixels());
            ASSERT_TRUE(rop == 0xCCCC ? EngCopyBits(engine.so, engine.so, clip, nullptr, &rect, &from)
                                      : EngBitBlt(engine.so, engine.so, nullptr, clip, nullptr, &rect, &from,
                                                  nullptr, nullptr, nullptr, rop));
            EXPECT_EQ(wrongPixels(engine.pixels(), before.pixels(), target, c.rects, d, rop, first), 0u)
                << "engine, first " << first;
          }
      }
  }
};

TEST_F(ClipCopyTest, OverlappingCopiesWithinOneSurfaceEqualAMemmove) {
  SURFOBJ *bitmap = deviceBitmap(200, 150);
  ASSERT_NE(bitmap, nullptr);
  // A clip of 4 by 3 cells over the target, one cell left out.
  std::vector<RECTL> cells;
  for (LONG row = 0; row < 3; ++row)
    for (LONG col = 0; col < 4; ++col)
      if (row != 1 || col != 2)
        cells.push_back(RECTL{30 + 27 * col, 35 + 25 * row, 30 + 27 * (col + 1), 35 + 25 * (row + 1)});
  CLIPOBJ *clip = keep(eng_createClip(cells.data(), ULONG(cells.size()), nullptr));
  SlotRecorder recorder;
  recorder.install(&device()->hwBlock, true);
  uint32_t seed = 1;
  for (SURFOBJ *surface : {screen(), bitmap}) {
    for (ROP4 rop : {ROP4(0xCCCC), ROP4(0x6666)}) {
      for (const POINTL &d : kShifts) {
        SCOPED_TRACE(testing::Message() << "shift " << d.x << "," << d.y << " rop " << std::hex << rop);
        const PixelView v = cornerOf(surface);
        fillRandom(v, seed++);
        EngBitmap before(v.width, v.height, surface->iBitmapFormat);
        copyPixels(before.pixels(), v);
        RECTL target = {32, 38, 132, 108};
        POINTL from = {target.left - d.x, target.top - d.y};
        recorder.clear();
        ASSERT_TRUE(rop == 0xCCCC ? copyBits(surface, surface, clip, nullptr, &target, &from)
                                  : bitBlt(surface, surface, nullptr, clip, nullptr, &target, &from, nullptr, nullptr,
                                           nullptr, rop));
        EXPECT_EQ(recorder.count(10), CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0))
            << "one board copy a clip rectangle";
        EXPECT_EQ(recorder.count(5), 0u); // the board did it all
        std::string first;
        EXPECT_EQ(wrongPixels(v, before.pixels(), target, cells, d, rop, first), 0u) << "first " << first;
      }
    }
  }
}

TEST_F(ClipCopyTest, OverlapsThroughUnbandedClipsEqualAMemmoveAt8Bits) { overlapsThroughUnbandedClips(); }

TEST_F(ClipCopyTest, OverlapsThroughUnbandedClipsEqualAMemmoveAt32Bits) {
  ASSERT_TRUE(setMode(1024, 768, 32, 60));
  overlapsThroughUnbandedClips();
}

} // namespace

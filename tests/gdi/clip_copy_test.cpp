// Copies within one surface through a clip region of many rectangles: the
// board copies each rectangle on its own, and the walk's direction keeps
// every source pixel unread-over, so the result is that of a memmove.
#include "gdi_fixture.h"

namespace {

class ClipCopyTest : public GdiBootTest {};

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
  auto inClip = [&](LONG x, LONG y) {
    for (const RECTL &r : cells)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
        return true;
    return false;
  };
  SlotRecorder recorder;
  recorder.install(&device()->hwBlock, true);
  const POINTL shifts[] = {{5, 3}, {-5, 3}, {5, -3}, {-5, -3}, {0, 7}, {7, 0}, {0, -7}, {-7, 0}};
  uint32_t seed = 1;
  for (SURFOBJ *surface : {screen(), bitmap}) {
    for (ROP4 rop : {ROP4(0xCCCC), ROP4(0x6666)}) {
      for (const POINTL &d : shifts) {
        SCOPED_TRACE(testing::Message() << "shift " << d.x << "," << d.y << " rop " << std::hex << rop);
        PixelView v = pixelsOf(surface);
        v.width = 200;
        v.height = 150;
        fillRandom(v, seed++);
        EngBitmap before(v.width, v.height, surface->iBitmapFormat);
        copyPixels(before.pixels(), v);
        RECTL target = {32, 38, 132, 108};
        POINTL from = {target.left - d.x, target.top - d.y};
        recorder.clear();
        ASSERT_TRUE(rop == 0xCCCC ? copyBits(surface, surface, clip, nullptr, &target, &from)
                                  : bitBlt(surface, surface, nullptr, clip, nullptr, &target, &from, nullptr, nullptr,
                                           nullptr, rop));
        EXPECT_EQ(recorder.count(10), cells.size());
        EXPECT_EQ(recorder.count(5), 0u); // the board did it all
        PixelView old = before.pixels();
        for (LONG y = 0; y < 150; ++y)
          for (LONG x = 0; x < 200; ++x) {
            bool moved = x >= target.left && x < target.right && y >= target.top && y < target.bottom && inClip(x, y);
            uint32_t expect = old.get(x, y);
            if (moved)
              expect = rop == 0xCCCC ? old.get(x - d.x, y - d.y) : old.get(x - d.x, y - d.y) ^ expect;
            ASSERT_EQ(v.get(x, y), expect) << x << "," << y;
          }
      }
    }
  }
}

} // namespace

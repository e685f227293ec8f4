// A board that stops answering in the middle of a drawing call: what it drew
// is not drawn again by the engine, and from then on the engine draws.
#include "gdi_fixture.h"

namespace {

class DeadBoardTest : public GdiBootTest {};

TEST_F(DeadBoardTest, ACallTheBoardDiesInIsNeverDrawnTwice) {
  const RECTL rects[3] = {{10, 10, 40, 30}, {50, 10, 80, 30}, {10, 40, 40, 60}};
  CLIPOBJ *clip = keep(eng_createClip(rects, 3, nullptr));
  RECTL target = {0, 0, 100, 100};
  PixelView v = pixelsOf(screen());
  v.width = v.height = 100;
  fillRandom(v, 4);
  EngBitmap before(100, 100, BMF_8BPP);
  copyPixels(before.pixels(), v);
  // How many of the clip rectangles are inverted once (none is twice).
  auto inverted = [&](uint32_t *untouched) {
    uint32_t once = 0;
    *untouched = 0;
    for (const RECTL &r : rects) {
      bool all = true, none = true;
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
          bool flipped = v.get(x, y) == (~before.pixels().get(x, y) & 0xFF);
          all &= flipped;
          none &= v.get(x, y) == before.pixels().get(x, y);
        }
      once += all;
      *untouched += none;
    }
    return once;
  };

  StallAfter stall{0xB24800, 1, &module()}; // the board dies with the first rectangle's fill
  board_setHooks(board_.board, nullptr, StallAfter::hook, &stall);
  EXPECT_FALSE(bitBlt(screen(), nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr, nullptr, nullptr, 0x5555));
  uint32_t untouched = 0;
  EXPECT_EQ(inverted(&untouched), 1u);
  EXPECT_EQ(untouched, 2u);
  EXPECT_EQ(module().boardDead, 1u);

  // Now the engine draws the whole call and nothing reaches the board.
  board_.mark();
  EXPECT_TRUE(bitBlt(screen(), nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr, nullptr, nullptr, 0x5555));
  EXPECT_TRUE(board_.writes().empty());
  EXPECT_EQ(inverted(&untouched), 2u); // the first is back as it was
  EXPECT_EQ(untouched, 1u);
}

} // namespace

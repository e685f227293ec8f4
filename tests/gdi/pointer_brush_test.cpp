// The pointer (hardware cursor for monochrome shapes, the engine for the
// rest) and brush realization in the board's pattern layout.
#include <cstring>

#include "gdi_fixture.h"
#include "gdi_internal.h"

namespace {

class PointerTest : public GdiBootTest {
protected:
  uint32_t lastCursorWrite() {
    auto values = board_.valuesWritten(0x800000);
    // 0xDEAD stands for no write since the mark, which keeps a missing write apart from a written
    // 0.
    return values.empty() ? 0xDEADu : values.back();
  }
  const DrvCursorState &cursor() { return device()->hwBlock.cursor; }
};

TEST_F(PointerTest, MonochromeShapesGoToTheCursorInEitherRowOrder) {
  // A monochrome mask holds the AND rows above the XOR rows, so 40 rows make a cursor 20 high. The
  // second bitmap has the same picture with its rows reversed in memory.
  EngBitmap down(32, 40, BMF_1BPP, true), up(32, 40, BMF_1BPP, false);
  fillRandom(down.pixels(), 5);
  copyPixels(up.pixels(), down.pixels());
  ASSERT_LT(up.so->lDelta, 0);
  for (EngBitmap *mask : {&down, &up}) {
    board_.mark();
    EXPECT_EQ(setPointerShape(screen(), mask->so, nullptr, nullptr, 10, 3, 5, 7, nullptr, SPS_CHANGE),
              SPS_ACCEPT_NOEXCLUDE);
    // The bottom-up mask adds 4 to the flags; the words loaded into the cursor must not differ.
    EXPECT_EQ(cursor().cursorFlags, mask == &down ? 1 : 5);
    EXPECT_EQ(cursor().width, 32);
    EXPECT_EQ(cursor().height, 20);
    // The expected rows come from the top-down mask in both rounds, which is what proves the row
    // order is undone.
    PixelView rows = down.pixels();
    for (uint32_t plane = 0; plane < 2; ++plane)
      for (uint32_t row = 0; row < 32; ++row) {
        uint32_t bits = 0;
        if (row < 20)
          std::memcpy(&bits, rows.scan0 + (20 * plane + row) * rows.delta, 4);
        // The AND plane is stored inverted and both planes are byte swapped. Rows 20 to 31 are
        // plain 0 in both planes, not an inverted 0.
        uint32_t expect = row < 20 ? __builtin_bswap32(plane ? bits : ~bits) : 0;
        EXPECT_EQ(board_cursorWord(board_.board, 128 * plane + 2 * row), expect) << plane << " " << row;
      }
    // Shown at (5, 7) less the hot spot (10, 3).
    EXPECT_EQ(lastCursorWrite(), 0xC0000000u | 0x10000000u | 5u << 16 | 4u);
  }
  board_.mark();
  movePointer(screen(), 100, 50, nullptr);
  // The hot spot given with the shape still counts here: 100 - 10 = 90 and 50 - 3 = 47.
  EXPECT_EQ(lastCursorWrite(), 0xC0000000u | 90u << 16 | 47u);
  // An x of -1 asks for the pointer to be hidden; it is not a position.
  movePointer(screen(), -1, 0, nullptr);
  EXPECT_EQ(lastCursorWrite(), 0u);
  EXPECT_EQ(cursor().cursorFlags & 1, 0);
}

TEST_F(PointerTest, OtherPointersAreDeclinedAndTheCursorSwitchedOff) {
  EngBitmap mask(32, 64, BMF_1BPP), big(48, 96, BMF_1BPP), colour(32, 32, BMF_8BPP);
  // A shape is accepted first, so that the decline that follows has a visible cursor to switch
  // off.
  ASSERT_EQ(setPointerShape(screen(), mask.so, nullptr, nullptr, 0, 0, 1, 1, nullptr, SPS_CHANGE), SPS_ACCEPT_NOEXCLUDE);
  board_.mark();
  EXPECT_EQ(setPointerShape(screen(), mask.so, colour.so, nullptr, 0, 0, 1, 1, nullptr, SPS_CHANGE), SPS_DECLINE);
  EXPECT_EQ(cursor().cursorFlags, 2);
  EXPECT_EQ(lastCursorWrite(), 0u);
  // A mask too large for the cursor: the shape primitive refuses it.
  board_.mark();
  EXPECT_EQ(setPointerShape(screen(), big.so, nullptr, nullptr, 0, 0, 1, 1, nullptr, SPS_CHANGE), SPS_DECLINE);
  EXPECT_EQ(cursor().cursorFlags, 2);
  // The cursor was already off, but the log was marked again, so this needs a fresh write of 0.
  EXPECT_EQ(lastCursorWrite(), 0u);
  // No mask: accepted, and the cursor hidden.
  board_.mark();
  EXPECT_EQ(setPointerShape(screen(), nullptr, nullptr, nullptr, 0, 0, 1, 1, nullptr, SPS_CHANGE), SPS_ACCEPT_NOEXCLUDE);
  EXPECT_EQ(board_.valuesWritten(0x800000), std::vector<uint32_t>{0});
}

class BrushTest : public GdiBootTest {
protected:
  const DrvRealizedBrush *realized(SURFOBJ *pattern, XLATEOBJ *xlate) {
    // The brush is kept until TearDown, so the realization the caller gets does not belong to a
    // freed brush. Asking for it makes the engine call the driver, and a refusal comes back as
    // null.
    BRUSHOBJ *brush = keep(eng_createPatternBrush(pattern, xlate));
    return static_cast<const DrvRealizedBrush *>(BRUSHOBJ_pvGetRbrush(brush));
  }
};

TEST_F(BrushTest, PatternsAreRealizedInTheBoardsLayout) {
  // Each table changes its input visibly: nibble 3 becomes 0xA3 and byte 0 becomes 255, so a
  // skipped translation fails the test.
  ULONG two[2] = {0x11, 0x22}, sixteen[16], reverse[256];
  for (ULONG i = 0; i < 16; ++i)
    sixteen[i] = 0xA0 + i;
  for (ULONG i = 0; i < 256; ++i)
    reverse[i] = 255 - i;
  XLATEOBJ *twoColours = keep(eng_createXlate(two, 2, PAL_INDEXED, PAL_INDEXED));
  XLATEOBJ *fromNibbles = keep(eng_createXlate(sixteen, 16, PAL_INDEXED, PAL_INDEXED));
  XLATEOBJ *reversed = keep(eng_createXlate(reverse, 256, PAL_INDEXED, PAL_INDEXED));
  EngBitmap mono(8, 8, BMF_1BPP), bytes(8, 8, BMF_8BPP), nibbles(8, 8, BMF_4BPP), large(16, 16, BMF_8BPP);
  fillRandom(mono.pixels(), 1);
  fillRandom(bytes.pixels(), 2);
  fillRandom(nibbles.pixels(), 3);

  const DrvRealizedBrush *b = realized(mono.so, twoColours);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->brushKind, 1u);
  // For a monochrome pattern the translation goes into the two colours, entry 0 for clear bits and
  // entry 1 for set ones, and the pattern bits stay as they are.
  EXPECT_EQ(b->brushBackground, 0x11u);
  EXPECT_EQ(b->brushForeground, 0x22u);
  for (int r = 0; r < 8; ++r)
    EXPECT_EQ(vtDrv_brushPattern(b)[r], static_cast<uint8_t *>(mono.so->pvScan0)[r * mono.so->lDelta]);

  const struct {
    EngBitmap *pattern;
    XLATEOBJ *xlate;
  } colour[] = {{&bytes, nullptr}, {&bytes, reversed}, {&nibbles, fromNibbles}};
  for (const auto &c : colour) {
    b = realized(c.pattern->so, c.xlate);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->brushKind, 2u);
    PixelView v = c.pattern->pixels();
    // Colour patterns are translated pixel by pixel into 64 packed bytes, also when the source has
    // 4 bits per pixel.
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 8; ++x)
        EXPECT_EQ(vtDrv_brushPattern(b)[8 * y + x], XLATEOBJ_iXlate(c.xlate, v.get(x, y))) << x << "," << y;
  }
  EXPECT_EQ(realized(large.so, nullptr), nullptr); // only 8 by 8 patterns

  // At 32 bits a pattern takes 8 * 8 * 4 = 256 bytes. The next test's SetUp sees the changed depth
  // and goes back to 8 bits.
  ASSERT_TRUE(setMode(1024, 768, 32, 60));
  EngBitmap deep(8, 8, BMF_32BPP);
  fillRandom(deep.pixels(), 4);
  b = realized(deep.so, nullptr);
  ASSERT_NE(b, nullptr);
  // Rows of 8 pixels at 4 bytes have no padding, so one compare covers the whole bitmap.
  EXPECT_EQ(std::memcmp(vtDrv_brushPattern(b), deep.so->pvScan0, 256), 0);
  ULONG colours[256];
  for (ULONG i = 0; i < 256; ++i)
    colours[i] = i * 0x010203;
  b = realized(bytes.so, keep(eng_createXlate(colours, 256, PAL_INDEXED, PAL_BGR)));
  ASSERT_NE(b, nullptr);
  uint32_t first;
  std::memcpy(&first, vtDrv_brushPattern(b), 4);
  EXPECT_EQ(first, bytes.pixels().get(0, 0) * 0x010203u);
}

TEST(BrushDither, ADitherRequestRealizesTheDitheredColour) {
  // Room for the record and the 64 pattern bytes of an 8 bit brush behind it.
  std::vector<uint32_t> memory((sizeof(DrvRealizedBrush) + 64) / 4);
  auto *brush = reinterpret_cast<DrvRealizedBrush *>(memory.data());
  // The top bit marks the value as a colour to dither, so no pattern or translation is passed.
  // 0x808080 is a fixed colour, which gives a block of a single index, 248.
  ASSERT_TRUE(vtDrv_realizeBrush(nullptr, BMF_8BPP, nullptr, nullptr, 0x80000000u | 0x808080u, brush));
  EXPECT_EQ(brush->brushKind, 2u);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(vtDrv_brushPattern(brush)[i], 248) << i;
  // 64 pixels at 8, 1 and 32 bits each.
  EXPECT_EQ(vtDrv_brushBytes(BMF_8BPP), 64u);
  EXPECT_EQ(vtDrv_brushBytes(BMF_1BPP), 8u);
  EXPECT_EQ(vtDrv_brushBytes(BMF_32BPP), 256u);
}

} // namespace

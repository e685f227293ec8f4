// The software fall-backs: ROP3 arithmetic at 8 and 32 bits per pixel,
// overlapping copies, clipping, masks, translation, paints, lines and text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/boot.h"

namespace {

// An engine bitmap with direct pixel access of its own (not the engine's).
struct Bitmap {
  // Either member may be null when creating or locking fails; the destructor checks each one, but
  // every accessor below dereferences so without a check.
  HBITMAP handle = nullptr;
  SURFOBJ *so = nullptr;
  // Passing a stride of 0 and no buffer leaves the memory layout to the engine, so the accessors
  // read it back from the locked surface. Tests that expect 0 in unwritten pixels rely on a new
  // bitmap starting zeroed.
  Bitmap(LONG cx, LONG cy, ULONG format, FLONG fl = BMF_TOPDOWN) {
    handle = EngCreateBitmap(SIZEL{cx, cy}, 0, format, fl, nullptr);
    so = handle ? EngLockSurface(handle) : nullptr;
  }
  // The lock goes before the surface it refers to is deleted.
  ~Bitmap() {
    if (so)
      EngUnlockSurface(so);
    if (handle)
      EngDeleteSurface(handle);
  }
  // Right for 8 and 32 bits per pixel only. A 1 bit per pixel surface must take the bit path in
  // get and set before reaching this.
  unsigned bytes() const { return so->iBitmapFormat == BMF_32BPP ? 4 : 1; }
  // Starting at pvScan0 and stepping by the signed lDelta finds row y in top-down and bottom-up
  // bitmaps alike. At 1 bit per pixel the leftmost pixel is the highest bit: x = 10 is bit 5 of
  // byte 1.
  uint32_t get(LONG x, LONG y) const {
    const unsigned char *row = static_cast<unsigned char *>(so->pvScan0) + y * so->lDelta;
    if (so->iBitmapFormat == BMF_1BPP)
      return (row[x / 8] >> (7 - x % 8)) & 1;
    // Must start at zero, because at 8 bits per pixel the copy fills only one of the four bytes.
    uint32_t v = 0;
    std::memcpy(&v, row + x * bytes(), bytes());
    return v;
  }
  void set(LONG x, LONG y, uint32_t v) {
    unsigned char *row = static_cast<unsigned char *>(so->pvScan0) + y * so->lDelta;
    if (so->iBitmapFormat == BMF_1BPP) {
      // Clears the pixel's bit, then puts in the lowest bit of v, so the seven neighbours in the
      // byte survive. For x = 10 the mask is 0x80 >> 2 = 0x20 and the shift is 5.
      row[x / 8] = static_cast<unsigned char>((row[x / 8] & ~(0x80 >> x % 8)) | ((v & 1) << (7 - x % 8)));
      return;
    }
    // On a little-endian machine this stores the low byte of v at 8 bits per pixel, so fillRandom
    // can pass full 32-bit values in either format.
    std::memcpy(row + x * bytes(), &v, bytes());
  }
  // The same seed gives the same pixels in every run, and tests give their surfaces different
  // seeds so that a mixed-up operand shows.
  void fillRandom(uint32_t seed) {
    std::mt19937 rng(seed);
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x)
        set(x, y, static_cast<uint32_t>(rng()));
  }
  // Row by row from the top, so pixel (x, y) is at y * width + x. Tests take this snapshot before
  // drawing, since the drawing overwrites the old destination they need for the expected value.
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> out;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x)
        out.push_back(get(x, y));
    return out;
  }
};

struct Rop {
  uint8_t code;
  const char *name;
  // Works on all 32 bits and may set bits above an 8-bit pixel (~s does), so the caller masks the
  // result to the format.
  std::function<uint32_t(uint32_t, uint32_t, uint32_t)> f; // (P, S, D)
};

// Each row pairs an operation code with a plain formula for it, so the engine's result is checked
// against arithmetic that does not come from the engine.
const std::vector<Rop> &rops() {
  static const std::vector<Rop> table = {
      {0xCC, "SRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {0xEE, "SRCPAINT", [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {0x88, "SRCAND", [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {0x66, "SRCINVERT", [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {0x44, "SRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
      {0x33, "NOTSRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {0x11, "NOTSRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
      {0xC0, "MERGECOPY", [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {0xBB, "MERGEPAINT", [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
      {0xF0, "PATCOPY", [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {0xFB, "PATPAINT", [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
      {0x5A, "PATINVERT", [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {0x55, "DSTINVERT", [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {0x00, "BLACKNESS", [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {0xFF, "WHITENESS", [](uint32_t, uint32_t, uint32_t) { return ~0u; }},
      {0xB8, "PSDPxax", [](uint32_t p, uint32_t s, uint32_t d) { return ((p ^ d) & s) ^ p; }},
      {0xE2, "DSPDxax", [](uint32_t p, uint32_t s, uint32_t d) { return ((p ^ d) & s) ^ d; }},
      {0x96, "DPSxx", [](uint32_t p, uint32_t s, uint32_t d) { return d ^ p ^ s; }},
      {0x1D, "0x1D by its truth table", [](uint32_t p, uint32_t s, uint32_t d) {
         // Built bit by bit from the truth table 0x1D, independently of the engine's formula.
         uint32_t r = 0;
         for (int b = 0; b < 32; ++b) {
           // P, S and D form a three-bit index into the code, with P highest. For P = 1, S = 0, D
           // = 0 the index is 4, and bit 4 of 0x1D is 1; for only D = 1 the index is 1, and that
           // bit is 0.
           unsigned i = ((p >> b) & 1) * 4 + ((s >> b) & 1) * 2 + ((d >> b) & 1);
           r |= ((0x1Du >> i) & 1u) << b;
         }
         return r;
       }},
  };
  return table;
}

TEST(EngineBitBlt, EveryRop3IsComputedPerPixelAt8And32Bits) {
  for (ULONG format : {BMF_8BPP, BMF_32BPP}) {
    uint32_t keep = format == BMF_8BPP ? 0xFFu : 0xFFFFFFFFu;
    Bitmap src(16, 8, format), pattern(8, 8, format);
    src.fillRandom(1);
    pattern.fillRandom(2);
    BRUSHOBJ *brush = eng_createPatternBrush(pattern.so, nullptr);
    for (const Rop &rop : rops()) {
      Bitmap dst(16, 8, format);
      dst.fillRandom(3);
      std::vector<uint32_t> before = dst.pixels();
      // The 12 by 6 target leaves a border on every side, where a write outside the rectangle
      // would show. Its offsets differ from those of the source and brush, so swapping any two of
      // them changes the result.
      RECTL target{2, 1, 14, 7};
      POINTL from{1, 0}, brushOrigin{3, 2};
      // The call takes a four-operand code: one ROP3 for mask 1 in the low byte, one for mask 0 in
      // the high byte. Without a mask both bytes must agree, so 0xCC is passed as 0xCCCC.
      ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &target, &from, nullptr, brush, &brushOrigin,
                            rop.code | (rop.code << 8)))
          << rop.name;
      for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 16; ++x) {
          uint32_t d = before[y * 16 + x];
          uint32_t expect = d;
          if (x >= 2 && x < 14 && y >= 1 && y < 7) {
            uint32_t s = src.get(x - 1, y - 1);
            // The pattern repeats every 8 pixels from the brush origin (3, 2). Adding 8 before the
            // second remainder keeps the index from going negative: at x = 2, -1 becomes 7, the
            // pattern's last column.
            uint32_t p = pattern.get(((x - 3) % 8 + 8) % 8, ((y - 2) % 8 + 8) % 8);
            expect = rop.f(p, s, d) & keep;
          }
          ASSERT_EQ(dst.get(x, y), expect) << rop.name << " format " << format << " at " << x << "," << y;
        }
      }
    }
    eng_freeObject(brush);
  }
}

TEST(EngineBitBlt, AnOperationMissingItsSourceOrBrushOrMaskIsRefused) {
  Bitmap dst(8, 8, BMF_8BPP), src(8, 8, BMF_8BPP);
  RECTL r{0, 0, 4, 4};
  POINTL at{0, 0};
  BRUSHOBJ *solid = eng_createSolidBrush(5);
  // 0xCC needs a source, 0xF0 in the next call needs a brush, and 0xAACC in the third has two
  // different halves, which only a mask can choose between.
  EXPECT_FALSE(EngBitBlt(dst.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_FALSE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &at, nullptr, nullptr, nullptr, 0xF0F0));
  EXPECT_FALSE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &at, nullptr, solid, nullptr, 0xAACC));
  // A device surface has no pixels the engine can reach.
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_8BPP);
  SURFOBJ *dso = EngLockSurface(device);
  EXPECT_FALSE(EngBitBlt(dso, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, solid, nullptr, 0xF0F0));
  EngUnlockSurface(dso);
  EngDeleteSurface(device);
  // Only what needs neither: fine.
  EXPECT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0x5555));
  eng_freeObject(solid);
}

TEST(EngineCopyBits, OverlappingCopiesWithinOneSurfaceReadTheOldPixels) {
  // The shifts cover both directions on each axis and two diagonals. None exceeds 3, so the 8 by 8
  // block at (4, 4) stays inside the 16 by 16 surface.
  struct Case {
    LONG dx, dy;
  } cases[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-2, -3}};
  for (const Case &c : cases) {
    Bitmap s(16, 16, BMF_32BPP);
    s.fillRandom(7);
    std::vector<uint32_t> before = s.pixels();
    RECTL target{4 + c.dx, 4 + c.dy, 12 + c.dx, 12 + c.dy};
    POINTL from{4, 4};
    ASSERT_TRUE(EngCopyBits(s.so, s.so, nullptr, nullptr, &target, &from));
    for (LONG y = 0; y < 16; ++y)
      for (LONG x = 0; x < 16; ++x) {
        bool inside = x >= target.left && x < target.right && y >= target.top && y < target.bottom;
        // With a shift of (1, 0), pixel (6, 4) must get the old (5, 4). A plain left-to-right copy
        // would already have overwritten that with the old (4, 4) and smeared it along the row.
        uint32_t expect = inside ? before[(y - c.dy) * 16 + (x - c.dx)] : before[y * 16 + x];
        ASSERT_EQ(s.get(x, y), expect) << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
}

TEST(EngineBitBlt, ClipRegionAndSurfaceEdgesBoundTheWrites) {
  Bitmap dst(16, 16, BMF_8BPP), src(6, 6, BMF_8BPP);
  src.fillRandom(9);
  // Two separate rectangles, so filling their common bounds instead of each one would colour the
  // gap between them.
  RECTL clipRects[2] = {{0, 0, 5, 16}, {10, 2, 16, 4}};
  CLIPOBJ *clip = eng_createClip(clipRects, 2, nullptr);
  BRUSHOBJ *solid = eng_createSolidBrush(0x7E);
  RECTL all{-4, -4, 40, 40}; // beyond the surface on every side
  ASSERT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, clip, nullptr, &all, nullptr, nullptr, solid, nullptr, 0xF0F0));
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 16; ++x) {
      bool inside = x < 5 || (x >= 10 && y >= 2 && y < 4);
      ASSERT_EQ(dst.get(x, y), inside ? 0x7Eu : 0u) << x << "," << y;
    }
  // A source smaller than the target rectangle: only what the source covers.
  Bitmap copy(16, 16, BMF_8BPP);
  // From (3, 3) the 6 by 6 source has only 3 by 3 pixels left, so of this 12 by 12 target only
  // columns and rows 2 to 4 are written, and the rest stays 0.
  RECTL target{2, 2, 14, 14};
  POINTL from{3, 3};
  ASSERT_TRUE(EngCopyBits(copy.so, src.so, nullptr, nullptr, &target, &from));
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 16; ++x) {
      bool covered = x >= 2 && x < 5 && y >= 2 && y < 5;
      ASSERT_EQ(copy.get(x, y), covered ? src.get(x + 1, y + 1) : 0u) << x << "," << y;
    }
  eng_freeObject(clip);
  eng_freeObject(solid);
}

TEST(EngineBitBlt, Rop4MaskChoosesBetweenTwoRop3s) {
  Bitmap dst(8, 4, BMF_32BPP), src(8, 4, BMF_32BPP), mask(8, 4, BMF_1BPP);
  dst.fillRandom(1);
  src.fillRandom(2);
  // A checkerboard puts both operations side by side, so a mask read one pixel off, or with its
  // bits reversed in the byte, gives wrong pixels.
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 8; ++x)
      mask.set(x, y, (x + y) & 1);
  std::vector<uint32_t> before = dst.pixels();
  RECTL target{0, 0, 8, 4};
  POINTL from{0, 0}, maskAt{0, 0};
  // Mask 1: source copy; mask 0: destination inverted.
  ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, nullptr, &target, &from, &maskAt, nullptr, nullptr, 0x55CC));
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 8; ++x)
      EXPECT_EQ(dst.get(x, y), ((x + y) & 1) ? src.get(x, y) : ~before[y * 8 + x]) << x << "," << y;
}

TEST(EngineBitBlt, MonochromeSourceIsTranslatedAndBottomUpTargetsAddressedRight) {
  Bitmap mono(4, 2, BMF_1BPP), dst(4, 2, BMF_32BPP, 0 /* bottom-up */);
  // The two rows differ, so a target written upside down fails the comparison.
  mono.set(1, 0, 1);
  mono.set(2, 1, 1);
  // Indexed by the source pixel: 0 becomes 0x000000FF and 1 becomes 0x00FF0000.
  ULONG vector[2] = {0x000000FF, 0x00FF0000};
  XLATEOBJ *xlate = eng_createXlate(vector, 2, PAL_INDEXED, PAL_BGR);
  RECTL target{0, 0, 4, 2};
  POINTL from{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.so, mono.so, nullptr, xlate, &target, &from));
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 4; ++x)
      EXPECT_EQ(dst.get(x, y), vector[mono.get(x, y)]) << x << "," << y;
  // Row 0 of a bottom-up bitmap is the last row in memory.
  EXPECT_EQ(static_cast<unsigned char *>(dst.so->pvScan0), static_cast<unsigned char *>(dst.so->pvBits) + 16);
  eng_freeObject(xlate);
}

TEST(EnginePaint, MixesBecomeTheirRop3OverTheClip) {
  struct Case {
    MIX mix;
    std::function<uint32_t(uint32_t)> f; // of the destination; brush colour 0x3C
  } cases[] = {
      {R2_COPYPEN, [](uint32_t) { return 0x3Cu; }},
      {R2_NOT, [](uint32_t d) { return ~d & 0xFF; }},
      {R2_XORPEN, [](uint32_t d) { return (d ^ 0x3C) & 0xFF; }},
      {R2_BLACK, [](uint32_t) { return 0u; }},
      {R2_WHITE, [](uint32_t) { return 0xFFu; }},
      {R2_MERGENOTPEN, [](uint32_t d) { return (d | ~0x3Cu) & 0xFF; }},
      {R2_NOP, [](uint32_t d) { return d; }},
  };
  RECTL bounds{2, 2, 6, 5};
  // No rectangle list, only bounds: the clip is that single rectangle, and it alone tells EngPaint
  // where to paint.
  CLIPOBJ *clip = eng_createClip(nullptr, 0, &bounds);
  BRUSHOBJ *brush = eng_createSolidBrush(0x3C);
  for (const Case &c : cases) {
    Bitmap dst(8, 8, BMF_8BPP);
    dst.fillRandom(11);
    std::vector<uint32_t> before = dst.pixels();
    // The mix has a foreground and a background byte; both get the same value, so the result does
    // not depend on which one is used.
    ASSERT_TRUE(EngPaint(dst.so, clip, brush, nullptr, c.mix | (c.mix << 8)));
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 8; ++x) {
        bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
        uint32_t d = before[y * 8 + x];
        ASSERT_EQ(dst.get(x, y), inside ? c.f(d) : d) << "mix " << c.mix << " at " << x << "," << y;
      }
  }
  eng_freeObject(clip);
  eng_freeObject(brush);
}

// Collects the pixels that are not zero, so callers must draw with a nonzero colour on a fresh
// bitmap.
std::set<std::pair<LONG, LONG>> lit(const Bitmap &b) {
  std::set<std::pair<LONG, LONG>> out;
  for (LONG y = 0; y < b.so->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < b.so->sizlBitmap.cx; ++x)
      if (b.get(x, y))
        out.insert({x, y});
  return out;
}

TEST(EngineLines, LineToLeavesOutTheLastPixelAndKeepsToTheClip) {
  struct Case {
    LONG x1, y1, x2, y2;
    const RECTL *clip;
    std::set<std::pair<LONG, LONG>> pixels;
  };
  static const RECTL left{0, 0, 3, 10};
  // A line includes its start and omits its end, so reversing one lights a different set: x = 1 to
  // 4 one way, 5 to 2 the other. Equal ends light nothing, yet the call still succeeds. The last
  // line is cut to the surface's ten columns.
  Case cases[] = {
      {1, 1, 5, 1, nullptr, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {5, 1, 1, 1, nullptr, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {2, 2, 2, 6, nullptr, {{2, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {0, 0, 3, 3, nullptr, {{0, 0}, {1, 1}, {2, 2}}},
      {1, 1, 5, 1, &left, {{1, 1}, {2, 1}}},
      {4, 4, 4, 4, nullptr, {}},
      {-5, 0, 20, 0, nullptr, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
  };
  BRUSHOBJ *brush = eng_createSolidBrush(9);
  for (const Case &c : cases) {
    Bitmap b(10, 10, BMF_8BPP);
    CLIPOBJ *clip = c.clip ? eng_createClip(nullptr, 0, c.clip) : nullptr;
    ASSERT_TRUE(EngLineTo(b.so, clip, brush, c.x1, c.y1, c.x2, c.y2, nullptr, R2_COPYPEN));
    EXPECT_EQ(lit(b), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    if (clip)
      eng_freeObject(clip);
  }
  // The mix applies: XOR twice restores.
  Bitmap b(10, 10, BMF_8BPP);
  // The first pass turns 0 into 0 ^ 9 = 9, the second turns 9 back into 0.
  EngLineTo(b.so, nullptr, brush, 0, 0, 9, 0, nullptr, R2_XORPEN);
  EngLineTo(b.so, nullptr, brush, 0, 0, 9, 0, nullptr, R2_XORPEN);
  EXPECT_TRUE(lit(b).empty());
  eng_freeObject(brush);
}

TEST(EngineLines, StrokePathDrawsEveryClosedFigure) {
  // Path coordinates are fixed point with four fraction bits, so 1 << 4 is pixel 1 exactly.
  POINTFIX points[3] = {{1 << 4, 1 << 4}, {5 << 4, 1 << 4}, {1 << 4, 5 << 4}};
  ULONG count = 3;
  BOOL closed = TRUE;
  PATHOBJ *path = eng_createPath(points, &count, &closed, 1);
  BRUSHOBJ *brush = eng_createSolidBrush(1);
  Bitmap b(8, 8, BMF_8BPP);
  ASSERT_TRUE(EngStrokePath(b.so, path, nullptr, nullptr, brush, nullptr, nullptr, R2_COPYPEN));
  // Three sides of four pixels each. Every side omits its last pixel, which the next side draws as
  // its first; the closing side from (1, 5) back to (1, 1) supplies the left edge.
  std::set<std::pair<LONG, LONG>> expect = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {4, 2},
                                            {3, 3}, {2, 4}, {1, 5}, {1, 4}, {1, 3}, {1, 2}};
  EXPECT_EQ(lit(b), expect);
  eng_freeObject(path);
  eng_freeObject(brush);
}

TEST(EngineText, OpaqueRectangleThenGlyphBitsAtTheirOrigins) {
  // A 3 by 2 glyph: rows 101 and 010, its top-left 2 rows above the position.
  alignas(GLYPHBITS) unsigned char storage[sizeof(GLYPHBITS) + 8] = {};
  auto *bits = reinterpret_cast<GLYPHBITS *>(storage);
  // The offset is added to the glyph's position: with y = 6 the top row lands on 6 - 2 = 4.
  bits->ptlOrigin = POINTL{0, -2};
  bits->sizlBitmap = SIZEL{3, 2};
  // Each row takes one byte, leftmost pixel in the highest bit: 0xA0 starts with 101 and 0x40 with
  // 010.
  storage[offsetof(GLYPHBITS, aj)] = 0xA0;
  storage[offsetof(GLYPHBITS, aj) + 1] = 0x40;
  GLYPHDEF def;
  def.pgb = bits;
  GLYPHPOS glyphs[2] = {{1, &def, {4, 6}}, {2, &def, {0, 0}}};
  // The string's bounds are taller than the opaque rectangle, so rows 2 to 9 staying 0 outside the
  // glyphs shows that only the latter is filled.
  RECTL background{0, 0, 10, 10}, opaque{0, 0, 10, 2};
  // Fixed advance of 4: the second glyph lands at (8, 6) whatever its own position says.
  STROBJ *str = eng_createString(glyphs, 2, &background, 4, SO_HORIZONTAL);
  BRUSHOBJ *fore = eng_createSolidBrush(5), *back = eng_createSolidBrush(7);
  Bitmap b(12, 10, BMF_8BPP);
  ASSERT_TRUE(EngTextOut(b.so, str, nullptr, nullptr, nullptr, &opaque, fore, back, nullptr, R2_COPYPEN));
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 12; ++x) {
      uint32_t expect = y < 2 && x < 10 ? 7 : 0;
      // The second glyph's right pixel falls at x = 8 + 2 = 10, just past the string's bounds, and
      // is still expected: with no clip, only the 12-pixel-wide surface limits the glyphs.
      for (LONG gx : {4, 8})
        if ((y == 4 && (x == gx || x == gx + 2)) || (y == 5 && x == gx + 1))
          expect = 5;
      ASSERT_EQ(b.get(x, y), expect) << x << "," << y;
    }
  eng_freeObject(str);
  eng_freeObject(fore);
  eng_freeObject(back);
}

} // namespace

// Surfaces, palettes, translations, clip enumeration, paths and strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/boot.h"
#include "support/banded_region.h"

namespace {

// Tests the objects that drawing calls work with, from both sides: the test creates them as the
// engine would, then reads them through the callbacks a driver uses. The clip tests share
// enumerate(), which restarts an enumeration and gathers its batches into one list, so the
// expected order can be compared whatever the batch size. Mistakes such as a second free are
// judged by the engine's counters, which are reset first because they are shared. Live-object
// checks depend on earlier tests having released their objects.
TEST(EngineSurfaces, BitmapLayoutFollowsFormatWidthAndOrientation) {
  struct Case {
    ULONG format;
    LONG cx, cy;
    LONG lWidth;
    FLONG fl;
    // Lines are rounded up to four bytes: 10 pixels of 8 bits take 12, 9 pixels of 1 bit take 2
    // and become 4, 5 pixels of 24 bits take 15 and become 16. Without BMF_TOPDOWN the value is
    // negative.
    LONG expectDelta;
  } cases[] = {
      {BMF_8BPP, 10, 4, 0, BMF_TOPDOWN, 12},   // engine memory: whole words per line
      {BMF_8BPP, 10, 4, 16, BMF_TOPDOWN, 16},  // the asked-for line bytes hold a line
      {BMF_32BPP, 3, 2, 0, 0, -12},            // bottom-up
      {BMF_1BPP, 9, 3, 0, BMF_TOPDOWN, 4},
      {BMF_24BPP, 5, 2, 0, BMF_TOPDOWN, 16},
      {BMF_16BPP, 3, 5, 0, 0, -8},
  };
  for (const Case &c : cases) {
    HBITMAP h = EngCreateBitmap(SIZEL{c.cx, c.cy}, c.lWidth, c.format, c.fl, nullptr);
    ASSERT_NE(h, nullptr) << c.format;
    SURFOBJ *so = EngLockSurface(h);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->lDelta, c.expectDelta);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    // The size uses the line bytes without their sign: 12 times 4 lines is 48, and -12 with 2
    // lines gives 24.
    EXPECT_EQ(so->cjBits, static_cast<ULONG>((c.expectDelta < 0 ? -c.expectDelta : c.expectDelta) * c.cy));
    auto *bits = static_cast<unsigned char *>(so->pvBits);
    auto *scan0 = static_cast<unsigned char *>(so->pvScan0);
    // A bottom-up bitmap's first scan line is the last one in memory: with 24 bytes and a delta of
    // -12 it starts at byte 12.
    EXPECT_EQ(scan0, c.expectDelta > 0 ? bits : bits + so->cjBits + c.expectDelta);
    // Engine bitmaps are kernel memory.
    EXPECT_TRUE(EngIsKernelMemory(bits, so->cjBits));
    // The lock goes first, since deleting a locked surface is counted as a bad free.
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(h));
  }
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_SURFACE), 0u);
}

TEST(EngineSurfaces, BadBitmapRequestsAreRefused) {
  unsigned char memory[64];
  // The short-line case needs 8 bytes per line and offers 4. The too-large case needs 2 to the
  // power of 34 bytes, which becomes 0 when cut to 32 bits, so the size has to be checked before
  // it is narrowed.
  struct Case {
    const char *what;
    SIZEL size;
    LONG lWidth;
    ULONG format;
    void *bits;
  } cases[] = {
      {"zero width", {0, 4}, 0, BMF_8BPP, nullptr},
      {"negative height", {4, -1}, 0, BMF_8BPP, nullptr},
      {"unknown format", {4, 4}, 0, 7, nullptr},
      {"caller's memory with short lines", {8, 2}, 4, BMF_8BPP, memory},
      {"negative line bytes", {8, 2}, -8, BMF_8BPP, nullptr},
      {"too large", {65536, 65536}, 0, BMF_32BPP, nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(EngCreateBitmap(c.size, c.lWidth, c.format, BMF_TOPDOWN, c.bits), nullptr) << c.what;
  // The caller's memory with its own line bytes is taken as it is.
  HBITMAP h = EngCreateBitmap(SIZEL{8, 2}, 32, BMF_8BPP, BMF_TOPDOWN, memory);
  ASSERT_NE(h, nullptr);
  SURFOBJ *so = EngLockSurface(h);
  // The same address comes back, so the bitmap draws straight into the caller's array. Two lines
  // of 32 bytes fill its 64 bytes exactly.
  EXPECT_EQ(so->pvScan0, memory);
  EXPECT_EQ(so->lDelta, 32);
  EngUnlockSurface(so);
  EngDeleteSurface(h);
}

TEST(EngineSurfaces, LockCountsAndDeletionMistakesAreCounted) {
  eng_resetCounters();
  // The DHSURF is a marker that is never followed as a pointer here; the engine has to hand it
  // back unchanged in dhsurf.
  HSURF device = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x1234), SIZEL{64, 64}, BMF_8BPP);
  ASSERT_NE(device, nullptr);
  SURFOBJ *so = EngLockSurface(device);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(0x1234));
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_LOCKED_SURFACE), 1u);
  // No device behind this handle: nothing to associate with.
  EXPECT_FALSE(EngAssociateSurface(device, reinterpret_cast<HDEV>(0x77), HOOK_BITBLT));
  EngUnlockSurface(so);
  EngUnlockSurface(so); // one unlock too many
  // The extra unlock is recorded among the secure violations and not the bad frees, and the count
  // of locked surfaces stays at zero.
  EXPECT_EQ(eng_secureViolations(), 1u);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_LOCKED_SURFACE), 0u);
  HBITMAP bitmap = EngCreateDeviceBitmap(nullptr, SIZEL{8, 8}, BMF_32BPP);
  SURFOBJ *locked = EngLockSurface(bitmap);
  EXPECT_EQ(locked->iType, STYPE_DEVBITMAP);
  EXPECT_TRUE(EngDeleteSurface(bitmap)); // while locked: done, but counted
  EXPECT_EQ(eng_badFrees(), 1u);
  EXPECT_TRUE(EngDeleteSurface(device));
  // The handle is already gone, so this is refused and becomes the second bad free after the
  // deletion under lock.
  EXPECT_FALSE(EngDeleteSurface(device));
  EXPECT_EQ(eng_badFrees(), 2u);
}

TEST(EnginePalettes, ColoursAreFetchedOnlyUpToThePaletteEnd) {
  std::vector<ULONG> colors(16);
  // Each entry gets a different value, so a colour fetched from the wrong index is noticed.
  for (ULONG i = 0; i < 16; ++i)
    colors[i] = 0x010101 * i;
  HPALETTE hpal = EngCreatePalette(PAL_INDEXED, 16, colors.data(), 0, 0, 0);
  ASSERT_NE(hpal, nullptr);
  PALOBJ *palobj = eng_createPalobj(hpal);
  // From 10, six of the eight requested entries remain before the end at 16. The start 0xFFFFFFF0
  // plus 0x20 wraps to 16 in 32 bits, so checking the sum alone would accept it; the start has to
  // be checked too.
  struct Case {
    ULONG start, count, expect;
  } cases[] = {{0, 16, 16}, {10, 8, 6}, {15, 1, 1}, {16, 1, 0}, {0xFFFFFFF0u, 0x20, 0}, {3, 0, 0}};
  for (const Case &c : cases) {
    // Forty entries exceed the largest request of 32, so a write past the granted count lands on
    // the fill value and is seen.
    std::vector<ULONG> out(40, 0xDEADBEEF);
    EXPECT_EQ(PALOBJ_cGetColors(palobj, c.start, c.count, out.data()), c.expect) << c.start << "+" << c.count;
    for (ULONG i = 0; i < 40; ++i)
      EXPECT_EQ(out[i], i < c.expect ? colors[c.start + i] : 0xDEADBEEF) << i;
  }
  EXPECT_EQ(PALOBJ_cGetColors(palobj, 0, 4, nullptr), 0u);
  // A PALOBJ the engine did not create has no palette behind it and yields no colours.
  PALOBJ stray{};
  ULONG one;
  EXPECT_EQ(PALOBJ_cGetColors(&stray, 0, 1, &one), 0u);
  eng_freeObject(palobj);
  EXPECT_TRUE(EngDeletePalette(hpal));

  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  EXPECT_NE(bgr, nullptr);
  EXPECT_NE(fields, nullptr);
  // An indexed palette needs at least one colour, whereas the BGR and bit-field kinds above are
  // made without a list.
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 4, nullptr, 0, 0, 0), nullptr);
  EngDeletePalette(bgr);
  EngDeletePalette(fields);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_PALETTE), 0u);
}

TEST(EngineTranslations, TableLookupsStayInsideTheVector) {
  ULONG vector[3] = {0xAA, 0xBB, 0xCC};
  XLATEOBJ *table = eng_createXlate(vector, 3, PAL_INDEXED, PAL_BGR);
  XLATEOBJ *trivial = eng_createXlate(nullptr, 0, PAL_BGR, PAL_BGR);
  EXPECT_EQ(table->flXlate, XO_TABLE);
  EXPECT_EQ(XLATEOBJ_piVector(table)[1], 0xBBu);
  EXPECT_EQ(XLATEOBJ_iXlate(table, 2), 0xCCu);
  // Index 3 is one past the last entry and gives 0 instead of whatever follows the vector.
  EXPECT_EQ(XLATEOBJ_iXlate(table, 3), 0u);
  EXPECT_EQ(trivial->flXlate, XO_TRIVIAL);
  EXPECT_EQ(XLATEOBJ_piVector(trivial), nullptr);
  // Without a vector the value passes through unchanged.
  EXPECT_EQ(XLATEOBJ_iXlate(trivial, 0x123456), 0x123456u);
  eng_freeObject(table);
  eng_freeObject(trivial);
}

// All rectangles of a clip enumeration, fetched `room` at a time.
std::vector<RECTL> enumerate(CLIPOBJ *clip, ULONG direction, ULONG room, ULONG *count = nullptr) {
  // Starting again here makes each call return the whole clip, even after an earlier enumeration.
  // The final 0 sets no limit on the count.
  ULONG c = CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, direction, 0);
  if (count)
    *count = c;
  // The buffer is a count followed by the rectangles, so room for 3 takes 4 + 3 * 16 = 52 bytes.
  std::vector<unsigned char> buffer(sizeof(ULONG) + room * sizeof(RECTL));
  std::vector<RECTL> out;
  bool more;
  // The last batch arrives together with FALSE, so its rectangles have to be taken before the loop
  // ends.
  do {
    more = CLIPOBJ_bEnum(clip, static_cast<ULONG>(buffer.size()), reinterpret_cast<ULONG *>(buffer.data()));
    ULONG n;
    std::memcpy(&n, buffer.data(), sizeof n);
    EXPECT_LE(n, room);
    for (ULONG i = 0; i < n; ++i) {
      RECTL r;
      std::memcpy(&r, buffer.data() + sizeof(ULONG) + i * sizeof(RECTL), sizeof r);
      out.push_back(r);
    }
  } while (more);
  return out;
}

TEST(EngineClipObjects, EnumerationFollowsTheDirectionInBatches) {
  // A 2 by 2 grid of rectangles apart from each other, given in a
  // scrambled order.
  RECTL rects[4] = {{12, 12, 20, 20}, {0, 0, 10, 10}, {0, 12, 10, 20}, {12, 0, 20, 10}};
  CLIPOBJ *clip = eng_createClip(rects, 4, nullptr);
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(clip->iFComplexity, FC_RECT4);
  // The bounds are the union of the rectangles, although the one reaching furthest comes first in
  // the input.
  EXPECT_EQ(clip->rclBounds.right, 20);
  EXPECT_EQ(clip->rclBounds.bottom, 20);
  struct Case {
    ULONG direction;
    POINTL order[4]; // top-left corners in enumeration order
  } cases[] = {
      {CD_RIGHTDOWN, {{0, 0}, {12, 0}, {0, 12}, {12, 12}}},
      {CD_LEFTDOWN, {{12, 0}, {0, 0}, {12, 12}, {0, 12}}},
      {CD_RIGHTUP, {{0, 12}, {12, 12}, {0, 0}, {12, 0}}},
      {CD_LEFTUP, {{12, 12}, {0, 12}, {12, 0}, {0, 0}}},
      {CD_ANY, {{0, 0}, {12, 0}, {0, 12}, {12, 12}}}, // the bands as held
  };
  for (const Case &c : cases) {
    // Room for 1 takes four calls, 3 splits the second band over two calls, and 8 takes everything
    // at once. The order must not depend on it.
    for (ULONG room : {1u, 3u, 8u}) {
      std::vector<RECTL> got = enumerate(clip, c.direction, room);
      ASSERT_EQ(got.size(), 4u);
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].left, c.order[i].x) << c.direction << " " << room << " " << i;
        EXPECT_EQ(got[i].top, c.order[i].y) << c.direction << " " << room << " " << i;
      }
    }
  }
  // More rectangles than the limit: the count says so.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 3), 0xFFFFFFFFu);
  // A limit equal to the count is still enough; one less gives the 0xFFFFFFFF above.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 4), 4u);
  // A buffer too small for one rectangle gets none.
  struct {
    ULONG c;
  } tiny{99};
  CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0);
  // TRUE says that rectangles are still waiting, so a caller looping on this answer with such a
  // buffer would never finish.
  EXPECT_TRUE(CLIPOBJ_bEnum(clip, sizeof tiny, &tiny.c));
  EXPECT_EQ(tiny.c, 0u);
  eng_freeObject(clip);
}

// The four-iterator form of std::equal compares the lengths too, so a list that is merely a prefix
// of the other does not match.
bool sameRects(const std::vector<RECTL> &a, const std::vector<RECTL> &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RECTL &x, const RECTL &y) {
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
  });
}

std::string describe(const std::vector<RECTL> &rects) {
  std::string out;
  for (const RECTL &r : rects)
    out += lark_test::describeRect(r);
  return out;
}

// The caller's rectangles in any arrangement become y-x bands, so that every
// direction walks an overlapping copy right: a band's rectangles share top
// and bottom, touching ones are joined, overlapping ones give their union
// once, equal bands that touch are one.
TEST(EngineClipObjects, TheCallersRectanglesAreHeldAsBands) {
  // In the first case the smaller rectangle's top at 110 and bottom at 120 cut the taller one into
  // three bands. In the second, the upper two join into 0 to 20, which covers the third down to
  // 10; what is left of it is 5 to 15 from there to 20. In the last, the zero-width rectangle
  // vanishes and the halves meeting at 5 become one, hence DC_RECT.
  struct Case {
    const char *what;
    std::vector<RECTL> given, banded;
    BYTE complexity;
  } cases[] = {
      {"one beside the middle of a taller one",
       {{100, 100, 120, 140}, {122, 110, 140, 120}},
       {{100, 100, 120, 110}, {100, 110, 120, 120}, {122, 110, 140, 120}, {100, 120, 120, 140}},
       DC_COMPLEX},
      {"touching and overlapping",
       {{0, 0, 10, 10}, {10, 0, 20, 10}, {5, 5, 15, 20}},
       {{0, 0, 20, 10}, {5, 10, 15, 20}},
       DC_COMPLEX},
      {"equal bands apart", {{0, 8, 10, 12}, {0, 0, 10, 5}}, {{0, 0, 10, 5}, {0, 8, 10, 12}}, DC_COMPLEX},
      {"halves of one rectangle", {{0, 5, 10, 10}, {0, 0, 10, 5}, {3, 3, 3, 9}}, {{0, 0, 10, 10}}, DC_RECT},
  };
  for (const Case &c : cases) {
    CLIPOBJ *clip = eng_createClip(c.given.data(), ULONG(c.given.size()), nullptr);
    EXPECT_EQ(clip->iDComplexity, c.complexity) << c.what;
    std::vector<RECTL> got = enumerate(clip, CD_RIGHTDOWN, 3);
    EXPECT_TRUE(sameRects(got, c.banded)) << c.what << ": " << describe(got);
    eng_freeObject(clip);
  }

  // Upwards the bands come bottom first, leftwards each band from its right.
  RECTL pair[2] = {{100, 100, 120, 140}, {122, 110, 140, 120}};
  CLIPOBJ *clip = eng_createClip(pair, 2, nullptr);
  // The middle band alone has two rectangles, so it is where left and right differ; the bands
  // above and below it just swap places between up and down.
  const std::vector<RECTL> rightUp{{100, 120, 120, 140}, {100, 110, 120, 120}, {122, 110, 140, 120}, {100, 100, 120, 110}};
  const std::vector<RECTL> leftUp{{100, 120, 120, 140}, {122, 110, 140, 120}, {100, 110, 120, 120}, {100, 100, 120, 110}};
  const std::vector<RECTL> leftDown{{100, 100, 120, 110}, {122, 110, 140, 120}, {100, 110, 120, 120}, {100, 120, 120, 140}};
  EXPECT_TRUE(sameRects(enumerate(clip, CD_RIGHTUP, 1), rightUp)) << describe(enumerate(clip, CD_RIGHTUP, 1));
  EXPECT_TRUE(sameRects(enumerate(clip, CD_LEFTUP, 8), leftUp)) << describe(enumerate(clip, CD_LEFTUP, 8));
  EXPECT_TRUE(sameRects(enumerate(clip, CD_LEFTDOWN, 2), leftDown)) << describe(enumerate(clip, CD_LEFTDOWN, 2));
  eng_freeObject(clip);

  // Scattered rectangles: the same pixels, once each, in bands; the four
  // directions are the one band order forwards and backwards.
  uint32_t seed = 7;
  // The seed is fixed, so a failing trial comes back with the same rectangles on every run. The
  // upper bits are used because the low bits of such a generator repeat quickly.
  auto next = [&](LONG range) {
    seed = seed * 1103515245u + 12345u;
    return LONG((seed >> 16) % uint32_t(range));
  };
  constexpr LONG kSide = 40;
  for (int trial = 0; trial < 40; ++trial) {
    // Gives two to six rectangles.
    std::vector<RECTL> given(size_t(2 + next(5)));
    for (RECTL &r : given) {
      // left is 0 to 38, and right is at least left + 1 and at most 40, so no rectangle is empty
      // or leaves the square. With left 38, right is 39 or 40.
      r.left = next(kSide - 1);
      r.top = next(kSide - 1);
      r.right = r.left + 1 + next(kSide - r.left);
      r.bottom = r.top + 1 + next(kSide - r.top);
    }
    SCOPED_TRACE(describe(given));
    CLIPOBJ *scattered = eng_createClip(given.data(), ULONG(given.size()), nullptr);
    const std::vector<RECTL> down = enumerate(scattered, CD_RIGHTDOWN, 3);
    // An empty text means that the helper found nothing wrong with the bands.
    EXPECT_EQ(lark_test::bandingFault(down), "") << describe(down);
    // Looks at every pixel of the square: one covered by any given rectangle must lie in exactly
    // one band rectangle, any other in none. This catches gaps, extra area and double coverage
    // alike.
    for (LONG y = 0; y < kSide; ++y)
      for (LONG x = 0; x < kSide; ++x) {
        auto holds = [&](const RECTL &r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
        ASSERT_EQ(std::count_if(down.begin(), down.end(), holds), std::any_of(given.begin(), given.end(), holds) ? 1 : 0)
            << x << "," << y;
      }
    std::vector<RECTL> leftwards = enumerate(scattered, CD_LEFTDOWN, 3);
    // Left-up is right-down read backwards, and below, right-up is left-down read backwards, so
    // two of the directions verify the other two.
    std::vector<RECTL> backwards(down.rbegin(), down.rend());
    EXPECT_TRUE(sameRects(enumerate(scattered, CD_LEFTUP, 3), backwards));
    std::vector<RECTL> upwards = enumerate(scattered, CD_RIGHTUP, 3);
    EXPECT_TRUE(sameRects(std::vector<RECTL>(upwards.rbegin(), upwards.rend()), leftwards));
    // Stops the test when the lengths differ, as the loop below indexes both lists.
    ASSERT_EQ(leftwards.size(), down.size());
    for (size_t i = 0; i < down.size(); ++i)
      EXPECT_EQ(leftwards[i].top, down[i].top) << "leftwards keeps the bands' order";
    eng_freeObject(scattered);
  }
}

TEST(EngineClipObjects, RectangularAndTrivialClips) {
  RECTL bounds{5, 6, 7, 8};
  // Bounds without rectangles make a one-rectangle clip; leaving out both makes a trivial one.
  CLIPOBJ *rect = eng_createClip(nullptr, 0, &bounds);
  CLIPOBJ *trivial = eng_createClip(nullptr, 0, nullptr);
  EXPECT_EQ(rect->iDComplexity, DC_RECT);
  EXPECT_EQ(trivial->iDComplexity, DC_TRIVIAL);
  std::vector<RECTL> got = enumerate(rect, CD_ANY, 4);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].left, 5);
  EXPECT_EQ(got[0].bottom, 8);
  eng_freeObject(rect);
  eng_freeObject(trivial);
  // Reset after the two proper frees, so the count below belongs to the repeated one alone.
  eng_resetCounters();
  eng_freeObject(rect); // twice
  EXPECT_EQ(eng_badFrees(), 1u);
}

TEST(EnginePaths, EachSubpathIsOneBatchWithItsFlags) {
  // POINTFIX holds sixteenths of a pixel, so 160 is 10 pixels.
  POINTFIX points[5] = {{0, 0}, {160, 0}, {160, 160}, {16, 16}, {32, 32}};
  ULONG counts[2] = {3, 2};
  BOOL closed[2] = {TRUE, FALSE};
  PATHOBJ *path = eng_createPath(points, counts, closed, 2);
  // Three points make two lines and two points make one, three together. The line closing the
  // first figure is not counted; PD_CLOSEFIGURE reports it.
  EXPECT_EQ(path->cCurves, 3u);
  PATHOBJ_vEnumStart(path);
  PATHDATA pd;
  EXPECT_TRUE(PATHOBJ_bEnum(path, &pd));
  EXPECT_EQ(pd.count, 3u);
  EXPECT_EQ(pd.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  EXPECT_EQ(pd.pptfx[2].y, 160);
  // FALSE comes with the last subpath, whose data is still valid. A caller that stopped on FALSE
  // before using the batch would lose it.
  EXPECT_FALSE(PATHOBJ_bEnum(path, &pd));
  EXPECT_EQ(pd.count, 2u);
  EXPECT_EQ(pd.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH);
  EXPECT_EQ(pd.pptfx[0].x, 16);
  // Past the end, the count of 0 is what tells this FALSE from the one before.
  EXPECT_FALSE(PATHOBJ_bEnum(path, &pd));
  EXPECT_EQ(pd.count, 0u);
  eng_freeObject(path);
}

TEST(EngineStrings, GlyphsComeAllAtOnceAndByEnumeration) {
  GLYPHPOS glyphs[3] = {{1, nullptr, {0, 0}}, {2, nullptr, {8, 0}}, {3, nullptr, {16, 0}}};
  RECTL background{0, 0, 24, 16};
  STROBJ *str = eng_createString(glyphs, 3, &background, 8, SO_HORIZONTAL);
  EXPECT_EQ(str->cGlyphs, 3u);
  EXPECT_EQ(str->ulCharInc, 8u);
  ASSERT_NE(str->pgp, nullptr);
  // The whole glyph array is reachable through pgp without any enumeration.
  EXPECT_EQ(str->pgp[2].hg, 3u);
  STROBJ_vEnumStart(str);
  ULONG count;
  GLYPHPOS *batch;
  // All three glyphs arrive in one batch, so the first answer is already FALSE.
  EXPECT_FALSE(STROBJ_bEnum(str, &count, &batch));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(batch[1].ptl.x, 8);
  // Without another STROBJ_vEnumStart the enumeration stays at its end and gives no glyphs.
  EXPECT_FALSE(STROBJ_bEnum(str, &count, &batch));
  EXPECT_EQ(count, 0u);
  eng_freeObject(str);
}

} // namespace

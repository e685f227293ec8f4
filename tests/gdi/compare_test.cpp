// Random blits, copies and paints drawn by the driver (through the board
// model, or the engine where the board cannot) and by the engine alone on
// copies of the same surfaces: the pixels must stay identical, call after
// call. Every drawing primitive must have had its turn.
#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

#include "drv_tables.h"
#include "gdi_fixture.h"

namespace gdi_compare {

// Draws each call of a seeded stream twice, on a real surface through the driver and on a shadow
// bitmap through the engine, with the same clip, brush, translation and points. build makes the
// pairs with equal pixels, oneCall picks the arguments and compares the target, and run repeats
// this and compares all surfaces at the end. The choices come from one generator, so a seed
// repeats its calls, and an added draw changes all that follow. The mode has to be set before run,
// because formats and the colour mask are read from the device.
enum SurfaceId { SCREEN, BUFFER1, STRIP, STRIP2, DEVICE_MEMORY, BOTTOM_UP, M8, M32, M1, M4, SURFACE_COUNT };
const char *const kNames[SURFACE_COUNT] = {"screen", "buffer1", "strip", "strip2", "memory", "bottom-up",
                                           "m8",     "m32",     "m1",    "m4"};

class CompareTest : public GdiBootTest {
protected:
  // For a device surface the driver owns real and memory stays null; for the others real points
  // into memory.
  struct Surface {
    SURFOBJ *real = nullptr;
    std::unique_ptr<EngBitmap> memory; // the real surface of an engine bitmap
    std::unique_ptr<EngBitmap> shadow;
  };

  void build() {
    const ULONG format = device()->bitmapFormat;
    surfaces_[SCREEN].real = screen();
    surfaces_[BUFFER1].real = deviceBitmap(300, 260); // fits neither strip: colour buffer 1
    surfaces_[STRIP].real = deviceBitmap(96, 64);
    surfaces_[STRIP2].real = deviceBitmap(120, 50);
    const struct {
      SurfaceId id;
      ULONG format;
      bool topDown;
    } memory[] = {{DEVICE_MEMORY, format, true}, {BOTTOM_UP, format, false}, {M8, BMF_8BPP, true},
                  {M32, BMF_32BPP, true},        {M1, BMF_1BPP, true},      {M4, BMF_4BPP, true}};
    for (const auto &m : memory) {
      surfaces_[m.id].memory = std::make_unique<EngBitmap>(m.id == BOTTOM_UP ? 100 : 120, 90, m.format, m.topDown);
      surfaces_[m.id].real = surfaces_[m.id].memory->so;
    }
    for (int i = 0; i < SURFACE_COUNT; ++i) {
      Surface &s = surfaces_[i];
      ASSERT_NE(s.real, nullptr) << kNames[i];
      PixelView real = pixelsOf(s.real);
      fillRandom(real, 1000 + i);
      // The shadow has the same size, format and row order, so one set of coordinates and pixel
      // values serves both sides.
      s.shadow = std::make_unique<EngBitmap>(real.width, real.height, s.real->iBitmapFormat, i != BOTTOM_UP);
      copyPixels(s.shadow->pixels(), real);
    }
    ASSERT_EQ(record(surfaces_[BUFFER1].real)->block->areaId & 0x80, 0x80);
  }

  // Relies on the enum's order: the surfaces made by the driver come first, and STRIP2 is the last
  // of them.
  bool onDevice(int id) const { return id <= STRIP2; }
  LONG width(int id) { return pixelsOf(surfaces_[id].real).width; }
  LONG height(int id) { return pixelsOf(surfaces_[id].real).height; }

  // A random table translating to the device's colours.
  XLATEOBJ *randomXlate(ULONG entries) {
    std::vector<ULONG> table(entries);
    // At 8 bits the mask keeps an entry within 0 to 255, the values a pixel can hold.
    for (ULONG &e : table)
      e = rng_() & colourMask_;
    return keep(eng_createXlate(table.data(), entries, PAL_INDEXED, PAL_INDEXED));
  }

  XLATEOBJ *xlateFor(int src) {
    uint32_t dice = rng_() % 100;
    switch (src) {
    case M1: return dice < 60 ? randomXlate(2) : keep(eng_createXlate(nullptr, 0, PAL_INDEXED, PAL_INDEXED));
    case M4: return randomXlate(16);
    // One 8-bit source in five gets a table of 100 entries although its pixels run up to 255, so
    // both sides also have to agree on indexes past the end.
    case M8: return dice < 30 ? nullptr : dice < 80 ? randomXlate(256) : randomXlate(100);
    default: return dice < 85 ? nullptr : dice < 90 ? keep(eng_createXlate(nullptr, 0, PAL_INDEXED, PAL_INDEXED))
                                                     : randomXlate(256);
    }
  }

  BRUSHOBJ *randomBrush() {
    uint32_t dice = rng_() % 100;
    if (dice < 5)
      return nullptr;
    if (dice < 40)
      return keep(eng_createSolidBrush(rng_() & colourMask_));
    // The brush is made from the bitmap's surface, so the bitmap is held in patterns_ until the
    // call is over.
    patterns_.push_back(std::make_unique<EngBitmap>(8, 8, dice < 70 ? BMF_1BPP : device()->bitmapFormat));
    EngBitmap &pattern = *patterns_.back();
    fillRandom(pattern.pixels(), rng_());
    XLATEOBJ *xlate = nullptr;
    if (dice < 70)
      xlate = randomXlate(2);
    else if (device()->bitsPerPixel == 8 && rng_() % 3 == 0)
      xlate = randomXlate(256);
    return keep(eng_createPatternBrush(pattern.so, xlate));
  }

  RECTL randomRect(int id, LONG maxSide) {
    // A side is at least 1 and at most the surface's, and the position leaves room for it: at
    // width 96 a side of 90 gives x from 0 to 6.
    LONG w = 1 + LONG(rng_() % std::min(maxSide, width(id))), h = 1 + LONG(rng_() % std::min(maxSide, height(id)));
    LONG x = LONG(rng_() % (width(id) - w + 1)), y = LONG(rng_() % (height(id) - h + 1));
    return RECTL{x, y, x + w, y + h};
  }

  // No clip, a trivial one, one rectangle, or a few cells of a grid around
  // the target.
  CLIPOBJ *randomClip(int dst, const RECTL &target, bool allowNull) {
    // If null is not allowed, the first 15 numbers fall through to the trivial clip, which then
    // comes up 25 times in 100 instead of 10.
    uint32_t dice = rng_() % 100;
    if (dice < 15 && allowNull)
      return nullptr;
    if (dice < 25)
      return keep(eng_createClip(nullptr, 0, nullptr));
    if (dice < 50) {
      RECTL r = randomRect(dst, 120);
      return keep(eng_createClip(nullptr, 0, &r));
    }
    LONG left = std::max<LONG>(0, target.left - 8), top = std::max<LONG>(0, target.top - 8);
    LONG right = std::min<LONG>(width(dst), target.right + 8), bottom = std::min<LONG>(height(dst), target.bottom + 8);
    // Three more cuts across and two down give at most 4 by 3 cells. Cuts may coincide, which
    // makes empty cells; those are skipped, and about one in four of the rest is left out at
    // random.
    std::vector<LONG> xs = {left, right}, ys = {top, bottom};
    for (int i = 0; i < 3; ++i)
      xs.push_back(left + LONG(rng_() % uint32_t(right - left + 1)));
    for (int i = 0; i < 2; ++i)
      ys.push_back(top + LONG(rng_() % uint32_t(bottom - top + 1)));
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    std::vector<RECTL> cells;
    for (size_t j = 0; j + 1 < ys.size(); ++j)
      for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (xs[i] < xs[i + 1] && ys[j] < ys[j + 1] && rng_() % 4 != 0)
          cells.push_back(RECTL{xs[i], ys[j], xs[i + 1], ys[j + 1]});
    // All cells can drop out; the target itself then serves, so the clip has at least one
    // rectangle.
    if (cells.empty())
      cells.push_back(target);
    return keep(eng_createClip(cells.data(), ULONG(cells.size()), nullptr));
  }

  uint8_t randomRop() {
    static const uint8_t common[] = {0xCC, 0xF0, 0x5A, 0x66, 0x55, 0x00, 0xFF, 0x88, 0xEE,
                                     0x33, 0xAA, 0x0F, 0xA5, 0x44, 0x11, 0xBB, 0xFA, 0x22};
    static const uint8_t passes[] = {0x69, 0xB8, 0xC0, 0xE2, 0xFC};
    // Each list supplies 35 in 100 rops, and the remaining 30 are drawn from all 256 codes.
    uint32_t dice = rng_() % 100;
    if (dice < 35)
      return common[rng_() % std::size(common)];
    if (dice < 70)
      return passes[rng_() % std::size(passes)];
    return uint8_t(rng_());
  }

  int randomSource(int dst) {
    static const int sources[] = {SCREEN, BUFFER1, STRIP, STRIP2, DEVICE_MEMORY, BOTTOM_UP, M8, M8, M32, M1, M1, M4};
    if (onDevice(dst) && rng_() % 4 == 0)
      return dst; // within one surface
    // Draws again until one side is on the device, as a call between two memory surfaces would not
    // test the driver's drawing. Four of the listed sources are device surfaces, so an end comes.
    for (;;) {
      int src = sources[rng_() % std::size(sources)];
      if (onDevice(dst) || onDevice(src))
        return src;
    }
  }

  POINTL randomSourcePoint(int src, int dst, const RECTL &target) {
    LONG w = target.right - target.left, h = target.bottom - target.top;
    // The target must not be larger than the source: clamp and the remainders need maxX and maxY
    // to be 0 or more. oneCall limits the target's sides for this.
    LONG maxX = width(src) - w, maxY = height(src) - h;
    if (src == dst && rng_() % 3 != 0) // overlapping the target
      return POINTL{std::clamp<LONG>(target.left + LONG(rng_() % 25) - 12, 0, maxX),
                    std::clamp<LONG>(target.top + LONG(rng_() % 25) - 12, 0, maxY)};
    return POINTL{LONG(rng_() % (maxX + 1)), LONG(rng_() % (maxY + 1))};
  }

  // One random call on both sides; false when their pixels part.
  void oneCall(int n) {
    const uint32_t kind = rng_() % 10; // 0-5 blit, 6-7 copy, 8-9 paint
    static const int targets[] = {SCREEN, SCREEN, SCREEN, BUFFER1, STRIP, STRIP2, DEVICE_MEMORY, BOTTOM_UP};
    int dst = targets[rng_() % std::size(targets)];
    std::ostringstream what;
    what << "call " << n << ": ";
    BOOL real = FALSE, engine = FALSE;
    if (kind >= 8) {
      if (!onDevice(dst))
        dst = SCREEN;
      RECTL area = randomRect(dst, 100);
      CLIPOBJ *clip = randomClip(dst, area, false);
      if (clip->iDComplexity == DC_TRIVIAL && dst == SCREEN) // not the whole screen each time
        clip = keep(eng_createClip(nullptr, 0, &area));
      BRUSHOBJ *brush = randomBrush();
      POINTL origin = {LONG(rng_() % 41) - 20, LONG(rng_() % 41) - 20};
      ULONG rop2 = 1 + rng_() % 16;
      // About nine in ten paints use one rop2 for both bytes, for example 13 gives 0x0D0D; the
      // others draw the background mix separately.
      MIX mix = rop2 | (rng_() % 10 == 0 ? (1 + rng_() % 16) : rop2) << 8;
      what << "paint " << kNames[dst] << " mix " << std::hex << mix << std::dec << " clip " << (clip ? int(clip->iDComplexity) : -1);
      real = paint(surfaces_[dst].real, clip, brush, &origin, mix);
      engine = EngPaint(surfaces_[dst].shadow->so, clip, brush, &origin, mix);
    } else {
      const bool copy = kind >= 6;
      uint8_t rop = copy ? 0xCC : randomRop();
      ROP4 rop4 = rop | ROP4(rop) << 8;
      if (!copy && rng_() % 12 == 0)
        rop4 = rop | ROP4(randomRop()) << 8;
      // Both bytes of the rop4 count, since a mixed one may need the source for only part of the
      // mask.
      bool usesSource = copy || (kDrvOperandTable[rop] & 0x10) || (kDrvOperandTable[(rop4 >> 8) & 0xFF] & 0x10);
      // Without a source, SCREEN only serves to bound the target's size; the calls get a null
      // source.
      int src = usesSource ? randomSource(dst) : SCREEN;
      if (!usesSource && !onDevice(dst))
        dst = SCREEN;
      // At most 64 a side keeps the target smaller than the 120 by 90 mask as well, which maskAt
      // needs.
      RECTL target = randomRect(dst, std::min<LONG>(64, std::min(width(src), height(src))));
      target.right = std::min(target.right, target.left + width(src));
      target.bottom = std::min(target.bottom, target.top + height(src));
      POINTL from = usesSource ? randomSourcePoint(src, dst, target) : POINTL{0, 0};
      POINTL maskAt = {LONG(rng_() % uint32_t(width(M1) - (target.right - target.left) + 1)),
                       LONG(rng_() % uint32_t(height(M1) - (target.bottom - target.top) + 1))};
      POINTL brushAt = {LONG(rng_() % 41) - 20, LONG(rng_() % 41) - 20};
      XLATEOBJ *xlate = usesSource ? xlateFor(src) : nullptr;
      BRUSHOBJ *brush = copy ? nullptr : randomBrush();
      CLIPOBJ *clip = randomClip(dst, target, true);
      what << (copy ? "copy " : "blit ") << kNames[dst] << " <- " << (usesSource ? kNames[src] : "-") << " rop4 "
           << std::hex << rop4 << std::dec << " target " << target.left << "," << target.top << "-" << target.right
           << "," << target.bottom << " from " << from.x << "," << from.y << " xlate " << (xlate ? xlate->cEntries : 0)
           << " clip " << (clip ? int(clip->iDComplexity) : -1);
      SURFOBJ *realSource = usesSource ? surfaces_[src].real : nullptr;
      SURFOBJ *shadowSource = usesSource ? surfaces_[src].shadow->so : nullptr;
      if (copy) {
        real = copyBits(surfaces_[dst].real, realSource, clip, xlate, &target, &from);
        engine = EngCopyBits(surfaces_[dst].shadow->so, shadowSource, clip, xlate, &target, &from);
      } else {
        real = bitBlt(surfaces_[dst].real, realSource, surfaces_[M1].real, clip, xlate, &target, &from, &maskAt, brush,
                      &brushAt, rop4);
        engine = EngBitBlt(surfaces_[dst].shadow->so, shadowSource, surfaces_[M1].shadow->so, clip, xlate, &target,
                           &from, &maskAt, brush, &brushAt, rop4);
      }
    }
    SCOPED_TRACE(what.str());
    // The return values have to agree too, even when both refuse. A difference is a fatal failure,
    // which ends the loop in run, as later calls would only carry the wrong pixels on.
    ASSERT_EQ(real, engine);
    ASSERT_EQ(firstDifference(pixelsOf(surfaces_[dst].real), surfaces_[dst].shadow->pixels()), "");
  }

  void run(uint32_t seed, int calls) {
    board_setLogLimit(board_.board, 0); // pixels by the thousand: count accesses, keep none
    rng_.seed(seed);
    colourMask_ = device()->bitsPerPixel == 8 ? 0xFFu : 0xFFFFFFFFu;
    build();
    SlotRecorder recorder;
    // Installed with true, unlike in the choice tests, the recorder counts the calls and lets the
    // slots draw.
    recorder.install(&device()->hwBlock, true);
    for (int n = 0; n < calls && !HasFatalFailure(); ++n) {
      oneCall(n);
      // Objects of one call are not needed by the next.
      for (void *object : objects_)
        eng_freeObject(object);
      objects_.clear();
      // The pattern bitmaps go after the brushes that were made from them.
      patterns_.clear();
    }
    // oneCall compares only its target; this pass also finds a stray write to a source or to a
    // neighbour in the frame memory.
    for (int i = 0; i < SURFACE_COUNT && !HasFatalFailure(); ++i)
      EXPECT_EQ(firstDifference(pixelsOf(surfaces_[i].real), surfaces_[i].shadow->pixels()), "") << kNames[i];
    // Every primitive drew, and the engine drew what they declined.
    std::vector<int> used = {5, 7, 8, 10, 11, 12, 13, 15};
    // Slot 9, the colour pattern fill, is only demanded at 8 bits.
    if (device()->bitsPerPixel == 8)
      used.push_back(9);
    for (int slot : used)
      EXPECT_GT(recorder.count(slot), 0u) << "slot " << slot;
    board_setLogLimit(board_.board, size_t(1) << 22);
  }

  Surface surfaces_[SURFACE_COUNT];
  std::vector<std::unique_ptr<EngBitmap>> patterns_;
  std::mt19937 rng_;
  uint32_t colourMask_ = 0xFF;
};

TEST_F(CompareTest, RandomDrawingAt8BitsMatchesTheEngine) { run(8, 250); }

TEST_F(CompareTest, RandomDrawingAt32BitsMatchesTheEngine) {
  ASSERT_TRUE(setMode(1024, 768, 32, 60));
  run(32, 250);
}

} // namespace gdi_compare

// The driver image booted by the engine: mode sets of every mode, surfaces
// and their unwinding, palettes, device bitmaps and the off-screen heap,
// full-screen switches and a board that stops answering.
#include <algorithm>
#include <cstring>

#include "display_fixture.h"

namespace {

// Returns the size of the log when the address is missing, which is why callers test the result
// with ASSERT_LT before they use it. A start position lets them check the order of writes.
size_t indexOf(const std::vector<RegWrite> &writes, uint32_t address, size_t from = 0) {
  for (size_t i = from; i < writes.size(); ++i)
    if (writes[i].first == address)
      return i;
  return writes.size();
}
size_t lastIndexOf(const std::vector<RegWrite> &writes, uint32_t address) {
  // The decrement happens inside the test, so the unsigned index stops after 0 without wrapping,
  // and an empty log gives 0, which is again its size.
  for (size_t i = writes.size(); i-- > 0;)
    if (writes[i].first == address)
      return i;
  return writes.size();
}

TEST_F(DisplayBootTest, EveryModeSetsItsRegisters) {
  const struct {
    ULONG width, height, bits, refresh;
    // The 8 and 32 bpp modes of one size share their timing rows: both 1600 by 1200 entries use
    // rows 12 and 13, picked by the rate alone.
    uint32_t timingRow;
  } modes[] = {
      {640, 480, 8, 120, 2},    {800, 600, 8, 85, 4},    {1024, 768, 8, 60, 6},    {1280, 1024, 8, 75, 10},
      {1600, 1200, 8, 75, 13},  {640, 480, 32, 60, 0},   {800, 600, 32, 120, 5},   {1024, 768, 32, 85, 7},
      {1280, 1024, 32, 85, 11}, {1600, 1200, 32, 60, 12},
  };
  for (const auto &m : modes) {
    SCOPED_TRACE(testing::Message() << m.width << "x" << m.height << "x" << m.bits << "@" << m.refresh);
    board_.mark();
    ASSERT_TRUE(setMode(m.width, m.height, m.bits, m.refresh));
    auto w = board_.writes();
    const DrvTimingRow &timing = kDrvTimingTable[m.timingRow];
    bool deep = m.bits == 32;
    // For 1600 by 1200 this is 1604 and 1200, or 0x064404B0; the smaller modes share the limits of
    // a 1280 by 1024 extent.
    uint32_t clipMax = m.width <= 1280 ? 0x05040400u : (m.width + 4) << 16 | m.height;

    // The last PLL write ends the ramp. Each search below starts at an earlier find, so the
    // asserts also fix the order: PLL, pixel format, clear, timing, colour map.
    size_t pllFinal = lastIndexOf(w, 0x800050);
    ASSERT_LT(pllFinal, w.size());
    EXPECT_EQ(w[pllFinal].second, timing.pllFinal | 0x430000u);
    size_t colour = indexOf(w, 0xA43E40, pllFinal);
    ASSERT_LT(colour, w.size());
    EXPECT_EQ(w[colour].second, deep ? 5u : 3u);
    EXPECT_EQ(w[indexOf(w, 0xA4303C, pllFinal)].second, deep ? 0x1B1B1B1Bu : 0xE4E4E4E4u);
    EXPECT_EQ(w[indexOf(w, 0xAC1054, colour)].second, clipMax);
    EXPECT_EQ(w[indexOf(w, 0xA00858, colour)].second, deep ? 0x50u : 0x30u);
    size_t clear = indexOf(w, 0xB24800, colour);
    ASSERT_LT(clear, w.size());
    EXPECT_EQ(w[clear].second, clipMax);
    size_t timingStart = indexOf(w, 0x80005C, clear);
    // Leaves room for the three timing words, which are expected directly after this write with
    // nothing in between.
    ASSERT_LT(timingStart + 3, w.size());
    EXPECT_EQ(w[timingStart].second, (m.height - 1) << 16 | (m.width / 4 - 1));
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(w[timingStart + 1 + i], RegWrite(0x800060 + 4 * i, timing.timing[i]));

    // Direct colour: the identity ramp; indexed: the palette, after the mode.
    size_t mapIndex = indexOf(w, 0x800020, timingStart);
    ASSERT_LT(mapIndex, w.size());
    EXPECT_EQ(w[mapIndex].second, deep ? 0u : 0x40000000u);
    // The data words fill mapIndex + 1 to mapIndex + 256, so the last of them must still be inside
    // the log.
    ASSERT_LE(mapIndex + 256, w.size() - 1);
    for (uint32_t i = 0; i < 256; ++i) {
      ASSERT_EQ(w[mapIndex + 1 + i].first, 0x800024u);
      if (deep) {
        // The multiplication repeats the index in each byte: entry 2 is 0x02020202.
        EXPECT_EQ(w[mapIndex + 1 + i].second, i * 0x01010101u);
      }
    }
    if (!deep) {
      EXPECT_EQ(w[mapIndex + 1 + 255].second, 0xFFFFFFu); // entry 255 white
    }
    // Cursor memory cleared and the cursor off.
    size_t cursorWrites = size_t(std::count(w.begin(), w.end(), RegWrite(0x800008, 0)));
    EXPECT_EQ(cursorWrites, 256u);
    EXPECT_EQ(w[lastIndexOf(w, 0x800000)].second, 0u);

    // The device is fetched after the mode change, since a successful change may put another one
    // in place.
    DrvPdev *d = device();
    EXPECT_EQ(d->width, m.width);
    EXPECT_EQ(d->hwBlock.board->mode.screenWidth, m.width);
    EXPECT_EQ(d->hwBlock.board->mode.bitsPerPixel, m.bits);
    EXPECT_EQ(d->bitmapFormat, deep ? BMF_32BPP : BMF_8BPP);
    // The screen surface has no buffer of its own: its first scan line is the start of the board's
    // frame aperture.
    EXPECT_EQ(d->screenSurface->pvScan0, d->hwBlock.board->frameAperture);
    EXPECT_EQ(d->screenNode.location, DRV_LOC_SCREEN);
    EXPECT_EQ(d->hookFlags, 0x539u);
    EXPECT_EQ(d->areaStates != nullptr, !(m.width == 1600 && deep)); // no off-screen area at 1600 by 32 bpp
  }
}

TEST_F(DisplayBootTest, SurfaceFailuresUnwindWithoutLeaks) {
  // Every engine service call of a mode change (device enable, surface
  // enable, off-screen heap) is made to fail in turn.
  ASSERT_TRUE(setMode(800, 600, 8, 60));
  // A clean change from 800 by 600 to 1024 by 768 counts the service calls. The loop below repeats
  // the same change from the same starting mode, so n runs over each of those calls.
  eng_resetCounters();
  ASSERT_TRUE(setMode(1024, 768, 8, 60));
  const ULONG calls = eng_serviceCalls(ENG_FAIL_POINT_COUNT);
  ASSERT_TRUE(setMode(800, 600, 8, 60));
  const ULONG kinds[] = {ENG_OBJ_POOL, ENG_OBJ_SURFACE, ENG_OBJ_PALETTE, ENG_OBJ_SEMAPHORE, ENG_OBJ_LOCKED_SURFACE};
  // The counts with 800 by 600 active. Each pass ends in that mode, whether the change failed or
  // was undone, so the counts must come out the same.
  ULONG before[ENG_OBJ_KIND_COUNT] = {};
  for (ULONG kind : kinds)
    before[kind] = eng_liveObjects(kind);
  ULONG failures = 0;
  for (ULONG n = 0; n < calls; ++n) {
    DHPDEV old = eng_device()->dhpdev;
    eng_failNthCall(LONG(n));
    bool changed = setMode(1024, 768, 8, 60);
    // Disarmed before anything else is done, so that the failure cannot hit the way back to 800 by
    // 600.
    eng_failNthCall(-1);
    if (changed) { // the failed call was one the driver can do without (a registry value)
      EXPECT_EQ(device()->width, 1024u);
      ASSERT_TRUE(setMode(800, 600, 8, 60));
    } else {
      ++failures;
      // A failed change must leave the former device in service, with its handle and size as they
      // were.
      EXPECT_EQ(eng_device()->dhpdev, old) << "failure at call " << n;
      EXPECT_EQ(device()->width, 800u);
    }
    for (ULONG kind : kinds)
      EXPECT_EQ(eng_liveObjects(kind), before[kind]) << "kind " << kind << ", failure at call " << n;
    // Stops at the first call that goes wrong, since a leak there would upset the counts of every
    // later pass.
    ASSERT_FALSE(HasFailure());
  }
  // Guards against an empty test: if nearly every failure were tolerated, the unwinding would
  // hardly have run.
  EXPECT_GT(failures, 10u);
  ASSERT_TRUE(setMode(1024, 768, 8, 60));
  EXPECT_NE(device()->areaStates, nullptr);
}

TEST_F(DisplayBootTest, SetPaletteLoadsWhatChangedOrEverything) {
  ASSERT_TRUE(setMode(1024, 768, 8, 60));
  DrvPdev *d = device();
  ULONG colors[256];
  // Entry 16 has red 16, green 255 - 16 = 239 and blue 0x40. The three differ, so a swapped colour
  // in the written word would show.
  for (ULONG i = 0; i < 256; ++i)
    colors[i] = i | (255 - i) << 8 | 0x40u << 16;
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 256, colors, 0, 0, 0);
  PALOBJ *object = eng_createPalobj(palette);
  auto setPalette = driverFunction<PFN_DrvSetPalette>(INDEX_DrvSetPalette);

  board_.mark();
  // The colour map belongs to this device, which is the condition for loading only the changed
  // range.
  ASSERT_EQ(d->hwBlock.board->loadedPalette, d->paletteColors);
  EXPECT_TRUE(setPalette(eng_device()->dhpdev, object, 0, 16, 8));
  EXPECT_EQ(board_.valuesWritten(0x800020), std::vector<uint32_t>{16 | 0x40000000u});
  auto data = board_.valuesWritten(0x800024);
  ASSERT_EQ(data.size(), 8u);
  EXPECT_EQ(data[0], (16u << 16) | (239u << 8) | 0x40u);
  // The range 16 to 23 is copied into the device's table; entry 24, just past it, keeps its value.
  EXPECT_EQ(d->paletteColors[23], colors[23]);
  EXPECT_EQ(d->paletteColors[24], 0u);

  // Past the end: only what fits, in the table and in the colour map.
  board_.mark();
  EXPECT_TRUE(setPalette(eng_device()->dhpdev, object, 0, 250, 20));
  // Entries 250 to 255 are six of the 20 requested, and the call still succeeds.
  EXPECT_EQ(board_.valuesWritten(0x800024).size(), 6u);
  EXPECT_EQ(d->paletteColors[255], colors[255]);

  // Another device's colours in the colour map: all 256 are loaded.
  d->hwBlock.board->loadedPalette = nullptr;
  board_.mark();
  EXPECT_TRUE(setPalette(eng_device()->dhpdev, object, 0, 16, 8));
  EXPECT_EQ(board_.valuesWritten(0x800020), std::vector<uint32_t>{0x40000000u});
  EXPECT_EQ(board_.valuesWritten(0x800024).size(), 256u);
  EXPECT_EQ(d->hwBlock.board->loadedPalette, d->paletteColors);

  eng_freeObject(object);
  EngDeletePalette(palette);
}

TEST_F(DisplayBootTest, DeviceBitmapLimits) {
  ASSERT_TRUE(setMode(1024, 768, 8, 60));
  auto create = driverFunction<PFN_DrvCreateDeviceBitmap>(INDEX_DrvCreateDeviceBitmap);
  auto destroy = driverFunction<PFN_DrvDeleteDeviceBitmap>(INDEX_DrvDeleteDeviceBitmap);
  DHPDEV dhpdev = eng_device()->dhpdev;
  const ULONG surfaces = eng_liveObjects(ENG_OBJ_SURFACE), pool = eng_liveObjects(ENG_OBJ_POOL);
  // The pairs sit on either side of a limit: height 16 passes and 15 does not, height 760 passes
  // and 761 does not. A 32 bpp bitmap is refused because the screen has 8.
  const struct {
    LONG cx, cy;
    ULONG format;
    bool accepted;
  } cases[] = {
      {30, 30, BMF_8BPP, false},  {33, 16, BMF_8BPP, true},  {100, 15, BMF_8BPP, false},
      {64, 761, BMF_8BPP, false}, {64, 760, BMF_8BPP, true}, {64, 64, BMF_32BPP, false},
  };
  for (const auto &c : cases) {
    HBITMAP handle = create(dhpdev, SIZEL{c.cx, c.cy}, c.format);
    EXPECT_EQ(handle != nullptr, c.accepted) << c.cx << " x " << c.cy;
    if (!handle)
      continue;
    DrvDeviceBitmap *bitmap = device()->bitmapList;
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->surface, handle);
    EXPECT_EQ(bitmap->location, DRV_LOC_OFFSCREEN);
    EXPECT_EQ(bitmap->pixels, bitmap->block->pixels);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_SURFACE), surfaces + 1);
    // The driver's own record is passed as the device surface handle, not the bitmap handle that
    // create returned.
    destroy(reinterpret_cast<DHSURF>(bitmap));
    EXPECT_EQ(device()->bitmapList, nullptr);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_SURFACE), surfaces);
    // The pool count also covers the records of the off-screen split, so the block must have
    // merged back.
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_POOL), pool);
  }
}

TEST_F(DisplayBootTest, HeapHoldMovesBitmapsOutAndBackWithTheirPixels) {
  ASSERT_TRUE(setMode(1024, 768, 32, 60));
  auto create = driverFunction<PFN_DrvCreateDeviceBitmap>(INDEX_DrvCreateDeviceBitmap);
  auto destroy = driverFunction<PFN_DrvDeleteDeviceBitmap>(INDEX_DrvDeleteDeviceBitmap);
  DHPDEV dhpdev = eng_device()->dhpdev;
  DrvPdev *d = device();
  ASSERT_NE(create(dhpdev, SIZEL{40, 20}, BMF_32BPP), nullptr);
  ASSERT_NE(create(dhpdev, SIZEL{300, 200}, BMF_32BPP), nullptr);
  // The width is part of the value, so pixels that ended up in the other bitmap would not match.
  auto pattern = [](const DrvDeviceBitmap *b, uint32_t x, uint32_t y) { return (b->width << 20) ^ (x * 7919u) ^ y; };
  auto fill = [&](DrvDeviceBitmap *b) {
    for (uint32_t y = 0; y < b->height; ++y)
      for (uint32_t x = 0; x < b->width; ++x)
        std::memcpy(b->pixels + y * b->pitch + 4 * x, &(const uint32_t &)pattern(b, x, y), 4);
  };
  // Reads through the record's present pixels and pitch, so the same check works in system memory
  // and in off-screen memory.
  auto intact = [&](const DrvDeviceBitmap *b) {
    for (uint32_t y = 0; y < b->height; ++y)
      for (uint32_t x = 0; x < b->width; ++x) {
        uint32_t v;
        std::memcpy(&v, b->pixels + y * b->pitch + 4 * x, 4);
        if (v != pattern(b, x, y))
          return false;
      }
    return true;
  };
  for (DrvDeviceBitmap *b = d->bitmapList; b; b = b->next)
    fill(b);

  DrvBoardBlock *block = d->hwBlock.board;
  // Holds are counted: the second finds the heap already gone and only raises the count to 2.
  block->holdOffscreenHeap(d, 1);
  block->holdOffscreenHeap(d, 1);
  EXPECT_EQ(d->areaStates, nullptr);
  for (DrvDeviceBitmap *b = d->bitmapList; b; b = b->next) {
    // The bitmaps have to leave before the heap goes, and each record then points at a system
    // surface with the same pixels.
    EXPECT_EQ(b->location, DRV_LOC_SYSTEM);
    ASSERT_NE(b->systemSurface, nullptr);
    EXPECT_TRUE(intact(b));
  }
  EXPECT_EQ(create(dhpdev, SIZEL{64, 64}, BMF_32BPP), nullptr); // no heap while held
  block->holdOffscreenHeap(d, -1);
  EXPECT_EQ(d->areaStates, nullptr); // one hold is still out
  // The count reaches 0 here, so the heap is built again and the bitmaps return to it. Their
  // blocks may lie elsewhere than before, so pixels is compared with the new block.
  block->holdOffscreenHeap(d, -1);
  ASSERT_NE(d->areaStates, nullptr);
  for (DrvDeviceBitmap *b = d->bitmapList; b; b = b->next) {
    EXPECT_EQ(b->location, DRV_LOC_OFFSCREEN);
    EXPECT_EQ(b->systemSurface, nullptr);
    EXPECT_EQ(b->pixels, b->block->pixels);
    EXPECT_TRUE(intact(b));
  }
  // The count stays at 0; going below it would make the next hold look like a release.
  block->holdOffscreenHeap(d, -1); // a return without a hold changes nothing
  EXPECT_EQ(d->boardRecord->heapHoldCount, 0u);
  // Each destroy takes the head off the list, which is what ends the loop.
  while (d->bitmapList)
    destroy(reinterpret_cast<DHSURF>(d->bitmapList));
}

TEST_F(DisplayBootTest, FullScreenSwitchAndDirectDraw) {
  ASSERT_TRUE(setMode(1024, 768, 8, 60));
  DHPDEV dhpdev = eng_device()->dhpdev;
  DrvPdev *d = device();
  auto create = driverFunction<PFN_DrvCreateDeviceBitmap>(INDEX_DrvCreateDeviceBitmap);
  auto destroy = driverFunction<PFN_DrvDeleteDeviceBitmap>(INDEX_DrvDeleteDeviceBitmap);
  auto assertMode = driverFunction<PFN_DrvAssertMode>(INDEX_DrvAssertMode);
  ASSERT_NE(create(dhpdev, SIZEL{64, 64}, BMF_8BPP), nullptr);

  // Cleared so that the count below covers only the switch to full screen.
  board_.codes.clear();
  EXPECT_TRUE(assertMode(dhpdev, FALSE));
  // The bitmap is moved to system memory as part of the switch, since the display's memory is
  // about to pass to someone else.
  EXPECT_EQ(d->bitmapList->location, DRV_LOC_SYSTEM);
  EXPECT_EQ(std::count(board_.codes.begin(), board_.codes.end(), IOCTL_VIDEO_RESET_DEVICE), 1);
  board_.mark();
  EXPECT_TRUE(assertMode(dhpdev, TRUE));
  EXPECT_FALSE(board_.valuesWritten(0x80005C).empty()); // the mode is set again

  auto info = driverFunction<PFN_DrvGetDirectDrawInfo>(INDEX_DrvGetDirectDrawInfo);
  auto enable = driverFunction<PFN_DrvEnableDirectDraw>(INDEX_DrvEnableDirectDraw);
  auto disable = driverFunction<PFN_DrvDisableDirectDraw>(INDEX_DrvDisableDirectDraw);
  DWORD heaps = 0, fourCCs = 0;
  // With null in place of the lists, the call only asks how many heaps and four-character codes
  // there are.
  ASSERT_TRUE(info(dhpdev, nullptr, &heaps, nullptr, &fourCCs, nullptr));
  ASSERT_TRUE(enable(dhpdev, nullptr, nullptr, nullptr));
  // DirectDraw takes over the off-screen memory, so the driver's own heap is given up until it is
  // disabled.
  EXPECT_EQ(d->areaStates, nullptr);
  EXPECT_EQ(d->boardRecord->directDrawActive & 1, 1u);
  disable(dhpdev);
  EXPECT_NE(d->areaStates, nullptr);
  EXPECT_EQ(d->bitmapList->location, DRV_LOC_OFFSCREEN); // back in off-screen memory
  destroy(reinterpret_cast<DHSURF>(d->bitmapList));
}

TEST_F(DisplayBootTest, StalledBoardDeclinesWithoutHanging) {
  ASSERT_TRUE(setMode(1024, 768, 8, 60));
  DHPDEV dhpdev = eng_device()->dhpdev;
  auto assertMode = driverFunction<PFN_DrvAssertMode>(INDEX_DrvAssertMode);
  auto setPalette = driverFunction<PFN_DrvSetPalette>(INDEX_DrvSetPalette);
  board_setStalled(board_.board, true);
  board_.mark();
  EXPECT_FALSE(assertMode(dhpdev, TRUE));
  EXPECT_EQ(module().boardDead, 1u);
  // With the board stalled, the mode set stops before it touches the clock, and the call returns
  // FALSE instead of waiting on.
  EXPECT_TRUE(board_.valuesWritten(0x800050).empty()); // given up before the PLL
  board_.mark();
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0);
  PALOBJ *object = eng_createPalobj(palette);
  EXPECT_FALSE(setPalette(dhpdev, object, 0, 0, 16));
  // Once the board counts as dead, a palette change fails without a single register write.
  EXPECT_TRUE(board_.writes().empty());
  eng_freeObject(object);
  EngDeletePalette(palette);
  board_setStalled(board_.board, false);
  // A new device on the board answering again works.
  ASSERT_TRUE(setMode(800, 600, 8, 60));
  EXPECT_EQ(module().boardDead, 0u);
}

} // namespace

namespace {

TEST_F(DisplayBootTest, EngineDrawsForTheDriverOnTheScreenAndOffscreenBitmaps) {
  ASSERT_TRUE(setMode(1024, 768, 32, 60));
  DHPDEV dhpdev = eng_device()->dhpdev;
  DrvPdev *d = device();
  auto copyBits = driverFunction<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
  auto create = driverFunction<PFN_DrvCreateDeviceBitmap>(INDEX_DrvCreateDeviceBitmap);
  auto destroy = driverFunction<PFN_DrvDeleteDeviceBitmap>(INDEX_DrvDeleteDeviceBitmap);

  // A system-memory source with a pattern.
  HBITMAP source = EngCreateBitmap(SIZEL{48, 40}, 48 * 4, BMF_32BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ *src = EngLockSurface(source);
  ASSERT_NE(src, nullptr);
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 48; ++x)
      reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(src->pvScan0) + y * src->lDelta)[x] = y << 8 | x;

  // Onto the screen: the pixels land in the frame buffer.
  RECTL onScreen = {100, 50, 148, 90};
  POINTL origin = {0, 0};
  EXPECT_TRUE(copyBits(eng_device()->surface, src, nullptr, nullptr, &onScreen, &origin));
  const uint8_t *frame = d->hwBlock.board->frameAperture;
  auto screenPixel = [&](uint32_t x, uint32_t y) {
    uint32_t v;
    // A row is 8192 bytes in this mode and a pixel four bytes.
    std::memcpy(&v, frame + y * 8192 + x * 4, 4);
    return v;
  };
  // The first source pixel is 0, which a cleared screen would hold as well; the last one, 39 and
  // 47 or 0x272F, is what proves the copy.
  EXPECT_EQ(screenPixel(100, 50), 0u);
  EXPECT_EQ(screenPixel(147, 89), 39u << 8 | 47u);

  // Into an off-screen bitmap: the engine draws on the area's bitmap at the
  // bitmap's pixels.
  HBITMAP handle = create(dhpdev, SIZEL{64, 64}, BMF_32BPP);
  ASSERT_NE(handle, nullptr);
  SURFOBJ *bitmap = EngLockSurface(handle);
  ASSERT_NE(bitmap, nullptr);
  DrvDeviceBitmap *record = d->bitmapList;
  // The bitmap need not start at the area's origin, so the offset 4, 8 shows that drawing is
  // placed relative to the bitmap: source pixel (47, 39) must land at (51, 47).
  RECTL inBitmap = {4, 8, 52, 48};
  EXPECT_TRUE(copyBits(bitmap, src, nullptr, nullptr, &inBitmap, &origin));
  uint32_t v;
  std::memcpy(&v, record->pixels + 8 * record->pitch + 4 * 4, 4);
  EXPECT_EQ(v, 0u);
  std::memcpy(&v, record->pixels + 47 * record->pitch + 51 * 4, 4);
  EXPECT_EQ(v, 39u << 8 | 47u);

  // The lock is given back before the bitmap under it is destroyed.
  EngUnlockSurface(bitmap);
  destroy(reinterpret_cast<DHSURF>(record));
  EngUnlockSurface(src);
  EngDeleteSurface(source);
}

} // namespace

// Modes: the built-in mode and timing tables, the mode lookup, the mode set
// with its PLL ramp, the off-screen layout and the both-buffers switch.
#include <cstring>

#include "drv_internal.h"
#include "hw_module.h"

// clang-format off
const DrvModeEntry kDrvModeTable[DRV_MODE_COUNT] = {
    // width height line  pitch bpp flags format  rates           timing rows
    {640,  480,  1280, 2048, 8,  1, 0x0008, {60, 85, 120, 0, 0, 0}, {0, 1, 2, 0, 0, 0}},
    {800,  600,  1280, 2048, 8,  1, 0x0008, {60, 85, 120, 0, 0, 0}, {3, 4, 5, 0, 0, 0}},
    {1024, 768,  1280, 2048, 8,  1, 0x0008, {60, 85, 120, 0, 0, 0}, {6, 7, 8, 0, 0, 0}},
    {1280, 1024, 1280, 2048, 8,  1, 0x0008, {60, 75, 85, 0, 0, 0},  {9, 10, 11, 0, 0, 0}},
    {1600, 1200, 1600, 2048, 8,  1, 0x0008, {60, 75, 0, 0, 0, 0},   {12, 13, 0, 0, 0, 0}},
    {640,  480,  5120, 8192, 32, 1, 0x0200, {60, 85, 120, 0, 0, 0}, {0, 1, 2, 0, 0, 0}},
    {800,  600,  5120, 8192, 32, 1, 0x0200, {60, 85, 120, 0, 0, 0}, {3, 4, 5, 0, 0, 0}},
    {1024, 768,  5120, 8192, 32, 1, 0x0200, {60, 85, 120, 0, 0, 0}, {6, 7, 8, 0, 0, 0}},
    {1280, 1024, 5120, 8192, 32, 1, 0x0200, {60, 75, 85, 0, 0, 0},  {9, 10, 11, 0, 0, 0}},
    {1600, 1200, 6400, 8192, 32, 1, 0x0200, {60, 75, 0, 0, 0, 0},   {12, 13, 0, 0, 0, 0}},
};

// Rows are addressed by the timingIndex values of kDrvModeTable, so their order must not change
// without changing those indices.
const DrvTimingRow kDrvTimingTable[DRV_TIMING_COUNT] = {
    {{0x000B1703, 0x090900AF, 0x00200109}, 0x2CA1, 0x0411, 0},
    {{0x00130D0D, 0x000000BF, 0x00180200}, 0x2B6D, 0x0309, 0},
    {{0x000B1703, 0x0A0A00E7, 0x00180109}, 0x2C50, 0x0408, 1},
    {{0x00151F09, 0x0A0A00E7, 0x00160300}, 0x2B62, 0x0308, 0},
    {{0x00250F07, 0x030300F5, 0x001A0200}, 0x2C47, 0x0407, 0},
    {{0x00151F09, 0x0A0A00E7, 0x00180109}, 0x0F11, 0x0708, 1},
    {{0x00272105, 0x0D0D012D, 0x001C0502}, 0x2C3E, 0x0C11, 0},
    {{0x0033170B, 0x0505013F, 0x00230200}, 0x3E3B, 0x1413, 0},
    {{0x00272105, 0x0A0A00E7, 0x00180109}, 0x0C08, 0x0C08, 1},
    {{0x003D1B0B, 0x07070189, 0x00250200}, 0x2F27, 0x0504, 0},
    {{0x003D2303, 0x0F0F0181, 0x00250200}, 0x2F1F, 0x0503, 0},
    {{0x0037270F, 0x0B0B0187, 0x002B0200}, 0x301B, 0x0603, 0},
    {{0x004B2F0F, 0x0F0F01EB, 0x002D0200}, 0x2C18, 0x0804, 0},
    {{0x004B2F0F, 0x0F0F01EB, 0x002D0200}, 0x2C13, 0x0803, 0},
};
// clang-format on

namespace {
// Loop count of the pause after each PLL write; vtDrv_setPllSpin replaces it, and 0 removes the
// pause.
uint32_t g_pllSpin = 1000000;

void spin(void) {
  // volatile keeps the compiler from dropping the otherwise empty loop.
  volatile uint32_t counter = 0;
  for (uint32_t i = 0; i < g_pllSpin; ++i)
    counter = i;
  (void)counter;
}

// Programs the PLL of a timing row: a ramp from the doubled start divider
// towards the final word, then the final word, until it locks (at most 21
// attempts; the mode set goes on with the last programming).
bool programPll(const DrvTimingRow &timing) {
  // vtDrv_setMode writes this register back to 0 once the timing and colour registers are loaded.
  vtDrv_writeReg(BOARD_REG_DISPLAY_CONTROL, 0x02000000);
  for (uint32_t attempt = 0; attempt < DRV_PLL_ATTEMPTS; ++attempt) {
    // Each PLL word holds n less 1 in its second byte and m less 1 in its low byte. Both are
    // doubled together, which keeps their ratio, until one reaches 128.
    uint32_t n = ((timing.pllStart >> 8) & 0xFF) + 1, m = (timing.pllStart & 0xFF) + 1;
    while (n < 128 && m < 128) {
      n *= 2;
      m *= 2;
    }
    uint32_t fn = ((timing.pllFinal >> 8) & 0xFF) + 1, fm = (timing.pllFinal & 0xFF) + 1;
    // Example: a start word of 0x2B6D gives 44 and 110, doubled once to 88 and 220. With a final
    // word of 0x0309, or 4 and 10, the ramp writes 88/220, 44/110, 22/55, 11/27 and 5/13, and then
    // the final word follows.
    while (fn < n && fm < m) {
      vtDrv_writeReg(BOARD_REG_PLL, 0x420000u | (n - 1) << 8 | (m - 1));
      spin();
      n /= 2;
      m /= 2;
    }
    vtDrv_writeReg(BOARD_REG_PLL, timing.pllFinal | 0x430000u);
    spin();
    if (vtDrv_checkPllLock())
      return true;
    // vtDrv_checkPllLock also answers 0 when its timer never runs out, and it has then marked the
    // board dead, so further attempts are pointless.
    if (vtDrv_boardDead())
      return false;
  }
  return true;
}

// Builds the drawing-mode words from h and g, the depth-dependent bits chosen in vtDrv_setMode.
// Bit 0x4000 selects buffer 0 and is in every word; bit 0x8000 selects buffer 1 and arrives
// through g. modeFrame takes no g, so it never gains the second buffer.
void setModeWords(DrvModulePrivate *mp, uint32_t h, uint32_t g) {
  mp->modeFrame = h | 0x304000u;
  mp->modeImage = mp->modeCopy = h | g | 0x4000u;
  mp->modeLine = g | 0x4000u;
  mp->modeSolid = g | 0x050048C0u;
  mp->modeMono = g | 0x050040C0u;
  mp->modeColorPattern = h | g | 0x4A00u;
  mp->modePattern = g | 0x05004AC0u;
  mp->modeGlyph = g | 0x05004480u;
}

// The eight drawing-mode words other than modeFrame select the buffers.
void setBufferBits(DrvModulePrivate *mp, bool both) {
  // Only bit 0x8000 changes, so buffer 0 stays selected either way. A new drawing-mode word that
  // should follow the setting must be added to this list as well as to setModeWords.
  uint32_t *const words[8] = {&mp->modeLine,  &mp->modeImage, &mp->modeCopy,    &mp->modeSolid,
                              &mp->modeMono,  &mp->modeGlyph, &mp->modePattern, &mp->modeColorPattern};
  for (uint32_t *word : words)
    *word = both ? (*word | 0x8000u) : (*word & ~0x8000u);
}

// Slots 12 and 20 and the board's flag follow the both-buffers setting.
void syncDrawAll(bool all) {
  // Bit 0 of allBuffersFlag is what roundsFractions tests before the line functions round
  // fractional points, so it has to change together with the table's variants.
  if (all)
    g_hw.block->allBuffersFlag |= 1;
  else
    g_hw.block->allBuffersFlag &= ~1u;
  if (g_hw.table)
    vtDrv_installDrawAllVariants(g_hw.table, all);
}

bool validModeWord(uint32_t modeWord) {
  // A mode word is the table row in the low byte and the refresh slot in the next: 0x0103 is 1280
  // by 1024 at 8 bits, slot 1, 75 Hz.
  uint32_t index = modeWord & 0xFF, refresh = (modeWord >> 8) & 0xFF;
  // The range checks come first because the later terms index the tables with these values. A rate
  // of 0 marks an unused slot.
  return index < DRV_MODE_COUNT && refresh < 6 && kDrvModeTable[index].refreshRates[refresh] != 0 &&
         kDrvModeTable[index].timingIndex[refresh] < DRV_TIMING_COUNT;
}
} // namespace

void vtDrv_setPllSpin(uint32_t iterations) { g_pllSpin = iterations; }

// Returns a mode word, or 0xFFFF when no row or no rate fits. A refresh of 0 asks for 75: 1024 by
// 768 at 32 bits then gives 0x0107, row 7 with slot 1, 85 Hz.
uint16_t vtDrv_findMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t refresh) {
  if (refresh == 0)
    refresh = 75;
  for (uint32_t index = 0; index < DRV_MODE_COUNT; ++index) {
    const DrvModeEntry &row = kDrvModeTable[index];
    if (row.screenWidth != static_cast<uint16_t>(width) || row.screenHeight != static_cast<uint16_t>(height) ||
        row.bitsPerPixel != bitsPerPixel || !(row.modeFlags & 1))
      continue;
    // Rates ascend within a row, so the first one that is high enough is also the lowest that
    // satisfies the request.
    for (uint32_t rate = 0; rate < 6 && row.refreshRates[rate] != 0; ++rate)
      if (row.refreshRates[rate] >= refresh)
        return static_cast<uint16_t>(rate << 8 | index);
    // No other row has the same size and depth, so the search can stop. 1600 by 1200 at 85 ends
    // here, because its rates stop at 75.
    return 0xFFFF;
  }
  return 0xFFFF;
}

int32_t vtDrv_findModeSlot(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t refresh) {
  uint16_t word = vtDrv_findMode(width, height, bitsPerPixel, refresh);
  return word == 0xFFFF ? -1 : word;
}

// Lets the PLL count while a timer runs down, then checks that the count, scaled by the programmed
// dividers, is within half a percent of 1,000,000.
uint32_t vtDrv_checkPllLock(void) {
  uint32_t pll = vtDrv_readReg(BOARD_REG_PLL);
  uint32_t n = ((pll >> 8) & 0xFF) + 1, m = (pll & 0xFF) + 1;
  // The count is cleared before the timer is loaded, so that it covers just this interval.
  vtDrv_writeReg(BOARD_REG_PLL_COUNT, 0);
  vtDrv_writeReg(BOARD_REG_PLL_TIMER, 1000000);
  uint32_t poll = 0;
  while (vtDrv_readReg(BOARD_REG_PLL_TIMER) != 0)
    if (++poll >= DRV_BOARD_POLL_LIMIT) {
      vtDrv_markDead();
      return 0;
    }
  // The second byte counts in units of 64, for example, so a raw value of 0x0400 decodes to 64.
  uint32_t x = vtDrv_readReg(BOARD_REG_PLL_COUNT);
  // A 24-bit count held as four 6-bit digits in bits 2-7 of each byte.
  uint32_t c = ((((((x & 0xFF0000FFu) >> 2 | (x & 0x00FF0000u)) >> 2 | (x & 0x0000FF00u)) >> 2) | (x & 0xFCu)) >> 2);
  // With m 18, n 5 and a count of 1,000,000 this is 3,600,000 * 25 / 90 = 1,000,000, which passes.
  // A 24-bit count times an m of at most 256 still fits in 32 bits.
  uint32_t f = ((c * m) / n) * 25 / 90;
  return f >= 995000 && f <= 1005000 ? 1 : 0;
}

// A value can only turn the default over: a true default yields to a leading capital F, a false
// one to a leading capital T. Other text, lowercase included, leaves the default in force.
uint32_t vtDrv_readBoolSetting(const char *name, uint32_t defaultValue) {
  char16_t text[128] = {};
  if (!g_hw.block || vtDrv_readRegistryValue(g_hw.block->miniportHandle, name, text, sizeof(text)) == 0)
    return defaultValue;
  char first = static_cast<char>(text[0] & 0xFF);
  return defaultValue ? (first == 'F' ? 0 : 1) : (first == 'T' ? 1 : 0);
}

// Describes the frame buffer memory beside, below and behind the visible screen. The result
// depends on drawAllGdiBuffers and backBufferOffset, so both must be set beforehand.
void vtDrv_layoutOffscreen(const DrvModeEntry &row) {
  DrvModulePrivate *mp = g_hw.mp;
  uint32_t bytes = (row.bitsPerPixel + 7u) / 8u;
  // Works out to steps of 4 bytes in either depth: one 32-bit pixel or four 8-bit ones.
  uint8_t xAlign = bytes == 4 ? 1 : 4;
  uint32_t count = 0;
  auto add = [&](uint8_t id, uint8_t flags, uint32_t offset, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    mp->areas[count++] = {id, flags, 0, xAlign, 1, row.pitchBytes, offset, x, y, w, h};
  };
  // Narrow modes still have 1280 by 1024 pixels laid out. At 1024 by 768 in 8 bits, one area is
  // the strip at x 1024, 256 wide and 1024 high; the other starts at y 768, 1024 wide and 256
  // high, at offset 768 * 2048.
  if (row.screenWidth < 1280) {
    add(4, 0x30, bytes * row.screenWidth, row.screenWidth, 0, 1280u - row.screenWidth, 1024);
    if (row.screenHeight < 1024)
      add(5, 0x30, row.screenHeight * uint32_t(row.pitchBytes), 0, row.screenHeight, row.screenWidth,
          1024u - row.screenHeight);
  }
  // While GDI draws into both buffers the back buffer carries screen content, so its area loses
  // the 0x30 flags.
  uint8_t bufferFlags = mp->drawAllGdiBuffers ? 0 : 0x30;
  // The id follows the number of areas before it: 0x86 after the two strips, 0x84 when there are
  // none. The 1600 by 1200 mode at 32 bits gets no area at all.
  if (row.screenWidth <= 1280)
    add(static_cast<uint8_t>((count + 4) | 0x80), bufferFlags, mp->backBufferOffset, 0, 0, 1280, 1024);
  else if (row.bitsPerPixel == 8)
    add(static_cast<uint8_t>((count + 4) | 0x80), bufferFlags, mp->backBufferOffset, 0, 0, 1600, 1200);
  g_hw.block->areaList = {static_cast<uint8_t>(count), DRV_AREA_SLOTS, mp->areas};
}

// Returns the free FIFO count on success and 0 on failure. Software state is filled in first and
// the registers follow, so a failure after that point leaves the block describing the new mode.
uint32_t vtDrv_setMode(uint32_t modeWord) {
  if (!g_hw.mp || !g_hw.block || !validModeWord(modeWord) || vtDrv_boardDead())
    return 0;
  DrvModulePrivate *mp = g_hw.mp;
  DrvBoardBlock *block = g_hw.block;
  const DrvModeEntry &row = kDrvModeTable[modeWord & 0xFF];
  const DrvTimingRow &timing = kDrvTimingTable[row.timingIndex[(modeWord >> 8) & 0xFF]];
  bool deep = row.bitsPerPixel > 8;

  // The first mode set skips this check; later ones must hold the board before the state changes.
  if (!g_hw.firstModeSet && (!vtDrv_ownerCheck() || !vtDrv_acquireHardware()))
    return 0;
  block->currentMode = static_cast<uint16_t>(modeWord);
  g_hw.firstModeSet = false;
  block->mode = row;
  // The limit packs x in the high half and y in the low half. Modes up to 1280 wide share 1284 by
  // 1024, which takes in their off-screen strips; 1600 by 1200 gives 1604 by 1200.
  mp->gdiClipMax = row.screenWidth <= 1280 ? 0x05040400u : (uint32_t(row.screenWidth) + 4) << 16 | row.screenHeight;

  uint32_t h = deep ? 0 : 0x02000000u, g = deep ? 0x70000u : 0;
  mp->pixelDepthCode = deep ? 0x50 : 0x30;
  // Read again on each mode set, so the stored setting replaces whatever
  // vtDrv_setDrawAllGdiBuffers chose since the last one. It must be known before the layout and
  // the mode words are built.
  mp->drawAllGdiBuffers = vtDrv_readBoolSetting("DrawAllGdiBuffers", 0);
  if (mp->drawAllGdiBuffers)
    g |= 0x8000u;
  syncDrawAll(mp->drawAllGdiBuffers != 0);
  vtDrv_layoutOffscreen(row);
  setModeWords(mp, h, g);

  // If another owner has the board, vtDrv_ownerCheck restores GDI's registers from block->mode,
  // gdiClipMax and pixelDepthCode. These already describe the new mode, so what it writes agrees
  // with the code below.
  if (!vtDrv_ownerCheck() || !vtDrv_acquireHardware())
    return 0;
  if (!g_hw.restoreOnly && !programPll(timing))
    return 0;

  // Colour registers.
  vtDrv_writeReg(BOARD_REG_BYTE_ORDER, deep ? 0x1B1B1B1Bu : 0xE4E4E4E4u);
  // The two byte-order values must match those in vtDrv_restoreGdiState, which rewrites them after
  // a context switch.
  vtDrv_writeReg(BOARD_REG_READ_BYTE_ORDER, deep ? 0x1B1B1B1Bu : 0xE4E4E4E4u);
  vtDrv_writeReg(BOARD_REG_WRITE_LANE_MASK, deep ? 0 : 0x01010101u);
  vtDrv_writeReg(BOARD_REG_READ_LANE_MASK, deep ? 0 : 0x01010101u);
  vtDrv_writeReg(BOARD_REG_DISPLAY_FORMAT, mp->pixelDepthCode >> 4);
  // Both buffer bits are stripped so that register A names buffer 0 alone and register B buffer 1
  // alone, whatever the both-buffers setting is.
  uint32_t image = mp->modeImage & ~0xC000u;
  vtDrv_writeReg(BOARD_REG_IMAGE_MODE_A, image | 0x4000u);
  vtDrv_writeReg(BOARD_REG_IMAGE_MODE_B, image | 0x8000u);
  vtDrv_writeReg(BOARD_REG_MEMORY_ENABLE, 0xFFFFFFFFu);
  vtDrv_writeReg(BOARD_REG_MEMORY_MODE, 0);

  // Memory configuration.
  uint32_t r = vtDrv_readReg(BOARD_REG_MEMORY_CONFIG);
  uint32_t base = row.screenWidth > 1280 ? 0x03C7A000u : 0x04C7A000u;
  uint32_t config = base;
  if (!(r & 0x8000u)) {
    // With bit 15 of the register clear, bits 8 to 10 choose the variant: for a base of
    // 0x04C7A000, 0 gives 0x04CFA000, 1 gives 0x04DFA000 and other values keep the base.
    uint32_t bits = (r >> 8) & 7;
    config = bits == 0 ? base | 0x80000u : bits == 1 ? base | 0x180000u : base;
  }
  vtDrv_writeReg(BOARD_REG_BOARD_STATUS, config);
  vtDrv_writeLower(BOARD_REG_LOWER_TEXTURE_BANKS,
                   ((vtDrv_readReg(BOARD_REG_BOARD_STATUS) >> 8) & 7) != 0 ? 0 : 0x80000u);
  vtDrv_busDelay();

  // Display control.
  vtDrv_writeReg(BOARD_REG_DISPLAY_CONFIG, (vtDrv_readReg(BOARD_REG_DISPLAY_CONFIG) & 0xFFFF8180u) | 0x000C841Bu);
  vtDrv_writeReg(BOARD_REG_DISPLAY_SYNC, 0xC);
  vtDrv_writeReg(BOARD_REG_DISPLAY_FETCH, 0x800000);
  // Stereo needs the setting, a 32-bit mode and a width of at most 1280 together.
  vtDrv_writeReg(BOARD_REG_STEREO, mp->stereoEnabled && deep && row.screenWidth <= 1280 ? 0x60000000u : 0);
  vtDrv_writeReg(BOARD_REG_PIXEL_READ_MASK, 0xFF);
  vtDrv_writeReg(BOARD_REG_DISPLAY_MISC, 0);
  vtDrv_writeReg(BOARD_REG_LOCAL_CONTROL, 0);
  vtDrv_writeReg(BOARD_REG_LOCAL_TIMING_A, 0x04040404);
  vtDrv_writeLower(BOARD_REG_LOWER_MODE_WORD, 4);
  vtDrv_busDelay();
  vtDrv_writeReg(BOARD_REG_LOCAL_TIMING_B, 0x04040404);
  vtDrv_writeReg(BOARD_REG_CMAP_MODE0, deep ? 0x70 : 0);
  vtDrv_writeReg(BOARD_REG_WID_MODE, deep ? 0x70 : 0);

  // Drawing engine.
  const struct {
    uint32_t address, value;
  } engine[] = {
      {BOARD_REG_SCREEN_MIN, 0}, {BOARD_REG_SCREEN_MAX, mp->gdiClipMax}, {BOARD_REG_WINDOW_ORIGIN, 0},
      {BOARD_REG_HOST_ROW_START, 0}, {BOARD_REG_TEST_CONTROL, 0}, {BOARD_REG_DRAW_DEPTH, mp->pixelDepthCode},
      {BOARD_REG_CLIP_RECT_ENABLES, 0}, {BOARD_REG_DRAW_BUFFER, 0}, {BOARD_REG_CLIP_ENABLE, 0},
      {BOARD_REG_FOREGROUND, 0}, {BOARD_REG_BACKGROUND, 0}, {BOARD_REG_PIXEL_ENABLE, 0x40},
      {BOARD_REG_PLANE_CONTROL, 0x100}, {BOARD_REG_WRITE_MASK, 0xFFFFFFFFu}, {BOARD_REG_LOGIC_OP, 3},
      {BOARD_REG_PATTERN_ORIGIN, 0x707}, {BOARD_REG_ENGINE_WRITE_ORDER, 0xE4E4E4E4u},
      {BOARD_REG_ENGINE_READ_ORDER, 0x1B1B1B1Bu}, {BOARD_REG_ENGINE_FORMAT, 0x35}, {BOARD_REG_ENGINE_CONTROL, 0},
  };
  for (const auto &reg : engine)
    vtDrv_writeReg(reg.address, reg.value);

  // Clear the screen, twice when the mode index changed.
  uint8_t index = static_cast<uint8_t>(modeWord & 0xFF);
  // The clear relies on the foreground of 0 and the logic op written by the table above. A restore
  // skips it and the PLL, which keeps the picture on screen.
  if (!g_hw.restoreOnly) {
    vtDrv_writeReg(BOARD_REG_DRAW_MODE, mp->modeSolid);
    vtDrv_writeReg(BOARD_REG_ORIGIN, 0);
    vtDrv_writeReg(BOARD_REG_FILL_SIZE, mp->gdiClipMax);
    // The index leaves out the refresh slot, so a change of rate alone clears once.
    if (index != g_hw.lastClearedMode) {
      vtDrv_writeReg(BOARD_REG_DRAW_MODE, 0x051148C0u);
      vtDrv_writeReg(BOARD_REG_ORIGIN, 0);
      vtDrv_writeReg(BOARD_REG_FILL_SIZE, mp->gdiClipMax);
      g_hw.lastClearedMode = index;
    }
  }

  // Display timing.
  vtDrv_writeReg(BOARD_REG_SCREEN_SIZE, (uint32_t(row.screenHeight) - 1) << 16 | ((row.screenWidth >> 2) - 1u));
  for (uint32_t i = 0; i < 3; ++i)
    vtDrv_writeReg(BOARD_REG_TIMING + 4 * i, timing.timing[i]);

  // Gamma ramp of the direct-colour modes.
  if (row.bitsPerPixel == 32) {
    // The index is written once; the 256 data writes rely on the board moving on by itself.
    vtDrv_writeReg(BOARD_REG_CMAP_INDEX, 0);
    for (uint32_t i = 0; i < 256; ++i) {
      // The table is three runs of 256 bytes, placed in bits 16, 8 and 0 of each entry. Without a
      // table the ramp is linear: entry 128 becomes 0x80808080.
      const uint8_t *gamma = mp->gammaTable;
      vtDrv_writeReg(BOARD_REG_CMAP_DATA, gamma ? uint32_t(gamma[i]) << 16 | uint32_t(gamma[256 + i]) << 8 |
                                                      gamma[512 + i]
                                                : i * 0x01010101u);
    }
  }

  // Cursor memory cleared, cursor off.
  vtDrv_writeReg(BOARD_REG_DISPLAY_CONTROL, 0);
  vtDrv_writeReg(BOARD_REG_SCANLINE_WINDOW, 0x10001000u);
  // The plane addresses are the ones vtDrv_setCursorShape uses. A restore runs this too, so the
  // cursor shape has to be loaded again afterwards.
  for (uint32_t plane = 0; plane < 2; ++plane) {
    vtDrv_writeReg(BOARD_REG_CURSOR_ADDR, plane ? 0x80808080u : 0);
    for (uint32_t i = 0; i < 128; ++i)
      vtDrv_writeReg(BOARD_REG_CURSOR_DATA, 0);
  }
  vtDrv_writeReg(BOARD_REG_CURSOR_BACKGROUND, 0);
  vtDrv_writeReg(BOARD_REG_CURSOR_FOREGROUND, 0xFFFFFF);
  vtDrv_writeReg(BOARD_REG_CURSOR, 0);

  // Called after the mode's registers are written, so the listener finds the new mode in place.
  if (g_drv.oglTable.modeChanged)
    g_drv.oglTable.modeChanged();
  if (!vtDrv_fifoWait())
    return 0;
  return mp->fifoFreeCount;
}

// Writes the mode's registers again without the PLL or the screen clear. The guard makes a nested
// call return at once, and the result of vtDrv_setMode is dropped.
void vtDrv_reapplyMode(uint32_t modeWord) {
  if (g_hw.reapplyGuard)
    return;
  g_hw.reapplyGuard = true;
  g_hw.restoreOnly = true;
  vtDrv_setMode(modeWord);
  g_hw.restoreOnly = false;
  g_hw.reapplyGuard = false;
}

void vtDrv_setDrawAllGdiBuffers(uint32_t flag) {
  DrvModulePrivate *mp = g_hw.mp;
  // Reduced to 0 or 1 so that the comparison below can recognise an unchanged setting.
  flag = flag ? 1 : 0;
  if (!mp || !g_hw.block || mp->drawAllGdiBuffers == flag)
    return;
  // The setting, mode words and table variants change before the board is touched, so they hold
  // even if the restore below fails.
  mp->drawAllGdiBuffers = flag;
  setBufferBits(mp, flag != 0);
  syncDrawAll(flag != 0);
  if (!vtDrv_restoreGdiState() || !vtDrv_fifoReserve(2))
    return;
  // The restore does not write the draw mode, so the new buffer selection is written here.
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, mp->modeImage);
  // The source word drops bit 0x8000, so reads come from buffer 0 while drawing goes to both.
  if (flag)
    vtDrv_writeReg(BOARD_REG_SRC_MODE, mp->modeImage & ~0x8000u);
}

// Clears as fill streams and the accumulation buffer, checked on the
// board's pixels.
#include "kctx_fixture.h"
#include "support/client_window.h"

namespace {

class KctxPixels : public KctxBoot {
protected:
  // A context on a window at (100, 100) of 64 by 32 whose private context
  // holds the register shadows the device module keeps.
  void start(uint32_t bits, uint32_t formatCode) {
    if (bits == 8)
      boot(1280, 1024, 8);
    else
      boot();
    openWindow(100, 100, 64, 32);
    client_ = newPrivateContext();
    DsmPrivateContext &c = *client_;
    c.writeEnableWord = 0xD1;
    c.drawBufferWord = c.readBufferWord = formatCode << 16 | 0x4000; // buffer 0
    c.fragmentControl = 4;
    c.colourMask = 0xFFFFFFFF;
    c.drawBufferEnable = 0xFFFFFFFF;
    c.colourMode = 1;
    c.clearColourWord = 0x00112233;
    c.clearDepthWord = 0x5500;
    c.clearStencilWord = 3;
    c.depthControl = 0xFF; // every stencil bit open to writes
    handle_ = createContext(client_.get(), dc_);
    ASSERT_NE(handle_, 0u);
    // The device module's write mask, which the accumulation leaves alone.
    const EscWriteRegister mask{0xA0084C, 0xFFFFFFFF};
    ASSERT_EQ(ExtEscape(dc_, ESC_WRITE_REGISTER, sizeof mask, reinterpret_cast<LPCSTR>(&mask), 0, nullptr), 1);
  }
  uint32_t pixel(int x, int y) { return board_pixel(board_, BOARD_PLANE_COLOR0, uint32_t(x), uint32_t(y)); }
  // Window pixel (x, y), y from the bottom.
  uint32_t windowPixel(int x, int y) { return pixel(100 + x, 131 - y); }
  void setWindowPixel(int x, int y, uint32_t v) { board_setPixel(board_, BOARD_PLANE_COLOR0, 100 + x, 131 - y, v); }
  int accum(uint32_t op, float value, int x = 0, int y = 0, int w = 64, int h = 32, float r = 0, float g = 0, float b = 0) {
    OglCmdAccum record{};
    record.header.subCommand = OGLCMD_ACCUM;
    record.header.contextHandle = handle_;
    record.operation = op;
    record.value = value;
    record.x = x, record.y = y, record.width = w, record.height = h;
    record.red = r, record.green = g, record.blue = b;
    return command(record);
  }
  std::unique_ptr<DsmPrivateContext> client_;
  uint32_t handle_ = 0;
};

TEST_F(KctxPixels, ClearWritesDepthStencilColourInOrderAndStaysInTheWindow) {
  start(32, 7);
  HWND coverWindow = win32_createWindow("cover", 150, 90, 50, 20, TRUE); // over the top-right corner
  clearLog();
  ASSERT_EQ(clear(handle_, 0x4500, -20, -20, 1000, 1000), 1);
  const std::vector<uint32_t> modes = dmaValuesAt(0xA00808);
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0], 0x5140880u);
  EXPECT_EQ(modes[1], 0x5150880u);
  EXPECT_EQ(modes[2], 0x5074880u);
  EXPECT_EQ(windowPixel(0, 0), 0x112233u);
  EXPECT_EQ(windowPixel(63, 31 - 15), 0x112233u);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_DEPTH, 100, 100), 0x5500u);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_STENCIL, 163, 131), 3u);
  for (auto [x, y] : {std::pair{99, 100}, {164, 131}, {100, 132}, {100, 99}, {160, 105}}) // outside or covered
    EXPECT_EQ(pixel(x, y), 0u) << x << "," << y;
  DestroyWindow(coverWindow);

  // A rectangle inside: y counts from the window's bottom.
  clearLog();
  client_->clearColourWord = 0x00445566;
  ASSERT_EQ(clear(handle_, 0x4000, 10, 5, 8, 4), 1);
  EXPECT_EQ(dmaValuesAt(0xB20000).back(), (10u << 16) | (32 - 4 - 5));
  EXPECT_EQ(windowPixel(10, 5), 0x445566u);
  EXPECT_EQ(windowPixel(17, 8), 0x445566u);
  EXPECT_EQ(windowPixel(9, 5), 0x112233u);
  EXPECT_EQ(windowPixel(10, 9), 0x112233u);

  // A stencil clear writes only the bits of the stencil write mask (the
  // depth control's low byte).
  client_->depthControl = 0x100000 | 0x4;
  client_->clearStencilWord = 0xC;
  ASSERT_EQ(clear(handle_, 0x400, 0, 0, 0, 0), 1);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_STENCIL, 163, 131), (3u & ~0x4u) | (0xCu & 0x4u));
}

TEST_F(KctxPixels, AccumulationAt32BitsLoadsAddsMultipliesAndReturns) {
  start(32, 7);
  setWindowPixel(3, 4, 0x00FF8000);
  ASSERT_EQ(accum(0x101, 1.0f), 1); // load
  ASSERT_EQ(accum(0x102, 1.0f), 1); // return
  EXPECT_EQ(windowPixel(3, 4), 0x00FF8000u); // 32767 and 16447: the pixel back as it was
  EXPECT_EQ(windowPixel(0, 0), 0u);

  // Clear to (1.0, 0, -5/32767), return: (32767, 0, -5) gives 0x00FF0000.
  ASSERT_EQ(accum(0, 0.0f, 0, 0, 64, 32, 1.0f, 0.0f, -5.0f / 32767), 1);
  ASSERT_EQ(accum(0x102, 1.0f), 1);
  EXPECT_EQ(windowPixel(20, 20), 0x00FF0000u);
  // Multiply by 0.5 and accumulate the frame (red 255 x 0.5): about 0.5 + 0.5.
  ASSERT_EQ(accum(0x103, 0.5f), 1);
  ASSERT_EQ(accum(0x100, 0.5f, 0, 0, 1, 1), 1);
  ASSERT_EQ(accum(0x102, 1.0f, 0, 0, 1, 1), 1);
  EXPECT_EQ(windowPixel(0, 0), 0x00FF0000u);
  // Add -1.0: below zero returns 0 (clamped before packing).
  ASSERT_EQ(accum(0x104, -1.0f), 1);
  ASSERT_EQ(accum(0x102, 1.0f), 1);
  EXPECT_EQ(windowPixel(20, 20), 0u);
  // A region beyond the window is clamped to it.
  board_setPixel(board_, BOARD_PLANE_COLOR0, 164, 131, 0xABCDEF);
  ASSERT_EQ(accum(0, 0.0f, -100, -100, 1000, 1000, 1.0f, 1.0f, 1.0f), 1);
  ASSERT_EQ(accum(0x102, 1.0f, -100, -100, 1000, 1000), 1);
  EXPECT_EQ(windowPixel(63, 0), 0x00FFFFFFu);
  EXPECT_EQ(pixel(164, 131), 0xABCDEFu);
  EXPECT_EQ(pixel(99, 131), 0u);
}

TEST_F(KctxPixels, AccumulationAt8BitsReadsThreeThreeTwo) {
  start(8, 4);
  setWindowPixel(1, 1, 0xFF);
  ASSERT_EQ(accum(0x101, 1.0f), 1);
  ASSERT_EQ(accum(0x102, 1.0f), 1);
  // Each channel's brightest step reads as 32767 and comes back as itself.
  EXPECT_EQ(windowPixel(1, 1), 0xFFu);
  EXPECT_EQ(windowPixel(2, 1), 0u);
  // A value between steps returns as the nearest one: red 0.78 x 7 = 5.46,
  // green 0.1 x 7 = 0.7, blue 0.3 x 3 = 0.9 (not the top bits of 0xC7190C).
  ASSERT_EQ(accum(0, 0.0f, 0, 0, 64, 32, 0.78f, 0.1f, 0.3f), 1);
  ASSERT_EQ(accum(0x102, 1.0f), 1);
  EXPECT_EQ(windowPixel(1, 1), 5u << 5 | 1u << 2 | 1u);
}

TEST_F(KctxPixels, AccumulationBufferStartsFromZeroAfterAResize) {
  start(32, 7);
  setWindowPixel(5, 5, 0x00808080);
  ASSERT_EQ(accum(0x101, 1.0f), 1);
  // 128 x 32767 / 255 = 16447 a channel, returned as 0x80.
  for (bool resized : {false, true}) {
    SCOPED_TRACE(resized);
    if (resized) {
      ASSERT_TRUE(lark_test::moveClientWindow(window_, 100, 100, 80, 32)); // wider, same bottom row
    }
    ASSERT_EQ(accum(0x100, 0.0f), 1); // adds nothing to what the buffer holds
    ASSERT_EQ(accum(0x102, 1.0f), 1);
    EXPECT_EQ(windowPixel(5, 5), resized ? 0u : 0x00808080u);
  }
}

TEST_F(KctxPixels, AccumulationAt444ReadsTwoPixelsAWord) {
  start(32, 5);
  // 4-4-4 pixels keep each channel's four bits in both nibbles of its
  // byte; read two bytes a pixel they come packed, two to a port word.
  setWindowPixel(0, 2, 0xFFFFFF);
  setWindowPixel(1, 2, 0xAA5500);
  setWindowPixel(2, 2, 0x112233);
  const uint32_t savedSource = reg(0xA0080C), savedDepth = reg(0xA00858);
  clearLog();
  // A region starting inside a word: pixels 1 and 2 only.
  ASSERT_EQ(accum(0x101, 1.0f, 1, 2, 2, 1), 1);
  EXPECT_EQ(cpuValuesAt(0xA0080C).front(), 0x1054000u); // 4-4-4 read path
  EXPECT_EQ(cpuValuesAt(0xA00858).front(), 0xC1u);
  EXPECT_EQ(reg(0xA0080C), savedSource);
  EXPECT_EQ(reg(0xA00858), savedDepth);
  // Accumulate pixel 0 at 0.5: each channel 15 x 16383 / 15 = 16383.
  ASSERT_EQ(accum(0x100, 0.5f, 0, 2, 1, 1), 1);

  // Returned into an 8-8-8 destination the channels show exactly:
  // pixel 1: red 10 x 32767 / 15 = 21844, green 5 x 32767 / 15 = 10922;
  // pixel 2: 2184, 4368, 6553; pixel 0: 16383 each.
  client_->drawBufferWord = 7u << 16 | 0x4000;
  ASSERT_EQ(accum(0x102, 1.0f, 0, 2, 3, 1), 1);
  EXPECT_EQ(windowPixel(0, 2), 0x007F7F7Fu);
  EXPECT_EQ(windowPixel(1, 2), 0x00AA5500u);
  EXPECT_EQ(windowPixel(2, 2), 0x00112233u);
  // Into the 4-4-4 buffer each channel takes its nearest four-bit step, in
  // both nibbles: green among them.
  client_->drawBufferWord = 5u << 16 | 0x4000;
  ASSERT_EQ(accum(0x102, 1.0f, 0, 2, 3, 1), 1);
  EXPECT_EQ(windowPixel(0, 2), 0x00777777u);
  EXPECT_EQ(windowPixel(1, 2), 0x00AA5500u);
  EXPECT_EQ(windowPixel(2, 2), 0x00112233u);
  EXPECT_EQ(windowPixel(3, 2), 0u);
}

} // namespace

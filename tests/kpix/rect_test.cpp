// OGLCMD_READ_RECT, OGLCMD_WRITE_RECT and OGLCMD_READ_FRAMEBUFFER through the
// booted kernel side: planes saved into a client surface come back to the
// board's planes, the configuration each plane loads, chunked transfers,
// and surfaces too small for what they name.
#include <vector>

#include "dsm_surface.h"
#include "kpix_fixture.h"

namespace {

class KpixRect : public KpixBoot {
protected:
  // A surface for a w x h rectangle at ppw colour pixels a word (stencil one
  // byte a pixel), laid out in a guarded client buffer.
  void makeSurface(uint32_t w, uint32_t h, uint32_t ppw) {
    const size_t stencilWords = (w + 3) / 4 * h, colourWords = (w + ppw - 1) / ppw * h, depthWords = size_t(w) * h;
    const size_t bytes = sizeof(DsmSurface) + 4 * (stencilWords + 2 * colourWords + depthWords);
    buffer_ = std::make_unique<GuardedBuffer>(bytes, 0);
    surface_ = reinterpret_cast<DsmSurface *>(buffer_->data());
    surface_->totalBytes = uint32_t(bytes);
    surface_->pixelsPerWord = ppw;
    uint32_t *planes = reinterpret_cast<uint32_t *>(surface_ + 1);
    surface_->stencilPlane = planes;
    surface_->backPlane = planes + stencilWords;
    surface_->frontPlane = surface_->backPlane + colourWords;
    surface_->depthPlane = surface_->frontPlane + colourWords;
  }
  int rect(uint32_t sub, int x, int y, uint32_t w, uint32_t h, uint32_t planes) {
    auto r = header<OglCmdRect>(sub);
    r.x = x, r.y = y, r.width = w, r.height = h, r.planes = planes;
    r.surfaceBytes = uint32_t(buffer_->size());
    r.surface = reinterpret_cast<uintptr_t>(surface_);
    return command(r);
  }
  // Screen pixel of window pixel (x, y), y counted from the window's top.
  uint32_t at(BoardPlane plane, int x, int y) { return board_pixel(board_, plane, uint32_t(kWinX + x), uint32_t(kWinY + y)); }
  void put(BoardPlane plane, int x, int y, uint32_t v) { board_setPixel(board_, plane, uint32_t(kWinX + x), uint32_t(kWinY + y), v); }

  std::unique_ptr<GuardedBuffer> buffer_;
  DsmSurface *surface_ = nullptr;
};

uint32_t value(int x, int y, uint32_t salt) { return (uint32_t(x) * 0x010203u + uint32_t(y) * 0x0A0B0Cu) ^ salt; }

TEST_F(KpixRect, EveryPlaneRoundTripsThroughTheSurface) {
  const struct {
    uint32_t bits, ppw, colourMask;
  } modes[] = {{32, 1, 0xFFFFFF}, {8, 4, 0xFF}};
  for (const auto &m : modes) {
    start(m.bits, m.bits == 8 ? 6 : 7, 200, 40);
    // Back is buffer 1; the front plane forces buffer 0.
    priv_->drawBufferWord = priv_->readBufferWord = (m.bits == 8 ? 6u : 7u) << 16 | 0x8000;
    priv_->writeEnableWord = m.bits == 8 ? 0xB1 : 0xD1;
    const int x = 3, y = 2;
    const uint32_t w = 197, h = 30; // odd, and at ppw 4 not a whole number of words
    makeSurface(w, h, m.ppw);
    for (uint32_t j = 0; j < h; ++j)
      for (uint32_t i = 0; i < w; ++i) {
        put(BOARD_PLANE_COLOR0, x + int(i), y + int(j), value(int(i), int(j), 0x11) & m.colourMask);
        put(BOARD_PLANE_COLOR1, x + int(i), y + int(j), value(int(i), int(j), 0x22) & m.colourMask);
        put(BOARD_PLANE_DEPTH, x + int(i), y + int(j), value(int(i), int(j), 0x33) << 8);
        put(BOARD_PLANE_STENCIL, x + int(i), y + int(j), value(int(i), int(j), 0x44) & 0xFF);
      }
    clearLog();
    ASSERT_EQ(rect(OGLCMD_READ_RECT, x, y, w, h, 0xF), 1);
    EXPECT_EQ(surface_->stencilStride, (w + 3) / 4);
    EXPECT_EQ(surface_->colourStride, (w + m.ppw - 1) / m.ppw);
    EXPECT_EQ(surface_->depthStride, w);
    EXPECT_EQ(surface_->callerFlags & 2u, 2u);
    // Two read-back control changes around each plane read.
    EXPECT_EQ(cpuValuesAt(BOARD_REG_LOWER_READBACK_CONTROL).size(), 8u);
    // The colour planes' reads go in chunks of whole rows, the last one
    // partial: 16384 bytes a chunk.
    const uint32_t rowWords = (w + m.ppw - 1) / m.ppw, chunk = std::min(16384 / (4 * rowWords), h);
    const std::vector<uint32_t> sizes = dmaValuesAt(BOARD_REG_READ_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), w << 16 | chunk);
    if (h % chunk) {
      EXPECT_EQ(sizes.back(), w << 16 | (h % chunk));
    }

    for (BoardPlane p : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_DEPTH, BOARD_PLANE_STENCIL})
      for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i)
          put(p, x + int(i), y + int(j), 0);
    ASSERT_EQ(rect(OGLCMD_WRITE_RECT, x, y, w, h, 0xF), 1);
    int wrong = 0;
    for (uint32_t j = 0; j < h; ++j)
      for (uint32_t i = 0; i < w; ++i) {
        const int px = x + int(i), py = y + int(j);
        wrong += at(BOARD_PLANE_COLOR0, px, py) != (value(int(i), int(j), 0x11) & m.colourMask);
        wrong += at(BOARD_PLANE_COLOR1, px, py) != (value(int(i), int(j), 0x22) & m.colourMask);
        wrong += at(BOARD_PLANE_DEPTH, px, py) != value(int(i), int(j), 0x33) << 8;
        wrong += at(BOARD_PLANE_STENCIL, px, py) != (value(int(i), int(j), 0x44) & 0xFF);
      }
    EXPECT_EQ(wrong, 0) << m.bits << " bits";
    // Nothing beside the rectangle changed.
    EXPECT_EQ(at(BOARD_PLANE_COLOR0, x + int(w), y), 0u);
    EXPECT_EQ(at(BOARD_PLANE_STENCIL, x + int(w), y), 0u);
    restart();
  }
}

TEST_F(KpixRect, EachPlaneLoadsItsConfiguration) {
  start();
  priv_->drawBufferWord = 0x05074880;
  priv_->readBufferWord = 0x00078000;
  priv_->writeEnableWord = 0xD1;
  makeSurface(8, 2, 1);
  clearLog();
  ASSERT_EQ(rect(OGLCMD_READ_RECT, 0, 0, 8, 2, 0xF), 1);
  const uint32_t W0 = 0x05074880, R0 = 0x00078000;
  const uint32_t colourRead = (R0 & ~0x3F0000u) | (W0 & 0x3F0000u);
  EXPECT_EQ(cpuValuesAt(BOARD_REG_DST_MODE),
            (std::vector<uint32_t>{(W0 & 0xFAF0033F) | 0x2300000, (W0 & 0xFFF0FFFF) | 0x300000,
                                   (W0 & 0xFFF0FFFF) | 0x300000, (W0 & 0xF8F0033F) | 0x300000}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_SRC_MODE), (std::vector<uint32_t>{0x2150000, colourRead,
                                                                     (colourRead & 0xFFFF4FFF) | 0x4000, 0x140000}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_WRITE_MASK), std::vector<uint32_t>(4, 0xFFFFFF));
  clearLog();
  ASSERT_EQ(rect(OGLCMD_WRITE_RECT, 0, 0, 8, 2, 0xF), 1);
  EXPECT_EQ(cpuValuesAt(BOARD_REG_DST_MODE),
            (std::vector<uint32_t>{(W0 & 0xFAD5073F) | 0x2150400, W0, (W0 & 0xFFFF4FFF) | 0x4000,
                                   (W0 & 0xF8D4033F) | 0x140000}));
  // Planes 0: the read still marks the surface read, the write does nothing.
  surface_->callerFlags = 0;
  clearLog();
  ASSERT_EQ(rect(OGLCMD_READ_RECT, 0, 0, 8, 2, 0), 1);
  EXPECT_EQ(surface_->callerFlags, 2u);
  ASSERT_EQ(rect(OGLCMD_WRITE_RECT, 0, 0, 8, 2, 0), 1);
  EXPECT_TRUE(cpuValuesAt(BOARD_REG_DST_MODE).empty());
}

// The colour planes move the buffer they name whichever way the window
// swaps, after an even and an odd number of swaps: the back plane the
// buffer the context's words name (its back: buffer 1 under copy swaps,
// under exchange swaps the buffer the draw-buffer select points at), the
// front plane the front. A save leaves both buffers as they were, and a
// restore of one plane writes only its buffer.
TEST_F(KpixRect, ColourPlanesMoveTheBufferTheyNameUnderEitherSwapMethod) {
  const int x = 3, y = 2;
  const uint32_t w = 40, h = 6;
  for (const char *swaps : {"FALSE", "TRUE"})
    for (const int swapsBefore : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "FastBufferSwaps " << swaps << ", " << swapsBefore << " swaps before");
      useOwnRegistry();
      setSetting("FastBufferSwaps", swaps);
      start();
      priv_->drawBufferWord = priv_->readBufferWord = 7u << 16 | 0x8000;
      for (int i = 0; i < swapsBefore; ++i)
        ASSERT_TRUE(SwapBuffers(dc_));
      ASSERT_EQ(simple(OGLCMD_BIND_CONTEXT, handle_), 1);
      const bool flipped = swaps[0] == 'T' && swapsBefore % 2 == 1;
      const BoardPlane back = flipped ? BOARD_PLANE_COLOR0 : BOARD_PLANE_COLOR1;
      const BoardPlane front = flipped ? BOARD_PLANE_COLOR1 : BOARD_PLANE_COLOR0;
      const auto fill = [&](bool pattern) {
        for (uint32_t j = 0; j < h; ++j)
          for (uint32_t i = 0; i < w; ++i) {
            put(back, x + int(i), y + int(j), pattern ? value(int(i), int(j), 0xB) & 0xFFFFFF : 0);
            put(front, x + int(i), y + int(j), pattern ? value(int(i), int(j), 0xF) & 0xFFFFFF : 0);
          }
      };
      // The pixels of a buffer that differ from the pattern (or from 0).
      const auto wrong = [&](BoardPlane plane, uint32_t salt, bool pattern) {
        int n = 0;
        for (uint32_t j = 0; j < h; ++j)
          for (uint32_t i = 0; i < w; ++i)
            n += at(plane, x + int(i), y + int(j)) != (pattern ? value(int(i), int(j), salt) & 0xFFFFFF : 0);
        return n;
      };
      makeSurface(w, h, 1);
      fill(true);
      ASSERT_EQ(rect(OGLCMD_READ_RECT, x, y, w, h, OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_FRONT), 1);
      EXPECT_EQ(wrong(back, 0xB, true), 0) << "the save changed the back buffer";
      EXPECT_EQ(wrong(front, 0xF, true), 0) << "the save changed the front buffer";
      EXPECT_EQ(surface_->backPlane[w + 1], value(1, 1, 0xB) & 0xFFFFFF);
      EXPECT_EQ(surface_->frontPlane[w + 1], value(1, 1, 0xF) & 0xFFFFFF);
      fill(false);
      ASSERT_EQ(rect(OGLCMD_WRITE_RECT, x, y, w, h, OGL_RECT_PLANE_BACK), 1);
      EXPECT_EQ(wrong(back, 0xB, true), 0) << "the back plane's restore";
      EXPECT_EQ(wrong(front, 0, false), 0) << "the back plane's restore wrote the front buffer";
      fill(false);
      ASSERT_EQ(rect(OGLCMD_WRITE_RECT, x, y, w, h, OGL_RECT_PLANE_FRONT), 1);
      EXPECT_EQ(wrong(front, 0xF, true), 0) << "the front plane's restore";
      EXPECT_EQ(wrong(back, 0, false), 0) << "the front plane's restore wrote the back buffer";
      restart();
    }
}

TEST_F(KpixRect, SurfacesAndRectanglesTheKernelCannotTrustMoveNothing) {
  start();
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < 8; ++i)
      put(BOARD_PLANE_COLOR0, int(i), int(j), 0x123456);
  makeSurface(8, 4, 1);
  // A depth plane that would run past the secured length.
  surface_->depthPlane = reinterpret_cast<uint32_t *>(buffer_->data() + buffer_->size() - 8);
  ASSERT_EQ(rect(OGLCMD_READ_RECT, 0, 0, 8, 4, OGL_RECT_PLANE_DEPTH | OGL_RECT_PLANE_FRONT), 1);
  EXPECT_EQ(surface_->frontPlane[0], 0x123456u);
  EXPECT_EQ(buffer_->data()[buffer_->size() - 8], 0);
  // A plane pointer outside the surface altogether.
  uint32_t elsewhere[32] = {};
  surface_->frontPlane = elsewhere;
  ASSERT_EQ(rect(OGLCMD_READ_RECT, 0, 0, 8, 4, OGL_RECT_PLANE_FRONT), 1);
  EXPECT_EQ(elsewhere[0], 0u);
  // A rectangle beyond the window's right edge is cut there; one left of it
  // moves nothing.
  makeSurface(8, 4, 1);
  ASSERT_EQ(rect(OGLCMD_READ_RECT, kWinW - 2, 0, 8, 4, OGL_RECT_PLANE_FRONT), 1);
  EXPECT_EQ(surface_->colourStride, 2u);
  makeSurface(8, 4, 1);
  ASSERT_EQ(rect(OGLCMD_READ_RECT, -1, 0, 8, 4, OGL_RECT_PLANE_FRONT), 1);
  EXPECT_EQ(surface_->callerFlags, 0u);
}

TEST_F(KpixRect, ReadFramebufferReadsAtMostTheWindowsWords) {
  start();
  for (int i = 0; i < 4; ++i)
    put(BOARD_PLANE_COLOR0, kWinW - 2 + i % 2, i / 2, 0x100 + uint32_t(i));
  GuardedBuffer out(4 * 8);
  auto r = header<OglCmdReadFramebuffer>(OGLCMD_READ_FRAMEBUFFER);
  r.header.flags = 0;
  r.x = kWinW - 2, r.y = 0, r.width = 4, r.height = 2; // two columns hang off the window
  r.wordCount = 8;
  r.destination = reinterpret_cast<uintptr_t>(out.data());
  ASSERT_EQ(command(r), 1);
  std::vector<uint32_t> words(8);
  std::memcpy(words.data(), out.data(), 32);
  EXPECT_EQ(words[0], 0x100u);
  EXPECT_EQ(words[3], 0x103u);
  EXPECT_EQ(words[4], 0xCDCDCDCDu); // 2 x 2 words, no more
  // The empty handlers answer 1.
  for (uint32_t sub : {OGLCMD_NOP_BOUND_28, OGLCMD_NOP_BOUND_32})
    EXPECT_EQ(simple(sub, handle_), 1);
}

} // namespace

// The two-dimensional engine's copy takes its source anywhere on the
// screen, other windows and the desktop included: a submitted buffer may
// not start one. The packet is dropped and nothing of the screen changes
// (the board's cut of a copy's destination: tests/board/copy_clip_test.cpp).
// The board's OpenGL copy, whose source the kernel confines to the pixels
// the window owns.
#include "board_registers.h"
#include "kctx_fixture.h"
#include "kdsm_objects.h"

namespace {

class KctxCopyClip : public KctxBoot {
protected:
  // A context of a 64 x 32 window at (100, 100), partly under a window at
  // the screen rectangle (x, y, width, height); its handle.
  uint32_t coveredContext(int x, int y, int width, int height) {
    boot();
    openWindow(100, 100, 64, 32);
    client_ = newPrivateContext();
    client_->colourMode = 1;
    const uint32_t handle = createContext(client_.get(), dc_);
    EXPECT_NE(handle, 0u);
    cover_ = win32_createWindow("cover", x, y, width, height, TRUE);
    return handle;
  }
  void TearDown() override {
    if (cover_)
      DestroyWindow(cover_);
    KctxBoot::TearDown();
  }
  decltype(newPrivateContext()) client_;
  HWND cover_ = nullptr;
};

TEST_F(KctxCopyClip, ASubmittedScreenCopyIsDropped) {
  // A window over the top-right corner of ours.
  const uint32_t handle = coveredContext(150, 90, 50, 20);
  ASSERT_NE(handle, 0u);
  for (uint32_t y = 300; y < 340; y++)
    for (uint32_t x = 300; x < 380; x++) board_setPixel(board_, BOARD_PLANE_COLOR0, x, y, 0x777777);
  for (uint32_t y = 80; y < 150; y++)
    for (uint32_t x = 90; x < 220; x++) board_setPixel(board_, BOARD_PLANE_COLOR0, x, y, 0x123456);
  // From (300, 300) over a rectangle larger than the window.
  ASSERT_EQ(submitPair(handle, {packetHeader(1, 0xA00808), 0x4000, packetHeader(1, 0xA0080C), 0x4000,
                                packetHeader(1, 0x921110), 3, packetHeader(1, 0xA0084C), 0xFFFFFFFF,
                                packetHeader(1, 0xB3C010), 300u << 16 | 300u, packetHeader(1, 0xB20000),
                                95u << 16 | 95u, packetHeader(1, 0xB24C00), 80u << 16 | 40u}),
            1);
  uint32_t copied = 0;
  for (uint32_t y = 80; y < 150; y++)
    for (uint32_t x = 90; x < 220; x++) {
      const uint32_t got = board_pixel(board_, BOARD_PLANE_COLOR0, x, y);
      copied += got == 0x777777u;
    }
  EXPECT_EQ(copied, 0u);
}

// The board's OpenGL copy whose source the window owns only in part: the
// kernel makes it itself, one owned run of a source row at a time, from the
// row the copy moves towards, and puts the set-up words back; the packet
// does not reach the board. A submission notes a bounded number of such
// copies: one more is dropped.
TEST_F(KctxCopyClip, AnOpenGLCopyOwnedInPartIsMadeRunByRun) {
  // A window over the window's columns from 132 (window x 32) on.
  const uint32_t handle = coveredContext(132, 90, 50, 60);
  ASSERT_NE(handle, 0u);
  // Destination (0, 0), 40 x 4 from window x 10, source rows 20 to 23 up.
  constexpr uint32_t kWidth = 40, kRows = 4, kSourceX = 10, kSourceRow = 20;
  const std::vector<uint32_t> copy = {packetHeader(5, BOARD_REG_ENGINE_WORD0), 0, 0, kWidth, kRows, kSourceX,
                                      packetHeader(1, BOARD_REG_COPY_SOURCE_Y), kSourceRow};
  clearLog();
  ASSERT_EQ(submitPair(handle, copy), 1);
  EXPECT_TRUE(dmaValuesAt(BOARD_REG_COPY_SOURCE_Y).empty());
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_SOURCE_Y), (std::vector<uint32_t>{20, 21, 22, 23}));
  const std::vector<uint32_t> widths = cpuValuesAt(BOARD_REG_ENGINE_WORD0 + 8);
  EXPECT_EQ(widths, (std::vector<uint32_t>{22, 22, 22, 22, kWidth})) << "the owned columns, then the set-up back";
  EXPECT_EQ(reg(BOARD_REG_ENGINE_WORD0 + 12), kRows);

  std::vector<uint32_t> many;
  for (uint32_t i = 0; i <= KDSM_MAX_OWNED_COPIES; ++i)
    many.insert(many.end(), copy.begin(), copy.end());
  clearLog();
  ASSERT_EQ(submitPair(handle, many), 1);
  EXPECT_TRUE(dmaValuesAt(BOARD_REG_COPY_SOURCE_Y).empty());
  EXPECT_EQ(cpuValuesAt(BOARD_REG_COPY_SOURCE_Y).size(), size_t(KDSM_MAX_OWNED_COPIES) * kRows);
}

} // namespace

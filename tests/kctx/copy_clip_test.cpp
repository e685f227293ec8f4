// The two-dimensional engine's copy takes its source anywhere on the
// screen, other windows and the desktop included: a submitted buffer may
// not start one. The packet is dropped and nothing of the screen changes
// (the board's cut of a copy's destination: tests/board/copy_clip_test.cpp).
#include "kctx_fixture.h"

namespace {

class KctxCopyClip : public KctxBoot {};

TEST_F(KctxCopyClip, ASubmittedScreenCopyIsDropped) {
  boot();
  openWindow(100, 100, 64, 32);
  auto client = newPrivateContext();
  client->colourMode = 1;
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);
  // A window over the top-right corner of ours.
  HWND cover = win32_createWindow("cover", 150, 90, 50, 20, TRUE);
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
  DestroyWindow(cover);
}

} // namespace

// A copy in a submitted buffer stays inside the submitting window's
// visible part: the board cuts copies by the clip rectangles and ownership
// planes the kernel module loads for the context, as it cuts fills.
#include "kctx_fixture.h"

namespace {

class KctxCopyClip : public KctxBoot {};

TEST_F(KctxCopyClip, ASubmittedCopyLeavesTheWindowAboveAndTheDesktopAlone) {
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
      const bool ours = x >= 100 && x < 164 && y >= 100 && y < 132;
      const bool covered = x >= 150 && x < 200 && y >= 90 && y < 110;
      const uint32_t got = board_pixel(board_, BOARD_PLANE_COLOR0, x, y);
      ASSERT_EQ(got, ours && !covered ? 0x777777u : 0x123456u) << x << "," << y;
      copied += got == 0x777777u;
    }
  EXPECT_EQ(copied, 64u * 32u - 14u * 10u);
  DestroyWindow(cover);
}

} // namespace

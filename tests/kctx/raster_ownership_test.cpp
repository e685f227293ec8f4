// Two overlapping windows drawing through the board's own raster table:
// each context's clip load (by the kernel module, at its submission) keeps
// its fragments inside its own visible pixels, off the other window and
// off the desktop.
#include <mutex>

#include "board/raster.h"
#include "board_internal.h"
#include "kctx_fixture.h"

namespace {

class KctxRasterOwnership : public KctxBoot {
protected:
  // A quad over the whole window in the device coordinates the drivers
  // send, after a submission of the context loaded its clip.
  void drawWindow(uint32_t handle, int32_t width, int32_t height, uint32_t rgb) {
    ASSERT_EQ(submitPair(handle, {packetHeader(1, 0xA00808), 0x4000 | 7u << 16, packetHeader(1, 0xA0084C), 0xFFFFFFFF,
                                  packetHeader(1, 0xE00404), 0, packetHeader(1, 0xCB0008), 0}),
              1);
    const float corners[4][2] = {{0, 0}, {float(width), 0}, {float(width), float(height)}, {0, float(height)}};
    BoardRasterVertex v[4] = {};
    for (int i = 0; i < 4; i++) {
      v[i].x = corners[i][0] - 0.5f;
      v[i].y = 0.5f - corners[i][1];
      v[i].z = 0.5f;
      v[i].oneOverW = 1.0f;
      const float c[3] = {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f};
      for (int f = 0; f < 2; f++) {
        for (int k = 0; k < 3; k++) v[i].colour[f][k] = c[k];
        v[i].colour[f][3] = 1.0f;
      }
      v[i].edge = true;
    }
    std::lock_guard<std::recursive_mutex> guard(board_->lock);
    boardOwnRasterOps.polygon(board_, v, 4);
  }
};

TEST_F(KctxRasterOwnership, OverlappingWindowsEachDrawOnlyInTheirOwnPixels) {
  boot();
  openWindow(100, 100, 64, 48);
  openWindow(140, 120, 64, 48); // made later: above the first, its frame from 136,94 to 208,172
  auto clientA = newPrivateContext(), clientB = newPrivateContext();
  clientA->colourMode = clientB->colourMode = 1;
  const uint32_t a = createContext(clientA.get(), dcs_[0]), b = createContext(clientB.get(), dcs_[1]);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  for (uint32_t y = 80; y < 190; y++)
    for (uint32_t x = 80; x < 220; x++) board_setPixel(board_, BOARD_PLANE_COLOR0, x, y, 0x123456);
  drawWindow(a, 64, 48, 0xFF0000);
  drawWindow(b, 64, 48, 0x00FF00);
  drawWindow(a, 64, 48, 0x0000FF);
  for (uint32_t y = 80; y < 190; y++)
    for (uint32_t x = 80; x < 220; x++) {
      const bool inA = x >= 100 && x < 164 && y >= 100 && y < 148, inB = x >= 140 && x < 204 && y >= 120 && y < 168;
      const bool inFrameOfB = !inB && x >= 136 && x < 208 && y >= 94 && y < 172; // A draws nothing there
      const uint32_t want = inB ? 0x00FF00u : inA && !inFrameOfB ? 0x0000FFu : 0x123456u;
      ASSERT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, x, y), want) << x << "," << y;
    }
}

} // namespace

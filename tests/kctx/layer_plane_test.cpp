// The overlay layer plane on the booted kernel side: the soft
// double-buffered overlay (its descriptor, the sixteen-entry palette, the
// map of the displayed half, the flip that clears the new back half and the
// window copy of the draw mask), and which window's palette the overlay
// colour map holds.
#include "kctx_fixture.h"

namespace {

class KctxLayerPlane : public KctxBoot {
protected:
  void SetUp() override { useOwnRegistry(); }
  template <typename T> T windowRecord(uint32_t sub, uint32_t handle = 0) {
    T record{};
    record.header.subCommand = sub;
    record.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
    record.header.contextHandle = handle;
    return record;
  }
  int describe(int32_t plane, uint32_t bytes, LAYERPLANEDESCRIPTOR *out) {
    auto record = windowRecord<OglCmdDescribeLayerPlane>(OGLCMD_DESCRIBE_LAYER_PLANE);
    record.pixelFormat = 1, record.layerPlane = plane, record.bytes = bytes;
    record.descriptor = reinterpret_cast<uintptr_t>(out);
    OglResultWord answer{};
    return command(record, &answer, sizeof answer);
  }
  int setPalette(int32_t first, int32_t count, const uint32_t *entries, HDC dc = nullptr) {
    auto record = windowRecord<OglCmdLayerPalette>(OGLCMD_SET_LAYER_PALETTE);
    record.layerPlane = 1, record.first = first, record.count = count;
    record.entries = reinterpret_cast<uintptr_t>(entries);
    OglResultWord answer{};
    return command(record, &answer, sizeof answer, dc);
  }
  int realize(uint32_t foreground, HDC dc = nullptr) {
    auto record = windowRecord<OglCmdRealizeLayerPalette>(OGLCMD_REALIZE_LAYER_PALETTE);
    record.layerPlane = 1, record.realize = 1, record.foreground = foreground;
    OglResultWord answer{};
    return command(record, &answer, sizeof answer, dc);
  }
  int swapLayers(uint32_t planes) {
    auto record = windowRecord<OglCmdSwapLayerBuffers>(OGLCMD_SWAP_LAYER_BUFFERS);
    record.planes = planes;
    OglResultWord answer{};
    return command(record, &answer, sizeof answer);
  }
  uint32_t overlay(int x, int y) { return board_pixel(board_, BOARD_PLANE_OVERLAY, uint32_t(x), uint32_t(y)); }
};

// COLORREF 0x00BBGGRR of entry i, and the map word 0x00RRGGBB it becomes.
uint32_t red(uint32_t i) { return 0x10 * i; }
uint32_t green(uint32_t i) { return 0x20 * i & 0xFF; }
uint32_t blue(uint32_t i) { return 0x30 * i & 0xFF; }
uint32_t colorref(uint32_t i) { return red(i) | green(i) << 8 | blue(i) << 16; }
uint32_t mapWord(uint32_t i) { return red(i) << 16 | green(i) << 8 | blue(i); }

TEST_F(KctxLayerPlane, SoftOverlayFlipsTheDisplayedHalfAndClearsTheNewBackHalf) {
  setSetting("SoftImageOverlay", "TRUE");
  boot();
  openWindow(40, 30, 50, 40);
  LAYERPLANEDESCRIPTOR lpd{};
  EXPECT_EQ(describe(2, sizeof lpd, &lpd), 0);
  EXPECT_EQ(describe(1, sizeof lpd - 1, &lpd), 0);
  ASSERT_EQ(describe(1, sizeof lpd, &lpd), 1);
  EXPECT_EQ(module().softImageOverlay, 1u);
  EXPECT_EQ(lpd.nSize, sizeof lpd);
  EXPECT_EQ(lpd.nVersion, 1);
  EXPECT_EQ(lpd.dwFlags, 0x1021u);
  EXPECT_EQ(lpd.iPixelType, PFD_TYPE_COLORINDEX);
  EXPECT_EQ(lpd.cColorBits, 1);
  EXPECT_EQ(lpd.iLayerPlane, 1);
  EXPECT_EQ(lpd.crTransparent, 0u);

  // Sixteen entries in this mode.
  uint32_t palette[16];
  for (uint32_t i = 0; i < 16; ++i)
    palette[i] = colorref(i);
  EXPECT_EQ(setPalette(10, 8, palette), 0);
  ASSERT_EQ(setPalette(0, 16, palette), 16);

  // A context drawing into the overlay, for the window copy.
  auto client = newPrivateContext();
  client->planeKind = 2;
  client->overlayIndexMask = 0xFF;
  client->colourMask = 0xFFFFFFFF;
  client->drawBufferEnable = 0x00FFFFFF;
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(client->overlayPlaneMask, 15u);
  EXPECT_EQ(client->overlayFrontSelect, 1u);

  // Realized even from the background: the upper half is displayed, so
  // entry i shows palette entry i >> 4, with entry 0 always grey.
  ASSERT_EQ(realize(0), 1);
  for (uint32_t i : {0u, 15u})
    EXPECT_EQ(board_colorMap(board_, 3, i), 0x999999u) << i;
  EXPECT_EQ(board_colorMap(board_, 3, 0x10), mapWord(1));
  EXPECT_EQ(board_colorMap(board_, 3, 0xF5), mapWord(15));

  for (int y = 30; y < 70; ++y)
    for (int x = 40; x < 90; ++x)
      board_setPixel(board_, BOARD_PLANE_OVERLAY, uint32_t(x), uint32_t(y), 0xFF);
  board_setPixel(board_, BOARD_PLANE_OVERLAY, 90, 30, 0xFF);

  struct Step {
    uint32_t drawMask, front;
    uint32_t entry1, entry16; // map entries 1 and 0x10 after the flip
    uint32_t inside;          // the overlay inside the window
  } steps[] = {
      {240, 0, mapWord(1), 0x999999, 0x0F}, // the lower half shows; the upper is cleared
      {15, 1, 0x999999, mapWord(1), 0x00},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.drawMask);
    ASSERT_EQ(swapLayers(2), 1);
    EXPECT_EQ(module().overlayDrawMask, s.drawMask);
    EXPECT_EQ(module().overlayFrontIndex, s.front);
    EXPECT_EQ(board_colorMap(board_, 3, 1), s.entry1);
    EXPECT_EQ(board_colorMap(board_, 3, 0x10), s.entry16);
    EXPECT_EQ(overlay(40, 30), s.inside);
    EXPECT_EQ(overlay(89, 69), s.inside);
    EXPECT_EQ(overlay(90, 30), 0xFFu);
    // The next window copy hands the context the half to draw in.
    ASSERT_EQ(simple(OGLCMD_ATTACH_WINDOW, handle), 1);
    EXPECT_EQ(client->overlayPlaneMask, s.drawMask);
    EXPECT_EQ(client->overlayFrontSelect, s.front);
    EXPECT_EQ(client->colourMask, 0xFFFFFF00u | s.drawMask);
    EXPECT_EQ(reg(0xA0084C), 0x00FFFF00u | s.drawMask);
  }
  // Bit 0 alone swaps the main plane and leaves the overlay as it is.
  ASSERT_EQ(swapLayers(1), 1);
  EXPECT_EQ(module().overlayFrontIndex, 1u);
}

TEST_F(KctxLayerPlane, OverlayFlipNeedsSoftOverlayMode) {
  boot();
  openWindow(40, 30, 50, 40);
  LAYERPLANEDESCRIPTOR lpd{};
  ASSERT_EQ(describe(1, sizeof lpd, &lpd), 1);
  EXPECT_EQ(lpd.dwFlags, 0x1020u);
  EXPECT_EQ(lpd.cColorBits, 8);
  board_setPixel(board_, BOARD_PLANE_OVERLAY, 50, 40, 0xFF);
  ASSERT_EQ(swapLayers(2), 1);
  EXPECT_EQ(module().overlayFrontIndex, 1u);
  EXPECT_EQ(module().overlayDrawMask, 15u);
  EXPECT_EQ(overlay(50, 40), 0xFFu);
}

// Bit 0 swaps the main plane of a double-buffered window only.
TEST_F(KctxLayerPlane, MainPlaneLayerSwapNeedsADoubleBufferedFormat) {
  setSetting("FastBufferSwaps", "TRUE");
  boot(1280, 1024, 8);
  struct Case {
    int format;
    bool swaps;
  } cases[] = {{2, false}, {1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    HWND w = openWindow(10, 10, 40, 40, c.format);
    dc_ = dcs_.back();
    auto client = newPrivateContext();
    const uint32_t handle = createContext(client.get(), dc_);
    ASSERT_NE(handle, 0u);
    const uint32_t id = board_pixel(board_, BOARD_PLANE_WINDOW_ID, 10, 10);
    clearLog();
    ASSERT_EQ(swapLayers(1), 1);
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_WINDOW_ID, 10, 10), id);
    EXPECT_EQ(dmaValuesAt(0x921300 + 4 * id).size(), c.swaps ? 1u : 0u);
    ASSERT_EQ(simple(OGLCMD_BIND_CONTEXT, handle), 1);
    EXPECT_EQ(dmaValuesAt(0xE0081C), std::vector<uint32_t>{c.swaps ? 3u : 0u});
    EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, handle), 1);
    ShowWindow(w, SW_HIDE);
  }
}

// Which window's palette a realize loads into overlay colour map 3 while
// another window owns it (the setting is read at each realize).
TEST_F(KctxLayerPlane, BackgroundRealizeKeepsTheOwnersMapUnlessOverlaysAreNotConformant) {
  boot();
  openWindow(10, 10, 40, 40);
  openWindow(100, 10, 40, 40);
  HDC owner = dcs_[0], other = dcs_[1];
  const uint32_t ownerColours[2] = {0x0000FF, 0x00FF00};
  const uint32_t otherColours[2] = {0xFF0000, 0x123456};
  ASSERT_EQ(setPalette(0, 2, ownerColours, owner), 2);
  ASSERT_EQ(setPalette(0, 2, otherColours, other), 2);
  struct Case {
    const char *conformant; // MS_Conformant_Overlays, null when missing (off)
    uint32_t foreground;
    bool loaded;
  } cases[] = {
      {nullptr, 0, true}, {"TRUE", 0, false}, {"T", 0, false}, {"TRUE", 1, true}, {"FALSE", 0, true}, {"F", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.conformant ? c.conformant : "missing") << " foreground " << c.foreground);
    if (c.conformant)
      setSetting("MS_Conformant_Overlays", c.conformant);
    ASSERT_EQ(realize(1, owner), 1);
    ASSERT_EQ(board_colorMap(board_, 3, 0), 0xFF0000u);
    EXPECT_EQ(realize(c.foreground, other), 1);
    EXPECT_EQ(board_colorMap(board_, 3, 0), c.loaded ? 0x0000FFu : 0xFF0000u);
    EXPECT_EQ(board_colorMap(board_, 3, 1), c.loaded ? 0x563412u : 0x00FF00u);
  }
}

} // namespace

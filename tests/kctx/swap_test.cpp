// Exchange swaps on the booted kernel side: the window-ID flip of a window
// with an ID of its own, the tear-free wait before it, the repaint of a
// window on a shared ID, and window IDs staying with their windows when a
// shared ID lies in the range handed out one each.
#include <array>

#include "kctx_fixture.h"

namespace {

class KctxSwap : public KctxBoot {
protected:
  void SetUp() override { useOwnRegistry(); }
  uint32_t windowIdAt(int x, int y) { return board_pixel(board_, BOARD_PLANE_WINDOW_ID, uint32_t(x), uint32_t(y)); }
  // The DMA writes of the swap streams, in order.
  std::vector<RegWrite> swapStream() const {
    std::vector<RegWrite> out;
    for (const RegWrite &w : writes())
      if (w.source == BOARD_SOURCE_DMA && (w.address == 0xAC1024 || w.address == 0xAC1028 ||
                                           (w.address >= 0x921300 && w.address < 0x921340)))
        out.push_back(w);
    return out;
  }
  uint32_t copies() const { return uint32_t(cpuValuesAt(0xB3CC10).size()); }
};

TEST_F(KctxSwap, OwnIdFlipsItsTableEntryAndTheDrawBufferFollows) {
  setSetting("FastBufferSwaps", "TRUE");
  boot();
  openWindow(10, 20, 64, 48);
  const uint32_t id = windowIdAt(10, 20);
  ASSERT_GE(id, 16 - module().windowIdCount);
  EXPECT_EQ(windowIdAt(73, 67), id);
  EXPECT_EQ(board_windowIdBuffer(board_, id), 2u);
  auto client = newPrivateContext();
  const uint32_t handle = createContext(client.get(), dc_);
  ASSERT_NE(handle, 0u);

  for (uint32_t swap = 1; swap <= 3; ++swap) {
    SCOPED_TRACE(swap);
    const uint32_t front = swap & 1;
    clearLog();
    ASSERT_TRUE(SwapBuffers(dc_));
    // One register write flips the whole window; nothing is copied and the
    // ID plane is left alone.
    EXPECT_EQ(swapStream(), (std::vector<RegWrite>{{0x921300 + 4 * id, front | 2, BOARD_SOURCE_DMA}}));
    EXPECT_EQ(board_windowIdBuffer(board_, id), front | 2);
    EXPECT_EQ(copies(), 0u);
    EXPECT_TRUE(cpuValuesAt(0xB24800).empty());
    // The next lock draws into the new back buffer.
    clearLog();
    ASSERT_EQ(simple(OGLCMD_BIND_CONTEXT, handle), 1);
    EXPECT_EQ(dmaValuesAt(0xE0081C), std::vector<uint32_t>{front ? 3u : 0u});
  }
}

// A window that flipped to its second buffer and is then destroyed leaves
// no ID behind: the desktop where it was shows through ID 0, not the
// released ID's entry (which still selects the window's last back buffer).
TEST_F(KctxSwap, ADestroyedWindowLeavesNoIdBehind) {
  setSetting("FastBufferSwaps", "TRUE");
  boot();
  HWND w = openWindow(10, 20, 64, 48);
  const uint32_t id = windowIdAt(10, 20);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(SwapBuffers(dc_));
  ASSERT_EQ(board_windowIdBuffer(board_, id), 3u);
  ReleaseDC(w, dc_);
  DestroyWindow(w);
  windows_.clear();
  dcs_.clear();
  int left = 0;
  for (int y = 20; y < 68; ++y)
    for (int x = 10; x < 74; ++x)
      left += windowIdAt(x, y) != 0;
  EXPECT_EQ(left, 0) << "pixels still of the destroyed window's ID " << id;
}

TEST_F(KctxSwap, NoTearingWaitsForTheScanLinesOfTheWindow) {
  setSetting("FastBufferSwaps", "TRUE");
  setSetting("NoTearing", "TRUE");
  boot();
  // (top, height): the wait starts two lines above the top, at line 2 at
  // the least, and ends a line below the bottom.
  struct Case {
    int top, height;
    uint32_t first;
  } cases[] = {{40, 30, 38}, {3, 10, 2}, {2, 10, 2}, {0, 5, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.top);
    HWND w = openWindow(100, c.top, 50, c.height);
    HDC dc = dcs_.back();
    const uint32_t id = windowIdAt(100, c.top);
    clearLog();
    ASSERT_TRUE(SwapBuffers(dc));
    const uint32_t last = uint32_t(c.top + c.height + 1);
    EXPECT_EQ(swapStream(), (std::vector<RegWrite>{{0xAC1024, c.first << 16 | last, BOARD_SOURCE_DMA},
                                                   {0xAC1028, 0, BOARD_SOURCE_DMA},
                                                   {0xAC1024, 0x10001000, BOARD_SOURCE_DMA},
                                                   {0xAC1028, 0, BOARD_SOURCE_DMA},
                                                   {0x921300 + 4 * id, 3, BOARD_SOURCE_DMA}}));
    ShowWindow(w, SW_HIDE); // out of the next case's way
  }
}

TEST_F(KctxSwap, CopySwapsUnlessFastBufferSwapsOrStereo) {
  setSetting("StereoSyncEnabled", "TRUE"); // offers the stereo format 3
  boot();
  struct Case {
    const char *fast;
    int format;
    bool exchange;
  } cases[] = {{"FALSE", 1, false}, {"TRUE", 1, true}, {"FALSE", 3, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fast << " format " << c.format);
    setSetting("FastBufferSwaps", c.fast);
    HWND w = openWindow(10, 10, 40, 40, c.format);
    clearLog();
    ASSERT_TRUE(SwapBuffers(dcs_.back()));
    EXPECT_EQ(swapStream().size(), c.exchange ? 1u : 0u);
    EXPECT_EQ(copies(), c.exchange ? 0u : 1u);
    PIXELFORMATDESCRIPTOR pfd{};
    ASSERT_EQ(DescribePixelFormat(dcs_.back(), c.format, sizeof pfd, &pfd), 3);
    EXPECT_EQ(pfd.dwFlags & (PFD_SWAP_EXCHANGE | PFD_SWAP_COPY), c.exchange ? PFD_SWAP_EXCHANGE : PFD_SWAP_COPY);
    ShowWindow(w, SW_HIDE);
  }
}

TEST_F(KctxSwap, WindowOnASharedIdRepaintsItsPartner) {
  setSetting("FastBufferSwaps", "TRUE");
  boot(1280, 1024, 8);
  // Nine windows take IDs 7 to 15; the tenth falls back to shared ID 3.
  for (int i = 0; i < 9; ++i)
    openWindow(20 * i, 0, 15, 15);
  ASSERT_EQ(module().windowIdCount, 9u);
  EXPECT_EQ(windowIdAt(0, 0), 7u);
  openWindow(300, 300, 30, 20);
  HDC dc = dcs_.back();
  EXPECT_EQ(windowIdAt(300, 300), 3u);
  const uint32_t table[2] = {board_windowIdBuffer(board_, 2), board_windowIdBuffer(board_, 3)};
  for (uint32_t expected : {2u, 3u}) {
    clearLog();
    ASSERT_TRUE(SwapBuffers(dc));
    EXPECT_TRUE(swapStream().empty()); // the shared table entries stay as preset
    EXPECT_EQ(windowIdAt(300, 300), expected);
    EXPECT_EQ(windowIdAt(329, 319), expected);
    EXPECT_EQ(windowIdAt(330, 300), 0u);
  }
  EXPECT_EQ(board_windowIdBuffer(board_, 2), table[0]);
  EXPECT_EQ(board_windowIdBuffer(board_, 3), table[1]);
}

// A window left on a shared ID by a mode change into a mode whose own IDs
// start at or below it: its swaps must not flip the table entry of the
// window that now owns that ID, and its deletion must not free that ID
// (nor reach the surface the mode change deleted).
TEST_F(KctxSwap, SharedIdInTheOwnRangeStaysWithItsOwner) {
  setSetting("FastBufferSwaps", "TRUE");
  setSetting("StereoSyncEnabled", "TRUE");
  boot(1280, 1024, 32);
  for (int i = 0; i < 10; ++i)
    openWindow(20 * i, 0, 15, 15);
  ASSERT_EQ(module().stereoEnabled, 1u);
  ASSERT_EQ(module().windowIdCount, 10u);
  // The stereo 4-4-4 format falls back to shared ID 4.
  HWND stereo = openWindow(300, 300, 30, 20, 3);
  HDC stereoDc = dcs_.back();
  ASSERT_EQ(windowIdAt(300, 300), 4u);

  DEVMODEW mode;
  eng_makeDevmode(&mode, 1600, 1200, 32, 60);
  ASSERT_TRUE(eng_setMode(&mode));
  ASSERT_EQ(module().windowIdCount, 12u); // IDs 4 to 15 are handed out now
  openWindow(500, 500, 30, 20, 2);
  ASSERT_EQ(windowIdAt(500, 500), 4u);
  const uint32_t ownerBuffer = board_windowIdBuffer(board_, 4);

  clearLog();
  ASSERT_TRUE(SwapBuffers(stereoDc));
  EXPECT_TRUE(swapStream().empty());
  EXPECT_EQ(board_windowIdBuffer(board_, 4), ownerBuffer);
  EXPECT_EQ(windowIdAt(300, 300), 3u); // repainted with the partner
  EXPECT_EQ(windowIdAt(500, 500), 4u);

  // Its deletion frees nothing the other window holds: the next window gets
  // the next free ID.
  const size_t index = windows_.size() - 2;
  ASSERT_EQ(windows_[index], stereo);
  ReleaseDC(stereo, stereoDc);
  DestroyWindow(stereo);
  windows_.erase(windows_.begin() + long(index));
  dcs_.erase(dcs_.begin() + long(index));
  // The window's hold on the off-screen heap went back to the board,
  // through the surface the mode change moved the window to.
  const DrvBoardRecord &record = *reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev)->boardRecord;
  EXPECT_EQ(record.heapHoldCount, module().windowCount);
  openWindow(600, 500, 30, 20, 2);
  EXPECT_EQ(windowIdAt(600, 500), 5u);
  EXPECT_EQ(module().windowIdInUse[4], 1u);
}

} // namespace

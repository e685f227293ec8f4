// Window records on the booted kernel side: set-up and deletion with the
// module's window count and pool, the copy swap limited to the damage box,
// the overlay palettes, and the format a window takes after a change of
// depth.
#include <algorithm>
#include <array>

#include "kctx_fixture.h"
#include "support/client_window.h"

namespace {

class KctxWindow : public KctxBoot {
protected:
  void SetUp() override { boot(); }
  template <typename T> T windowRecord(uint32_t sub) {
    T record{};
    record.header.subCommand = sub;
    record.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
    return record;
  }
};

TEST_F(KctxWindow, SetUpTwiceLeaksNothingAndDeletionFreesTheRecord) {
  const SIZE_T poolBefore = eng_poolBytesInUse();
  HWND w = openWindow(20, 20, 64, 64);
  const SIZE_T poolWithWindow = eng_poolBytesInUse();
  EXPECT_GT(poolWithWindow, poolBefore);
  const auto idsInUse = [this] {
    return std::count(std::begin(module().windowIdInUse), std::end(module().windowIdInUse), 1);
  };
  const auto ids = idsInUse();
  EXPECT_EQ(ids, 1);
  const OglWndobjSetup setup{reinterpret_cast<uintptr_t>(w), 1};
  EXPECT_EQ(ExtEscape(dc_, WNDOBJ_SETUP, sizeof setup, reinterpret_cast<LPCSTR>(&setup), 0, nullptr), 1);
  EXPECT_EQ(eng_poolBytesInUse(), poolWithWindow);
  EXPECT_EQ(idsInUse(), ids);
  const OglWndobjSetup invalid{reinterpret_cast<uintptr_t>(w), 9};
  EXPECT_EQ(ExtEscape(dc_, WNDOBJ_SETUP, sizeof invalid, reinterpret_cast<LPCSTR>(&invalid), 0, nullptr), 0);
  // Another process cannot take the window over.
  win32_setCurrentProcessId(GetCurrentProcessId() + 77);
  EXPECT_EQ(ExtEscape(dc_, WNDOBJ_SETUP, sizeof setup, reinterpret_cast<LPCSTR>(&setup), 0, nullptr), 0);
  win32_setCurrentProcessId(0);
  // The module is in use while the window lives.
  EXPECT_EQ(ExtEscape(dc_, ESC_RELOAD_OPENGL, 0, nullptr, 0, nullptr), 0);
  ReleaseDC(w, dc_);
  DestroyWindow(w);
  windows_.clear();
  dcs_.clear();
  EXPECT_EQ(eng_poolBytesInUse(), poolBefore);
  EXPECT_EQ(idsInUse(), 0);
}

TEST_F(KctxWindow, EachWindowHoldsTheOffScreenHeapAndCountsUntilDeleted) {
  const DrvBoardRecord &board = *reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev)->boardRecord;
  HWND first = openWindow(10, 10, 40, 40);
  HWND second = openWindow(100, 10, 40, 40);
  EXPECT_EQ(module().windowCount, 2u);
  EXPECT_EQ(board.heapHoldCount, 2u);
  for (HWND w : {first, second}) {
    const size_t i = size_t(std::find(windows_.begin(), windows_.end(), w) - windows_.begin());
    ReleaseDC(w, dcs_[i]);
    DestroyWindow(w);
    windows_.erase(windows_.begin() + long(i));
    dcs_.erase(dcs_.begin() + long(i));
  }
  EXPECT_EQ(module().windowCount, 0u);
  EXPECT_EQ(board.heapHoldCount, 0u);
}

// A window whose set-up fails has no record: nothing is counted or held,
// and it cannot swap.
TEST_F(KctxWindow, FailedSetUpLeavesNoRecord) {
  openWindow(10, 10, 40, 40); // loads the module
  const DrvBoardRecord &board = *reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev)->boardRecord;
  for (ULONG point : {ULONG(ENG_FAIL_CREATE_WND), ULONG(ENG_FAIL_ALLOC_MEM)}) {
    SCOPED_TRACE(point);
    const SIZE_T pool = eng_poolBytesInUse();
    HWND w = lark_test::createClientWindow("gl", 100, 100, 40, 40);
    HDC dc = GetDC(w);
    eng_failAfter(point, 0);
    EXPECT_FALSE(SetPixelFormat(dc, 1, nullptr));
    eng_disarmFailures();
    EXPECT_FALSE(SwapBuffers(dc));
    EXPECT_EQ(module().windowCount, 1u);
    EXPECT_EQ(board.heapHoldCount, 1u);
    ReleaseDC(w, dc);
    DestroyWindow(w);
    EXPECT_EQ(eng_poolBytesInUse(), pool);
  }
}

TEST_F(KctxWindow, OnlyDoubleBufferedFormatsSwap) {
  // Format 2 is single-buffered with GDI; a window without a format has no
  // record.
  openWindow(10, 10, 40, 40, 2);
  EXPECT_FALSE(SwapBuffers(dc_));
  HWND plain = win32_createWindow("plain", 100, 10, 40, 40, TRUE);
  HDC plainDc = GetDC(plain);
  EXPECT_FALSE(SwapBuffers(plainDc));
  ReleaseDC(plain, plainDc);
  DestroyWindow(plain);
  openWindow(200, 10, 40, 40, 1);
  EXPECT_TRUE(SwapBuffers(dcs_.back()));
}

TEST_F(KctxWindow, CopySwapCopiesOnlyTheDamageBoxOfEachRectangle) {
  openWindow(0, 0, 100, 100);
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 100; ++x)
      board_setPixel(board_, BOARD_PLANE_COLOR1, x, y, 7);
  auto damage = windowRecord<OglCmdAddDamageRect>(OGLCMD_ADD_DAMAGE_RECT);
  // A rectangle of negative size is dropped.
  for (auto [x, y, w, h] : {std::array{10, 10, 20, 20}, std::array{0, 0, -5, 100}, std::array{50, 5, 10, 10}}) {
    damage.x = x, damage.y = y, damage.width = w, damage.height = h;
    ASSERT_EQ(command(damage), 1);
  }
  ASSERT_TRUE(SwapBuffers(dc_));
  // The box (10, 5, 50, 25) in window coordinates is screen (10, 70) to (60, 95).
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 10, 70), 7u);
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 59, 94), 7u);
  for (auto [x, y] : {std::pair{9, 70}, {60, 70}, {10, 69}, {10, 95}})
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, x, y), 0u) << x << "," << y;
  // The next swap copies the whole window.
  ASSERT_TRUE(SwapBuffers(dc_));
  EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, 99, 0), 7u);
}

TEST_F(KctxWindow, OverlayPalettesAreCheckedAndRealizedIntoTheOverlayMap) {
  openWindow(0, 0, 50, 50);
  const uint32_t colours[8] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 1, 2, 3, 4};
  auto set = windowRecord<OglCmdLayerPalette>(OGLCMD_SET_LAYER_PALETTE);
  set.layerPlane = 1, set.first = 10, set.count = 8, set.entries = reinterpret_cast<uintptr_t>(colours);
  OglResultWord answer{};
  EXPECT_EQ(command(set, &answer, sizeof answer), 8);
  for (auto [plane, first, count] : {std::array{2, 10, 8}, std::array{1, -1, 8}, std::array{1, 250, 8},
                                     std::array{1, 0x7FFFFFFF, 2}, std::array{1, 0, -1}}) {
    set.layerPlane = plane, set.first = first, set.count = count;
    EXPECT_EQ(command(set, &answer, sizeof answer), 0) << plane << " " << first << " " << count;
  }
  uint32_t back[8] = {};
  auto get = windowRecord<OglCmdLayerPalette>(OGLCMD_GET_LAYER_PALETTE);
  get.layerPlane = 1, get.first = 10, get.count = 8, get.entries = reinterpret_cast<uintptr_t>(back);
  EXPECT_EQ(command(get, &answer, sizeof answer), 8);
  EXPECT_EQ(std::memcmp(back, colours, sizeof back), 0);

  auto realize = windowRecord<OglCmdRealizeLayerPalette>(OGLCMD_REALIZE_LAYER_PALETTE);
  realize.layerPlane = 1, realize.realize = 1, realize.foreground = 1;
  EXPECT_EQ(command(realize, &answer, sizeof answer), 1);
  EXPECT_EQ(board_colorMap(board_, 3, 10), 0xFF0000u); // COLORREF red becomes 0x00RRGGBB
  EXPECT_EQ(board_colorMap(board_, 3, 13), 0x563412u);
  EXPECT_EQ(board_colorMap(board_, 3, 0), 0xFFFFFFu);
  realize.realize = 0;
  EXPECT_EQ(command(realize, &answer, sizeof answer), 1);
  EXPECT_EQ(command(realize, &answer, sizeof answer), 0); // no longer the owner
}

// After a change to a mode of another pixel-format table a window takes the
// format its index names there: its window ID and that ID's display mode
// (the single-buffered format supports GDI, on ID 0, at 32 bits, and not at
// 8, where its pixels show only through an ID of the 3-3-2 display mode);
// back in a mode of the first table it takes the first format again.
TEST_F(KctxWindow, AWindowTakesTheFormatItsIndexNamesAfterAChangeOfDepth) {
  const auto setMode = [](int width, int height, int bits) {
    DEVMODEW mode;
    eng_makeDevmode(&mode, width, height, bits, 60);
    return eng_setMode(&mode);
  };
  constexpr uint32_t kEightBitRgb = 0x100, kTrueColour = 0x170; // display modes of an own ID
  ASSERT_TRUE(setMode(1024, 768, 32));
  openWindow(20, 20, 40, 40, 1);
  openWindow(120, 20, 40, 40, 2);
  const auto idAt = [this](int x) { return board_pixel(board_, BOARD_PLANE_WINDOW_ID, uint32_t(x), 30); };
  const auto modeOf = [this](uint32_t id) { return reg(BOARD_REG_WID_MODE + 4 * id); };
  struct Row {
    int width, height, bits;
    uint32_t displayMode; // of the IDs of both windows, where the window has one
    bool singleOnOwnId;   // the single-buffered window has an ID of its own
  };
  const Row rows[] = {{1024, 768, 8, kEightBitRgb, true},
                      {1280, 1024, 32, kTrueColour, false},
                      {1280, 1024, 8, kEightBitRgb, true},
                      {1024, 768, 32, kTrueColour, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " x " << row.bits);
    ASSERT_TRUE(setMode(row.width, row.height, row.bits));
    const uint32_t doubleId = idAt(20), singleId = idAt(120);
    EXPECT_NE(doubleId, 0u);
    EXPECT_EQ(modeOf(doubleId), row.displayMode);
    if (row.singleOnOwnId) {
      EXPECT_NE(singleId, 0u);
      EXPECT_NE(singleId, doubleId);
      EXPECT_EQ(modeOf(singleId), row.displayMode);
    } else {
      EXPECT_EQ(singleId, 0u);
    }
    EXPECT_EQ(std::count(std::begin(module().windowIdInUse), std::end(module().windowIdInUse), 1),
              row.singleOnOwnId ? 2 : 1);
    EXPECT_TRUE(SwapBuffers(dcs_[0]));
    EXPECT_FALSE(SwapBuffers(dcs_[1]));
  }
}

} // namespace

// A window's visible region on the booted kernel side: the clip list built
// in chunks of ten rectangles with the window ID painted over each, the
// list kept so far when memory runs out, the back buffer carried along
// when the window moves, the DrawAllGdiBuffers switch, and a deleted
// window leaving its contexts without one.
#include <algorithm>
#include <array>

#include "kctx_fixture.h"
#include "kdsm_objects.h"
#include "support/client_window.h"

namespace {

class KctxRegion : public KctxBoot {
protected:
  void SetUp() override { useOwnRegistry(); }
  void TearDown() override {
    for (HWND w : covers_)
      DestroyWindow(w);
    covers_.clear();
    KctxBoot::TearDown();
  }
  const KdsmWindow *record(HWND w) {
    WNDOBJ *object = eng_windowObject(w);
    return object ? static_cast<const KdsmWindow *>(object->pvConsumer) : nullptr;
  }
  std::vector<RECT> visible(HWND w) {
    std::vector<RECT> rects(size_t(win32_getVisibleRegion(w, nullptr, 0)));
    win32_getVisibleRegion(w, rects.data(), int(rects.size()));
    return rects;
  }
  // Small covers down the diagonal of a window at the origin: each splits
  // a band of rows in two.
  void coverDiagonal(int count) {
    for (int i = 0; i < count; ++i)
      covers_.push_back(win32_createWindow("cover", 30 * i + 10, 30 * i + 10, 10, 10, TRUE));
  }
  uint32_t windowIdAt(int x, int y) { return board_pixel(board_, BOARD_PLANE_WINDOW_ID, uint32_t(x), uint32_t(y)); }
  std::vector<HWND> covers_;
};

TEST_F(KctxRegion, ComplexRegionIsKeptInChunksOfTenWithTheIdPaintedOverEach) {
  boot();
  openWindow(0, 0, 300, 300);
  const uint32_t id = windowIdAt(0, 0);
  ASSERT_NE(id, 0u);
  coverDiagonal(8);
  const std::vector<RECT> rects = visible(window_);
  ASSERT_GT(rects.size(), 20u);
  const KdsmWindow *w = record(window_);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->clipCount, rects.size());
  size_t seen = 0;
  for (const KdsmClipChunk *chunk = w->clipList; chunk; chunk = chunk->next) {
    SCOPED_TRACE(seen);
    EXPECT_EQ(chunk->count, std::min<size_t>(10, rects.size() - seen));
    for (uint32_t i = 0; i < chunk->count && seen < rects.size(); ++i, ++seen) {
      const RECT &r = rects[seen];
      const KdsmRect &k = chunk->rects[i];
      EXPECT_EQ((std::array{k.left, k.top, k.right, k.bottom}),
                (std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}));
      EXPECT_EQ(windowIdAt(r.left, r.top), id);
      EXPECT_EQ(windowIdAt(r.right - 1, r.bottom - 1), id);
    }
  }
  EXPECT_EQ(seen, rects.size());
}

TEST_F(KctxRegion, MemoryRunningOutKeepsTheChunksBuiltSoFar) {
  boot();
  openWindow(0, 0, 300, 300);
  coverDiagonal(7);
  ASSERT_GT(visible(window_).size(), 10u);
  // The second chunk of the next region cannot be had (the rectangles the
  // window gives up, kept for the end of the change, and the first can).
  eng_failAfter(ENG_FAIL_ALLOC_MEM, 2);
  covers_.push_back(win32_createWindow("cover", 250, 250, 10, 10, TRUE));
  eng_disarmFailures();
  const KdsmWindow *w = record(window_);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->clipList, nullptr);
  EXPECT_EQ(w->clipList->count, 10u);
  EXPECT_EQ(w->clipList->next, nullptr);
  EXPECT_EQ(w->clipCount, 10u);
  // The next region change builds the whole list again.
  DestroyWindow(covers_.back());
  covers_.pop_back();
  EXPECT_EQ(record(window_)->clipCount, visible(window_).size());
}

TEST_F(KctxRegion, MovedWindowCarriesItsBackBufferUnlessGdiDrawsIntoBoth) {
  for (const char *drawAll : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(drawAll);
    const bool copies = drawAll[0] == 'F';
    useOwnRegistry();
    setSetting("DrawAllGdiBuffers", drawAll);
    boot();
    int x = 100, y = 100;
    openWindow(x, y, 64, 48);
    EXPECT_EQ(module().drawAllGdiBuffers, copies ? 0u : 1u);
    struct Move {
      int dx, dy;
    } moves[] = {{10, 0}, {-7, 12}};
    for (const Move &m : moves) {
      SCOPED_TRACE(testing::Message() << m.dx << "," << m.dy);
      // A pattern in the back buffer around the window.
      auto pattern = [](int px, int py) { return uint32_t(px) << 12 | uint32_t(py); };
      for (int py = y - 20; py < y + 68; ++py)
        for (int px = x - 20; px < x + 84; ++px)
          board_setPixel(board_, BOARD_PLANE_COLOR1, uint32_t(px), uint32_t(py), pattern(px, py));
      x += m.dx, y += m.dy;
      ASSERT_TRUE(lark_test::moveClientWindow(window_, x, y, 64, 48));
      // Without the copy, the part the window kept keeps what it held and
      // the part it gained is cleared.
      const auto kept = [&](int sx, int sy) {
        return sx >= x - m.dx && sx < x - m.dx + 64 && sy >= y - m.dy && sy < y - m.dy + 48;
      };
      for (int py = 0; py < 48; ++py)
        for (int px = 0; px < 64; ++px) {
          const int sx = x + px, sy = y + py;
          const uint32_t want = copies ? pattern(sx - m.dx, sy - m.dy) : kept(sx, sy) ? pattern(sx, sy) : 0;
          ASSERT_EQ(board_pixel(board_, BOARD_PLANE_COLOR1, uint32_t(sx), uint32_t(sy)), want) << px << "," << py;
        }
    }
    // The last OpenGL window gone, GDI draws into the front buffer only.
    ReleaseDC(window_, dc_);
    DestroyWindow(window_);
    windows_.clear();
    dcs_.clear();
    EXPECT_EQ(module().windowCount, 0u);
    EXPECT_EQ(module().drawAllGdiBuffers, 0u);
    TearDown();
    window_ = nullptr;
    dc_ = nullptr;
  }
}

// A window whose region is four rectangles around a cover, moved by less
// than its size at 32 and 8 bits: the pieces of the move overlap each
// other's sources, yet every pixel of the new region whose source lay in the
// old region carries it; the rest of what the window gained is cleared, and
// what it kept without a source keeps what it held.
TEST_F(KctxRegion, AMoveOverlappingItsOldPlaceCarriesEveryOwnedPixel) {
  const auto inside = [](const std::vector<RECT> &region, int x, int y) {
    for (const RECT &r : region)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
        return true;
    return false;
  };
  for (uint32_t bits : {32u, 8u}) {
    SCOPED_TRACE(bits);
    boot(1280, 1024, bits);
    const uint32_t mask = bits == 8 ? 0xFF : 0xFFFFFF;
    const auto pattern = [mask](int x, int y) { return uint32_t(x * 2654435 + y * 40503 + 1) & mask; };
    openWindow(100, 100, 64, 48);
    covers_.push_back(win32_createWindow("cover", 120, 115, 12, 10, TRUE));
    const std::vector<RECT> before = visible(window_);
    ASSERT_EQ(before.size(), 4u);
    for (int y = 80; y < 180; ++y)
      for (int x = 80; x < 200; ++x)
        board_setPixel(board_, BOARD_PLANE_COLOR1, uint32_t(x), uint32_t(y), pattern(x, y));
    constexpr int kDx = 9, kDy = 6;
    ASSERT_TRUE(lark_test::moveClientWindow(window_, 100 + kDx, 100 + kDy, 64, 48));
    const std::vector<RECT> after = visible(window_);
    ASSERT_GT(after.size(), 1u);
    int checked = 0;
    for (int y = 100 + kDy; y < 148 + kDy; ++y)
      for (int x = 100 + kDx; x < 164 + kDx; ++x) {
        if (!inside(after, x, y))
          continue;
        ++checked;
        const uint32_t want = inside(before, x - kDx, y - kDy) ? pattern(x - kDx, y - kDy)
                              : inside(before, x, y)            ? pattern(x, y)
                                                                : 0;
        ASSERT_EQ(board_pixel(board_, BOARD_PLANE_COLOR1, uint32_t(x), uint32_t(y)), want) << x << "," << y;
      }
    EXPECT_GT(checked, 64 * 48 - 12 * 10 - 1);
    for (HWND w : covers_)
      DestroyWindow(w);
    covers_.clear();
    TearDown();
    window_ = nullptr;
    dc_ = nullptr;
  }
}

// A move whose pixels the pool cannot hold carries none: the part the
// window kept keeps what it held, the part it gained stays cleared, and
// its region is still the new one.
TEST_F(KctxRegion, AMoveWithoutMemoryForItsPixelsCarriesNone) {
  boot();
  openWindow(100, 100, 64, 48);
  const auto pattern = [](int x, int y) { return uint32_t(x) << 12 | uint32_t(y); };
  for (int y = 90; y < 160; ++y)
    for (int x = 90; x < 190; ++x)
      board_setPixel(board_, BOARD_PLANE_COLOR1, uint32_t(x), uint32_t(y), pattern(x, y));
  // The rectangles the window gives up and the clip chunk of the new region
  // are had, the moved pixels are not.
  eng_failAfter(ENG_FAIL_ALLOC_MEM, 2);
  ASSERT_TRUE(lark_test::moveClientWindow(window_, 110, 100, 64, 48));
  eng_disarmFailures();
  const KdsmWindow *w = record(window_);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->clipCount, 1u);
  EXPECT_EQ(w->clipList->rects[0].left, 110);
  EXPECT_EQ(w->movedPixels, nullptr);
  for (int y = 100; y < 148; ++y)
    for (int x = 110; x < 174; ++x)
      ASSERT_EQ(board_pixel(board_, BOARD_PLANE_COLOR1, uint32_t(x), uint32_t(y)), x < 164 ? pattern(x, y) : 0)
          << x << "," << y;
}

// A move by 30 to the right: the area the window gained has its overlay
// cleared, the area it lost goes back to ID 0 with its overlay cleared, and
// the part it kept keeps its overlay.
TEST_F(KctxRegion, GainedAndLostAreasOfAMoveClearTheirPlanes) {
  boot();
  openWindow(100, 100, 64, 48);
  const uint32_t id = windowIdAt(100, 100);
  ASSERT_NE(id, 0u);
  for (int y = 90; y < 160; ++y)
    for (int x = 90; x < 210; ++x)
      board_setPixel(board_, BOARD_PLANE_OVERLAY, uint32_t(x), uint32_t(y), 0xFF);
  ASSERT_TRUE(lark_test::moveClientWindow(window_, 130, 100, 64, 48));
  struct Probe {
    int x, y;
    uint32_t windowId, overlay;
  } probes[] = {
      {100, 100, 0, 0},    {129, 147, 0, 0},     // lost
      {164, 100, id, 0},   {193, 147, id, 0},    // gained
      {130, 100, id, 0xFF}, {163, 147, id, 0xFF}, // kept
      {194, 100, 0, 0xFF}, {99, 100, 0, 0xFF},   // never the window's
  };
  for (const Probe &p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(windowIdAt(p.x, p.y), p.windowId);
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_OVERLAY, uint32_t(p.x), uint32_t(p.y)), p.overlay);
  }
}

TEST_F(KctxRegion, DeletedWindowLeavesItsContextsWithoutOne) {
  boot();
  openWindow(10, 10, 64, 48);
  HWND second = openWindow(200, 10, 64, 48);
  auto a = newPrivateContext(), b = newPrivateContext();
  const uint32_t ha = createContext(a.get(), dc_), hb = createContext(b.get(), dc_);
  ASSERT_NE(ha, 0u);
  ASSERT_NE(hb, 0u);
  clearLog();
  ASSERT_EQ(simple(OGLCMD_BIND_CONTEXT, hb), 1);
  ASSERT_EQ(simple(OGLCMD_BIND_CONTEXT, ha), 1);
  ASSERT_EQ(dmaValuesAt(0xE0081C).size(), 2u); // each lock loaded the window's clip
  // The window goes while ha owns the board: both contexts lose it.
  ReleaseDC(window_, dc_);
  DestroyWindow(window_);
  windows_.erase(windows_.begin());
  dcs_.erase(dcs_.begin());
  window_ = second;
  dc_ = dcs_.front();
  a->clearColourWord = b->clearColourWord = 0x00ABCDEF;
  for (uint32_t handle : {ha, hb}) {
    SCOPED_TRACE(handle);
    clearLog();
    EXPECT_EQ(simple(OGLCMD_BIND_CONTEXT, handle), 1);
    EXPECT_EQ(clear(handle, 0x4000, 0, 0, 0, 0), 1);
    EXPECT_TRUE(dmaValuesAt(0xE0081C).empty());
    EXPECT_TRUE(dmaValuesAt(0xB24800).empty());
  }
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, ha), 1);
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, hb), 1);
}

} // namespace

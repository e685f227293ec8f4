#include "win32/win32.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

bool operator==(const RECT &a, const RECT &b) {
  return std::tie(a.left, a.top, a.right, a.bottom) == std::tie(b.left, b.top, b.right, b.bottom);
}
std::ostream &operator<<(std::ostream &os, const RECT &r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

std::vector<RECT> regionOf(HWND window) {
  int count = win32_getVisibleRegion(window, nullptr, 0);
  std::vector<RECT> rects(count > 0 ? count : 0);
  EXPECT_EQ(win32_getVisibleRegion(window, rects.data(), count), count);
  return rects;
}

// Every test gets a fresh set of windows on a 1280 x 1024 desktop.
class Windows : public ::testing::Test {
protected:
  void SetUp() override { win32_setDesktopSize(1280, 1024); }
  void TearDown() override {
    for (HWND w : made)
      DestroyWindow(w);
    win32_setWindowObserver(nullptr, nullptr);
  }
  HWND make(int x, int y, int w, int h, BOOL visible = TRUE) {
    HWND window = win32_createWindow("test", x, y, w, h, visible);
    made.push_back(window);
    return window;
  }
  std::vector<HWND> made;
};

TEST_F(Windows, KeepsGeometryInDesktopCoordinates) {
  HWND w = make(100, 50, 640, 480);
  ASSERT_NE(w, nullptr);
  RECT r;
  EXPECT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r, (RECT{0, 0, 640, 480}));
  EXPECT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r, (RECT{100, 50, 740, 530}));
  EXPECT_TRUE(MoveWindow(w, -10, 20, 300, 200, TRUE));
  EXPECT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r, (RECT{-10, 20, 290, 220}));
  EXPECT_FALSE(MoveWindow(w, 0, 0, -1, 10, TRUE));
  EXPECT_EQ(win32_createWindow("bad", 0, 0, 10, -5, TRUE), nullptr);
  EXPECT_EQ(win32_createWindow("far", 0x7FFFFFF0, 0, 100, 10, TRUE), nullptr) << "right edge overflows";

  HWND desktop = GetDesktopWindow();
  EXPECT_TRUE(IsWindow(desktop));
  EXPECT_TRUE(GetClientRect(desktop, &r));
  EXPECT_EQ(r, (RECT{0, 0, 1280, 1024}));
  win32_setDesktopSize(1600, 1200);
  EXPECT_TRUE(GetWindowRect(desktop, &r));
  EXPECT_EQ(r, (RECT{0, 0, 1600, 1200}));
  EXPECT_FALSE(MoveWindow(desktop, 0, 0, 10, 10, TRUE));
  EXPECT_FALSE(DestroyWindow(desktop));
}

TEST_F(Windows, StackingDecidesTheForegroundWindow) {
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  HWND a = make(0, 0, 100, 100);
  HWND b = make(0, 0, 100, 100);
  HWND hidden = make(0, 0, 100, 100, FALSE);
  EXPECT_EQ(GetForegroundWindow(), b) << "the newest visible window is on top";
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_FALSE(ShowWindow(hidden, SW_SHOW)) << "it was hidden";
  EXPECT_EQ(GetForegroundWindow(), a) << "showing keeps the stacking order";
  EXPECT_TRUE(SetForegroundWindow(hidden));
  EXPECT_EQ(GetForegroundWindow(), hidden);
  EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_FALSE(DestroyWindow(a));
  EXPECT_FALSE(SetForegroundWindow(a));
  EXPECT_FALSE(SetForegroundWindow(GetDesktopWindow()));
}

TEST_F(Windows, DeviceContextsNameTheirWindow) {
  HWND w = make(0, 0, 10, 10);
  HDC dc = GetDC(w);
  HDC desktopDc = GetDC(nullptr);
  HDC memory = win32_createWindowlessDC();
  ASSERT_TRUE(dc && desktopDc && memory);
  EXPECT_EQ(WindowFromDC(dc), w);
  EXPECT_EQ(WindowFromDC(desktopDc), GetDesktopWindow());
  EXPECT_EQ(WindowFromDC(memory), nullptr);
  EXPECT_TRUE(win32_isValidDC(memory));

  HWND other = make(0, 0, 10, 10);
  EXPECT_EQ(ReleaseDC(other, dc), 0) << "not that window's context";
  EXPECT_FALSE(DeleteDC(dc)) << "a window's context is released, not deleted";
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  EXPECT_FALSE(win32_isValidDC(dc));
  EXPECT_EQ(ReleaseDC(w, dc), 0);
  EXPECT_EQ(ReleaseDC(nullptr, desktopDc), 1);
  EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(memory));

  HDC orphan = GetDC(other);
  EXPECT_TRUE(DestroyWindow(other));
  EXPECT_FALSE(win32_isValidDC(orphan)) << "a destroyed window takes its contexts along";
  EXPECT_EQ(GetDC(other), nullptr);
}

TEST_F(Windows, VisibleRegionIsTheWindowLessWhatCoversIt) {
  struct Case {
    const char *what;
    RECT cover; // {0,0,0,0}: no covering window
    BOOL coverVisible;
    std::vector<RECT> expected;
  } cases[] = {
      {"alone", {0, 0, 0, 0}, TRUE, {{100, 100, 300, 200}}},
      {"right half covered", {200, 50, 400, 250}, TRUE, {{100, 100, 200, 200}}},
      {"hole in the middle",
       {150, 150, 250, 170},
       TRUE,
       {{100, 100, 300, 150}, {100, 150, 150, 170}, {250, 150, 300, 170}, {100, 170, 300, 200}}},
      {"covered completely", {0, 0, 1000, 1000}, TRUE, {}},
      {"hidden cover", {0, 0, 1000, 1000}, FALSE, {{100, 100, 300, 200}}},
      {"left strip", {50, 0, 120, 1000}, TRUE, {{120, 100, 300, 200}}},
  };
  for (const Case &c : cases) {
    HWND target = make(100, 100, 200, 100);
    HWND cover = nullptr;
    if (c.cover.right > c.cover.left)
      cover =
          make(c.cover.left, c.cover.top, c.cover.right - c.cover.left, c.cover.bottom - c.cover.top, c.coverVisible);
    EXPECT_EQ(regionOf(target), c.expected) << c.what;
    if (cover)
      DestroyWindow(cover);
    DestroyWindow(target);
  }
}

TEST_F(Windows, VisibleRegionFollowsRaisingHidingAndTheDesktopEdge) {
  HWND lower = make(100, 100, 200, 100);
  HWND upper = make(200, 100, 200, 100);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 100, 200, 200}}));
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{200, 100, 400, 200}}));
  SetForegroundWindow(lower);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 100, 300, 200}}));
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{300, 100, 400, 200}}));
  ShowWindow(lower, SW_HIDE);
  EXPECT_EQ(regionOf(lower), std::vector<RECT>{});
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{200, 100, 400, 200}}));

  MoveWindow(upper, 1200, 1000, 200, 100, TRUE);
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{1200, 1000, 1280, 1024}})) << "clipped to the desktop";
  EXPECT_EQ(regionOf(GetDesktopWindow()), (std::vector<RECT>{{0, 0, 1280, 1000}, {0, 1000, 1200, 1024}}))
      << "the desktop shows where no window does";

  RECT one[1];
  ShowWindow(lower, SW_SHOW);
  MoveWindow(upper, 150, 120, 50, 20, TRUE);
  SetForegroundWindow(upper);
  EXPECT_EQ(win32_getVisibleRegion(lower, one, 1), 4) << "the count is the whole region's";
  EXPECT_EQ(one[0], (RECT{100, 100, 300, 120}));
  EXPECT_EQ(win32_getVisibleRegion(nullptr, one, 1), -1);
}

struct Seen {
  HWND window;
  int event;
  bool operator==(const Seen &o) const { return window == o.window && event == o.event; }
};

struct Recorder {
  std::vector<Seen> seen;
  int regionAtEvent = -2;
  static void observe(HWND window, int event, void *context) {
    auto *r = static_cast<Recorder *>(context);
    r->seen.push_back({window, event});
    // The observer may call back into the window system.
    r->regionAtEvent = win32_getVisibleRegion(window, nullptr, 0);
  }
};

TEST_F(Windows, ObserverSeesEveryChangeOnce) {
  Recorder rec;
  win32_setWindowObserver(&Recorder::observe, &rec);
  HWND a = make(0, 0, 100, 100);
  HWND b = make(50, 50, 100, 100, FALSE);
  MoveWindow(a, 10, 10, 100, 100, TRUE);
  MoveWindow(a, 10, 10, 100, 100, TRUE); // no change
  ShowWindow(b, SW_SHOW);
  ShowWindow(b, SW_SHOW); // no change
  SetForegroundWindow(a);
  SetForegroundWindow(a); // already on top
  ShowWindow(b, SW_HIDE);
  win32_setDesktopSize(1024, 768);
  DestroyWindow(b);
  EXPECT_EQ(rec.regionAtEvent, -1) << "a destroyed window is gone when the observer hears of it";
  std::vector<Seen> expected{{a, WIN32_WINDOW_CREATED},
                             {b, WIN32_WINDOW_CREATED},
                             {a, WIN32_WINDOW_MOVED},
                             {b, WIN32_WINDOW_SHOWN},
                             {a, WIN32_WINDOW_RAISED},
                             {b, WIN32_WINDOW_HIDDEN},
                             {GetDesktopWindow(), WIN32_WINDOW_MOVED},
                             {b, WIN32_WINDOW_DESTROYED}};
  EXPECT_EQ(rec.seen.size(), expected.size());
  EXPECT_TRUE(rec.seen == expected);

  win32_setWindowObserver(nullptr, nullptr);
  make(0, 0, 1, 1);
  EXPECT_EQ(rec.seen.size(), expected.size()) << "a removed observer hears nothing";
}

} // namespace

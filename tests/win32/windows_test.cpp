#include "win32/win32.h"

#include <gtest/gtest.h>

#include "support/banded_region.h"
#include "support/client_window.h"
#include "win32/nonclient_region.h"
#include "win32/win32_windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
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
  // A window whose client area is the rectangle.
  HWND makeClient(int x, int y, int w, int h) {
    HWND window = lark_test::createClientWindow("test", x, y, w, h);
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
  EXPECT_EQ(r, (RECT{0, 0, 632, 450})) << "less the border and the title bar";
  EXPECT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r, (RECT{100, 50, 740, 530}));
  EXPECT_TRUE(MoveWindow(w, -10, 20, 300, 200, TRUE));
  EXPECT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r, (RECT{-10, 20, 290, 220}));
  EXPECT_EQ(lark_test::clientRectOnScreen(w), (RECT{-6, 46, 286, 216}));
  EXPECT_FALSE(MoveWindow(w, 0, 0, -1, 10, TRUE));
  EXPECT_EQ(win32_createWindow("bad", 0, 0, 10, -5, TRUE), nullptr);
  EXPECT_EQ(win32_createWindow("far", 0x7FFFFFF0, 0, 100, 10, TRUE), nullptr) << "right edge overflows";

  HWND desktop = GetDesktopWindow();
  EXPECT_TRUE(IsWindow(desktop));
  EXPECT_TRUE(GetClientRect(desktop, &r));
  EXPECT_EQ(r, (RECT{0, 0, 1280, 1024}));
  EXPECT_EQ(lark_test::clientRectOnScreen(desktop), (RECT{0, 0, 1280, 1024})) << "the desktop has no frame";
  win32_setDesktopSize(1600, 1200);
  EXPECT_TRUE(GetWindowRect(desktop, &r));
  EXPECT_EQ(r, (RECT{0, 0, 1600, 1200}));
  EXPECT_FALSE(MoveWindow(desktop, 0, 0, 10, 10, TRUE));
  EXPECT_FALSE(DestroyWindow(desktop));
}

// The frame: a border of 4 pixels round the window and a title bar of 22
// below the top border; the client area is what is left, empty for a window
// smaller than its frame.
TEST_F(Windows, AFrameLiesBetweenTheWindowRectangleAndTheClientArea) {
  struct Case {
    RECT window, client; // desktop coordinates
  } cases[] = {
      {{100, 50, 420, 320}, {104, 76, 416, 316}},
      {{-30, -40, 70, 60}, {-26, -14, 66, 56}},
      {{10, 10, 18, 40}, {14, 36, 14, 36}}, // the frame alone: no client area
      {{10, 10, 16, 20}, {14, 20, 14, 20}}, // smaller than the frame
      {{5, 5, 5, 5}, {5, 5, 5, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.window);
    HWND w = make(c.window.left, c.window.top, c.window.right - c.window.left, c.window.bottom - c.window.top);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r, c.window);
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r, (RECT{0, 0, c.client.right - c.client.left, c.client.bottom - c.client.top}));
    POINT p{3, 7};
    ASSERT_TRUE(ClientToScreen(w, &p));
    EXPECT_EQ(p.x, c.client.left + 3);
    EXPECT_EQ(p.y, c.client.top + 7);
    if (c.client.right > c.client.left) {
      RECT around = c.client;
      ASSERT_TRUE(AdjustWindowRect(&around, WS_OVERLAPPEDWINDOW, FALSE));
      EXPECT_EQ(around, c.window) << "AdjustWindowRect gives the window round a client area";
    }
  }
  POINT p{0, 0};
  EXPECT_FALSE(ClientToScreen(nullptr, &p));
  EXPECT_FALSE(AdjustWindowRect(nullptr, WS_OVERLAPPEDWINDOW, FALSE));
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
      // A window whose client area lies below the target's still covers it
      // with its frame: the window at 146,184 has its client area at 150,210.
      {"a title bar", {146, 184, 254, 264}, TRUE, {{100, 100, 300, 184}, {100, 184, 146, 200}, {254, 184, 300, 200}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HWND target = makeClient(100, 100, 200, 100);
    HWND cover = nullptr;
    if (c.cover.right > c.cover.left)
      cover =
          make(c.cover.left, c.cover.top, c.cover.right - c.cover.left, c.cover.bottom - c.cover.top, c.coverVisible);
    EXPECT_EQ(regionOf(target), c.expected);
    if (cover)
      DestroyWindow(cover);
    DestroyWindow(target);
  }
}

TEST_F(Windows, VisibleRegionFollowsRaisingHidingAndTheDesktopEdge) {
  // Client areas side by side: the upper window's frame (4 pixels left of
  // its client area) covers the lower's right edge.
  HWND lower = makeClient(100, 100, 200, 100);
  HWND upper = makeClient(200, 100, 200, 100);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 100, 196, 200}}));
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{200, 100, 400, 200}}));
  SetForegroundWindow(lower);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 100, 300, 200}}));
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{304, 100, 400, 200}}));
  ShowWindow(lower, SW_HIDE);
  EXPECT_EQ(regionOf(lower), std::vector<RECT>{});
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{200, 100, 400, 200}}));

  lark_test::moveClientWindow(upper, 1200, 1000, 200, 100);
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{1200, 1000, 1280, 1024}})) << "clipped to the desktop";
  EXPECT_EQ(regionOf(GetDesktopWindow()), (std::vector<RECT>{{0, 0, 1280, 974}, {0, 974, 1196, 1024}}))
      << "the desktop shows where no window, frames included, does";

  RECT one[1];
  ShowWindow(lower, SW_SHOW);
  lark_test::moveClientWindow(upper, 150, 120, 50, 20); // the window: 146,94 to 204,144
  SetForegroundWindow(upper);
  EXPECT_EQ(win32_getVisibleRegion(lower, one, 1), 3) << "the count is the whole region's";
  EXPECT_EQ(one[0], (RECT{100, 100, 146, 144}));
  EXPECT_EQ(win32_getVisibleRegion(nullptr, one, 1), -1);
  // The whole window's region holds the frame: the lower window's title bar
  // and border show where the upper window does not lie.
  std::vector<RECT> whole(8);
  whole.resize(size_t(win32_getVisibleWindowRegion(lower, whole.data(), int(whole.size()))));
  EXPECT_EQ(whole, (std::vector<RECT>{{96, 74, 304, 94}, {96, 94, 146, 144}, {204, 94, 304, 144}, {96, 144, 304, 204}}));
  EXPECT_EQ(win32_getVisibleWindowRegion(nullptr, one, 1), -1);
}

// What the window system erases when it grows: the screen less every
// visible client area, so the frames are in it with the desktop.
TEST_F(Windows, TheNonClientRegionHoldsTheDesktopAndEveryFrame) {
  const auto nonClient = [] {
    std::vector<RECT> rects(size_t(win32_getVisibleNonClientRegion(nullptr, 0)));
    EXPECT_EQ(win32_getVisibleNonClientRegion(rects.data(), int(rects.size())), int(rects.size()));
    return rects;
  };
  makeClient(100, 100, 200, 100);
  EXPECT_EQ(nonClient(), (std::vector<RECT>{{0, 0, 1280, 100}, {0, 100, 100, 200}, {300, 100, 1280, 200},
                                             {0, 200, 1280, 1024}}));
  // A window above, its frame over the first's client area.
  HWND upper = makeClient(250, 150, 100, 100); // the window: 246,124 to 354,254
  EXPECT_EQ(nonClient(), (std::vector<RECT>{{0, 0, 1280, 100},
                                             {0, 100, 100, 124},
                                             {300, 100, 1280, 124},
                                             {0, 124, 100, 150},
                                             {246, 124, 1280, 150},
                                             {0, 150, 100, 200},
                                             {246, 150, 250, 200},
                                             {350, 150, 1280, 200},
                                             {0, 200, 250, 250},
                                             {350, 200, 1280, 250},
                                             {0, 250, 1280, 1024}}));
  ShowWindow(upper, SW_HIDE);
  EXPECT_EQ(nonClient().size(), 4u) << "a hidden window takes nothing";
}

// Windows scattered over each other, some past the desktop's edge: each
// window's regions are what lies of it under no window above, once each, in
// y-x bands, however many windows cut them.
TEST_F(Windows, RegionsCutByManyWindowsComeInBands) {
  uint32_t seed = 11;
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  constexpr int kArea = 420;      // the windows lie in the desktop's corner,
  win32_setDesktopSize(400, 380); // which ends inside the area
  const auto holds = [](const RECT &r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<HWND> stack; // bottom first
    for (int i = 0; i < 6; ++i)
      stack.push_back(makeClient(next(320), next(320), 30 + next(120), 30 + next(120)));
    // One raised from the middle.
    const auto raised = stack.begin() + 1 + next(4);
    ASSERT_TRUE(SetForegroundWindow(*raised));
    std::rotate(raised, raised + 1, stack.end());
    for (const bool whole : {false, true})
      for (size_t i = 0; i < stack.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << " window " << i << (whole ? " whole" : " client"));
        HWND w = stack[i];
        const auto region = whole ? win32_getVisibleWindowRegion : win32_getVisibleRegion;
        std::vector<RECT> rects(size_t(std::max(0, region(w, nullptr, 0))));
        region(w, rects.data(), int(rects.size()));
        EXPECT_EQ(lark_test::bandingFault(rects), "");
        RECT own{};
        if (whole)
          GetWindowRect(w, &own);
        else
          own = lark_test::clientRectOnScreen(w);
        std::vector<RECT> above(stack.size() - i - 1);
        for (size_t j = i + 1; j < stack.size(); ++j)
          GetWindowRect(stack[j], &above[j - i - 1]);
        for (int y = 0; y < kArea; ++y)
          for (int x = 0; x < kArea; ++x) {
            const bool shows = x < 400 && y < 380 && holds(own, x, y) &&
                               std::none_of(above.begin(), above.end(), [&](const RECT &r) { return holds(r, x, y); });
            const auto count = std::count_if(rects.begin(), rects.end(), [&](const RECT &r) { return holds(r, x, y); });
            ASSERT_EQ(count, shows ? 1 : 0) << x << "," << y;
          }
      }
    std::vector<RECT> nonClient(size_t(win32_getVisibleNonClientRegion(nullptr, 0)));
    win32_getVisibleNonClientRegion(nonClient.data(), int(nonClient.size()));
    EXPECT_EQ(lark_test::bandingFault(nonClient), "") << "trial " << trial;
    for (HWND w : made)
      DestroyWindow(w);
    made.clear();
  }
}

// A taskbar: a pop-up (no frame, its client area is its whole rectangle)
// made WS_EX_TOPMOST. No ordinary window comes above it, whether made after
// it or raised, so every ordinary window's regions (client, whole window and
// the non-client one) lack its whole rectangle; a later topmost window goes
// above it.
TEST_F(Windows, ATopmostWindowStaysAboveEveryOrdinaryWindow) {
  HWND bar = win32_createWindowEx(WS_EX_TOPMOST, WS_POPUP, "taskbar", 0, 994, 1280, 30, TRUE);
  ASSERT_NE(bar, nullptr);
  made.push_back(bar);
  RECT r{};
  ASSERT_TRUE(GetClientRect(bar, &r));
  EXPECT_EQ(r, (RECT{0, 0, 1280, 30})) << "a pop-up has no frame";
  EXPECT_EQ(lark_test::clientRectOnScreen(bar), (RECT{0, 994, 1280, 1024}));
  RECT popup{0, 994, 1280, 1024};
  ASSERT_TRUE(AdjustWindowRect(&popup, WS_POPUP, FALSE));
  EXPECT_EQ(popup, (RECT{0, 994, 1280, 1024}));

  HWND lower = makeClient(100, 900, 200, 200); // the window: 96,874 to 304,1104
  HWND upper = makeClient(200, 850, 200, 300); // the window: 196,824 to 404,1154
  const std::vector<RECT> lowerUnderBar{{100, 900, 196, 994}};
  EXPECT_EQ(regionOf(lower), lowerUnderBar) << "made after the taskbar, still below it";
  EXPECT_EQ(regionOf(bar), (std::vector<RECT>{{0, 994, 1280, 1024}}));
  EXPECT_EQ(GetForegroundWindow(), upper) << "the taskbar is not the window the user works in";
  EXPECT_TRUE(SetForegroundWindow(lower));
  EXPECT_EQ(GetForegroundWindow(), lower);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 900, 300, 994}})) << "raised, still below the taskbar";
  EXPECT_EQ(regionOf(upper), (std::vector<RECT>{{200, 850, 400, 874}, {304, 874, 400, 994}}));
  EXPECT_EQ(regionOf(bar), (std::vector<RECT>{{0, 994, 1280, 1024}}));
  std::vector<RECT> whole(4);
  whole.resize(size_t(win32_getVisibleWindowRegion(lower, whole.data(), int(whole.size()))));
  EXPECT_EQ(whole, (std::vector<RECT>{{96, 874, 304, 994}})) << "the frame below the taskbar is hidden too";
  std::vector<RECT> nonClient(16);
  nonClient.resize(size_t(win32_getVisibleNonClientRegion(nonClient.data(), int(nonClient.size()))));
  for (const RECT &n : nonClient) EXPECT_LE(n.bottom, 994) << n << ": the taskbar is no frame or desktop";

  // A window of the topmost kind made later lies above the first; raising
  // the first puts it back on top.
  HWND tip = win32_createWindowEx(WS_EX_TOPMOST, WS_POPUP, "tip", 0, 1000, 100, 24, TRUE);
  made.push_back(tip);
  EXPECT_EQ(regionOf(bar), (std::vector<RECT>{{0, 994, 1280, 1000}, {100, 1000, 1280, 1024}}));
  EXPECT_TRUE(SetForegroundWindow(bar));
  EXPECT_EQ(regionOf(bar), (std::vector<RECT>{{0, 994, 1280, 1024}}));
  EXPECT_EQ(GetForegroundWindow(), lower) << "still the ordinary window on top";
  DestroyWindow(tip);

  // Hidden, moved away or destroyed, it gives the ordinary windows their
  // regions back.
  ShowWindow(bar, SW_HIDE);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 900, 300, 1024}}));
  ShowWindow(bar, SW_SHOW);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 900, 300, 994}}));
  MoveWindow(bar, 0, 0, 1280, 30, TRUE);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 900, 300, 1024}}));
  MoveWindow(bar, 0, 1000, 150, 24, TRUE);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 900, 300, 1000}, {150, 1000, 300, 1024}}));
  DestroyWindow(bar);
  EXPECT_EQ(regionOf(lower), (std::vector<RECT>{{100, 900, 300, 1024}}));
  EXPECT_EQ(GetForegroundWindow(), lower);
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

// While one thread holds the windows' changes back, every kind of change
// another thread makes waits inside its call, and the change count stays:
// reads go on, the holder's own changes go through, a release from a
// thread that holds nothing lets nothing go. The release lets each one
// through.
TEST_F(Windows, HeldChangesWaitForTheRelease) {
  HWND a = make(0, 0, 100, 100);
  HWND b = make(200, 200, 50, 50);
  HWND doomed = make(400, 400, 20, 20);
  struct Change {
    const char *name;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"create", [&] { made.push_back(win32_createWindow("late", 0, 0, 5, 5, TRUE)); }},
      {"move", [&] { MoveWindow(a, 10, 10, 100, 100, TRUE); }},
      {"hide", [&] { ShowWindow(b, SW_HIDE); }},
      {"show", [&] { ShowWindow(b, SW_SHOW); }},
      {"raise", [&] { SetForegroundWindow(a); }},
      {"destroy", [&] { DestroyWindow(doomed); }},
      {"desktop size", [&] { win32_setDesktopSize(1024, 768); }},
  };
  for (const Change &change : changes) {
    SCOPED_TRACE(change.name);
    win32_holdWindowChanges();
    const DWORD before = win32_windowChanges();
    std::atomic<bool> done{false};
    std::thread changer([&] {
      change.make();
      done = true;
    });
    std::thread([] { win32_releaseWindowChanges(); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done) << "the change went through while held";
    EXPECT_EQ(win32_windowChanges(), before);
    RECT rect;
    EXPECT_TRUE(GetWindowRect(b, &rect)) << "reads go on while changes are held";
    // The holder's own change goes through.
    MoveWindow(b, 200, 200, 50, 51, TRUE);
    MoveWindow(b, 200, 200, 50, 50, TRUE);
    EXPECT_EQ(win32_windowChanges(), before + 2);
    win32_releaseWindowChanges();
    changer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(win32_windowChanges(), before + 3);
  }
  RECT rect;
  ASSERT_TRUE(GetWindowRect(a, &rect));
  EXPECT_EQ(rect, (RECT{10, 10, 110, 110}));
  EXPECT_FALSE(IsWindow(doomed));
  EXPECT_EQ(GetForegroundWindow(), a);
}

} // namespace

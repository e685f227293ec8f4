// Window objects fed by the window system: the notices and the regions the
// driver enumerates.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <new>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "booted_engine.h"
#include "one_window_state.h"
#include "support/banded_region.h"
#include "support/client_window.h"

namespace {

typedef std::set<std::pair<LONG, LONG>> Pixels;

Pixels pixelsOf(const std::vector<RECTL> &rects) {
  Pixels out;
  for (const RECTL &r : rects)
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        EXPECT_TRUE(out.insert({x, y}).second) << "rectangles overlap at " << x << "," << y;
  return out;
}

Pixels box(LONG left, LONG top, LONG right, LONG bottom) { return pixelsOf({RECTL{left, top, right, bottom}}); }

Pixels minus(Pixels a, const Pixels &b) {
  for (auto &p : b)
    a.erase(p);
  return a;
}

class EngineWindowObjects : public BootedEngine {
protected:
  void SetUp() override {
    BootedEngine::SetUp();
    ASSERT_TRUE(boot());
  }
  void TearDown() override {
    for (HWND w : windows)
      DestroyWindow(w);
    BootedEngine::TearDown();
  }
  // A window whose client area is x, y, w x h; its frame lies round it.
  HWND window(int x, int y, int w, int h) {
    windows.push_back(lark_test::createClientWindow("w", x, y, w, h));
    return windows.back();
  }
  // Sets the window up through the escape, as the kernel module does.
  WNDOBJ *setUp(HWND hwnd) {
    EXPECT_EQ(ExtEscape(GetDC(nullptr), FAKE_ESC_SETUP_WINDOW, sizeof hwnd, reinterpret_cast<LPCSTR>(&hwnd), 0,
                        nullptr),
              1);
    return eng_windowObject(hwnd);
  }
  // The notices since the last call, as (notice, pixels).
  std::vector<std::pair<FLONG, Pixels>> take() {
    std::vector<std::pair<FLONG, Pixels>> out;
    for (const FakeNotice &n : fake->notices)
      out.push_back({n.notice, pixelsOf(n.rects)});
    fake->notices.clear();
    return out;
  }
  std::vector<HWND> windows;
};

TEST_F(EngineWindowObjects, TheFirstNoticeComesWhenTheSettingUpCallReturns) {
  HWND a = window(10, 20, 40, 20);
  fake->createWindowOnSetPixelFormat = true;
  HDC dc = GetDC(a);
  ASSERT_TRUE(eng_setPixelFormat(dc, 1));
  ReleaseDC(a, dc);
  WNDOBJ *object = eng_windowObject(a);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->psoOwner, eng_device()->surface);
  auto notices = take();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].first, WOC_RGN_CLIENT);
  EXPECT_EQ(notices[0].second, box(10, 20, 50, 40));
  EXPECT_EQ(notices[1].first, WOC_CHANGED);
  EXPECT_EQ(object->rclClient.left, 10);
  EXPECT_EQ(object->rclClient.bottom, 40);
  // Setting the same window up again finds the same object and says nothing new.
  EXPECT_EQ(setUp(a), object);
  EXPECT_TRUE(take().empty());
}

TEST_F(EngineWindowObjects, CoveringAndUncoveringReportWhatWasLostAndGained) {
  HWND a = window(10, 20, 40, 20);
  setUp(a);
  take();
  HWND b = window(34, 56, 40, 40); // on top, its frame (from 30,30) over the lower right of a
  Pixels whole = box(10, 20, 50, 40), covered = box(30, 30, 50, 40);
  auto notices = take();
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].first, WOC_RGN_SURFACE_DELTA);
  EXPECT_EQ(notices[0].second, covered);
  EXPECT_EQ(notices[1].first, WOC_RGN_CLIENT);
  EXPECT_EQ(notices[1].second, minus(whole, covered));
  EXPECT_EQ(notices[2].first, WOC_CHANGED);
  EXPECT_EQ(eng_windowObject(a)->coClient.iDComplexity, DC_COMPLEX);

  DestroyWindow(b);
  windows.pop_back();
  notices = take();
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].first, WOC_RGN_CLIENT);
  EXPECT_EQ(notices[0].second, whole);
  EXPECT_EQ(notices[1].first, WOC_RGN_CLIENT_DELTA);
  EXPECT_EQ(notices[1].second, covered);
  EXPECT_EQ(notices[2].first, WOC_CHANGED);
}

TEST_F(EngineWindowObjects, MovesHidingAndTheDesktopEdgeShapeTheRegion) {
  HWND a = window(10, 20, 40, 20);
  WNDOBJ *object = setUp(a);
  take();
  struct Step {
    const char *what;
    void (*act)(HWND);
    Pixels region;
    RECTL client;
  } steps[] = {
      {"moved", [](HWND w) { lark_test::moveClientWindow(w, 100, 100, 40, 20); }, box(100, 100, 140, 120), {100, 100, 140, 120}},
      {"partly off the desktop", [](HWND w) { lark_test::moveClientWindow(w, 620, 470, 40, 20); }, box(620, 470, 640, 480),
       {620, 470, 660, 490}},
      {"hidden", [](HWND w) { ShowWindow(w, SW_HIDE); }, Pixels{}, {620, 470, 660, 490}},
      {"shown", [](HWND w) { ShowWindow(w, SW_SHOW); }, box(620, 470, 640, 480), {620, 470, 660, 490}},
  };
  Pixels previous = box(10, 20, 50, 40);
  for (const Step &s : steps) {
    s.act(a);
    auto notices = take();
    ASSERT_FALSE(notices.empty()) << s.what;
    Pixels gained = minus(s.region, previous), lost = minus(previous, s.region);
    // What the window gives up first, then its new region, then what it
    // gains, and the change's end.
    std::vector<std::pair<FLONG, Pixels>> want;
    if (!lost.empty())
      want.push_back({WOC_RGN_SURFACE_DELTA, lost});
    want.push_back({WOC_RGN_CLIENT, s.region});
    if (!gained.empty())
      want.push_back({WOC_RGN_CLIENT_DELTA, gained});
    want.push_back({WOC_CHANGED, Pixels{}});
    EXPECT_EQ(notices, want) << s.what;
    EXPECT_EQ(object->rclClient.left, s.client.left) << s.what;
    EXPECT_EQ(object->rclClient.bottom, s.client.bottom) << s.what;
    previous = s.region;
  }
  // A change that does not touch the window tells it nothing.
  window(300, 300, 10, 10);
  EXPECT_TRUE(take().empty());
}

// A window that stays on top (a taskbar) takes its whole rectangle from the
// objects of the windows below: raising one of them gives back nothing,
// moving the taskbar away gives it all back, each change ending with one
// WOC_CHANGED.
TEST_F(EngineWindowObjects, ATopmostWindowTakesItsRectangleFromTheWindowsBelow) {
  HWND a = window(10, 20, 40, 20);
  setUp(a);
  take();
  HWND bar = win32_createWindowEx(WS_EX_TOPMOST, WS_POPUP, "taskbar", 0, 30, 640, 30, TRUE);
  ASSERT_NE(bar, nullptr);
  windows.push_back(bar);
  const Pixels whole = box(10, 20, 50, 40), under = box(10, 30, 50, 40);
  const std::vector<std::pair<FLONG, Pixels>> covered{
      {WOC_RGN_SURFACE_DELTA, under}, {WOC_RGN_CLIENT, minus(whole, under)}, {WOC_CHANGED, Pixels{}}};
  EXPECT_EQ(take(), covered);
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_TRUE(take().empty()) << "raised, it stays below the taskbar";
  MoveWindow(bar, 0, 400, 640, 30, TRUE);
  const std::vector<std::pair<FLONG, Pixels>> uncovered{
      {WOC_RGN_CLIENT, whole}, {WOC_RGN_CLIENT_DELTA, under}, {WOC_CHANGED, Pixels{}}};
  EXPECT_EQ(take(), uncovered);
}

// Windows made, moved, hidden and raised over one window: every region it is
// told (its new region, what it gives up, what it gains) comes in y-x
// bands, as the window system's own regions do.
TEST_F(EngineWindowObjects, EveryRegionToldComesInBands) {
  HWND a = window(20, 40, 200, 150);
  setUp(a);
  take();
  HWND b = window(60, 70, 50, 40);
  HWND c = window(150, 110, 60, 60);
  HWND d = window(40, 150, 40, 30);
  const std::function<void()> steps[] = {
      [&] { lark_test::moveClientWindow(b, 120, 60, 50, 40); },
      [&] { lark_test::moveClientWindow(c, 90, 130, 60, 60); },
      [&] { ShowWindow(d, SW_HIDE); },
      [&] { lark_test::moveClientWindow(b, 30, 100, 50, 40); },
      [&] { ShowWindow(d, SW_SHOW); },
      [&] { lark_test::moveClientWindow(c, 170, 50, 60, 60); },
      [&] { SetForegroundWindow(a); },
      [&] { SetForegroundWindow(b); },
      [&] { lark_test::moveClientWindow(a, 60, 80, 200, 150); },
  };
  size_t pieces = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i]();
    for (const FakeNotice &n : fake->notices) {
      EXPECT_EQ(lark_test::bandingFault(n.rects), "") << "step " << i << ", notice " << n.notice;
      pieces = std::max(pieces, n.rects.size());
    }
    fake->notices.clear();
  }
  EXPECT_GE(pieces, 4u) << "the windows cut the region into pieces";
}

// A change ends with one WOC_CHANGED naming no window object, however many
// windows it touched, after every other notice; a change that touched none
// says nothing.
TEST_F(EngineWindowObjects, AChangeEndsWithOneNoticeNamingNoWindow) {
  HWND a = window(10, 20, 40, 20);
  setUp(a);
  HWND b = window(30, 30, 40, 40);
  setUp(b);
  HWND c = window(60, 10, 40, 40);
  setUp(c);
  take();
  MoveWindow(c, 20, 25, 40, 40, TRUE); // over a and b
  const std::vector<FakeNotice> notices = fake->notices;
  fake->notices.clear();
  ASSERT_GE(notices.size(), 4u);
  for (size_t i = 0; i + 1 < notices.size(); ++i) {
    EXPECT_NE(notices[i].notice, WOC_CHANGED) << i;
    EXPECT_NE(notices[i].window, nullptr) << i;
  }
  EXPECT_EQ(notices.back().notice, WOC_CHANGED);
  EXPECT_EQ(notices.back().window, nullptr);
  MoveWindow(c, 20, 25, 40, 40, TRUE);
  window(500, 400, 10, 10); // touches no window set up
  EXPECT_TRUE(take().empty());
}

// One change of the window system moves pixels from one window to another:
// every window is told what it gives up before any is told what it gains,
// whatever order the windows were made in, so what the gaining window's
// driver paints over them stays.
TEST_F(EngineWindowObjects, EveryWindowGivesUpItsPixelsBeforeAnyIsToldWhatItGains) {
  HWND below = window(10, 20, 40, 20);
  WNDOBJ *lower = setUp(below);
  HWND above = window(30, 30, 40, 40);
  WNDOBJ *upper = setUp(above);
  take();
  lark_test::moveClientWindow(above, 200, 200, 40, 40);
  const std::vector<FakeNotice> notices = fake->notices;
  fake->notices.clear();
  const auto at = [&](WNDOBJ *w, FLONG notice) {
    for (size_t i = 0; i < notices.size(); ++i)
      if (notices[i].window == w && notices[i].notice == notice)
        return int(i);
    return -1;
  };
  const int givenUp = at(upper, WOC_RGN_SURFACE_DELTA), gained = at(lower, WOC_RGN_CLIENT_DELTA);
  ASSERT_NE(givenUp, -1);
  ASSERT_NE(gained, -1);
  EXPECT_LT(givenUp, gained);
  EXPECT_LT(givenUp, at(lower, WOC_RGN_CLIENT));
  EXPECT_EQ(pixelsOf(notices[size_t(gained)].rects), box(26, 20, 50, 40)) << "what the upper window's frame covered";
}

// Two windows moved in one change onto each other's places: each notice
// goes to both windows before the next, so the driver knows both new
// regions before either window is told what it gains, and hears
// WOC_CHANGED once, after every other notice of the change.
TEST_F(EngineWindowObjects, WindowsChangedTogetherHearEachNoticeBeforeTheNext) {
  HWND a = window(10, 20, 40, 20);
  WNDOBJ *first = setUp(a);
  HWND b = window(100, 20, 40, 20);
  WNDOBJ *second = setUp(b);
  take();
  // Both moves land in the window system while the engine is held, so one
  // change sees them both.
  eng_lock();
  std::thread moveA([&] { lark_test::moveClientWindow(a, 100, 20, 40, 20); });
  std::thread moveB([&] { lark_test::moveClientWindow(b, 10, 20, 40, 20); });
  while (lark_test::clientRectOnScreen(a).left != 100 || lark_test::clientRectOnScreen(b).left != 10)
    std::this_thread::yield();
  eng_unlock();
  moveA.join();
  moveB.join();
  std::vector<std::pair<WNDOBJ *, FLONG>> order;
  for (const FakeNotice &n : fake->notices)
    order.push_back({n.window, n.notice});
  fake->notices.clear();
  const std::vector<std::pair<WNDOBJ *, FLONG>> want = {
      {first, WOC_RGN_SURFACE_DELTA}, {second, WOC_RGN_SURFACE_DELTA}, {first, WOC_RGN_CLIENT},
      {second, WOC_RGN_CLIENT},       {first, WOC_RGN_CLIENT_DELTA},   {second, WOC_RGN_CLIENT_DELTA},
      {nullptr, WOC_CHANGED}};
  EXPECT_EQ(order, want);
}

// Windows moved over each other without a pause by threads the engine does
// not hold up (no observer: they never wait for the engine lock), while
// updates read the regions: an update finishes however many changes land
// while it reads (after a few reads it holds the other threads' changes
// back and reads once more), and the regions it tells never overlap.
TEST_F(EngineWindowObjects, UpdatesAmidEndlessChangesFinishAndNeverOverlap) {
  HWND a = window(10, 10, 60, 40);
  WNDOBJ *first = setUp(a);
  HWND b = window(40, 30, 60, 40);
  WNDOBJ *second = setUp(b);
  take();
  const auto visible = [](HWND w) {
    std::vector<RECT> rects(16);
    rects.resize(size_t(std::max(win32_getVisibleRegion(w, rects.data(), int(rects.size())), 0)));
    std::vector<RECTL> out;
    for (const RECT &r : rects)
      out.push_back({r.left, r.top, r.right, r.bottom});
    return pixelsOf(out);
  };
  Pixels regionA = visible(a), regionB = visible(b);
  win32_setWindowObserver(nullptr, nullptr);
  std::atomic<bool> stop{false}, moversGaveUp{false};
  std::vector<std::thread> movers;
  for (HWND w : {a, b})
    movers.emplace_back([&, w] {
      // Long past what the updates need, unless one never finishes.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (int i = 0; !stop; ++i) {
        lark_test::moveClientWindow(w, 10 + (7 * i) % 50, 10 + (5 * i) % 40, 60, 40);
        if (std::chrono::steady_clock::now() > giveUp) {
          moversGaveUp = true;
          return;
        }
      }
    });
  const auto check = [&](int update) {
    for (const FakeNotice &n : fake->notices) {
      if (n.notice == WOC_RGN_CLIENT && n.window == first)
        regionA = pixelsOf(n.rects);
      else if (n.notice == WOC_RGN_CLIENT && n.window == second)
        regionB = pixelsOf(n.rects);
    }
    fake->notices.clear();
    EXPECT_EQ(minus(regionA, regionB).size(), regionA.size()) << "regions overlap after update " << update;
  };
  for (int update = 0; update < 200; ++update) {
    eng_windowsChanged();
    check(update);
  }
  stop = true;
  for (std::thread &mover : movers)
    mover.join();
  EXPECT_FALSE(moversGaveUp) << "an update never finished while the windows kept changing";
  eng_windowsChanged();
  check(-1);
  EXPECT_EQ(regionA, visible(a));
  EXPECT_EQ(regionB, visible(b));
}

TEST_F(EngineWindowObjects, DestroyedWindowsAndEndedProcessesDeleteTheirObjects) {
  // Each window made and set up by its own process.
  win32_setCurrentProcessId(5);
  HWND a = window(0, 0, 20, 20);
  WNDOBJ *first = setUp(a);
  win32_setCurrentProcessId(6);
  HWND b = window(40, 0, 20, 20);
  WNDOBJ *second = setUp(b);
  win32_setCurrentProcessId(1);
  EXPECT_EQ(eng_windowObjectOwner(first), 5u);
  EXPECT_EQ(eng_windowObjectOwner(second), 6u);
  take();

  eng_endProcess(5);
  auto notices = take();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, WOC_DELETE);
  EXPECT_EQ(eng_windowObject(a), nullptr);
  EXPECT_EQ(eng_windowObject(b), second);

  DestroyWindow(b);
  windows.pop_back();
  notices = take();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, WOC_DELETE);
  EXPECT_EQ(eng_windowObject(b), nullptr);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_WNDOBJ), 0u);
}

TEST_F(EngineWindowObjects, AnObjectWithoutAConsumerHearsNothing) {
  fake->setConsumer = false;
  HWND a = window(0, 0, 20, 20);
  WNDOBJ *object = setUp(a);
  ASSERT_NE(object, nullptr);
  lark_test::moveClientWindow(a, 5, 5, 20, 20);
  EXPECT_TRUE(take().empty());
  // Its region still follows the window, for whoever enumerates it.
  EXPECT_EQ(object->rclClient.left, 5);
  // Taking it over later brings the first notice with the next change.
  WNDOBJ_vSetConsumer(object, fake);
  eng_windowsChanged();
  auto notices = take();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].first, WOC_RGN_CLIENT);
  EXPECT_EQ(notices[0].second, box(5, 5, 25, 25));
}

// The look for windows still owed their first notice after each driver call
// is skipped while none is owed: windows told, deleted before being told, or
// told through a window-system change must not hide one that is still owed.
TEST_F(EngineWindowObjects, AWindowStillOwedItsFirstNoticeGetsItAfterTheNextCall) {
  fake->setConsumer = false;
  HWND owed = window(0, 0, 20, 20);
  WNDOBJ *owedObject = setUp(owed);
  ASSERT_NE(owedObject, nullptr);
  HWND gone = window(30, 0, 10, 10);
  ASSERT_NE(setUp(gone), nullptr);
  DestroyWindow(gone); // deleted before it was ever told
  windows.erase(windows.begin() + 1);
  fake->setConsumer = true;
  HWND told = window(50, 0, 10, 10);
  ASSERT_NE(setUp(told), nullptr);
  lark_test::moveClientWindow(told, 52, 0, 10, 10);
  DestroyWindow(told); // told, then deleted
  windows.pop_back();
  take();

  // Any driver call: an echo of one word.
  const auto call = [] {
    char word[4] = {1, 2, 3, 4}, back[4] = {};
    EXPECT_EQ(ExtEscape(GetDC(nullptr), FAKE_ESC_ECHO, sizeof word, word, sizeof back, back), 4);
  };
  WNDOBJ_vSetConsumer(owedObject, fake);
  call();
  auto notices = take();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].first, WOC_RGN_CLIENT);
  EXPECT_EQ(notices[0].second, box(0, 0, 20, 20));
  EXPECT_EQ(notices[1].first, WOC_CHANGED);
  // Told once: the next call says nothing new.
  call();
  EXPECT_TRUE(take().empty());

  // A window set up after all were told is owed its notice again.
  fake->setConsumer = false;
  HWND later = window(70, 0, 10, 10);
  WNDOBJ *laterObject = setUp(later);
  ASSERT_NE(laterObject, nullptr);
  WNDOBJ_vSetConsumer(laterObject, fake);
  call();
  notices = take();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].second, box(70, 0, 80, 10));
}

TEST_F(EngineWindowObjects, ShutdownDeletesTheRemainingObjects) {
  HWND a = window(0, 0, 20, 20);
  setUp(a);
  take();
  eng_shutdown();
  auto notices = take();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, WOC_DELETE);
  // Without the engine the window system's changes go nowhere.
  lark_test::moveClientWindow(a, 30, 30, 20, 20);
  EXPECT_TRUE(take().empty());
}

// A read of the windows that throws while every other thread's changes are
// held back (changes landed under each free read, then the held read runs
// out of memory) lets them go: another thread's move goes through at once.
TEST(WindowStateReads, AReadThatThrowsLetsTheOtherThreadsChangesGo) {
  HWND w = lark_test::createClientWindow("w", 10, 10, 40, 30);
  int reads = 0;
  EXPECT_THROW(eng::atOneWindowState([&] {
                 if (++reads > eng::kFreeWindowReads)
                   throw std::bad_alloc();
                 // Lands while the read runs, as another thread's change would.
                 lark_test::moveClientWindow(w, 10 + reads, 10, 40, 30);
                 return reads;
               }),
               std::bad_alloc);
  EXPECT_EQ(reads, eng::kFreeWindowReads + 1) << "the read that threw was not the held one";
  std::future<BOOL> moved =
      std::async(std::launch::async, [w] { return lark_test::moveClientWindow(w, 60, 60, 40, 30); });
  const bool inTime = moved.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  if (!inTime)
    win32_releaseWindowChanges(); // the hold this thread kept, so the test ends
  EXPECT_TRUE(inTime) << "another thread's window change stayed held back";
  EXPECT_TRUE(moved.get());
  DestroyWindow(w);
}

} // namespace

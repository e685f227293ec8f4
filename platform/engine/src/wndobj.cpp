// Window objects: the engine follows the window system and tells the driver
// how each window's visible client region changes.
#include <algorithm>
#include <atomic>
#include <vector>

#include "engine_internal.h"
#include "one_window_state.h"
#include "region.h"
#include "win32/win32_windows.h"

namespace {

struct Window {
  WNDOBJ pub;
  HWND hwnd;
  WNDOBJCHANGEPROC change;
  FLONG fl;
  int pixelFormat;
  ULONG owner;
  eng::ClipState clip;
  eng::Region visible; // as last told
  RECTL client;        // as last told
  bool told = false;   // the first notice was delivered
  bool retell = false; // the next update tells the region even unchanged
};

struct Windows {
  std::mutex mutex;
  std::vector<Window *> list;
  // Windows in the list not yet told their first notice: while none is, the
  // look for new windows after each driver call costs one load.
  std::atomic<uint32_t> untold{0};
};

Windows &windows() {
  static Windows w;
  return w;
}

std::vector<Window *> snapshot() {
  Windows &w = windows();
  std::lock_guard<std::mutex> guard(w.mutex);
  return w.list;
}

bool alive(Window *window) {
  Windows &w = windows();
  std::lock_guard<std::mutex> guard(w.mutex);
  return std::find(w.list.begin(), w.list.end(), window) != w.list.end();
}

// The client rectangle in desktop coordinates (inside the frame). Its size
// and its place are two calls: a move or resize between them is a change of
// the windows, which atOneWindowState sees.
bool clientOnScreen(HWND hwnd, RECTL &client) {
  RECT size;
  POINT origin{0, 0};
  if (!GetClientRect(hwnd, &size) || !ClientToScreen(hwnd, &origin))
    return false;
  client = {origin.x, origin.y, origin.x + size.right, origin.y + size.bottom};
  return true;
}

// The visible client region from the window system; false for a window that
// is gone.
bool visibleRegion(HWND hwnd, eng::Region &out, RECTL &client) {
  // The desktop is GDI's: an OpenGL context made on its device context (a
  // plug-in's hardware probe) gets an empty region, so it neither draws on
  // the screen nor marks it with a window ID of its own.
  if (hwnd == GetDesktopWindow()) {
    out.clear();
    return clientOnScreen(hwnd, client);
  }
  std::vector<RECT> rects(16);
  for (;;) {
    int n = win32_getVisibleRegion(hwnd, rects.data(), static_cast<int>(rects.size()));
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) <= rects.size()) {
      out.assign(rects.begin(), rects.begin() + n);
      break;
    }
    rects.resize(static_cast<size_t>(n));
  }
  return clientOnScreen(hwnd, client);
}

// Notices go only to windows whose driver took them over (set a consumer):
// a window object without a consumer has nothing of the driver's to update.
void notify(Window *w, const eng::Region &region, FLONG notice) {
  eng::setClipRegion(&w->pub.coClient, &w->clip, region);
  if (w->change && w->pub.pvConsumer)
    w->change(&w->pub, notice);
}

void destroy(Window *w) {
  {
    Windows &ws = windows();
    std::lock_guard<std::mutex> guard(ws.mutex);
    const auto end = ws.list.end();
    const auto kept = std::remove(ws.list.begin(), end, w);
    if (kept != end && !w->told)
      --ws.untold;
    ws.list.erase(kept, end);
  }
  notify(w, eng::Region{}, WOC_DELETE);
  eng::unregisterClip(&w->pub.coClient);
  delete w;
}

bool sameRect(const RECTL &a, const RECTL &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What one window object is to be told of a change.
struct Change {
  Window *window;
  eng::Region region, gained, lost;
};

// What the window system shows of one window.
struct Seen {
  Window *window;
  bool gone;
  eng::Region region;
  RECTL client;
};

// Every window object's visible region and the desktop's, all from one
// state of the windows.
std::vector<Seen> readRegions(eng::Region &desktop, bool &desktopKnown) {
  return eng::atOneWindowState([&] {
    std::vector<Seen> seen;
    for (Window *w : snapshot()) {
      Seen s{w, false, {}, {}};
      s.gone = !visibleRegion(w->hwnd, s.region, s.client);
      seen.push_back(std::move(s));
    }
    desktopKnown = eng::desktopVisible(desktop);
    return seen;
  });
}

// Brings one window object's record up to date with what was read; the
// notices to deliver go to changes. A window that is gone is told at once.
void refresh(Seen &seen, std::vector<Change> &changes) {
  Window *w = seen.window;
  if (seen.gone) {
    destroy(w);
    return;
  }
  eng::Region &region = seen.region;
  const RECTL client = seen.client;
  bool first = !w->told;
  if (!first && !w->retell && sameRect(client, w->client) && eng::regionEqual(region, w->visible))
    return;
  // Nothing to tell a window the driver has not taken over yet: its first
  // notice waits for the consumer.
  if (!w->pub.pvConsumer) {
    w->pub.rclClient = client;
    eng::setClipRegion(&w->pub.coClient, &w->clip, region);
    return;
  }
  w->retell = false;
  eng::Region old = w->visible;
  if (first) {
    Windows &ws = windows();
    std::lock_guard<std::mutex> guard(ws.mutex);
    w->told = true;
    --ws.untold;
  }
  w->visible = region;
  w->client = client;
  w->pub.rclClient = client;
  Change change{w, region, {}, {}};
  if (!first) {
    change.gained = eng::regionSubtract(region, old);
    change.lost = eng::regionSubtract(old, region);
  }
  changes.push_back(std::move(change));
}

// One change is told notice by notice, each to every window before the
// next: what each gives up (so what a gaining window paints over those
// pixels is never undone by the window that had them), then each new region
// (a window that moves takes its pixels along from their old places before
// any window is told what it gains, and so before any clears them), then
// what each gains. Last, as the window manager ends a desktop update, each
// driver callback of the windows told is called once with WOC_CHANGED and
// no window object: all windows have been updated.
void deliver(std::vector<Change> &changes) {
  std::vector<WNDOBJCHANGEPROC> callbacks;
  for (const Change &c : changes)
    if (c.window->change && std::find(callbacks.begin(), callbacks.end(), c.window->change) == callbacks.end())
      callbacks.push_back(c.window->change);
  const auto tell = [&](FLONG wanted, FLONG notice, eng::Region Change::*part, bool evenEmpty) {
    for (Change &c : changes) {
      Window *w = c.window;
      if (alive(w) && (w->fl & wanted) == wanted && (evenEmpty || !eng::regionEmpty(c.*part)))
        notify(w, c.*part, notice);
    }
  };
  tell(WO_RGN_SURFACE_DELTA, WOC_RGN_SURFACE_DELTA, &Change::lost, false);
  tell(WO_RGN_CLIENT, WOC_RGN_CLIENT, &Change::region, true);
  tell(WO_RGN_CLIENT_DELTA, WOC_RGN_CLIENT_DELTA, &Change::gained, false);
  for (WNDOBJCHANGEPROC callback : callbacks)
    callback(nullptr, WOC_CHANGED);
}

// Every window object brought up to date with the window system, and the
// desktop newly shown painted; the engine lock is held.
void updateAll() {
  eng::Region desktop;
  bool desktopKnown = false;
  std::vector<Seen> seen = readRegions(desktop, desktopKnown);
  std::vector<Change> changes;
  for (Seen &s : seen)
    if (alive(s.window))
      refresh(s, changes);
  deliver(changes);
  if (desktopKnown)
    eng::eraseExposedDesktop(std::move(desktop));
}

Window *findWindow(HWND hwnd) {
  Windows &w = windows();
  std::lock_guard<std::mutex> guard(w.mutex);
  for (Window *window : w.list)
    if (window->hwnd == hwnd)
      return window;
  return nullptr;
}

void observer(HWND, int, void *) { eng_windowsChanged(); }

} // namespace

namespace eng {

ULONG windowObjectCount() {
  Windows &w = windows();
  std::lock_guard<std::mutex> guard(w.mutex);
  return static_cast<ULONG>(w.list.size());
}

WNDOBJ *windowObjectOf(HWND hwnd) {
  Window *w = hwnd ? findWindow(hwnd) : nullptr;
  return w ? &w->pub : nullptr;
}

// A new window's first region comes with every other window's from the
// same state of the windows, as any change does.
void deliverNewWindowNotices() {
  if (windows().untold.load(std::memory_order_acquire) == 0)
    return;
  updateAll();
}

void deleteWindowObjects(bool allProcesses, ULONG pid) {
  for (Window *w : snapshot())
    if ((allProcesses || w->owner == pid) && alive(w))
      destroy(w);
}

void moveWindowObjectsTo(SURFOBJ *surface) {
  for (Window *w : snapshot())
    w->pub.psoOwner = surface;
}

// A new desktop surface holds nothing a driver painted for its windows
// (window IDs, overlay): each is told its region again, as a window that
// moved would be, in one desktop update.
void retellWindowObjects() {
  for (Window *w : snapshot())
    w->retell = true;
  updateAll();
}

void startWindowTracking() {
  noteDesktopRegion();
  win32_setWindowObserver(observer, nullptr);
}
void stopWindowTracking() {
  win32_setWindowObserver(nullptr, nullptr);
  forgetDesktopRegion();
}

} // namespace eng

ENG_API WNDOBJ *EngCreateWnd(SURFOBJ *pso, HWND hwnd, WNDOBJCHANGEPROC pfn, FLONG fl, int iPixelFormat) {
  if (eng::failHere(ENG_FAIL_CREATE_WND))
    return nullptr;
  if (!hwnd || !IsWindow(hwnd))
    return nullptr;
  // A window belongs to the process that created it (the desktop to none):
  // only that process gets its window object.
  DWORD creator = 0;
  GetWindowThreadProcessId(hwnd, &creator);
  if (creator != 0 && creator != EngGetCurrentProcessId())
    return nullptr;
  if (Window *existing = findWindow(hwnd))
    return &existing->pub;
  eng::Region region;
  RECTL client;
  if (!eng::atOneWindowState([&] { return visibleRegion(hwnd, region, client); }))
    return nullptr;
  auto *w = new Window{};
  w->hwnd = hwnd;
  w->change = pfn;
  w->fl = fl;
  w->pixelFormat = iPixelFormat;
  w->owner = EngGetCurrentProcessId();
  w->pub.psoOwner = pso;
  w->pub.rclClient = client;
  eng::registerClip(&w->pub.coClient, &w->clip);
  eng::setClipRegion(&w->pub.coClient, &w->clip, region);
  Windows &ws = windows();
  std::lock_guard<std::mutex> guard(ws.mutex);
  ws.list.push_back(w);
  ++ws.untold;
  return &w->pub;
}

ENG_API void WNDOBJ_vSetConsumer(WNDOBJ *pwo, PVOID pvConsumer) {
  if (pwo)
    pwo->pvConsumer = pvConsumer;
}

ENG_API ULONG WNDOBJ_cEnumStart(WNDOBJ *pwo, ULONG iType, ULONG iDirection, ULONG cLimit) {
  return pwo ? CLIPOBJ_cEnumStart(&pwo->coClient, TRUE, iType, iDirection, cLimit) : 0;
}

ENG_API BOOL WNDOBJ_bEnum(WNDOBJ *pwo, ULONG cj, ULONG *pul) {
  return pwo ? CLIPOBJ_bEnum(&pwo->coClient, cj, pul) : FALSE;
}

ENG_API void eng_windowsChanged(void) {
  struct Locked {
    Locked() { eng_lock(); }
    ~Locked() { eng_unlock(); }
  } locked;
  updateAll();
}

ENG_API WNDOBJ *eng_windowObject(HWND hwnd) { return eng::windowObjectOf(hwnd); }

ENG_API ULONG eng_windowObjectOwner(WNDOBJ *pwo) {
  for (Window *w : snapshot())
    if (&w->pub == pwo)
      return w->owner;
  return 0;
}

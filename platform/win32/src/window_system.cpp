// The window system: a desktop window, top-level windows in a stacking
// order, and device contexts. One lock guards it all; the observer is called
// after the lock is released. A thread may hold every other thread's
// changes back while it reads.
#include "window_system.h"
#include "win32/nonclient_region.h"
#include "win32/win32_process_end.h"
#include "win32/win32_windows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

constexpr uintptr_t kDesktop = 0x10000;

struct Window {
  std::string title;
  LONG x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  bool framed = true;   // an overlapped window's border and title bar; a pop-up and the desktop have none
  bool topmost = false; // stays above every window without it
  int pixelFormat = 0;
  DWORD process = 0, thread = 0; // the creator; 0 for the desktop
};

struct DeviceContext {
  uintptr_t window = 0; // 0: a windowless context
  int pixelFormat = 0;  // a windowless context's own
};

struct WindowSystem {
  std::mutex lock;
  uintptr_t nextHandle = kDesktop + 4;           // windows and contexts share the numbers, never reused
  std::unordered_map<uintptr_t, Window> windows; // the desktop included
  std::vector<uintptr_t> stack;                  // top first; the desktop lies below all
  std::unordered_map<uintptr_t, DeviceContext> dcs;
  Win32WindowObserver observer = nullptr;
  void *observerContext = nullptr;
  std::atomic<DWORD> changes{0}; // written under the lock, read without it
  // While held, only the holding thread changes the windows; the others'
  // changes wait for thawed.
  bool held = false;
  std::thread::id holder;
  std::condition_variable thawed;

  WindowSystem() {
    Window desktop;
    desktop.title = "Desktop";
    desktop.framed = false;
    desktop.width = 1280;
    desktop.height = 1024;
    windows.emplace(kDesktop, desktop);
  }
};

WindowSystem &ws() {
  static WindowSystem *system = new WindowSystem; // used until process exit
  return *system;
}

uintptr_t key(HWND window) { return reinterpret_cast<uintptr_t>(window); }
uintptr_t key(HDC dc) { return reinterpret_cast<uintptr_t>(dc); }
HWND toHwnd(uintptr_t value) { return reinterpret_cast<HWND>(value); }

// Called with the lock held; null for a bad handle (NULL included).
Window *findWindow(WindowSystem &s, HWND window) {
  auto it = s.windows.find(key(window));
  return it == s.windows.end() ? nullptr : &it->second;
}

RECT rectOf(const Window &w) { return {w.x, w.y, w.x + w.width, w.y + w.height}; }

// The client rectangle in desktop coordinates: inside the border and below
// the title bar, empty (at the frame's inner corner) when the window is
// smaller than its frame. The desktop has no frame.
RECT clientRectOf(const Window &w) {
  if (!w.framed)
    return rectOf(w);
  constexpr LONG border = WIN32_FRAME_BORDER, top = WIN32_FRAME_BORDER + WIN32_TITLE_HEIGHT;
  RECT r;
  r.left = w.x + std::min(border, w.width);
  r.top = w.y + std::min(top, w.height);
  r.right = std::max(r.left, w.x + w.width - border);
  r.bottom = std::max(r.top, w.y + w.height - border);
  return r;
}

// A placement whose far edges are representable.
bool validPlacement(int x, int y, int width, int height) {
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  return width >= 0 && height >= 0 && fits(int64_t{x} + width) && fits(int64_t{y} + height);
}

// The lock for a change of the windows, taken once no other thread holds
// changes back.
std::unique_lock<std::mutex> lockForChange(WindowSystem &s) {
  std::unique_lock<std::mutex> guard(s.lock);
  s.thawed.wait(guard, [&] { return !s.held || s.holder == std::this_thread::get_id(); });
  return guard;
}

// A change to announce once the lock is released.
struct Notice {
  HWND window = nullptr;
  int event = 0;
  Win32WindowObserver observer = nullptr;
  void *context = nullptr;

  void deliver() const {
    if (observer && window)
      observer(window, event, context);
  }
};

Notice noticeFor(WindowSystem &s, uintptr_t window, int event) {
  s.changes.fetch_add(1, std::memory_order_release);
  return {toHwnd(window), event, s.observer, s.observerContext};
}

// The foreground window: the first visible window without WS_EX_TOPMOST
// (a topmost window such as a taskbar stays above the one the user works
// in), else the first visible one; 0 when none. Lock held.
uintptr_t topVisible(WindowSystem &s) {
  uintptr_t topmost = 0;
  for (uintptr_t w : s.stack) {
    const Window &window = s.windows[w];
    if (!window.visible)
      continue;
    if (!window.topmost)
      return w;
    if (!topmost)
      topmost = w;
  }
  return topmost;
}

// Where window goes when it comes to the top: topmost windows lie first in
// the stack, so an ordinary window goes below the last of them. Lock held.
std::vector<uintptr_t>::iterator topOfItsKind(WindowSystem &s, uintptr_t window) {
  if (s.windows[window].topmost)
    return s.stack.begin();
  return std::find_if(s.stack.begin(), s.stack.end(), [&](uintptr_t w) { return !s.windows[w].topmost; });
}

} // namespace

namespace win32_detail {

bool isValidDc(HDC dc) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.dcs.count(key(dc)) != 0;
}

int pixelFormatOf(HDC dc) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find(key(dc));
  if (it == s.dcs.end())
    return -1;
  if (it->second.window == 0)
    return it->second.pixelFormat;
  return s.windows[it->second.window].pixelFormat;
}

bool foreignWindow(HDC dc) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find(key(dc));
  if (it == s.dcs.end() || it->second.window == 0)
    return false;
  const DWORD owner = s.windows[it->second.window].process;
  return owner != 0 && owner != GetCurrentProcessId();
}

bool recordPixelFormat(HDC dc, int format) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find(key(dc));
  if (it == s.dcs.end())
    return false;
  int &slot = it->second.window == 0 ? it->second.pixelFormat : s.windows[it->second.window].pixelFormat;
  if (slot == 0)
    slot = format;
  return slot == format;
}

} // namespace win32_detail

WIN32_API HWND win32_createWindow(const char *title, int x, int y, int width, int height, BOOL visible) {
  return win32_createWindowEx(0, WS_OVERLAPPEDWINDOW, title, x, y, width, height, visible);
}

WIN32_API HWND win32_createWindowEx(DWORD exStyle, DWORD style, const char *title, int x, int y, int width,
                                    int height, BOOL visible) {
  if (!validPlacement(x, y, width, height) || win32_callerProcessEnded())
    return nullptr;
  WindowSystem &s = ws();
  Notice notice;
  {
    const std::unique_lock<std::mutex> guard = lockForChange(s);
    Window w;
    w.title = title ? title : "";
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    w.visible = visible != FALSE;
    w.framed = (style & WS_POPUP) == 0;
    w.topmost = (exStyle & WS_EX_TOPMOST) != 0;
    w.process = GetCurrentProcessId();
    w.thread = GetCurrentThreadId();
    uintptr_t handle = s.nextHandle;
    s.nextHandle += 4;
    s.windows.emplace(handle, std::move(w));
    s.stack.insert(topOfItsKind(s, handle), handle);
    notice = noticeFor(s, handle, WIN32_WINDOW_CREATED);
  }
  notice.deliver();
  return notice.window;
}

namespace {

// Also for the windows of a process that ended, whichever thread ends it.
BOOL destroyWindow(HWND window) {
  WindowSystem &s = ws();
  Notice notice;
  {
    const std::unique_lock<std::mutex> guard = lockForChange(s);
    if (key(window) == kDesktop || !findWindow(s, window))
      return FALSE;
    s.windows.erase(key(window));
    s.stack.erase(std::find(s.stack.begin(), s.stack.end(), key(window)));
    // The window's device contexts go with it.
    std::erase_if(s.dcs, [&](const auto &entry) { return entry.second.window == key(window); });
    notice = noticeFor(s, key(window), WIN32_WINDOW_DESTROYED);
  }
  notice.deliver();
  return TRUE;
}

} // namespace

WIN32_API BOOL DestroyWindow(HWND window) { return win32_callerProcessEnded() ? FALSE : destroyWindow(window); }

WIN32_API int win32_destroyProcessWindows(DWORD processId) {
  if (processId == 0)
    return 0;
  std::vector<HWND> owned;
  {
    WindowSystem &s = ws();
    std::lock_guard<std::mutex> guard(s.lock);
    for (uintptr_t w : s.stack)
      if (s.windows[w].process == processId)
        owned.push_back(toHwnd(w));
  }
  int destroyed = 0;
  for (HWND w : owned)
    destroyed += destroyWindow(w) ? 1 : 0;
  return destroyed;
}

WIN32_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  if (!validPlacement(x, y, width, height) || win32_callerProcessEnded())
    return FALSE;
  WindowSystem &s = ws();
  Notice notice;
  {
    const std::unique_lock<std::mutex> guard = lockForChange(s);
    Window *w = findWindow(s, window);
    if (!w || key(window) == kDesktop)
      return FALSE;
    if (w->x == x && w->y == y && w->width == width && w->height == height)
      return TRUE;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    notice = noticeFor(s, key(window), WIN32_WINDOW_MOVED);
  }
  notice.deliver();
  return TRUE;
}

WIN32_API BOOL ShowWindow(HWND window, int command) {
  if (win32_callerProcessEnded())
    return FALSE;
  WindowSystem &s = ws();
  Notice notice;
  bool wasVisible;
  {
    const std::unique_lock<std::mutex> guard = lockForChange(s);
    Window *w = findWindow(s, window);
    if (!w || key(window) == kDesktop)
      return FALSE;
    wasVisible = w->visible;
    w->visible = command != SW_HIDE;
    if (w->visible != wasVisible)
      notice = noticeFor(s, key(window), w->visible ? WIN32_WINDOW_SHOWN : WIN32_WINDOW_HIDDEN);
  }
  notice.deliver();
  return wasVisible ? TRUE : FALSE;
}

WIN32_API BOOL IsWindowVisible(HWND window) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  Window *w = findWindow(s, window);
  return w && w->visible ? TRUE : FALSE;
}

WIN32_API BOOL IsWindow(HWND window) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  return findWindow(s, window) ? TRUE : FALSE;
}

WIN32_API DWORD GetWindowThreadProcessId(HWND window, DWORD *processId) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  const Window *w = findWindow(s, window);
  if (processId)
    *processId = w ? w->process : 0;
  return w ? w->thread : 0;
}

WIN32_API HWND GetDesktopWindow(void) { return toHwnd(kDesktop); }

WIN32_API void win32_forgetPixelFormats(void) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto &[handle, window] : s.windows)
    window.pixelFormat = 0;
  for (auto &[handle, dc] : s.dcs)
    dc.pixelFormat = 0;
}

WIN32_API HWND GetForegroundWindow(void) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  return toHwnd(topVisible(s));
}

WIN32_API BOOL SetForegroundWindow(HWND window) {
  if (win32_callerProcessEnded())
    return FALSE;
  WindowSystem &s = ws();
  Notice notice;
  {
    const std::unique_lock<std::mutex> guard = lockForChange(s);
    if (key(window) == kDesktop || !findWindow(s, window))
      return FALSE;
    auto it = std::find(s.stack.begin(), s.stack.end(), key(window));
    if (it != topOfItsKind(s, key(window))) {
      s.stack.erase(it);
      s.stack.insert(topOfItsKind(s, key(window)), key(window));
      notice = noticeFor(s, key(window), WIN32_WINDOW_RAISED);
    }
  }
  notice.deliver();
  return TRUE;
}

WIN32_API BOOL GetClientRect(HWND window, RECT *rect) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  Window *w = findWindow(s, window);
  if (!w || !rect)
    return FALSE;
  const RECT client = clientRectOf(*w);
  *rect = {0, 0, client.right - client.left, client.bottom - client.top};
  return TRUE;
}

WIN32_API BOOL ClientToScreen(HWND window, POINT *point) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  Window *w = findWindow(s, window);
  if (!w || !point)
    return FALSE;
  const RECT client = clientRectOf(*w);
  point->x += client.left;
  point->y += client.top;
  return TRUE;
}

WIN32_API BOOL AdjustWindowRect(RECT *rect, DWORD style, BOOL) {
  if (!rect)
    return FALSE;
  if (style & WS_POPUP)
    return TRUE;
  rect->left -= WIN32_FRAME_BORDER;
  rect->top -= WIN32_FRAME_BORDER + WIN32_TITLE_HEIGHT;
  rect->right += WIN32_FRAME_BORDER;
  rect->bottom += WIN32_FRAME_BORDER;
  return TRUE;
}

WIN32_API BOOL GetWindowRect(HWND window, RECT *rect) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  Window *w = findWindow(s, window);
  if (!w || !rect)
    return FALSE;
  *rect = rectOf(*w);
  return TRUE;
}

WIN32_API void win32_setDesktopSize(int width, int height) {
  if (width < 0 || height < 0)
    return;
  WindowSystem &s = ws();
  Notice notice;
  {
    const std::unique_lock<std::mutex> guard = lockForChange(s);
    Window &desktop = s.windows[kDesktop];
    if (desktop.width == width && desktop.height == height)
      return;
    desktop.width = width;
    desktop.height = height;
    notice = noticeFor(s, kDesktop, WIN32_WINDOW_MOVED);
  }
  notice.deliver();
}

WIN32_API HDC GetDC(HWND window) {
  if (win32_callerProcessEnded())
    return nullptr;
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  uintptr_t target = window ? key(window) : kDesktop;
  if (!s.windows.count(target))
    return nullptr;
  uintptr_t handle = s.nextHandle;
  s.nextHandle += 4;
  s.dcs[handle].window = target;
  return reinterpret_cast<HDC>(handle);
}

WIN32_API HDC GetWindowDC(HWND window) { return GetDC(window); }

WIN32_API int ReleaseDC(HWND window, HDC dc) {
  if (win32_callerProcessEnded())
    return 0;
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find(key(dc));
  if (it == s.dcs.end() || it->second.window == 0)
    return 0;
  if (window && it->second.window != key(window))
    return 0;
  s.dcs.erase(it);
  return 1;
}

WIN32_API HWND WindowFromDC(HDC dc) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find(key(dc));
  return it == s.dcs.end() ? nullptr : toHwnd(it->second.window);
}

WIN32_API HDC win32_createWindowlessDC(void) {
  if (win32_callerProcessEnded())
    return nullptr;
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  uintptr_t handle = s.nextHandle;
  s.nextHandle += 4;
  s.dcs[handle] = DeviceContext{};
  return reinterpret_cast<HDC>(handle);
}

WIN32_API BOOL DeleteDC(HDC dc) {
  if (win32_callerProcessEnded())
    return FALSE;
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.dcs.find(key(dc));
  if (it == s.dcs.end() || it->second.window != 0) // a window's context is released, not deleted
    return FALSE;
  s.dcs.erase(it);
  return TRUE;
}

WIN32_API BOOL win32_isValidDC(HDC dc) { return win32_detail::isValidDc(dc) ? TRUE : FALSE; }

WIN32_API void win32_setWindowObserver(Win32WindowObserver observer, void *context) {
  WindowSystem &s = ws();
  std::lock_guard<std::mutex> guard(s.lock);
  s.observer = observer;
  s.observerContext = observer ? context : nullptr;
}

WIN32_API DWORD win32_windowChanges(void) { return ws().changes.load(std::memory_order_acquire); }

WIN32_API void win32_holdWindowChanges(void) {
  WindowSystem &s = ws();
  std::unique_lock<std::mutex> guard(s.lock);
  // Every change is made under the lock: none is under way once it is
  // taken.
  s.thawed.wait(guard, [&] { return !s.held; });
  s.held = true;
  s.holder = std::this_thread::get_id();
}

WIN32_API void win32_releaseWindowChanges(void) {
  WindowSystem &s = ws();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.held || s.holder != std::this_thread::get_id())
      return;
    s.held = false;
    s.holder = {};
  }
  s.thawed.notify_all();
}

namespace {

// The visible part of window's client area (or of its whole rectangle):
// clipped to the desktop, less the whole rectangle of every visible window
// above, since their frames are theirs too.
int visibleRegion(HWND window, bool whole, RECT *rects, int capacity) {
  std::vector<RECT> region;
  {
    WindowSystem &s = ws();
    std::lock_guard<std::mutex> guard(s.lock);
    Window *w = findWindow(s, window);
    if (!w)
      return -1;
    if (!w->visible)
      return 0;
    const Window &desktop = s.windows[kDesktop];
    RECT base = whole ? rectOf(*w) : clientRectOf(*w);
    base.left = std::max(base.left, LONG{0});
    base.top = std::max(base.top, LONG{0});
    base.right = std::min(base.right, static_cast<LONG>(desktop.width));
    base.bottom = std::min(base.bottom, static_cast<LONG>(desktop.height));
    std::vector<RECT> covers;
    for (uintptr_t above : s.stack) {
      if (above == key(window))
        break;
      if (s.windows[above].visible)
        covers.push_back(rectOf(s.windows[above]));
    }
    region = win32_detail::subtractRectangles(base, covers);
  }
  int count = static_cast<int>(region.size());
  if (rects)
    std::copy_n(region.begin(), std::min(count, std::max(capacity, 0)), rects);
  return count;
}

int copyOut(const std::vector<RECT> &region, RECT *rects, int capacity) {
  int count = static_cast<int>(region.size());
  if (rects)
    std::copy_n(region.begin(), std::min(count, std::max(capacity, 0)), rects);
  return count;
}

} // namespace

WIN32_API int win32_getVisibleNonClientRegion(RECT *rects, int capacity) {
  std::vector<RECT> region;
  {
    WindowSystem &s = ws();
    std::lock_guard<std::mutex> guard(s.lock);
    const Window &desktop = s.windows[kDesktop];
    const RECT screen = rectOf(desktop);
    // Every visible window's client area less the windows above it.
    std::vector<RECT> above, clients;
    for (uintptr_t handle : s.stack) {
      const Window &w = s.windows[handle];
      if (!w.visible)
        continue;
      RECT client = clientRectOf(w);
      client.left = std::max(client.left, screen.left);
      client.top = std::max(client.top, screen.top);
      client.right = std::min(client.right, screen.right);
      client.bottom = std::min(client.bottom, screen.bottom);
      for (const RECT &r : win32_detail::subtractRectangles(client, above))
        clients.push_back(r);
      above.push_back(rectOf(w));
    }
    region = win32_detail::subtractRectangles(screen, clients);
  }
  return copyOut(region, rects, capacity);
}

WIN32_API int win32_getVisibleRegion(HWND window, RECT *rects, int capacity) {
  return visibleRegion(window, false, rects, capacity);
}

WIN32_API int win32_getVisibleWindowRegion(HWND window, RECT *rects, int capacity) {
  return visibleRegion(window, true, rects, capacity);
}

// The table of headless windows by handle. The library's windows live on
// the thread of the sheet; the lock keeps the table itself whole.
#include "mfc/window_state.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {
// Owns the state of each registered window, keyed by handle, with parents listing their children
// by handle. Registering adds a state and links it to its parent; unregistering removes it, then
// its descendants, and clears the handle in the CWnd objects tied to it. Lookups return raw
// pointers that die with the registration. The lock is recursive because these functions call one
// another while holding it.
std::recursive_mutex lock;
std::map<HWND, std::unique_ptr<AfxWindowState>> windows;
uintptr_t nextHandle = 0x7F000000u;
} // namespace

AfxWindowState *AfxFindWindowState(HWND window) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : it->second.get();
}

AfxWindowState *AfxFindControlState(HWND dialog, int id) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  AfxWindowState *parent = AfxFindWindowState(dialog);
  if (!parent)
    return nullptr;
  for (HWND child : parent->children) {
    AfxWindowState *state = AfxFindWindowState(child);
    if (state && state->id == id)
      return state;
  }
  return nullptr;
}

MFC_API int AfxLiveWindowCount(void) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return int(windows.size());
}

MFC_API HWND AfxNewWindowHandle(void) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return reinterpret_cast<HWND>(nextHandle++);
}

AfxWindowState *AfxRegisterWindow(std::unique_ptr<AfxWindowState> state) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  AfxUnregisterWindow(state->handle); // a handle made again starts afresh
  AfxWindowState *raw = state.get();
  // The parent must be registered first, otherwise the child is in the table but in no children
  // list.
  if (AfxWindowState *parent = AfxFindWindowState(state->parent))
    parent->children.push_back(raw->handle);
  windows[raw->handle] = std::move(state);
  return raw;
}

MFC_API void AfxUnregisterWindow(HWND window) {
  // Declared outside the locked block so that the state outlives its map entry and can still be
  // used for the cleanup below.
  std::unique_ptr<AfxWindowState> state;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = windows.find(window);
    if (it == windows.end())
      return;
    state = std::move(it->second);
    windows.erase(it);
    if (AfxWindowState *parent = AfxFindWindowState(state->parent)) {
      auto &siblings = parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
  }
  for (HWND child : std::vector<HWND>(state->children))
    AfxUnregisterWindow(child);
  // An object that has since moved to another window keeps its newer handle.
  if (state->bound && state->bound->m_hWnd == window)
    state->bound->m_hWnd = nullptr;
  if (state->temporary)
    state->temporary->m_hWnd = nullptr;
}

MFC_API int AfxTextWidth(const char *text, int count) {
  int width = 0;
  for (int i = 0; text && i < count && text[i]; ++i) {
    const char c = text[i];
    // The narrow set is tested first, so "I" counts 3 and not 8 like other capitals. "Will" gives
    // 9 + 3 + 3 + 3 = 18.
    if (std::strchr("ijlI.,:;'!|", c))
      width += 3;
    else if (std::strchr("mwMW", c))
      width += 9;
    else if (c >= 'A' && c <= 'Z')
      width += 8;
    else
      width += 6;
  }
  return width;
}

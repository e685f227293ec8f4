// The context calls: creation, binding and release, deletion, sharing and
// copying. The runtime keeps who has a context current, so a context is
// current on at most one thread and the calling thread's binding, device
// context and procedure table always agree. A handle names a context only
// in the simulated process that made it: to every other one it is no
// context at all, so nothing there can bind, delete, share or copy it.
// A process's end takes its contexts with it: a new process served the same
// id finds none of them, and a thread of the ended instance reaches none of
// the new process's (win32_callerProcessEnded).
#include "runtime_state.h"
#include "win32/win32_process_end.h"

#include <mutex>
#include <set>

namespace oglrt {
namespace {

struct Contexts {
  std::mutex lock; // guards the set and every context's ownerThread
  std::set<Context *> live;
};

Contexts &contexts() {
  static Contexts *all = new Contexts;
  return *all;
}

// Whether context is a live context of the calling process; the caller holds
// the lock. A thread of an ended instance has none, whatever its id.
bool ours(const Contexts &all, Context *context) {
  return all.live.count(context) && context->process == GetCurrentProcessId() && !win32_callerProcessEnded();
}

// Claims context for the calling thread; false for a context the process
// does not have or one current on another thread.
bool claim(Context *context) {
  Contexts &all = contexts();
  std::lock_guard<std::mutex> hold(all.lock);
  if (!ours(all, context))
    return false;
  DWORD self = GetCurrentThreadId();
  if (context->ownerThread && context->ownerThread != self)
    return false;
  context->ownerThread = self;
  return true;
}

// Lets context go from the thread it was current on; the record of one whose
// process ended goes with it.
void disown(Context *context) {
  std::lock_guard<std::mutex> hold(contexts().lock);
  context->ownerThread = 0;
  if (context->ended)
    delete context;
}

// The end of process: its handles name nothing from here on. A record
// current on a thread stays that thread's binding (a simulated process's
// threads run on) until the thread lets it go. The client driver is not
// called: its contexts are the ended process's memory, and the kernel side
// has already dropped theirs.
void endProcessContexts(DWORD process) {
  Contexts &all = contexts();
  std::lock_guard<std::mutex> hold(all.lock);
  for (auto it = all.live.begin(); it != all.live.end();) {
    Context *context = *it;
    if (context->process != process) {
      ++it;
      continue;
    }
    it = all.live.erase(it);
    if (context->ownerThread)
      context->ended = true;
    else
      delete context;
  }
}

[[gnu::constructor]] void registerProcessEnd() { win32_addProcessEndProc(&endProcessContexts); }

// Ends the calling thread's binding: the driver releases its context, and the
// thread's GL calls reach nothing from here on.
BOOL releaseCurrent() {
  Context *current = thread.context;
  if (!current)
    return TRUE;
  BOOL released = current->driver->procs.DrvReleaseContext ? current->driver->procs.DrvReleaseContext(current->handle)
                                                             : FALSE;
  thread.context = nullptr;
  thread.dc = nullptr;
  clearProcTable();
  disown(current);
  return released;
}

Context *known(HGLRC handle) {
  Contexts &all = contexts();
  std::lock_guard<std::mutex> hold(all.lock);
  auto *context = reinterpret_cast<Context *>(handle);
  return ours(all, context) ? context : nullptr;
}

// wglCreateContext asks DrvCreateContext, wglCreateLayerContext
// DrvCreateLayerContext; each falls back on the other for the main plane.
HGLRC create(HDC dc, int layerPlane, bool layerCall) {
  if (win32_callerProcessEnded())
    return nullptr;
  Driver *driver = driverForDC(dc);
  if (!driver)
    return nullptr;
  const OglrtDriverProcs &procs = driver->procs;
  DHGLRC handle = nullptr;
  if (procs.DrvCreateContext && layerPlane == 0 && (!layerCall || !procs.DrvCreateLayerContext))
    handle = procs.DrvCreateContext(dc);
  else if (procs.DrvCreateLayerContext)
    handle = procs.DrvCreateLayerContext(dc, layerPlane);
  if (!handle)
    return nullptr;
  auto *context = new Context{driver, handle, dc, GetPixelFormat(dc), GetCurrentProcessId(), 0, false};
  Contexts &all = contexts();
  std::lock_guard<std::mutex> hold(all.lock);
  all.live.insert(context);
  return reinterpret_cast<HGLRC>(context);
}

} // namespace
} // namespace oglrt

using namespace oglrt;

LARK_EXPORT_C HGLRC wglCreateContext(HDC dc) { return create(dc, 0, false); }

LARK_EXPORT_C HGLRC wglCreateLayerContext(HDC dc, int layerPlane) { return create(dc, layerPlane, true); }

LARK_EXPORT_C BOOL wglMakeCurrent(HDC dc, HGLRC handle) {
  if (!handle)
    return releaseCurrent();
  Context *context = known(handle);
  if (!context || !win32_isValidDC(dc))
    return FALSE; // nothing changes
  const int format = GetPixelFormat(dc);
  // claim() checks again under the lock: the context may go meanwhile.
  if (thread.context && thread.context != context)
    releaseCurrent();
  if (!claim(context))
    return FALSE;
  // A context draws only into windows of the pixel format it was made for
  // (read once it is claimed, so no other thread deletes it meanwhile). A
  // refusal is a failed bind: the thread keeps no current context.
  const DrvSetContextFn setContext = context->driver->procs.DrvSetContext;
  const bool sameFormat = format == context->pixelFormat;
  thread.binding = true;
  const OcmProcTable *table = setContext && sameFormat ? setContext(dc, context->handle, &oglrt::setProcTable) : nullptr;
  thread.binding = false;
  if (!table) {
    // A failed bind of the thread's own current context leaves it bound in
    // the driver: release it there too, so nothing stays current.
    if (thread.context == context)
      releaseCurrent();
    else
      disown(context);
    return FALSE;
  }
  copyProcTable(table);
  thread.context = context;
  thread.dc = dc;
  return TRUE;
}

LARK_EXPORT_C BOOL wglDeleteContext(HGLRC handle) {
  auto *context = reinterpret_cast<Context *>(handle);
  {
    Contexts &all = contexts();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!ours(all, context))
      return FALSE;
    if (context->ownerThread && context->ownerThread != GetCurrentThreadId())
      return FALSE;
    all.live.erase(context); // from here no other thread can bind it
  }
  if (thread.context == context)
    releaseCurrent();
  const DrvDeleteContextFn deleteContext = context->driver->procs.DrvDeleteContext;
  BOOL deleted = deleteContext ? deleteContext(context->handle) : FALSE;
  delete context;
  return deleted;
}

LARK_EXPORT_C HGLRC wglGetCurrentContext(void) { return reinterpret_cast<HGLRC>(thread.context); }

LARK_EXPORT_C HDC wglGetCurrentDC(void) { return thread.dc; }

LARK_EXPORT_C FARPROC wglGetProcAddress(LPCSTR name) {
  if (!thread.context || !name || !thread.context->driver->procs.DrvGetProcAddress)
    return nullptr;
  return thread.context->driver->procs.DrvGetProcAddress(name);
}

// Sharing and copying hold the lock across the driver call, so that neither
// context can be deleted meanwhile; both contexts are the calling process's.
LARK_EXPORT_C BOOL wglShareLists(HGLRC first, HGLRC second) {
  Contexts &all = contexts();
  std::lock_guard<std::mutex> hold(all.lock);
  auto *a = reinterpret_cast<Context *>(first), *b = reinterpret_cast<Context *>(second);
  if (!ours(all, a) || !ours(all, b) || a->driver != b->driver || !a->driver->procs.DrvShareLists)
    return FALSE;
  return a->driver->procs.DrvShareLists(a->handle, b->handle);
}

LARK_EXPORT_C BOOL wglCopyContext(HGLRC source, HGLRC destination, UINT mask) {
  Contexts &all = contexts();
  std::lock_guard<std::mutex> hold(all.lock);
  auto *a = reinterpret_cast<Context *>(source), *b = reinterpret_cast<Context *>(destination);
  if (!ours(all, a) || !ours(all, b) || a->driver != b->driver || !a->driver->procs.DrvCopyContext)
    return FALSE;
  return a->driver->procs.DrvCopyContext(a->handle, b->handle, mask);
}

// Inspection for tests, which look at every process's contexts.
LARK_EXPORT_C DHGLRC oglrt_driverContext(HGLRC handle) {
  Contexts &all = contexts();
  std::lock_guard<std::mutex> hold(all.lock);
  auto *context = reinterpret_cast<Context *>(handle);
  return all.live.count(context) ? context->handle : nullptr;
}

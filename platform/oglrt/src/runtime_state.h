// The runtime's own records: loaded drivers, contexts and the per-thread
// state. Internal to oglrt.so.
#pragma once

#include "oglrt/oglrt.h"

#include <string>

namespace oglrt {

// A client driver, loaded once per process and never unloaded.
struct Driver {
  std::u16string registeredName; // as the escape gave it
  std::string name;              // the same, UTF-8
  std::string library;           // the file name handed to LoadLibraryA
  HMODULE module;
  DWORD driverVersion;
  OglrtDriverProcs procs;
};

// What an HGLRC stands for: the driver's context, the device context it was
// created for and that device context's pixel format, and the simulated
// process that made it (the only one its handle means anything to).
struct Context {
  Driver *driver;
  DHGLRC handle;
  HDC dc;
  int pixelFormat;
  DWORD process;
  DWORD ownerThread; // the thread it is current on, 0 when none; see contexts.cpp
  bool ended = false; // its process ended while it was current: it goes when let go
};

// The calling thread's binding. Trivial, so a thread-local access needs no
// initialisation guard on the GL call path.
struct ThreadState {
  Context *context;
  HDC dc;
  bool binding;       // a DrvSetContext call is in progress on this thread
  void *currentValue; // the driver's per-thread value (SetCurrentValue)
  OcmProc slot[OCM_RUNTIME_SLOTS];
};
// Initial-exec: every program links the runtime, so its thread block sits in
// the static TLS area and each GL call reaches its slot at a fixed offset
// from the thread pointer, with no __tls_get_addr call; constinit says it
// has no dynamic initialiser, so callers skip the initialisation check.
#define OGLRT_THREAD_TLS __attribute__((tls_model("initial-exec")))
extern thread_local constinit ThreadState thread OGLRT_THREAD_TLS;

// The driver dc names (OPENGL_GETINFO, the registry, the loader), loading it
// the first time; null when there is none or it cannot be used.
Driver *driverForDC(HDC dc);

// The driver for a layer-plane or swap call on dc: the current context's when
// its device context shows the same window, else the one dc names.
Driver *driverForLayerCall(HDC dc);
// Whether the calling thread's current context draws into the window of dc.
bool currentContextShows(HDC dc);

// Procedure tables: the callback handed to DrvSetContext, and the copy of a
// table into the calling thread's slots (at most OCM_RUNTIME_SLOTS; the rest
// are cleared).
void setProcTable(const OcmProcTable *table);
void copyProcTable(const OcmProcTable *table);
void clearProcTable();

// The callbacks handed to DrvSetCallbackProcs.
void setCurrentValue(void *value);
void *getCurrentValue();
HGLRC getDHGLRC();

// UTF-16 to UTF-8; false on an unpaired surrogate.
bool toUtf8(const std::u16string &in, std::string &out);

} // namespace oglrt

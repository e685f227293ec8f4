// The OpenGL runtime stand-in: what an application links to. It exports the
// 336 OpenGL 1.1 entry points (declared by <GL/gl.h>; each calls the calling
// thread's procedure-table slot of its name and does nothing, returning 0,
// when the thread has no current context), the context calls below, and a
// few inspection calls (oglrt_ prefix) for tests and the demo.
//
// A device context names its client driver through the OPENGL_GETINFO escape;
// the driver's registered name selects a REG_SZ value under
// HKEY_LOCAL_MACHINE\SOFTWARE\OpenGLDrivers that names the library. The
// runtime loads each driver once per process, calls DrvValidateVersion and
// hands over its three per-thread callbacks with DrvSetCallbackProcs.
#pragma once

#include "icd_interface.h"
#include "lark_export.h"

// The planes of wglSwapLayerBuffers and DrvSwapLayerBuffers.
#define WGL_SWAP_MAIN_PLANE 0x00000001u

// The fifteen client-driver entry points the runtime looks up by name.
#define OGLRT_DRV_ENTRIES(X)                                                                          \
  X(DrvValidateVersion)                                                                               \
  X(DrvSetCallbackProcs)                                                                              \
  X(DrvCreateContext)                                                                                 \
  X(DrvCreateLayerContext)                                                                            \
  X(DrvDeleteContext)                                                                                 \
  X(DrvCopyContext)                                                                                   \
  X(DrvShareLists)                                                                                    \
  X(DrvSetContext)                                                                                    \
  X(DrvReleaseContext)                                                                                \
  X(DrvGetProcAddress)                                                                                \
  X(DrvDescribeLayerPlane)                                                                            \
  X(DrvSetLayerPaletteEntries)                                                                        \
  X(DrvGetLayerPaletteEntries)                                                                        \
  X(DrvRealizeLayerPalette)                                                                           \
  X(DrvSwapLayerBuffers)

// A loaded driver's entry points; a missing one is null and the runtime
// calls that need it fail.
struct OglrtDriverProcs {
#define OGLRT_DRV_PROC_FIELD(name) name##Fn name;
  OGLRT_DRV_ENTRIES(OGLRT_DRV_PROC_FIELD)
#undef OGLRT_DRV_PROC_FIELD
};

// Context calls. A context is current on at most one thread. A context
// handle belongs to the simulated process that made it: every call of
// another process with it fails and changes nothing.
// wglMakeCurrent releases the thread's current context (DrvReleaseContext)
// before binding another one; (any dc, NULL) only releases. A device context
// whose pixel format differs from the one the context was made for is
// refused. A failed bind, that refusal among them, leaves the thread without
// a current context; an unknown handle or device context changes nothing.
// wglDeleteContext releases the context first when it is current on the
// calling thread and fails when it is current on another thread.
LARK_EXPORT_C HGLRC wglCreateContext(HDC dc);
LARK_EXPORT_C HGLRC wglCreateLayerContext(HDC dc, int layerPlane);
LARK_EXPORT_C BOOL wglDeleteContext(HGLRC context);
LARK_EXPORT_C BOOL wglMakeCurrent(HDC dc, HGLRC context);
LARK_EXPORT_C HGLRC wglGetCurrentContext(void);
LARK_EXPORT_C HDC wglGetCurrentDC(void);
// Asks the driver of the calling thread's current context; NULL without one.
LARK_EXPORT_C FARPROC wglGetProcAddress(LPCSTR name);
// Both contexts must belong to one driver and to the calling process.
LARK_EXPORT_C BOOL wglShareLists(HGLRC first, HGLRC second);
LARK_EXPORT_C BOOL wglCopyContext(HGLRC source, HGLRC destination, UINT mask);

// Layer planes and swaps go to the driver of the calling thread's current
// context when its device context shows the same window as dc, else to the
// driver that dc names.
LARK_EXPORT_C BOOL wglSwapLayerBuffers(HDC dc, UINT planes);
LARK_EXPORT_C BOOL wglDescribeLayerPlane(HDC dc, int pixelFormat, int layerPlane, UINT bytes,
                                         LAYERPLANEDESCRIPTOR *descriptor);
LARK_EXPORT_C int wglSetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, const COLORREF *entries);
LARK_EXPORT_C int wglGetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, COLORREF *entries);
LARK_EXPORT_C BOOL wglRealizeLayerPalette(HDC dc, int layerPlane, BOOL realize);
// SwapBuffers (pf_win32) asks the runtime first: on a device context whose
// window has the calling thread's current context the swap is the driver's
// DrvSwapLayerBuffers(dc, WGL_SWAP_MAIN_PLANE); otherwise it goes straight to
// the kernel route. The runtime installs this hook when it is loaded.

// Inspection.
struct OglrtDriverInfo {
  HMODULE module;
  const char *name;    // the registered name it was loaded under (UTF-8)
  const char *library; // the file name handed to LoadLibraryA
  DWORD driverVersion; // the version DrvValidateVersion accepted
  OglrtDriverProcs procs;
};
// Runs the lookup for dc (loading the driver if this is the first time) and
// describes the driver; FALSE when dc names no usable driver. The strings
// live as long as the process.
LARK_EXPORT_C BOOL oglrt_findDriver(HDC dc, OglrtDriverInfo *info);
// The three callbacks the runtime hands to every driver, in
// DrvSetCallbackProcs order: SetCurrentValue and GetCurrentValue keep one
// value per thread; GetDHGLRC answers the driver's handle of the calling
// thread's current context.
LARK_EXPORT_C void oglrt_callbackProcs(void *procs[3]);
// The calling thread's copy of its procedure table (OCM_RUNTIME_SLOTS
// slots); all null while the thread has no current context.
LARK_EXPORT_C const OcmProc *oglrt_currentProcTable(void);
// The driver's handle of a runtime context of any process (NULL for an
// unknown one).
LARK_EXPORT_C DHGLRC oglrt_driverContext(HGLRC context);

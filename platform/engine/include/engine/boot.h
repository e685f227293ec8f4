// Booting the kernel side, and the engine's own calls for the demo and the
// tests: the device, the driver calls the engine makes, the objects the
// engine hands to drivers, simulated processes, and checks for leaks and
// injected failures.
#pragma once

#include "engine/eng.h"

// ---------------------------------------------------------------------------
// The miniport the engine talks to through EngDeviceIoControl. Without one
// in the boot options the engine loads ENG_DEFAULT_MINIPORT_IMAGE, opens its
// device for board 0 (miniport_open) and forwards to miniport_ioControl.

typedef DWORD (*EngMiniportIoctl)(PVOID context, DWORD code, const void *in, DWORD inSize, PVOID out,
                                  DWORD outSize, DWORD *bytesReturned);
struct EngMiniport {
  EngMiniportIoctl ioctl;
  PVOID context;
};
#define ENG_DEFAULT_MINIPORT_IMAGE "pf_miniport.dll"

// The display device's machine key. Without a display driver in the boot
// options the engine loads the images its REG_MULTI_SZ value
// ENG_DISPLAY_DRIVERS_VALUE names, in order, and keeps the first whose
// DrvEnableDriver succeeds; without the value, or when none starts, the
// boot fails.
#define ENG_DISPLAY_KEY "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0"
#define ENG_DISPLAY_DRIVERS_VALUE "InstalledDisplayDrivers"
// Where the boot reads the mode when no DEVMODEW is given: REG_DWORD values
// under that key. A missing value leaves its DEVMODEW member 0 and its
// dmFields bit clear; with none of them the driver gets no DEVMODEW.
#define ENG_MODE_VALUE_WIDTH "DefaultSettings.XResolution"
#define ENG_MODE_VALUE_HEIGHT "DefaultSettings.YResolution"
#define ENG_MODE_VALUE_BITS "DefaultSettings.BitsPerPel"
#define ENG_MODE_VALUE_REFRESH "DefaultSettings.VRefresh"
// Logical pixels per inch handed in the DEVMODEW.
#define ENG_LOG_PIXELS 96u

#define ENG_BOOT_NO_ROUTE 0x1u       // leave the user side's escape route alone
#define ENG_BOOT_NO_SURFACE 0x2u     // stop after DrvCompletePDEV
#define ENG_BOOT_NO_WINDOW_HOOK 0x4u // do not follow the window system's changes

struct EngBootOptions {
  const char *displayDriver;   // image name; null: the registry's (ENG_DISPLAY_DRIVERS_VALUE)
  const EngMiniport *miniport; // null: the default miniport (above)
  const DEVMODEW *devmode;     // null: the registry's mode (above)
  DWORD flags;                 // ENG_BOOT_*
};

// Boot, in this order: load the display driver and call DrvEnableDriver;
// DrvEnablePDEV for the mode; DrvCompletePDEV; DrvEnableSurface; size the
// window system's desktop to the mode; install the route of ExtEscape,
// DescribePixelFormat, SetPixelFormat and SwapBuffers to DrvEscape,
// DrvDescribePixelFormat, DrvSetPixelFormat and DrvSwapBuffers; follow the
// window system. Any failure undoes the steps done and answers FALSE.
// Booting while booted answers FALSE.
ENG_API BOOL eng_boot(const EngBootOptions *options);
// Window objects get WOC_DELETE, driver objects their clean-up, then
// DrvDisableSurface, DrvDisablePDEV, the route removed, the miniport closed,
// DrvDisableDriver (from the driver's table, or exported by its image) and
// the display driver's image unloaded.
ENG_API void eng_shutdown(void);
ENG_API BOOL eng_booted(void);
// A mode change: a new device is enabled and completed before the old one's
// surface is disabled; then the new surface is enabled and the old device
// disabled. FALSE (the old device kept) when the new one cannot be enabled.
ENG_API BOOL eng_setMode(const DEVMODEW *devmode);
// Fills a DEVMODEW asking for a mode (width, height, bits, refresh).
ENG_API void eng_makeDevmode(DEVMODEW *dm, ULONG width, ULONG height, ULONG bitsPerPel, ULONG refresh);
// The registry's mode, as eng_boot reads it.
ENG_API void eng_registryDevmode(DEVMODEW *dm);

// The booted device.
struct EngDevice {
  HANDLE driverImage;
  DHPDEV dhpdev;
  HDEV hdev;
  HSURF hsurf;      // the device surface
  SURFOBJ *surface; // the device surface, locked for the engine
  HANDLE miniportHandle;
  GDIINFO gdiInfo;
  DEVINFO devInfo;
};
// Null while not booted.
ENG_API const EngDevice *eng_device(void);
// The driver's function for a DRVFN index, null when it has none.
ENG_API void (*eng_driverFunction(ULONG index))(void);
// A handle that sends EngDeviceIoControl to the given miniport (for tests of
// code that takes a miniport handle); eng_closeMiniport releases it.
ENG_API HANDLE eng_openMiniport(const EngMiniport *miniport);
ENG_API void eng_closeMiniport(HANDLE handle);

// ---------------------------------------------------------------------------
// The engine lock: every driver call the engine makes (escapes, pixel
// formats, swaps, window notices, drawing, process clean-up) runs under it.
// Tests that call driver functions directly take it too. Recursive, and
// fair: threads waiting for it are served in the order they came.

ENG_API void eng_lock(void);
ENG_API void eng_unlock(void);
ENG_API BOOL eng_lockHeld(void); // by the calling thread

// The route's calls, callable directly (the device context names a window or
// the desktop). Client buffers are copied into kernel memory for the call:
// the driver sees kernel copies of the input and output records (the output
// copy starts as the client's bytes and is copied back whole). For
// OPENGL_CMD inputs of at least ENG_OGLCMD_WINDOW_OFFSET + pointer size
// bytes the engine writes the window object of the context's window (flag
// bit set and the window has one) or null at ENG_OGLCMD_WINDOW_OFFSET.
// Unreadable or unwritable client buffers answer -1 without the driver (a
// page the processor can read counts as readable, a write-only one too); an
// escape whose output can no longer be written back once the driver has
// answered (the client unmapped or re-protected it meanwhile) answers -1
// too. A swap of a window without a window object answers FALSE without the
// driver.
ENG_API int eng_escape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output);
ENG_API int eng_describePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd);
ENG_API BOOL eng_setPixelFormat(HDC dc, int format);
ENG_API BOOL eng_swapBuffers(HDC dc);

// Client memory copied as the route copies escape records: a range that is
// not mapped with the access, or that faults part way, answers FALSE instead
// of ending the process (the destination then holds at most the bytes before
// the fault, and nothing outside the range is written). No system call.
ENG_API BOOL eng_copyFromClient(void *kernel, const void *client, SIZE_T size);
ENG_API BOOL eng_copyToClient(void *client, const void *kernel, SIZE_T size);
// Whether every page of the range takes a read (ENG_SECURE_READ) or a store
// (ENG_SECURE_WRITE); no byte changes.
ENG_API BOOL eng_probeClient(const void *client, SIZE_T size, ULONG access);

// ---------------------------------------------------------------------------
// Windows: the engine follows the window system and keeps every window
// object's visible client region (client rectangle less the windows above
// it, cut to the desktop). eng_windowsChanged recomputes them and delivers
// the notices; the window system's change hook calls it, tests may too.

ENG_API void eng_windowsChanged(void);
// The window object of a window, null when it has none.
ENG_API WNDOBJ *eng_windowObject(HWND hwnd);

// ---------------------------------------------------------------------------
// Simulated processes.

// Ends a simulated process: first its instance (from then on each of its
// threads is refused every call, win32_callerProcessEnded), then under the
// engine lock its window objects get WOC_DELETE, its driver objects are
// deleted with their clean-up and the registered process-exit procedures
// run; last, outside the lock, the user side's end procedures.
ENG_API void eng_endProcess(ULONG pid);
// Starts a simulated process under pid: an id whose process ended is
// served again to a new process, as the system hands ids out anew, once
// the end has finished. The ended instance's threads stay refused.
ENG_API void eng_startProcess(ULONG pid);
// The owner of a driver object or window object (0 for none).
ENG_API ULONG eng_driverObjectOwner(HDRVOBJ hdo);
ENG_API ULONG eng_windowObjectOwner(WNDOBJ *pwo);

// ---------------------------------------------------------------------------
// Objects the engine hands to drivers. Each is freed with eng_freeObject.

// A clip object over rects (right, bottom exclusive); count 0 with bounds
// gives DC_RECT (bounds non-null) or DC_TRIVIAL (bounds null).
ENG_API CLIPOBJ *eng_createClip(const RECTL *rects, ULONG count, const RECTL *bounds);
// A solid brush, or one with an 8 by 8 pattern surface (psoPattern) drawn by
// the engine's fall-backs and realized by the driver on request.
ENG_API BRUSHOBJ *eng_createSolidBrush(ULONG color);
ENG_API BRUSHOBJ *eng_createPatternBrush(SURFOBJ *psoPattern, XLATEOBJ *pxlo);
// A translation: a vector of count entries (XO_TABLE), or trivial (null);
// the types are the palettes' (PAL_*).
ENG_API XLATEOBJ *eng_createXlate(const ULONG *vector, ULONG count, ULONG srcType, ULONG dstType);
// A palette object over a palette handle.
ENG_API PALOBJ *eng_createPalobj(HPALETTE hpal);
// A path: subpaths of (x, y) points in 28.4 fixed point; counts[i] points
// each; closed[i] adds PD_CLOSEFIGURE.
ENG_API PATHOBJ *eng_createPath(const POINTFIX *points, const ULONG *counts, const BOOL *closed, ULONG subpaths);
// A string of glyphs at positions (pgp given, so all at once), background
// rectangle and fixed advance (0: own positions). The string keeps copies of
// the glyph bits, each padded so that a 32-bit read starting inside its rows
// stays inside the copy.
ENG_API STROBJ *eng_createString(const GLYPHPOS *glyphs, ULONG count, const RECTL *background, ULONG charInc,
                                 FLONG flAccel);
ENG_API void eng_freeObject(void *object);

// ---------------------------------------------------------------------------
// Checks for tests.

enum EngObjectKind {
  ENG_OBJ_POOL,       // pool blocks
  ENG_OBJ_SURFACE,    // surfaces of every type
  ENG_OBJ_PALETTE,
  ENG_OBJ_SEMAPHORE,
  ENG_OBJ_DRIVEROBJ,
  ENG_OBJ_WNDOBJ,
  ENG_OBJ_IMAGE,      // loaded images
  ENG_OBJ_SECURE,     // secured ranges
  ENG_OBJ_LOCKED_SURFACE,
  ENG_OBJ_KIND_COUNT
};
ENG_API ULONG eng_liveObjects(ULONG kind);
ENG_API SIZE_T eng_poolBytesInUse(void);
// Accesses refused by the secure-memory accessors, bad frees, unlocks of
// unlocked objects: things a correct kernel image never does.
ENG_API ULONG eng_secureViolations(void);
ENG_API ULONG eng_badFrees(void);
ENG_API void eng_resetCounters(void);

// Failure injection: the services that can fail.
#define ENG_FAIL_POINTS(X)                                                                                   \
  X(ENG_FAIL_ALLOC_MEM)                                                                                      \
  X(ENG_FAIL_CREATE_BITMAP)                                                                                  \
  X(ENG_FAIL_CREATE_DEVICE_SURFACE)                                                                          \
  X(ENG_FAIL_CREATE_DEVICE_BITMAP)                                                                           \
  X(ENG_FAIL_ASSOCIATE_SURFACE)                                                                              \
  X(ENG_FAIL_LOCK_SURFACE)                                                                                   \
  X(ENG_FAIL_CREATE_PALETTE)                                                                                 \
  X(ENG_FAIL_CREATE_SEMAPHORE)                                                                               \
  X(ENG_FAIL_LOAD_IMAGE)                                                                                     \
  X(ENG_FAIL_CREATE_DRIVEROBJ)                                                                               \
  X(ENG_FAIL_CREATE_WND)                                                                                     \
  X(ENG_FAIL_SECURE_MEM)                                                                                     \
  X(ENG_FAIL_DEVICE_IO_CONTROL)
enum EngFailPoint {
#define ENG_FAIL_ENUM(name) name,
  ENG_FAIL_POINTS(ENG_FAIL_ENUM)
#undef ENG_FAIL_ENUM
  ENG_FAIL_POINT_COUNT
};
// After `calls` further successful calls of the service, the next one fails
// (once). calls < 0 disarms.
ENG_API void eng_failAfter(ULONG point, LONG calls);
// Arms every service at once: the n-th engine service call from now (0 the
// next), whichever service it is, fails. n < 0 disarms.
ENG_API void eng_failNthCall(LONG n);
// Calls made of a service (or of all with ENG_FAIL_POINT_COUNT) since the
// last eng_resetCounters; for walking a failure through every step.
ENG_API ULONG eng_serviceCalls(ULONG point);
ENG_API void eng_disarmFailures(void);

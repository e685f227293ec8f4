// The interface between the OpenGL runtime and an installable client driver:
// the three per-thread callbacks the runtime hands over, the procedure-table
// callback, and the client-driver entry points the runtime looks up by name.
#pragma once

#include "api/ocm_api.h"
#include "win32/win32.h"

typedef uint32_t COLORREF;

// Per-thread callbacks, in the order DrvSetCallbackProcs receives them.
typedef void (*IcdSetCurrentValueFn)(void *value);
typedef void *(*IcdGetCurrentValueFn)(void);
typedef HGLRC (*IcdGetDHGLRCFn)(void);
// The runtime takes the table's current entries through this callback.
typedef void (*IcdSetProcTableFn)(const OcmProcTable *table);

// A client driver's context handle as the runtime holds it.
typedef void *DHGLRC;

typedef BOOL (*DrvValidateVersionFn)(DWORD version);
typedef void (*DrvSetCallbackProcsFn)(int count, void **procs);
typedef DHGLRC (*DrvCreateContextFn)(HDC dc);
typedef DHGLRC (*DrvCreateLayerContextFn)(HDC dc, int layerPlane);
typedef BOOL (*DrvDeleteContextFn)(DHGLRC context);
typedef BOOL (*DrvCopyContextFn)(DHGLRC source, DHGLRC destination, UINT mask);
typedef BOOL (*DrvShareListsFn)(DHGLRC first, DHGLRC second);
typedef const OcmProcTable *(*DrvSetContextFn)(HDC dc, DHGLRC context, IcdSetProcTableFn callback);
typedef BOOL (*DrvReleaseContextFn)(DHGLRC context);
typedef FARPROC (*DrvGetProcAddressFn)(LPCSTR name);
typedef BOOL (*DrvDescribeLayerPlaneFn)(HDC dc, int pixelFormat, int layerPlane, UINT bytes,
                                        LAYERPLANEDESCRIPTOR *descriptor);
typedef int (*DrvSetLayerPaletteEntriesFn)(HDC dc, int layerPlane, int first, int count, const COLORREF *entries);
typedef int (*DrvGetLayerPaletteEntriesFn)(HDC dc, int layerPlane, int first, int count, COLORREF *entries);
typedef BOOL (*DrvRealizeLayerPaletteFn)(HDC dc, int layerPlane, BOOL realize);
typedef BOOL (*DrvSwapLayerBuffersFn)(HDC dc, UINT planes);

// Escapes the runtime sends.
#define OPENGL_CMD 4352
#define OPENGL_GETINFO 4353
#define WNDOBJ_SETUP 4354
// OPENGL_GETINFO answers u32 2, u32 1, then the wide registered name of the
// client driver from byte 8; the output must hold at least this much.
#define OPENGL_GETINFO_OUTPUT_BYTES 532

// Where the runtime finds a client driver's library: a REG_SZ value named
// after the driver under this machine key.
#define ICD_REGISTRY_KEY "SOFTWARE\\OpenGLDrivers"

// The client-driver entry points the runtime looks up by name. Their types
// are the runtime's view in icd_interface.h.
#pragma once

#include "icd_interface.h"
#include "lark_export.h"

// Fills the environment table the first time; 1 whatever the version.
LARK_EXPORT_C BOOL DrvValidateVersion(DWORD version);
// Takes the runtime's callbacks in the order SetCurrentValue, GetCurrentValue,
// GetDHGLRC; callbacks beyond count keep their earlier values.
LARK_EXPORT_C void DrvSetCallbackProcs(int count, void **procs);

// Contexts. The handle is the context's GlobContextRecord.
LARK_EXPORT_C DHGLRC DrvCreateContext(HDC dc);
// NULL when any creation step fails; nothing of the attempt stays allocated
// but the device-module cache and the library it loaded.
LARK_EXPORT_C DHGLRC DrvCreateLayerContext(HDC dc, int layerPlane);
// Releases the context first when it is current on the calling thread;
// FALSE (nothing done) when it is current on another thread or null.
LARK_EXPORT_C BOOL DrvDeleteContext(DHGLRC context);
// FALSE for a null or identical pair and for a destination current on
// another thread.
LARK_EXPORT_C BOOL DrvCopyContext(DHGLRC source, DHGLRC destination, UINT mask);
// TRUE when second now shares the display lists and texture objects of first.
LARK_EXPORT_C BOOL DrvShareLists(DHGLRC first, DHGLRC second);

// Binding: the context's procTable, NULL when the context is current on
// another thread or the bind fails (everything as before the call).
LARK_EXPORT_C const OcmProcTable *DrvSetContext(HDC dc, DHGLRC context, IcdSetProcTableFn callback);
LARK_EXPORT_C BOOL DrvReleaseContext(DHGLRC context);

// The thirteen extension functions by exact, case-sensitive name; NULL for
// any other name.
LARK_EXPORT_C FARPROC DrvGetProcAddress(LPCSTR name);

// Layer planes and swaps: OPENGL_CMD escapes to the kernel module; the
// escape's result is returned unchanged.
LARK_EXPORT_C BOOL DrvDescribeLayerPlane(HDC dc, int pixelFormat, int layerPlane, UINT bytes,
                                         LAYERPLANEDESCRIPTOR *descriptor);
LARK_EXPORT_C int DrvSetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, const COLORREF *entries);
LARK_EXPORT_C int DrvGetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, COLORREF *entries);
LARK_EXPORT_C BOOL DrvRealizeLayerPalette(HDC dc, int layerPlane, BOOL realize);
// A main-plane swap of the window the calling thread's context draws to
// submits the context's queued commands first.
LARK_EXPORT_C BOOL DrvSwapLayerBuffers(HDC dc, UINT planes);

// The graphics engine's services to the kernel images (pf_engine.so): pool
// memory, semaphores, image loading, device I/O control to the miniport,
// secured client memory, driver objects, window objects, surfaces, palettes,
// the *OBJ_ services and the software drawing fall-backs.
#pragma once

#include "engine/ddi.h"

// ---------------------------------------------------------------------------
// Pool memory. Every block is tagged and counted (eng_liveObjects); pool
// memory is kernel memory: EngSecureMem refuses any range that touches it.

#define FL_ZERO_MEMORY 0x00000001u
ENG_API PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag);
ENG_API void EngFreeMem(PVOID pv); // null is ignored; an unknown address is counted, not freed
// The tag a block was allocated with, 0 for an address that is no pool block.
ENG_API ULONG EngPoolTag(PVOID pv);

// ---------------------------------------------------------------------------
// Semaphores (recursive: the owner may acquire again).

ENG_API HSEMAPHORE EngCreateSemaphore(void);
ENG_API void EngAcquireSemaphore(HSEMAPHORE hsem);
ENG_API void EngReleaseSemaphore(HSEMAPHORE hsem);
ENG_API void EngDeleteSemaphore(HSEMAPHORE hsem);

// ---------------------------------------------------------------------------
// Images. "name", "name.dll", "name.sys" (any case, with or without a
// directory part) load "name.so" from the library directory, RTLD_LOCAL.
// Symbols are looked up undecorated ("_kq14_init@8" finds "kq14_init").

ENG_API HANDLE EngLoadImage(LPWSTR pwszDriver);
ENG_API PVOID EngFindImageProcAddress(HANDLE hModule, const char *lpProcName);
ENG_API void EngUnloadImage(HANDLE hModule);

// Widens bytes by zero extension; writes at most MaxBytesInUnicodeString
// bytes (no terminator is added beyond the source's own).
ENG_API void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                    ULONG *BytesInUnicodeString, const CHAR *MultiByteString,
                                    ULONG BytesInMultiByteString);

// ---------------------------------------------------------------------------
// Device I/O control to the miniport behind hDevice (the handle the engine
// passed to DrvEnablePDEV). 0 is success; anything else is an error code.

#define ENG_ERROR_INVALID_HANDLE 6u
#define ENG_ERROR_INVALID_PARAMETER 87u
#define ENG_ERROR_NOT_ENOUGH_MEMORY 8u
ENG_API DWORD EngDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                 LPVOID lpOutBuffer, DWORD nOutBufferSize, DWORD *lpBytesReturned);

// ---------------------------------------------------------------------------
// Secured client memory. The kernel side never dereferences a client address
// directly: it secures the range for the duration of one command and goes
// through the checked accessors, which refuse any access outside the secured
// range (each refusal is counted, eng_secureViolations).
//
// A range is securable when every byte is mapped with the access asked for
// and no byte lies in kernel memory (pool blocks, ranges registered with
// EngRegisterKernelMemory: the board space, apertures, DMA buffers).

#define ENG_SECURE_READ 0x1u
#define ENG_SECURE_WRITE 0x2u
// Read and write access; 0 when the range cannot be secured.
ENG_API HANDLE EngSecureMem(PVOID Address, ULONG Length);
// Read access only.
ENG_API HANDLE EngSecureMemForRead(PVOID Address, ULONG Length);
ENG_API HANDLE EngSecureMemAccess(PVOID Address, ULONG Length, ULONG access);
ENG_API void EngUnsecureMem(HANDLE hSecure);
// Copy cb bytes between the client range [address, address + cb) and kernel
// memory; FALSE (nothing copied) unless the range lies inside the secured one
// and it was secured for that access.
ENG_API BOOL EngSecureRead(HANDLE hSecure, const void *clientAddress, void *kernelDst, ULONG cb);
ENG_API BOOL EngSecureWrite(HANDLE hSecure, void *clientAddress, const void *kernelSrc, ULONG cb);
// The client address itself when [address, address + cb) lies inside the
// secured range with the access asked for, else null: for bulk work on a
// checked range.
ENG_API PVOID EngSecurePointer(HANDLE hSecure, const void *clientAddress, ULONG cb, ULONG access);
// The range a handle secures (FALSE for no such handle).
ENG_API BOOL EngSecuredRange(HANDLE hSecure, PVOID *base, ULONG *length, ULONG *access);

// Kernel memory the engine does not allocate itself (board space, apertures,
// DMA buffers): registered by the code that maps it.
ENG_API void EngRegisterKernelMemory(const void *base, SIZE_T size);
ENG_API void EngUnregisterKernelMemory(const void *base);
// TRUE when any byte of [address, address + size) is kernel memory.
ENG_API BOOL EngIsKernelMemory(const void *address, SIZE_T size);

// Pages lent to the calling process: the first size bytes of the shared
// memory file fd mapped for reading and writing at an address of the
// engine's choosing (null when they cannot be). Taking them back
// (EngUnmapClientPages, from any process) removes the shared pages from
// that address but keeps the range reserved to the process they were lent
// to, as zero pages of its own, until it ends (eng_endProcess): its late
// writes there reach nothing else.
ENG_API PVOID EngMapClientPages(int fd, SIZE_T size);
ENG_API void EngUnmapClientPages(PVOID clientAddress); // an unknown address is counted as a bad free

// ---------------------------------------------------------------------------
// Simulated processes. Each calling thread runs on behalf of a process id
// (the user side's, win32_setCurrentProcessId); the kernel side never trusts
// a process id from an escape record.

ENG_API ULONG EngGetCurrentProcessId(void);
// Called when a simulated process ends (eng_endProcess), after its driver
// and window objects are gone; for per-process kernel state.
typedef void (*EngProcessExitProc)(ULONG pid, PVOID context);
ENG_API BOOL EngRegisterProcessExit(EngProcessExitProc proc, PVOID context);
ENG_API void EngUnregisterProcessExit(EngProcessExitProc proc, PVOID context);

// ---------------------------------------------------------------------------
// Driver objects. The handle fits in 32 bits. Only the owning process can
// lock an object; a locked object belongs to the locking thread (which may
// lock it again) until unlocked as often.

ENG_API HDRVOBJ EngCreateDriverObj(PVOID pvObj, FREEOBJPROC pFreeObjProc, HDEV hdev);
ENG_API DRIVEROBJ *EngLockDriverObj(HDRVOBJ hdo);
ENG_API BOOL EngUnlockDriverObj(HDRVOBJ hdo);
// bCallBack: run the clean-up procedure first (a FALSE answer keeps the
// object); bLocked: the caller holds the lock. FALSE when the object is
// locked by another thread or the handle is not the caller's.
ENG_API BOOL EngDeleteDriverObj(HDRVOBJ hdo, BOOL bCallBack, BOOL bLocked);

// ---------------------------------------------------------------------------
// Window objects. EngCreateWnd is called inside DrvSetPixelFormat or an
// escape; the engine then delivers the first WOC_RGN_CLIENT notice when the
// call returns, and further notices whenever the window moves, resizes, is
// shown, hidden, covered or uncovered; WOC_DELETE when the window or its
// process goes. One window object per window: a second EngCreateWnd for the
// same window returns the first. A window object belongs to the process that
// created the window; EngCreateWnd for a window of another process answers
// NULL.

ENG_API WNDOBJ *EngCreateWnd(SURFOBJ *pso, HWND hwnd, WNDOBJCHANGEPROC pfn, FLONG fl, int iPixelFormat);
ENG_API void WNDOBJ_vSetConsumer(WNDOBJ *pwo, PVOID pvConsumer);
ENG_API ULONG WNDOBJ_cEnumStart(WNDOBJ *pwo, ULONG iType, ULONG iDirection, ULONG cLimit);
ENG_API BOOL WNDOBJ_bEnum(WNDOBJ *pwo, ULONG cj, ULONG *pul);

// ---------------------------------------------------------------------------
// Surfaces.

// pvBits null: the engine allocates (zeroed unless BMF_NOZEROINIT) with
// lWidth bytes per line. Bottom-up unless BMF_TOPDOWN.
ENG_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
ENG_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormat);
ENG_API HBITMAP EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormat);
ENG_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
ENG_API SURFOBJ *EngLockSurface(HSURF hsurf);
ENG_API void EngUnlockSurface(SURFOBJ *pso);
ENG_API BOOL EngDeleteSurface(HSURF hsurf);

// ---------------------------------------------------------------------------
// Palettes and translation.

ENG_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                  FLONG flBlue);
ENG_API BOOL EngDeletePalette(HPALETTE hpal);
// Copies colours iStart .. iStart + cColors - 1, cut at the palette's end;
// answers the number copied (0 past the end or for a null buffer).
ENG_API ULONG PALOBJ_cGetColors(PALOBJ *ppalo, ULONG iStart, ULONG cColors, ULONG *pulColors);
ENG_API ULONG *XLATEOBJ_piVector(XLATEOBJ *pxlo);
ENG_API ULONG XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor);

// ---------------------------------------------------------------------------
// Brushes, clip objects, paths and strings.

// Memory for the driver's realization of the brush (freed with the brush).
ENG_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj);
// The realization, asking the driver's DrvRealizeBrush for it once.
ENG_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo);

// Rectangles are enumerated in the direction asked for; the count answered is
// 0xFFFFFFFF when there are more than cLimit (cLimit 0: no limit).
ENG_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills an ENUMRECTS of cj bytes; TRUE while more rectangles follow.
ENG_API BOOL CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pv);

ENG_API void PATHOBJ_vEnumStart(PATHOBJ *ppo);
// One subpath batch per call; TRUE while more follow.
ENG_API BOOL PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd);

ENG_API void STROBJ_vEnumStart(STROBJ *pstro);
ENG_API BOOL STROBJ_bEnum(STROBJ *pstro, ULONG *pc, GLYPHPOS **ppgpos);

// ---------------------------------------------------------------------------
// Software drawing on engine bitmaps (1, 8, 16, 24 and 32 bits per pixel;
// the raster operations are computed bit by bit on pixel values).

ENG_API BOOL EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                       RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                       ROP4 rop4);
ENG_API BOOL EngCopyBits(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst,
                         POINTL *pptlSrc);
ENG_API BOOL EngPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
// One-pixel solid lines (the brush's solid colour, the mix's foreground
// ROP2), last pixel excluded; geometric widths and styles are drawn as
// cosmetic solid lines.
ENG_API BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                           POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
ENG_API BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                       RECTL *prclBounds, MIX mix);
// The opaque rectangle with the opaque brush, then each glyph's 1 bpp bitmap
// in the foreground brush's solid colour.
ENG_API BOOL EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                        RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix);

// The display driver double of the engine's tests (see fake_driver.h).
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "fake_driver.h"

namespace {

// Plays a display driver whose entry points, reached through the function table, write what they
// are passed into one shared state object and obey the switches a test sets there. A device is
// enabled before its surface, because enableSurface needs the HDEV that enablePdev stored;
// disableSurface takes the surfaces down again. Window objects come from an escape or from setting
// a pixel format, and their changes return through windowChanged as recorded notices.
FakeDriverState stateObject;
FakeDriverState *state = &stateObject;

constexpr LONG kWidth = 640, kHeight = 480;
constexpr ULONG kIoctlProbe = 0x232000u;

struct CallScope {
  // The count goes up before the comparison: a lone call sees 1, and a call entered while another
  // is open sees 2 and adds an overlap.
  explicit CallScope(ULONG index) {
    state->calls.push_back(index);
    if (++state->concurrentCalls > 1)
      ++state->overlaps;
  }
  ~CallScope() { --state->concurrentCalls; }
};

void windowChanged(WNDOBJ *pwo, FLONG fl) {
  // The end of a desktop update names no window.
  if (!pwo) {
    // Returning here keeps the null pointer away from rclClient and the enumeration below.
    state->notices.push_back(FakeNotice{nullptr, fl, {}, {}});
    return;
  }
  FakeNotice n{pwo, fl, {}, pwo->rclClient};
  WNDOBJ_cEnumStart(pwo, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  // Two rectangles per call, so batching is exercised.
  struct {
    ULONG c;
    RECTL arcl[2];
  } batch;
  bool more;
  // A call may deliver rectangles and still answer FALSE, so they are copied before the answer
  // ends the loop: three rectangles come as two with TRUE, then one with FALSE.
  do {
    more = WNDOBJ_bEnum(pwo, sizeof batch, &batch.c) != FALSE;
    for (ULONG i = 0; i < batch.c; ++i)
      n.rects.push_back(batch.arcl[i]);
  } while (more);
  state->notices.push_back(n);
}

WNDOBJ *setUpWindow(SURFOBJ *pso, HWND hwnd) {
  WNDOBJ *pwo = EngCreateWnd(pso, hwnd, windowChanged, WO_RGN_CLIENT_DELTA | WO_RGN_CLIENT | WO_RGN_SURFACE_DELTA, 1);
  if (pwo && state->setConsumer)
    WNDOBJ_vSetConsumer(pwo, state);
  // Stored even when creation failed, so a null here replaces the window of an earlier call.
  state->createdWindow = pwo;
  return pwo;
}

BOOL cleanup(DRIVEROBJ *pdo) {
  ++state->cleanups;
  state->lastCleanupPid = EngGetCurrentProcessId();
  // A refusal leaves pvObj allocated, yet the count and process id above already show that the
  // clean-up was tried.
  if (!state->cleanupAnswer)
    return FALSE;
  EngFreeMem(pdo->pvObj);
  return TRUE;
}

DHPDEV enablePdev(DEVMODEW *pdm, LPWSTR, ULONG, HSURF *, ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi,
                  HDEV hdev, LPWSTR, HANDLE hDriver) {
  CallScope scope(INDEX_DrvEnablePDEV);
  state->hadDevmode = pdm != nullptr;
  if (pdm)
    state->devmode = *pdm;
  state->cjCaps = cjCaps;
  state->cjDevInfo = cjDevInfo;
  state->hdev = hdev;
  state->miniport = hDriver;
  ULONG in = 1, out = 0;
  DWORD returned = 0;
  // The result is kept before it is judged, so a test can read it even when the device is then
  // refused.
  state->ioctlResult = EngDeviceIoControl(hDriver, kIoctlProbe, &in, sizeof in, &out, sizeof out, &returned);
  // Leaving before the allocation means a refused device has nothing to free.
  if (state->failEnablePdev || state->ioctlResult != 0)
    return nullptr;
  auto *gdi = reinterpret_cast<GDIINFO *>(pdevcaps);
  gdi->ulHorzRes = kWidth;
  gdi->ulVertRes = kHeight;
  gdi->cBitsPixel = 32;
  pdi->iDitherFormat = BMF_32BPP;
  // The block's address serves as the DHPDEV, and disablePdev frees it.
  return static_cast<DHPDEV>(EngAllocMem(FL_ZERO_MEMORY, 64, 0x656B6166));
}

void completePdev(DHPDEV, HDEV) { CallScope scope(INDEX_DrvCompletePDEV); }

void disablePdev(DHPDEV dhpdev) {
  CallScope scope(INDEX_DrvDisablePDEV);
  EngFreeMem(dhpdev);
}

// Runs in the reverse order of creation: the device surface carries the frame pointer, and the
// bitmap has to be unlocked before it is deleted. Each step checks its pointer, so a half-built
// set is accepted, and clearing them makes a second call do nothing.
void disableSurface(DHPDEV) {
  CallScope scope(INDEX_DrvDisableSurface);
  if (state->deviceSurface)
    EngDeleteSurface(state->deviceSurface);
  if (state->frame)
    EngUnlockSurface(state->frame);
  if (state->frameBitmap)
    EngDeleteSurface(state->frameBitmap);
  state->deviceSurface = nullptr;
  state->frame = nullptr;
  state->frameBitmap = nullptr;
}

HSURF enableSurface(DHPDEV) {
  {
    // The inner block ends this scope before disableSurface opens its own; otherwise the failure
    // path would count itself as an overlap.
    CallScope scope(INDEX_DrvEnableSurface);
    SIZEL size{kWidth, kHeight};
    state->frameBitmap = EngCreateBitmap(size, kWidth * 4, BMF_32BPP, BMF_TOPDOWN, nullptr);
    state->frame = state->frameBitmap ? EngLockSurface(state->frameBitmap) : nullptr;
    state->deviceSurface =
        state->frame ? EngCreateDeviceSurface(reinterpret_cast<DHSURF>(state->frame), size, BMF_32BPP) : nullptr;
    // The failure switch is read after the surfaces exist, so an injected failure has real ones to
    // take down.
    if (state->deviceSurface && !state->failEnableSurface &&
        EngAssociateSurface(state->deviceSurface, state->hdev, HOOK_BITBLT))
      return state->deviceSurface;
  }
  disableSurface(nullptr);
  return nullptr;
}

BOOL assertMode(DHPDEV, BOOL) {
  CallScope scope(INDEX_DrvAssertMode);
  return TRUE;
}

ULONG escape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  CallScope scope(INDEX_DrvEscape);
  state->escape = iEsc;
  state->escapeInput = pvIn;
  state->inputWasKernelMemory = pvIn && EngIsKernelMemory(pvIn, cjIn);
  state->outputWasKernelMemory = pvOut && EngIsKernelMemory(pvOut, cjOut);
  switch (iEsc) {
  case FAKE_ESC_ECHO:
    // Copies the smaller size but answers the input size: 8 bytes in and 4 out copies 4 and
    // returns 8.
    std::memcpy(pvOut, pvIn, cjIn < cjOut ? cjIn : cjOut);
    return cjIn;
  case FAKE_ESC_SCRIBBLE_INPUT:
    std::memset(pvIn, 0xEE, cjIn);
    return 1;
  case FAKE_ESC_SETUP_WINDOW: {
    HWND hwnd;
    if (cjIn < sizeof hwnd)
      return 0;
    std::memcpy(&hwnd, pvIn, sizeof hwnd);
    return setUpWindow(pso, hwnd) ? 1 : 0;
  }
  case FAKE_ESC_SLOW:
    // Keeps the scope open long enough for a call from another thread to run into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
  case FAKE_ESC_DRIVEROBJ: {
    if (cjOut < sizeof(ULONG))
      return 0;
    // The 16-byte block becomes the object's pvObj, which cleanup frees when it agrees to.
    HDRVOBJ h = EngCreateDriverObj(EngAllocMem(0, 16, 0x6F727264), cleanup, pso->hdev);
    ULONG value = static_cast<ULONG>(reinterpret_cast<uintptr_t>(h));
    std::memcpy(pvOut, &value, sizeof value);
    return h ? 1 : 0;
  }
  case FAKE_ESC_REPROTECT: {
    FakeReprotect range;
    if (cjIn < sizeof range)
      return 0;
    std::memcpy(&range, pvIn, sizeof range);
    // mprotect wants a page-aligned address; any failure is answered with 0.
    return mprotect(range.address, range.length, PROT_READ) == 0 ? 1 : 0;
  }
  case ENG_OPENGL_CMD:
    // A shorter record leaves the previous stampedWindow in place and is still answered with 1.
    if (cjIn >= ENG_OGLCMD_WINDOW_OFFSET + sizeof(WNDOBJ *))
      std::memcpy(&state->stampedWindow, static_cast<char *>(pvIn) + ENG_OGLCMD_WINDOW_OFFSET, sizeof(WNDOBJ *));
    return 1;
  default:
    return 0;
  }
}

LONG describePixelFormat(DHPDEV, LONG iPixelFormat, ULONG cjpfd, PIXELFORMATDESCRIPTOR *ppfd) {
  CallScope scope(INDEX_DrvDescribePixelFormat);
  if (ppfd && cjpfd >= sizeof *ppfd) {
    std::memset(ppfd, 0, sizeof *ppfd);
    ppfd->nSize = sizeof *ppfd;
    ppfd->nVersion = 1;
    // The requested index travels back in dwFlags, so a test can tell which format was asked for.
    ppfd->dwFlags = static_cast<DWORD>(iPixelFormat);
  }
  return 3;
}

BOOL setPixelFormat(SURFOBJ *pso, LONG iPixelFormat, HWND hwnd) {
  CallScope scope(INDEX_DrvSetPixelFormat);
  state->lastFormat = iPixelFormat;
  state->lastWindow = hwnd;
  if (state->createWindowOnSetPixelFormat && hwnd)
    return setUpWindow(pso, hwnd) ? TRUE : FALSE;
  return TRUE;
}

BOOL swapBuffers(SURFOBJ *, WNDOBJ *pwo) {
  CallScope scope(INDEX_DrvSwapBuffers);
  state->swappedWindow = pwo;
  return TRUE;
}

template <class F> DRVFN entry(ULONG index, F f) { return DRVFN{index, reinterpret_cast<void (*)(void)>(f)}; }

// Each entry carries its own index, so the order here is free. The array is static, so the pointer
// DrvEnableDriver hands out stays valid while the image is loaded.
DRVFN functions[] = {
    entry(INDEX_DrvEnablePDEV, enablePdev),         entry(INDEX_DrvCompletePDEV, completePdev),
    entry(INDEX_DrvDisablePDEV, disablePdev),       entry(INDEX_DrvEnableSurface, enableSurface),
    entry(INDEX_DrvDisableSurface, disableSurface), entry(INDEX_DrvAssertMode, assertMode),
    entry(INDEX_DrvEscape, escape),                 entry(INDEX_DrvDescribePixelFormat, describePixelFormat),
    entry(INDEX_DrvSetPixelFormat, setPixelFormat), entry(INDEX_DrvSwapBuffers, swapBuffers),
};

} // namespace

extern "C" __attribute__((visibility("default"))) FakeDriverState *fake_driverState(void) { return state; }

extern "C" __attribute__((visibility("default"))) BOOL DrvEnableDriver(ULONG, ULONG cj, DRVENABLEDATA *pded) {
  if (cj < sizeof *pded)
    return FALSE;
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = sizeof functions / sizeof functions[0];
  pded->pdrvfn = functions;
  return TRUE;
}

// Outside the table, as the engine also looks it up.
extern "C" __attribute__((visibility("default"))) void DrvDisableDriver(void) {
  CallScope scope(INDEX_DrvDisableDriver);
}

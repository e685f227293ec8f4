// A display driver double for the engine's tests (fakedrv.so): it answers
// the engine's boot calls with engine bitmaps of its own, records what the
// engine hands it, and creates window objects on request. The test reaches
// its state through fake_driverState() in the same loaded image.
#pragma once

#include <vector>

#include "engine/eng.h"

// Escapes the double answers.
#define FAKE_ESC_ECHO 0x7001u          // copies the input to the output, answers cjIn
#define FAKE_ESC_SCRIBBLE_INPUT 0x7002u // overwrites its input copy, answers 1
#define FAKE_ESC_SETUP_WINDOW 0x7003u  // input: HWND; creates the window object, answers 1
#define FAKE_ESC_SLOW 0x7004u          // checks that no other driver call runs beside it
#define FAKE_ESC_DRIVEROBJ 0x7005u     // creates a driver object; output: u32 handle
// Input: FakeReprotect; makes that client range read-only while the call runs
// (as another thread of the client may), answers 1.
#define FAKE_ESC_REPROTECT 0x7006u

struct FakeReprotect {
  void *address;
  size_t length;
};

struct FakeNotice {
  WNDOBJ *window;
  FLONG notice;
  std::vector<RECTL> rects; // what the region enumerated to
  RECTL client;
};

struct FakeDriverState {
  // What the engine passed.
  std::vector<ULONG> calls; // INDEX_Drv* in call order
  bool hadDevmode = false;
  DEVMODEW devmode{};
  ULONG cjCaps = 0, cjDevInfo = 0;
  HDEV hdev = nullptr;
  HANDLE miniport = nullptr;
  DWORD ioctlResult = 0xFFFFFFFF; // of one control call made at device enable
  // The last escape.
  ULONG escape = 0;
  PVOID escapeInput = nullptr;
  bool inputWasKernelMemory = false;
  bool outputWasKernelMemory = false;
  WNDOBJ *stampedWindow = nullptr; // what an OPENGL_CMD record held at offset 8
  // Pixel formats and swaps.
  LONG lastFormat = 0;
  HWND lastWindow = nullptr;
  WNDOBJ *swappedWindow = nullptr;
  WNDOBJ *createdWindow = nullptr;
  // Window notices in order.
  std::vector<FakeNotice> notices;
  // Faults to act out.
  bool failEnablePdev = false;
  bool failEnableSurface = false;
  bool createWindowOnSetPixelFormat = false;
  bool setConsumer = true;
  int concurrentCalls = 0;
  int overlaps = 0; // driver calls that found another one running
  BOOL cleanupAnswer = TRUE; // what the driver-object clean-up answers
  ULONG cleanups = 0;        // driver-object clean-ups run
  ULONG lastCleanupPid = 0;
  // The surfaces the double made.
  HSURF deviceSurface = nullptr;
  HBITMAP frameBitmap = nullptr;
  SURFOBJ *frame = nullptr;
};

extern "C" __attribute__((visibility("default"))) FakeDriverState *fake_driverState(void);

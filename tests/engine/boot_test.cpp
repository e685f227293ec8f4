// The boot and shutdown of the kernel side, the route from the user side,
// the engine lock, driver objects and simulated processes, against the
// display driver double.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "booted_engine.h"
#include "support/temp_registry.h"

namespace {

TEST_F(BootedEngine, BootCallsTheDriverInOrderAndPublishesTheDevice) {
  DEVMODEW dm;
  eng_makeDevmode(&dm, 1024, 768, 8, 75);
  ASSERT_TRUE(boot(&dm));
  EXPECT_EQ(fake->calls, (std::vector<ULONG>{INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvEnableSurface}));
  EXPECT_TRUE(fake->hadDevmode);
  EXPECT_EQ(fake->devmode.dmPelsWidth, 1024u);
  EXPECT_EQ(fake->devmode.dmDisplayFrequency, 75u);
  EXPECT_EQ(fake->cjCaps, sizeof(GDIINFO));
  EXPECT_EQ(fake->cjDevInfo, sizeof(DEVINFO));
  // The miniport handle reaches the miniport.
  EXPECT_EQ(fake->ioctlResult, 0u);
  EXPECT_EQ(miniportState.codes, std::vector<DWORD>{0x232000u});
  const EngDevice *device = eng_device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->hdev, fake->hdev);
  EXPECT_EQ(device->miniportHandle, fake->miniport);
  EXPECT_EQ(device->hsurf, fake->deviceSurface);
  EXPECT_EQ(device->surface->dhpdev, device->dhpdev);
  EXPECT_EQ(device->gdiInfo.ulHorzRes, 640u);
  // The window system's desktop takes the mode's size.
  RECT desktop;
  ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
  EXPECT_EQ(desktop.right, 640);
  EXPECT_EQ(desktop.bottom, 480);
  EXPECT_FALSE(boot(&dm)) << "booting twice";

  fake->calls.clear();
  eng_shutdown();
  EXPECT_EQ(fake->calls,
            (std::vector<ULONG>{INDEX_DrvDisableSurface, INDEX_DrvDisablePDEV, INDEX_DrvDisableDriver}));
  EXPECT_EQ(eng_device(), nullptr);
  // The route is gone with the driver.
  EXPECT_EQ(ExtEscape(GetDC(nullptr), FAKE_ESC_ECHO, 0, nullptr, 0, nullptr), 0);
}

TEST_F(BootedEngine, TheModeComesFromTheRegistryWhenNotGiven) {
  struct Case {
    const char *values;
    bool hasMode;
    DWORD width, bits;
  } cases[] = {
      {"\"DefaultSettings.XResolution\"=dword:00000500\n\"DefaultSettings.YResolution\"=dword:00000400\n"
       "\"DefaultSettings.BitsPerPel\"=dword:00000020\n\"DefaultSettings.VRefresh\"=dword:0000003c\n",
       true, 1280, 32},
      {"", false, 0, 0},
  };
  for (const Case &c : cases) {
    lark_test::TempRegistry registry(std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + ENG_DISPLAY_KEY + "]\n" +
                                     c.values);
    ASSERT_TRUE(boot());
    EXPECT_EQ(fake->hadDevmode, c.hasMode);
    if (c.hasMode) {
      EXPECT_EQ(fake->devmode.dmPelsWidth, c.width);
      EXPECT_EQ(fake->devmode.dmBitsPerPel, c.bits);
      EXPECT_EQ(fake->devmode.dmFields & (DM_PELSWIDTH | DM_BITSPERPEL), DM_PELSWIDTH | DM_BITSPERPEL);
    }
    eng_shutdown();
  }
}

// Without a driver named in the boot options, the engine loads the images
// the display device's InstalledDisplayDrivers list names, in order, and
// keeps the first whose DrvEnableDriver succeeds; without the list, or when
// nothing on it starts, there is no boot.
TEST_F(BootedEngine, TheDisplayDriverIsTheFirstTheRegistryListsThatStarts) {
  // hex(7): each name in UTF-16, NUL after each, one more NUL at the end.
  const auto list = [](std::vector<std::string> names) {
    std::string hex;
    const auto unit = [&](char c) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "%s%02x,00", hex.empty() ? "" : ",", static_cast<unsigned char>(c));
      hex += byte;
    };
    for (const std::string &name : names) {
      for (char c : name) unit(c);
      unit(0);
    }
    unit(0);
    return std::string("\"") + ENG_DISPLAY_DRIVERS_VALUE + "\"=hex(7):" + hex + "\n";
  };
  const struct {
    const char *name;
    std::string value;
    bool boots;
  } cases[] = {
      {"the driver", list({"fakedrv"}), true},
      {"a missing image first", list({"nosuchdrv", "fakedrv"}), true},
      {"an image that is no display driver first", list({"pf_engine", "fakedrv"}), true},
      {"with its file name", list({"fakedrv.dll"}), true},
      {"no value", "", false},
      {"an empty list", list({}), false},
      {"a missing image", list({"nosuchdrv"}), false},
      {"no display driver", list({"pf_engine"}), false},
      {"text, not a list", std::string("\"") + ENG_DISPLAY_DRIVERS_VALUE + "\"=\"fakedrv\"\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    lark_test::TempRegistry registry(std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + ENG_DISPLAY_KEY + "]\n" +
                                     c.value);
    fake->calls.clear();
    EngMiniport miniport{FakeMiniport::ioctl, &miniportState};
    EngBootOptions options{nullptr, &miniport, nullptr, 0};
    ASSERT_EQ(eng_boot(&options), c.boots ? TRUE : FALSE);
    if (c.boots) {
      EXPECT_EQ(fake->calls, (std::vector<ULONG>{INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvEnableSurface}));
      eng_shutdown();
    } else {
      EXPECT_EQ(fake->calls, std::vector<ULONG>{});
      EXPECT_FALSE(eng_booted());
    }
    EXPECT_EQ(liveObjects(), baseline) << "an image tried and left loaded";
  }
}

TEST_F(BootedEngine, EveryFailedBootStepUndoesWhatWasDone) {
  // A driver that refuses, and a missing image.
  fake->failEnablePdev = true;
  EXPECT_FALSE(boot());
  fake->failEnablePdev = false;
  fake->failEnableSurface = true;
  EXPECT_FALSE(boot());
  EXPECT_EQ(std::vector<ULONG>(fake->calls.end() - 2, fake->calls.end()),
            (std::vector<ULONG>{INDEX_DrvDisablePDEV, INDEX_DrvDisableDriver}));
  fake->failEnableSurface = false;
  EngBootOptions missing{"no_such_driver.dll", nullptr, nullptr, 0};
  EXPECT_FALSE(eng_boot(&missing));
  EXPECT_EQ(liveObjects(), baseline);

  // Each engine service failing in turn, until the boot goes through.
  LONG n = 0;
  for (;; ++n) {
    ASSERT_LT(n, 200);
    eng_failNthCall(n);
    BOOL booted = boot();
    eng_disarmFailures();
    if (booted)
      break;
    EXPECT_FALSE(eng_booted());
    EXPECT_EQ(liveObjects(), baseline) << "after failing service call " << n;
    EXPECT_EQ(ExtEscape(GetDC(nullptr), FAKE_ESC_ECHO, 0, nullptr, 0, nullptr), 0) << "route left behind";
  }
  EXPECT_GT(n, 3);
}

TEST_F(BootedEngine, EscapesSeeKernelCopiesOfTheClientRecords) {
  ASSERT_TRUE(boot());
  HDC dc = GetDC(nullptr);
  unsigned char in[32], out[48];
  for (int i = 0; i < 32; ++i)
    in[i] = static_cast<unsigned char>(i + 1);
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(ExtEscape(dc, FAKE_ESC_ECHO, 32, reinterpret_cast<LPCSTR>(in), 48, reinterpret_cast<LPSTR>(out)), 32);
  EXPECT_EQ(std::memcmp(out, in, 32), 0);
  for (int i = 32; i < 48; ++i)
    EXPECT_EQ(out[i], 0x55) << "bytes the driver did not write stay the client's";
  EXPECT_TRUE(fake->inputWasKernelMemory);
  EXPECT_TRUE(fake->outputWasKernelMemory);
  EXPECT_NE(fake->escapeInput, static_cast<void *>(in));
  // What the driver does to its copy does not reach the client.
  EXPECT_EQ(ExtEscape(dc, FAKE_ESC_SCRIBBLE_INPUT, 32, reinterpret_cast<LPCSTR>(in), 0, nullptr), 1);
  EXPECT_EQ(in[0], 1);
  EXPECT_EQ(in[31], 32);
}

TEST_F(BootedEngine, RecordsOfEverySizeArriveWholeInKernelMemory) {
  // Small records go through buffers the engine keeps, large ones through an
  // allocation of their own; a small record after a large one is the small
  // one's bytes alone.
  ASSERT_TRUE(boot());
  HDC dc = GetDC(nullptr);
  for (int size : {20000, 1, 4095, 4096, 4097, 64, 20000, 3}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> in(size), out(size + 8, 0x55);
    for (int i = 0; i < size; ++i)
      in[i] = static_cast<unsigned char>(i * 7 + size);
    EXPECT_EQ(ExtEscape(dc, FAKE_ESC_ECHO, size, reinterpret_cast<LPCSTR>(in.data()), size,
                        reinterpret_cast<LPSTR>(out.data())),
              size);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_EQ(out[size], 0x55);
    EXPECT_TRUE(fake->inputWasKernelMemory);
    EXPECT_TRUE(fake->outputWasKernelMemory);
  }
}

TEST_F(BootedEngine, EscapesWithUnusableBuffersAnswerMinusOneWithoutTheDriver) {
  ASSERT_TRUE(boot());
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto *pages = static_cast<unsigned char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  mprotect(pages + page, page, PROT_NONE);
  unsigned char *readOnly = pages;
  void *pool = EngAllocMem(FL_ZERO_MEMORY, 64, 1);
  unsigned char fine[16] = {};
  // In the first page, below the lowest address a process may map: a hole
  // nothing fills while the test runs.
  auto *hole = reinterpret_cast<unsigned char *>(uintptr_t(64));
  // Not canonical on x86-64: no process can map it.
  const void *unmappable = reinterpret_cast<const void *>(uintptr_t(0x8000000000000000ull));
  struct Case {
    const char *what;
    const void *in;
    int inSize;
    void *out;
    int outSize;
  } cases[] = {
      {"input runs into an inaccessible page", pages + page - 8, 16, nullptr, 0},
      {"input in kernel pool", pool, 16, nullptr, 0},
      {"output in kernel pool", fine, 16, pool, 16},
      {"read-only output", fine, 16, readOnly, 16},
      {"input in an unmapped hole", hole, 16, nullptr, 0},
      {"output in an unmapped hole", fine, 16, hole, 16},
      {"input at an address no process can map", unmappable, 16, nullptr, 0},
      {"output at an address no process can map", fine, 16, const_cast<void *>(unmappable), 16},
      {"negative size", fine, -1, nullptr, 0},
  };
  mprotect(pages, page, PROT_READ);
  for (const Case &c : cases) {
    fake->escape = 0;
    EXPECT_EQ(eng_escape(GetDC(nullptr), FAKE_ESC_ECHO, c.inSize, c.in, c.outSize, c.out), -1) << c.what;
    EXPECT_EQ(fake->escape, 0u) << c.what;
  }
  EngFreeMem(pool);
  munmap(pages, 2 * page);
}

TEST_F(BootedEngine, AnEscapeWhoseAnswerCannotBeWrittenBackAnswersMinusOne) {
  ASSERT_TRUE(boot());
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto *output = static_cast<unsigned char *>(
      mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(output, MAP_FAILED);
  std::memset(output, 0x5A, 64);
  // The output is writable when the escape starts and read-only by the time
  // its answer comes back.
  FakeReprotect request{output, page};
  EXPECT_EQ(eng_escape(GetDC(nullptr), FAKE_ESC_REPROTECT, sizeof request, &request, 64, output), -1);
  EXPECT_EQ(fake->escape, FAKE_ESC_REPROTECT);
  EXPECT_EQ(output[0], 0x5A);
  munmap(output, page);
}

TEST_F(BootedEngine, EscapeRecordsOnWriteOnlyPagesAreTakenAsTheProcessorReadsThem) {
  // A page mapped for writing only is readable on this processor; the route
  // copies records the way a kernel copies from user space and takes it.
  ASSERT_TRUE(boot());
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto *pages = static_cast<unsigned char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  for (int i = 0; i < 16; ++i)
    pages[i] = static_cast<unsigned char>(i + 1);
  ASSERT_EQ(mprotect(pages, 2 * page, PROT_WRITE), 0);
  EXPECT_EQ(eng_escape(GetDC(nullptr), FAKE_ESC_ECHO, 16, pages, 16, pages + page), 16);
  ASSERT_EQ(mprotect(pages, 2 * page, PROT_READ), 0);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(pages[page + i], i + 1) << i;
  munmap(pages, 2 * page);
}

TEST_F(BootedEngine, OpenGlCommandsCarryOnlyTheEnginesWindowObject) {
  ASSERT_TRUE(boot());
  HWND withObject = win32_createWindow("gl", 10, 10, 50, 50, TRUE);
  HWND without = win32_createWindow("plain", 100, 100, 50, 50, TRUE);
  ASSERT_EQ(ExtEscape(GetDC(nullptr), FAKE_ESC_SETUP_WINDOW, sizeof(HWND), reinterpret_cast<LPCSTR>(&withObject), 0,
                      nullptr),
            1);
  WNDOBJ *object = eng_windowObject(withObject);
  ASSERT_NE(object, nullptr);
  struct Case {
    const char *what;
    HWND window;
    ULONG flags;
    WNDOBJ *expect;
  } cases[] = {
      {"flag set, window with an object", withObject, 1, object},
      {"flag clear", withObject, 0, nullptr},
      {"flag set, window without one", without, 1, nullptr},
      {"flag set, the desktop", nullptr, 1, nullptr},
  };
  for (const Case &c : cases) {
    unsigned char record[24];
    std::memset(record, 0x41, sizeof record); // the client's forgery at offset 8
    std::memcpy(record + ENG_OGLCMD_FLAGS_OFFSET, &c.flags, sizeof c.flags);
    HDC dc = GetDC(c.window);
    EXPECT_EQ(ExtEscape(dc, ENG_OPENGL_CMD, sizeof record, reinterpret_cast<LPCSTR>(record), 0, nullptr), 1);
    EXPECT_EQ(fake->stampedWindow, c.expect) << c.what;
    ReleaseDC(c.window, dc);
  }
  DestroyWindow(withObject);
  DestroyWindow(without);
}

TEST_F(BootedEngine, PixelFormatsAndSwapsReachTheDriver) {
  ASSERT_TRUE(boot());
  HWND window = win32_createWindow("gl", 0, 0, 64, 64, TRUE);
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd;
  std::memset(&pfd, 0x33, sizeof pfd);
  EXPECT_EQ(DescribePixelFormat(dc, 2, sizeof pfd, &pfd), 3);
  EXPECT_EQ(pfd.nSize, sizeof pfd);
  EXPECT_EQ(pfd.dwFlags, 2u);
  // A short descriptor: the driver sees the short size and writes nothing.
  std::memset(&pfd, 0x33, sizeof pfd);
  EXPECT_EQ(eng_describePixelFormat(dc, 2, 20, &pfd), 3);
  EXPECT_EQ(pfd.nSize, 0x3333);
  // No window object yet: nothing the driver could swap.
  EXPECT_FALSE(eng_swapBuffers(dc));
  EXPECT_NE(fake->calls.back(), INDEX_DrvSwapBuffers);
  fake->createWindowOnSetPixelFormat = true;
  EXPECT_TRUE(eng_setPixelFormat(dc, 2));
  EXPECT_EQ(fake->lastFormat, 2);
  EXPECT_EQ(fake->lastWindow, window);
  EXPECT_TRUE(eng_swapBuffers(dc));
  EXPECT_EQ(fake->swappedWindow, eng_windowObject(window));
  EXPECT_NE(fake->swappedWindow, nullptr);
  ReleaseDC(window, dc);
  DestroyWindow(window);
}

// The desktop outlives every boot: the format one driver gave it must not
// keep the next driver from hearing of it (and making its window object).
TEST_F(BootedEngine, TheFormatsADriverGaveGoWithItsShutdown) {
  HDC desktop = GetDC(nullptr);
  HDC windowless = win32_createWindowlessDC();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(boot());
    fake->lastWindow = nullptr;
    fake->lastFormat = 0;
    fake->createWindowOnSetPixelFormat = true;
    EXPECT_TRUE(SetPixelFormat(desktop, 2, nullptr));
    EXPECT_EQ(fake->lastFormat, 2);
    EXPECT_EQ(fake->lastWindow, GetDesktopWindow());
    EXPECT_NE(eng_windowObject(GetDesktopWindow()), nullptr);
    EXPECT_TRUE(SetPixelFormat(windowless, 1, nullptr));
    EXPECT_EQ(GetPixelFormat(desktop), 2);
    EXPECT_EQ(GetPixelFormat(windowless), 1);
    eng_shutdown();
    EXPECT_EQ(GetPixelFormat(desktop), 0);
    EXPECT_EQ(GetPixelFormat(windowless), 0);
  }
  DeleteDC(windowless);
  ReleaseDC(nullptr, desktop);
}

TEST_F(BootedEngine, DriverCallsFromManyThreadsNeverOverlap) {
  ASSERT_TRUE(boot());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      HDC dc = GetDC(nullptr);
      for (int i = 0; i < 15; ++i)
        ExtEscape(dc, FAKE_ESC_SLOW, 0, nullptr, 0, nullptr);
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(fake->overlaps, 0);
  EXPECT_GE(fake->calls.size(), 60u);
}

TEST_F(BootedEngine, DriverObjectsBelongToTheirProcess) {
  ASSERT_TRUE(boot());
  win32_setCurrentProcessId(7);
  ULONG value = 0;
  ASSERT_EQ(ExtEscape(GetDC(nullptr), FAKE_ESC_DRIVEROBJ, 0, nullptr, sizeof value, reinterpret_cast<LPSTR>(&value)),
            1);
  auto handle = reinterpret_cast<HDRVOBJ>(static_cast<uintptr_t>(value));
  EXPECT_EQ(eng_driverObjectOwner(handle), 7u);

  DRIVEROBJ *locked = EngLockDriverObj(handle);
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->hdev, fake->hdev);
  EXPECT_EQ(locked->dhpdev, eng_device()->dhpdev);
  // Another thread of the same process finds it locked.
  DRIVEROBJ *fromOtherThread = locked;
  std::thread([&] {
    win32_setCurrentProcessId(7);
    fromOtherThread = EngLockDriverObj(handle);
  }).join();
  EXPECT_EQ(fromOtherThread, nullptr);
  EXPECT_EQ(EngLockDriverObj(handle), locked) << "the holder may lock again";
  EXPECT_TRUE(EngUnlockDriverObj(handle));
  EXPECT_TRUE(EngUnlockDriverObj(handle));
  EXPECT_FALSE(EngUnlockDriverObj(handle)) << "not locked any more";

  // Another process can neither lock nor delete it.
  win32_setCurrentProcessId(8);
  EXPECT_EQ(EngLockDriverObj(handle), nullptr);
  EXPECT_FALSE(EngDeleteDriverObj(handle, TRUE, FALSE));
  // A clean-up that refuses keeps the object.
  win32_setCurrentProcessId(7);
  fake->cleanupAnswer = FALSE;
  EXPECT_FALSE(EngDeleteDriverObj(handle, TRUE, FALSE));
  EXPECT_EQ(fake->cleanups, 1u);
  EXPECT_NE(EngLockDriverObj(handle), nullptr);
  EngUnlockDriverObj(handle);
  fake->cleanupAnswer = TRUE;

  // The end of another process leaves it; the end of its own cleans it up.
  eng_endProcess(8);
  EXPECT_EQ(fake->cleanups, 1u);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_DRIVEROBJ), 1u);
  eng_endProcess(7);
  EXPECT_EQ(fake->cleanups, 2u);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_DRIVEROBJ), 0u);
  EXPECT_EQ(EngLockDriverObj(handle), nullptr);
}

void countExit(ULONG pid, PVOID context) { static_cast<std::vector<ULONG> *>(context)->push_back(pid); }

TEST_F(BootedEngine, ProcessExitProceduresRunAfterTheObjectsAreGone) {
  ASSERT_TRUE(boot());
  std::vector<ULONG> ended;
  ASSERT_TRUE(EngRegisterProcessExit(countExit, &ended));
  eng_endProcess(12);
  eng_endProcess(13);
  EngUnregisterProcessExit(countExit, &ended);
  eng_endProcess(14);
  EXPECT_EQ(ended, (std::vector<ULONG>{12, 13}));
}

TEST_F(BootedEngine, AModeChangeEnablesTheNewDeviceBeforeDroppingTheOld) {
  ASSERT_TRUE(boot());
  DHPDEV old = eng_device()->dhpdev;
  fake->calls.clear();
  DEVMODEW dm;
  eng_makeDevmode(&dm, 1280, 1024, 32, 60);
  ASSERT_TRUE(eng_setMode(&dm));
  EXPECT_EQ(fake->calls, (std::vector<ULONG>{INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisableSurface,
                                             INDEX_DrvEnableSurface, INDEX_DrvDisablePDEV}));
  EXPECT_NE(eng_device()->dhpdev, old);
  EXPECT_EQ(eng_device()->hsurf, fake->deviceSurface);
  // A new device the driver refuses leaves the old one in place.
  DHPDEV current = eng_device()->dhpdev;
  fake->failEnablePdev = true;
  fake->calls.clear();
  EXPECT_FALSE(eng_setMode(&dm));
  EXPECT_EQ(fake->calls, std::vector<ULONG>{INDEX_DrvEnablePDEV});
  EXPECT_EQ(eng_device()->dhpdev, current);
}

} // namespace

// A test fixture that boots the engine on the display driver double and a
// miniport double, and reaches the double's state.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/boot.h"
#include "fake_driver.h"

// What the miniport double was asked.
struct FakeMiniport {
  std::vector<DWORD> codes;
  static DWORD ioctl(PVOID context, DWORD code, const void *, DWORD, PVOID, DWORD, DWORD *returned) {
    static_cast<FakeMiniport *>(context)->codes.push_back(code);
    *returned = 0;
    return 0;
  }
};

class BootedEngine : public ::testing::Test {
protected:
  // The double stays loaded for the test (the engine's load shares it), so
  // its state outlives the engine's shutdown.
  void SetUp() override {
    char path[4096];
    ASSERT_TRUE(win32_mapLibraryName("fakedrv.dll", path, sizeof path));
    image = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(image, nullptr) << dlerror();
    auto stateOf = reinterpret_cast<FakeDriverState *(*)()>(dlsym(image, "fake_driverState"));
    ASSERT_NE(stateOf, nullptr);
    fake = stateOf();
    *fake = FakeDriverState{};
    win32_setCurrentProcessId(1);
    eng_resetCounters();
    baseline = liveObjects();
  }
  void TearDown() override {
    eng_shutdown();
    eng_disarmFailures();
    win32_setCurrentProcessId(1);
    EXPECT_EQ(liveObjects(), baseline) << "engine objects left after shutdown";
    if (image)
      dlclose(image);
  }
  BOOL boot(const DEVMODEW *devmode = nullptr, DWORD flags = 0) {
    EngMiniport miniport{FakeMiniport::ioctl, &miniportState};
    EngBootOptions options{"fakedrv.dll", &miniport, devmode, flags};
    return eng_boot(&options);
  }
  static std::vector<ULONG> liveObjects() {
    std::vector<ULONG> counts;
    for (ULONG kind = 0; kind < ENG_OBJ_KIND_COUNT; ++kind)
      counts.push_back(eng_liveObjects(kind));
    return counts;
  }

  void *image = nullptr;
  FakeDriverState *fake = nullptr;
  FakeMiniport miniportState;
  std::vector<ULONG> baseline;
};

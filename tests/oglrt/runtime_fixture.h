// The common set-up of the runtime's tests: the test registry, the scripted
// route naming the fake driver, and a visible window with a device context.
#pragma once

#include "fake_icd.h"
#include "support/client_window.h"
#include "oglrt/oglrt.h"
#include "oglrt/scripted_route.h"
#include "oglrt/test_registry.h"

#include <gtest/gtest.h>

namespace oglrt_test {

class RuntimeTest : public ::testing::Test {
protected:
  RuntimeTest() : registry_(driverRegistryText()) {}

  void SetUp() override {
    installScriptedRoute();
    fakeicd_reset();
    fakeicd_restartNumbering();
    window_ = lark_test::createClientWindow("oglrt", 0, 0, 64, 64);
    dc_ = GetDC(window_);
    ASSERT_NE(dc_, nullptr);
  }

  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    ReleaseDC(window_, dc_);
    DestroyWindow(window_);
    win32_setKernelRoute(nullptr);
  }

  // A context of the fake driver on dc_, the log cleared after it.
  HGLRC newContext() {
    HGLRC context = wglCreateContext(dc_);
    EXPECT_NE(context, nullptr);
    fakeicd_reset();
    return context;
  }

  lark_test::TempRegistry registry_;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

using Log = std::vector<std::string>;

} // namespace oglrt_test

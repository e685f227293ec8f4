// The client driver loaded as the runtime loads it (larkgl.so by path, its
// version check and callbacks), on the scripted kernel double, with a window
// carrying the double's pixel format. The driver loads the device module
// when a context is made.
#pragma once

#include "doubles/dsm/kernel_double.h"
#include "support/client_window.h"
#include "doubles/icd/runtime_double.h"
#include "icd_interface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace dsm_test {

class LoadedClientDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    larkgl = dlopen(LARKGL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(larkgl, nullptr) << dlerror();
    validate = fn<DrvValidateVersionFn>("DrvValidateVersion");
    setCallbacks = fn<DrvSetCallbackProcsFn>("DrvSetCallbackProcs");
    createContext = fn<DrvCreateContextFn>("DrvCreateContext");
    setContext = fn<DrvSetContextFn>("DrvSetContext");
    releaseContext = fn<DrvReleaseContextFn>("DrvReleaseContext");
    deleteContext = fn<DrvDeleteContextFn>("DrvDeleteContext");
    ASSERT_TRUE(validate && setCallbacks && createContext && setContext && releaseContext && deleteContext);
    validate(1);
    setCallbacks(3, runtime_double::callbacks());
    runtime_double::setCurrentValue(nullptr);
    install();
    window = lark_test::createClientWindow("client driver", 0, 0, 320, 240);
    dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd = kernel().pixelFormat;
    ASSERT_TRUE(SetPixelFormat(dc, 1, &pfd));
  }
  void TearDown() override {
    runtime_double::setCurrentValue(nullptr);
    remove();
    if (window) DestroyWindow(window);
  }
  template <typename Fn> Fn fn(const char *name) { return reinterpret_cast<Fn>(dlsym(larkgl, name)); }

  void *larkgl = nullptr;
  DrvValidateVersionFn validate = nullptr;
  DrvSetCallbackProcsFn setCallbacks = nullptr;
  DrvCreateContextFn createContext = nullptr;
  DrvSetContextFn setContext = nullptr;
  DrvReleaseContextFn releaseContext = nullptr;
  DrvDeleteContextFn deleteContext = nullptr;
  HWND window = nullptr;
  HDC dc = nullptr;
};

} // namespace dsm_test

// larkgl.so as an application reaches it: the runtime finds and loads it,
// and it binds the recording device module through the name escape. The
// module's imports must land in larkgl.so, not in the runtime that exports
// the same GL names to the whole process. This program links the runtime
// alone.
#include "contexts/kernel_script.h"
#include "support/client_window.h"
#include "doubles/recdsm/recdsm.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "support/temp_registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace contexts_test {
namespace {

TEST(IcdThroughTheRuntime, TheDeviceModulesImportsLandInLarkgl) {
  lark_test::TempRegistry registry(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenGLDrivers]\n\"tolvadrv\"=\"larkgl\"\n");
  win32_setLibraryDirectory(LARK_LIBRARY_DIR);
  installKernelRoute();
  HWND window = lark_test::createClientWindow("runtime path", 0, 0, 320, 240);
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd = kernel().format;
  ASSERT_TRUE(SetPixelFormat(dc, 1, &pfd));

  HGLRC context = wglCreateContext(dc);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, context));

  auto control = reinterpret_cast<RecDsmControlFn>(GetProcAddress(LoadLibraryA("recdsm.dll"), "recdsm_control"));
  ASSERT_NE(reinterpret_cast<void *>(control), nullptr);
  const RecDsmControl *recdsm = control();
  EXPECT_EQ(recdsm->infoCalls, 1u);

  void *larkgl = dlopen(LARK_LIBRARY_DIR "/larkgl.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(larkgl, nullptr) << "the runtime loaded larkgl";
  void *runtimeFlush = dlsym(RTLD_DEFAULT, "glFlush");
  ASSERT_NE(runtimeFlush, nullptr);
  EXPECT_EQ(runtimeFlush, reinterpret_cast<void *>(&glFlush)) << "this program's glFlush is the runtime's";
  EXPECT_EQ(recdsm->importedGlFlush, dlsym(larkgl, "glFlush"));
  EXPECT_EQ(recdsm->importedGlGetError, dlsym(larkgl, "glGetError"));
  EXPECT_NE(recdsm->importedGlFlush, runtimeFlush);
  EXPECT_EQ(recdsm->importedCallbacks, dlsym(larkgl, "vtGlob_pfn"));
  EXPECT_EQ(recdsm->atInfo.current, recdsm->atCreateDeviceContext.current);
  EXPECT_NE(recdsm->atInfo.current, nullptr) << "the module found the new context through larkgl's callbacks";

  // A swap of the current window goes through the client driver: the
  // queued commands first, then the swap escape.
  const uint32_t mark = recdsm->callCount;
  kernel().escapes.clear();
  EXPECT_TRUE(SwapBuffers(dc));
  bool flushed = false;
  for (uint32_t i = mark; i < recdsm->callCount; ++i) flushed |= recdsm->calls[i].slot == 148;
  EXPECT_TRUE(flushed);
  ASSERT_EQ(kernel().escapes.size(), 1u);
  EXPECT_EQ(subCommandOf(kernel().escapes[0]), uint32_t(OGLCMD_SWAP_LAYER_BUFFERS));

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_NE(recdsm->atDestroyDeviceContext.current, nullptr);
  dlclose(larkgl);
  DestroyWindow(window);
  removeKernelRoute();
}

} // namespace
} // namespace contexts_test

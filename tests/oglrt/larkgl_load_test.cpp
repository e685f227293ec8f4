// The real client driver, loaded by the runtime's own lookup: a scripted
// OPENGL_GETINFO answer names "tolvadrv", the registry names larkgl, and the
// driver's DrvValidateVersion and DrvSetCallbackProcs are reached. This
// program links the runtime alone.
#include "glob_process.h"
#include "ogl_env.h"
#include "oglrt/oglrt.h"
#include "oglrt/scripted_route.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

TEST(RuntimeLoadsLarkgl, TheRuntimeFindsValidatesAndHandsOverItsCallbacks) {
  lark_test::TempRegistry registry(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenGLDrivers]\n\"tolvadrv\"=\"larkgl\"\n");
  oglrt_test::installScriptedRoute({.name = u"tolvadrv"});
  setenv("VTOGL_FORCE_PQD", "from-the-test", 1); // read by larkgl's DrvValidateVersion
  HDC dc = win32_createWindowlessDC();

  OglrtDriverInfo info{};
  ASSERT_TRUE(oglrt_findDriver(dc, &info));
  EXPECT_STREQ(info.name, "tolvadrv");
  EXPECT_STREQ(info.library, "larkgl.dll");
  EXPECT_EQ(info.driverVersion, 1u);
  ASSERT_NE(reinterpret_cast<void *>(info.procs.DrvValidateVersion), nullptr);
  ASSERT_NE(reinterpret_cast<void *>(info.procs.DrvSetCallbackProcs), nullptr);

  // DrvValidateVersion filled the environment table.
  auto *env = reinterpret_cast<const OglEnvEntry *>(GetProcAddress(info.module, "vtOgl_envTable"));
  ASSERT_NE(env, nullptr);
  EXPECT_STREQ(env[OGL_ENV_VTOGL_FORCE_PQD].name, "VTOGL_FORCE_PQD");
  ASSERT_NE(env[OGL_ENV_VTOGL_FORCE_PQD].value, nullptr);
  EXPECT_STREQ(env[OGL_ENV_VTOGL_FORCE_PQD].value, "from-the-test");

  // DrvSetCallbackProcs stored the runtime's three callbacks.
  auto *pfn = reinterpret_cast<const GlobCallbacks *>(GetProcAddress(info.module, "vtGlob_pfn"));
  ASSERT_NE(pfn, nullptr);
  void *callbacks[3];
  oglrt_callbackProcs(callbacks);
  EXPECT_EQ(reinterpret_cast<void *>(pfn->setCurrentValue), callbacks[0]);
  EXPECT_EQ(reinterpret_cast<void *>(pfn->getCurrentValue), callbacks[1]);
  EXPECT_EQ(reinterpret_cast<void *>(pfn->getDHGLRC), callbacks[2]);

  // Through the driver's copy, the value is the calling thread's own.
  int marker = 0;
  pfn->setCurrentValue(&marker);
  EXPECT_EQ(pfn->getCurrentValue(), &marker);
  std::thread([pfn] { EXPECT_EQ(pfn->getCurrentValue(), nullptr); }).join();
  pfn->setCurrentValue(nullptr);

  DeleteDC(dc);
  win32_setKernelRoute(nullptr);
}

} // namespace

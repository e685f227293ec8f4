// Binding, release and deletion of contexts, the per-thread callbacks and
// the thread's copy of the procedure table.
#include "oglrt/runtime_fixture.h"

#include <future>
#include <thread>

namespace oglrt_test {
namespace {

using RuntimeContexts = RuntimeTest;

IcdSetCurrentValueFn setValue() { return reinterpret_cast<IcdSetCurrentValueFn>(fakeicd_load().callbacks[0]); }
IcdGetCurrentValueFn getValue() { return reinterpret_cast<IcdGetCurrentValueFn>(fakeicd_load().callbacks[1]); }
IcdGetDHGLRCFn getDHGLRC() { return reinterpret_cast<IcdGetDHGLRCFn>(fakeicd_load().callbacks[2]); }

bool tableIs(const OcmProcTable &table, int slots) {
  const OcmProc *copy = oglrt_currentProcTable();
  for (int slot = 0; slot < OCM_RUNTIME_SLOTS; ++slot)
    if (copy[slot] != (slot < slots ? table.slot[slot] : nullptr))
      return false;
  return true;
}

TEST_F(RuntimeContexts, CurrentValuesAreKeptPerThread) {
  HGLRC context = newContext();
  int mine = 0, theirs = 0;
  setValue()(&mine);
  std::thread other([&] {
    EXPECT_EQ(getValue()(), nullptr); // a new thread starts without a value
    setValue()(&theirs);
    EXPECT_EQ(getValue()(), &theirs);
    EXPECT_EQ(getDHGLRC()(), nullptr);
  });
  other.join();
  EXPECT_EQ(getValue()(), &mine);

  // Binding: the driver stores its context through the callback, and
  // GetDHGLRC answers the driver's handle of the thread's context.
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  EXPECT_EQ(getValue()(), oglrt_driverContext(context));
  EXPECT_EQ(static_cast<void *>(getDHGLRC()()), oglrt_driverContext(context));
  EXPECT_EQ(wglGetCurrentContext(), context);
  EXPECT_EQ(wglGetCurrentDC(), dc_);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(getValue()(), nullptr);
  EXPECT_EQ(getDHGLRC()(), nullptr);
  EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(RuntimeContexts, MakeCurrentReleasesTheThreadsContextBeforeBindingAnother) {
  HGLRC first = newContext(), second = newContext();
  fakeicd_reset();
  ASSERT_TRUE(wglMakeCurrent(dc_, first));
  ASSERT_TRUE(wglMakeCurrent(dc_, first)); // the same context again: no release
  ASSERT_TRUE(wglMakeCurrent(dc_, second));
  EXPECT_EQ(fakeicd_log(), (Log{"SetContext 1", "SetContext 1", "ReleaseContext 1", "SetContext 2"}));
  EXPECT_EQ(wglGetCurrentContext(), second);

  fakeicd_reset();
  EXPECT_TRUE(wglMakeCurrent(dc_, nullptr)); // a null context only releases
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr)); // nothing left to release
  EXPECT_EQ(fakeicd_log(), Log{"ReleaseContext 2"});
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  EXPECT_TRUE(tableIs(*fakeicd_recordingTable(), 0));
  EXPECT_TRUE(wglDeleteContext(first));
  EXPECT_TRUE(wglDeleteContext(second));
}

TEST_F(RuntimeContexts, BadArgumentsChangeNothing) {
  HGLRC context = newContext();
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  fakeicd_reset();
  int notAContext = 0;
  EXPECT_FALSE(wglMakeCurrent(dc_, reinterpret_cast<HGLRC>(&notAContext)));
  EXPECT_FALSE(wglMakeCurrent(nullptr, context));
  EXPECT_FALSE(wglDeleteContext(reinterpret_cast<HGLRC>(&notAContext)));
  EXPECT_FALSE(wglShareLists(context, reinterpret_cast<HGLRC>(&notAContext)));
  EXPECT_FALSE(wglCopyContext(reinterpret_cast<HGLRC>(&notAContext), context, 0));
  EXPECT_EQ(fakeicd_log(), Log{});
  EXPECT_EQ(wglGetCurrentContext(), context);
}

TEST_F(RuntimeContexts, AContextCurrentOnAnotherThreadCanNeitherBeBoundNorDeleted) {
  HGLRC context = newContext();
  std::promise<void> bound, done;
  std::thread owner([&] {
    EXPECT_TRUE(wglMakeCurrent(dc_, context));
    bound.set_value();
    done.get_future().wait();
    EXPECT_EQ(wglGetCurrentContext(), context); // still bound here
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  });
  bound.get_future().wait();
  fakeicd_reset();
  EXPECT_FALSE(wglMakeCurrent(dc_, context));
  EXPECT_FALSE(wglDeleteContext(context));
  EXPECT_EQ(fakeicd_log(), Log{}); // refused before the driver was asked
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  done.set_value();
  owner.join();

  ASSERT_TRUE(wglMakeCurrent(dc_, context)); // free again after the release
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(RuntimeContexts, DeletingTheThreadsCurrentContextReleasesItFirst) {
  HGLRC context = newContext();
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  fakeicd_reset();
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_EQ(fakeicd_log(), (Log{"ReleaseContext 1", "DeleteContext 1"}));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(getValue()(), nullptr);
  // The handle is gone.
  EXPECT_FALSE(wglDeleteContext(context));
  EXPECT_FALSE(wglMakeCurrent(dc_, context));
  EXPECT_EQ(oglrt_driverContext(context), nullptr);
}

TEST_F(RuntimeContexts, AFailedBindLeavesTheThreadWithoutAContext) {
  HGLRC first = newContext(), second = newContext();
  ASSERT_TRUE(wglMakeCurrent(dc_, first));
  FakeIcdAnswers refuse;
  refuse.failSetContext = true;
  fakeicd_reset(refuse);
  EXPECT_FALSE(wglMakeCurrent(dc_, second));
  EXPECT_EQ(fakeicd_log(), (Log{"ReleaseContext 1", "SetContext 2"}));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(tableIs(*fakeicd_recordingTable(), 0));

  // A failed rebind of the thread's own context releases it in the driver too.
  fakeicd_reset();
  ASSERT_TRUE(wglMakeCurrent(dc_, first));
  fakeicd_reset(refuse);
  EXPECT_FALSE(wglMakeCurrent(dc_, first));
  EXPECT_EQ(fakeicd_log(), (Log{"SetContext 1", "ReleaseContext 1"}));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);

  fakeicd_reset();
  std::thread other([&] { // neither context stayed claimed by this thread
    EXPECT_TRUE(wglMakeCurrent(dc_, second));
    EXPECT_TRUE(wglMakeCurrent(dc_, first));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  });
  other.join();
  EXPECT_TRUE(wglDeleteContext(first));
  EXPECT_TRUE(wglDeleteContext(second));
}

// A visible window whose device context carries format; released and
// destroyed with the object.
struct FormatWindow {
  explicit FormatWindow(int format) {
    window = lark_test::createClientWindow("format", 0, 0, 32, 32);
    dc = GetDC(window);
    EXPECT_TRUE(SetPixelFormat(dc, format, nullptr));
  }
  ~FormatWindow() {
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
  HWND window;
  HDC dc;
};

TEST_F(RuntimeContexts, AContextIsBoundOnlyToDeviceContextsOfItsPixelFormat) {
  FormatWindow first(1), sameFormat(1), otherFormat(2);
  HGLRC context = wglCreateContext(first.dc);
  ASSERT_NE(context, nullptr);
  fakeicd_reset();
  ASSERT_TRUE(wglMakeCurrent(first.dc, context));
  // Refused as a failed bind is: the thread's context is released, the
  // driver is not asked to bind.
  EXPECT_FALSE(wglMakeCurrent(otherFormat.dc, context));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(getValue()(), nullptr);
  EXPECT_FALSE(wglMakeCurrent(dc_, context)); // no pixel format at all
  EXPECT_EQ(fakeicd_log(), (Log{"SetContext 1", "ReleaseContext 1"}));
  fakeicd_reset();
  EXPECT_TRUE(wglMakeCurrent(sameFormat.dc, context));
  EXPECT_EQ(wglGetCurrentDC(), sameFormat.dc);
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(fakeicd_log(), (Log{"SetContext 1", "ReleaseContext 1"}));
  EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(RuntimeContexts, AnotherProcesssHandleIsNoContextThere) {
  HGLRC mine = newContext();
  HGLRC theirs = nullptr;
  std::thread other([&] {
    win32_setCurrentProcessId(2);
    theirs = wglCreateContext(dc_);
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc_, theirs));
    fakeicd_reset();
    EXPECT_FALSE(wglMakeCurrent(dc_, mine));
    EXPECT_EQ(wglGetCurrentContext(), theirs); // nothing changes
    EXPECT_FALSE(wglShareLists(mine, theirs));
    EXPECT_FALSE(wglShareLists(theirs, mine));
    EXPECT_FALSE(wglCopyContext(mine, theirs, 0x000FFFFF));
    EXPECT_FALSE(wglCopyContext(theirs, mine, 0x000FFFFF));
    EXPECT_FALSE(wglDeleteContext(mine));
    EXPECT_EQ(fakeicd_log(), Log{}); // the driver was never asked
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  });
  other.join();
  // The same calls from process 1 with process 2's handle.
  fakeicd_reset();
  EXPECT_FALSE(wglMakeCurrent(dc_, theirs));
  EXPECT_FALSE(wglDeleteContext(theirs));
  EXPECT_FALSE(wglShareLists(mine, theirs));
  EXPECT_EQ(fakeicd_log(), Log{});
  ASSERT_TRUE(wglMakeCurrent(dc_, mine));
  EXPECT_TRUE(wglDeleteContext(mine));
  std::thread owner([&] {
    win32_setCurrentProcessId(2);
    EXPECT_TRUE(wglDeleteContext(theirs));
  });
  owner.join();
}

TEST_F(RuntimeContexts, EachCreationCallReachesItsDriverEntry) {
  ASSERT_TRUE(oglrt_findDriver(dc_, nullptr)); // loaded before the log starts
  fakeicd_reset();
  HGLRC main = wglCreateContext(dc_);
  HGLRC layer = wglCreateLayerContext(dc_, 2);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(layer, nullptr);
  // The fake's DrvCreateContext creates through its DrvCreateLayerContext.
  EXPECT_EQ(fakeicd_log(), (Log{"CreateContext", "CreateLayerContext 0 -> 1", "CreateLayerContext 2 -> 2"}));
  EXPECT_EQ(fakeicd_contextNumber(oglrt_driverContext(layer)), 2);

  FakeIcdAnswers refuse;
  refuse.failCreate = true;
  fakeicd_reset(refuse);
  EXPECT_EQ(wglCreateLayerContext(dc_, 1), nullptr);
  EXPECT_EQ(fakeicd_log(), Log{"CreateLayerContext 1 failed"});
  EXPECT_TRUE(wglDeleteContext(main));
  EXPECT_TRUE(wglDeleteContext(layer));
}

TEST_F(RuntimeContexts, ShareListsCopyContextAndGetProcAddressReachTheDriver) {
  HGLRC first = newContext(), second = newContext();
  EXPECT_EQ(wglGetProcAddress("glFakeExtensionVT"), nullptr); // no current context: the driver is not asked
  ASSERT_TRUE(wglMakeCurrent(dc_, first));
  fakeicd_reset();
  EXPECT_EQ(wglGetProcAddress("glFakeExtensionVT"), fakeicd_extension());
  EXPECT_EQ(wglGetProcAddress("glNoSuchCall"), nullptr);
  EXPECT_EQ(wglGetProcAddress(nullptr), nullptr);
  EXPECT_TRUE(wglShareLists(first, second));
  EXPECT_TRUE(wglCopyContext(second, first, 0x000FFFFF));
  EXPECT_EQ(fakeicd_log(), (Log{"GetProcAddress glFakeExtensionVT", "GetProcAddress glNoSuchCall", "ShareLists 1 2",
                                "CopyContext 2 1 1048575"}));
  EXPECT_TRUE(wglDeleteContext(first));
  EXPECT_TRUE(wglDeleteContext(second));
}

// A recorder standing in for a slot the driver replaces at run time.
int replacementCalls = 0;
void replacementBegin(GLenum) { ++replacementCalls; }

TEST_F(RuntimeContexts, TheThreadsTableIsCopiedAtBindAndAtEveryPublish) {
  HGLRC context = newContext();
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  const OcmProcTable &recording = *fakeicd_recordingTable();
  EXPECT_TRUE(tableIs(recording, OCM_RUNTIME_SLOTS));

  OcmProcTable changed = recording;
  changed.slot[OCM_SLOT_glBegin] = reinterpret_cast<OcmProc>(&replacementBegin);
  fakeicd_publish(&changed);
  EXPECT_TRUE(tableIs(changed, OCM_RUNTIME_SLOTS));
  glBegin(GL_POINTS);
  EXPECT_EQ(replacementCalls, 1);
  EXPECT_EQ(fakeicd_lastCall().calls, 0);

  // Only the first count slots are taken, and never more than the runtime's.
  changed.count = OCM_SLOT_glBegin + 1;
  fakeicd_publish(&changed);
  EXPECT_TRUE(tableIs(changed, OCM_SLOT_glBegin + 1));
  glEnd(); // slot 43 is beyond the count now: nothing happens
  EXPECT_EQ(fakeicd_lastCall().calls, 0);
  changed.count = 0xFFFFFFFFu;
  fakeicd_publish(&changed);
  EXPECT_TRUE(tableIs(changed, OCM_RUNTIME_SLOTS));

  // A publish reaching a thread without a context is not taken.
  IcdSetProcTableFn publish = fakeicd_lastPublishCallback();
  ASSERT_NE(publish, nullptr);
  std::thread other([&] {
    publish(&recording);
    EXPECT_TRUE(tableIs(recording, 0));
  });
  other.join();
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  publish(&recording);
  EXPECT_TRUE(tableIs(recording, 0));
  glBegin(GL_POINTS);
  EXPECT_EQ(fakeicd_lastCall().calls, 0);
  EXPECT_TRUE(wglDeleteContext(context));
}

} // namespace
} // namespace oglrt_test

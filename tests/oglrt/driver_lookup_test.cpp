// Finding the client driver: the escape, the registry, the loader, and the
// hand-over of the callbacks.
#include "oglrt/runtime_fixture.h"

namespace oglrt_test {
namespace {

using RuntimeDriverLookup = RuntimeTest;

TEST_F(RuntimeDriverLookup, EscapeAndRegistryNameTheDriverThatIsLoadedAndValidated) {
  // Validation and the callback hand-over happen only when the driver is loaded. After an earlier
  // load in the same process the log checked below would stay empty.
  if (fakeicd_load().validateCalls != 0)
    GTEST_SKIP() << "needs a process that has not loaded the driver yet (ctest runs every test alone)";
  OglrtDriverInfo info{};
  ASSERT_TRUE(oglrt_findDriver(dc_, &info));
  // The escape's input is one four-byte query number, here 0.
  EXPECT_EQ(script().lastInputSize, 4);
  EXPECT_EQ(script().lastQuery, 0u);
  EXPECT_EQ(script().lastOutputSize, OPENGL_GETINFO_OUTPUT_BYTES);

  EXPECT_STREQ(info.name, "fakedrv");
  EXPECT_STREQ(info.library, "fakeicd.dll"); // the registry says "fakeicd"
  // LoadLibraryA returns the handle of the module already loaded and adds a reference, which the
  // FreeLibrary below gives back.
  EXPECT_EQ(info.module, LoadLibraryA("fakeicd.dll"));
  FreeLibrary(info.module);
  EXPECT_EQ(info.driverVersion, 1u);
// Expanded once for each driver entry; the cast lets function pointers of different types share
// one null check.
#define EXPECT_FOUND(name) EXPECT_NE(reinterpret_cast<void *>(info.procs.name), nullptr) << #name;
  OGLRT_DRV_ENTRIES(EXPECT_FOUND)
#undef EXPECT_FOUND

  EXPECT_EQ(fakeicd_log(), (Log{"ValidateVersion 1", "SetCallbackProcs 3"}));
  // The driver must have received the same three pointers, in the same order, that the runtime
  // reports as its own.
  FakeIcdLoad load = fakeicd_load();
  void *callbacks[3];
  oglrt_callbackProcs(callbacks);
  EXPECT_EQ(load.callbackCount, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(load.callbacks[i], callbacks[i]) << i;
}

TEST_F(RuntimeDriverLookup, ADriverIsLoadedOncePerProcess) {
  OglrtDriverInfo first{}, again{}, alias{};
  ASSERT_TRUE(oglrt_findDriver(dc_, &first));
  HGLRC context = wglCreateContext(dc_);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(oglrt_findDriver(dc_, &again));
  // The alias leads to a library that is already loaded, so the lookup must recognise the module
  // rather than rely on the driver name.
  script().name = u"fakealias"; // another name for the same library
  ASSERT_TRUE(oglrt_findDriver(dc_, &alias));

  EXPECT_EQ(again.module, first.module);
  EXPECT_EQ(alias.module, first.module);
  EXPECT_STREQ(alias.name, first.name); // the name it was loaded under
  FakeIcdLoad load = fakeicd_load();
  // Still one each after three lookups and a context creation.
  EXPECT_EQ(load.validateCalls, 1);
  EXPECT_EQ(load.callbackCalls, 1);
  EXPECT_TRUE(wglDeleteContext(context));
}

// One way to spoil an otherwise good answer. The lambdas capture nothing, so they convert to this
// plain function pointer.
struct BadAnswer {
  const char *what;
  void (*script)(GetInfoScript &);
};

TEST_F(RuntimeDriverLookup, BadAnswersAndBrokenEntriesFailCleanly) {
  const BadAnswer cases[] = {
      {"escape refused", [](GetInfoScript &s) { s.result = 0; }},
      {"other interface version", [](GetInfoScript &s) { s.version = 3; }},
      {"name without its NUL (registered as read to the end)", [](GetInfoScript &s) { s.fillWithoutNul = true; }},
      {"empty name", [](GetInfoScript &s) { s.name = u""; }},
      {"unregistered name", [](GetInfoScript &s) { s.name = u"nosuchdrv"; }},
      {"missing library", [](GetInfoScript &s) { s.name = u"lostdrv"; }},
      {"value not a string", [](GetInfoScript &s) { s.name = u"dworddrv"; }},
      {"empty library name", [](GetInfoScript &s) { s.name = u"emptydrv"; }},
  };
  for (const BadAnswer &bad : cases) {
    SCOPED_TRACE(bad.what);
    // Starts from the default answer each time, so a case carries only its own defect.
    GetInfoScript answer;
    bad.script(answer);
    installScriptedRoute(answer);
    OglrtDriverInfo info{};
    EXPECT_FALSE(oglrt_findDriver(dc_, &info));
    EXPECT_EQ(wglCreateContext(dc_), nullptr);
    // One escape for the lookup and one for the context creation: a failure is not remembered, the
    // driver is asked for again.
    EXPECT_EQ(script().getInfoCalls, 2);
  }
  EXPECT_EQ(fakeicd_log(), Log{}); // the fake driver was never reached
  EXPECT_FALSE(oglrt_findDriver(nullptr, nullptr));
}

TEST_F(RuntimeDriverLookup, TheLongestNameThatFitsTheOutputIsRead) {
  GetInfoScript answer;
  // If the name were cut even by one character, the registry would have no entry for it and the
  // lookup would fail.
  answer.name = longestName();
  installScriptedRoute(answer);
  EXPECT_TRUE(oglrt_findDriver(dc_, nullptr)); // registered under that name only
}

TEST_F(RuntimeDriverLookup, ARefusedVersionLoadsNothingAndALaterLookupTriesAgain) {
  if (fakeicd_load().validateCalls != 0)
    GTEST_SKIP() << "needs a process that has not loaded the driver yet (ctest runs every test alone)";
  FakeIcdAnswers refuse;
  refuse.validateVersion = FALSE;
  fakeicd_reset(refuse);
  EXPECT_FALSE(oglrt_findDriver(dc_, nullptr));
  EXPECT_EQ(fakeicd_log(), Log{"ValidateVersion 1"}); // no callbacks for a refused driver

  // Back to the default answers. The refused driver was not kept, so this lookup validates again
  // and only now hands over the callbacks.
  fakeicd_reset();
  EXPECT_TRUE(oglrt_findDriver(dc_, nullptr));
  EXPECT_EQ(fakeicd_log(), (Log{"ValidateVersion 1", "SetCallbackProcs 3"}));
}

TEST_F(RuntimeDriverLookup, MissingEntryPointsMakeTheirCallsFail) {
  installScriptedRoute({.name = u"baredrv"});
  OglrtDriverInfo info{};
  // Missing entries do not fail the lookup; they stay null in the table, and each call that needs
  // one has to check for it.
  ASSERT_TRUE(oglrt_findDriver(dc_, &info));
  EXPECT_STREQ(info.library, "fakeicd_bare.dll");
  EXPECT_NE(reinterpret_cast<void *>(info.procs.DrvValidateVersion), nullptr);
  EXPECT_EQ(reinterpret_cast<void *>(info.procs.DrvSetCallbackProcs), nullptr);
  EXPECT_EQ(reinterpret_cast<void *>(info.procs.DrvCreateLayerContext), nullptr);

  // Every call reports failure in its own return type: a null context, FALSE, or zero palette
  // entries.
  EXPECT_EQ(wglCreateContext(dc_), nullptr);
  EXPECT_EQ(wglCreateLayerContext(dc_, 1), nullptr);
  LAYERPLANEDESCRIPTOR plane{};
  EXPECT_FALSE(wglDescribeLayerPlane(dc_, 1, 1, sizeof plane, &plane));
  EXPECT_FALSE(wglSwapLayerBuffers(dc_, WGL_SWAP_MAIN_PLANE));
  EXPECT_EQ(wglGetLayerPaletteEntries(dc_, 1, 0, 4, nullptr), 0);
}

} // namespace
} // namespace oglrt_test

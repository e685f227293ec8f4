// The factory, the device after construction, its virtual slots, window
// binding, the render thread and teardown.
#include "heidi_fixture.h"

#include <set>

namespace {

// Follows a device from the factory's hardware probe through binding and drawing to deletion,
// against a recorded GL. The probe's outcome is kept in globals such as varnHardwareStatus, so a
// refusal also decides what later devices get. After that, postCommand hands work to the device's
// render thread and the tests look at the state it leaves. Probe answers have to be set before
// make(), and options before the bind that reads them.
struct ProbeCase {
  GLuint answer;
  bool made;
  int status, textureHardware;
};
void PrintTo(const ProbeCase &c, std::ostream *out) {
  *out << "answer 0x" << std::hex << c.answer << std::dec << ", texture hardware " << c.textureHardware;
}

class FactoryTest : public HeidiDeviceTest, public ::testing::WithParamInterface<ProbeCase> {};

// Sets the recorded GL's answer before make(), because the probe runs while the device is being
// created, and then reads the outcome from the globals.
TEST_P(FactoryTest, OutcomePerProbeAnswer) {
  recordingGl().hardwareAnswer = GetParam().answer;
  int threads = threadCount();
  VarnDevice *d = make();
  EXPECT_EQ(d != nullptr, GetParam().made);
  EXPECT_EQ(varnHardwareStatus, GetParam().status);
  EXPECT_EQ(varnTextureHardware, GetParam().textureHardware);
  EXPECT_EQ(varnFirstDevice, 0);
  if (!d) {
    EXPECT_EQ(threadCount(), threads) << "a refused device leaves no thread behind";
  }
}

// Answers 1 and 3 both give a device and differ only in the bit of value 2, which turns texture
// hardware on. Answer 0 gives status 2 and no device.
INSTANTIATE_TEST_SUITE_P(Answers, FactoryTest,
                         ::testing::Values(ProbeCase{0, false, 2, 0}, ProbeCase{1, true, 1, 0},
                                           ProbeCase{3, true, 1, 1}));

TEST_F(HeidiDeviceTest, NoHardwareBufferWarnsOnceAndRefusesEveryLaterDevice) {
  recordingGl().hardwareAnswer = 0;
  int threads = threadCount();
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(newBoxes(), 1);
  EXPECT_STREQ(win32_lastMessageBoxText(),
               "Hardware acceleration not support at this resolution.  Either use Display Settings from the "
               "Control Panel to reselect another resolution or pixeldepth.  Or restart application with the ZEZ "
               "driver");
  size_t contexts = recordingGl().contexts.size();
  // The hardware would now pass the probe, yet both devices are refused: the first result stands
  // and the probe is not repeated.
  recordingGl().hardwareAnswer = 1;
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(newBoxes(), 1);
  EXPECT_EQ(recordingGl().contexts.size(), contexts) << "later devices start no thread and make no context";
  EXPECT_EQ(threadCount(), threads);
  EXPECT_EQ(recordingGl().deletedContexts.size(), contexts) << "the refused device's context is deleted";
}

TEST_F(HeidiDeviceTest, MissingVendorFunctionsRefuseTheDevice) {
  recordingGl().vendorFunctions = false;
  EXPECT_EQ(make(), nullptr);
  // The same status as for missing hardware, so a driver without these functions counts as a
  // failed probe.
  EXPECT_EQ(varnHardwareStatus, 2);
}

TEST_F(HeidiDeviceTest, NoContextOnTheDesktopRefusesWithoutAWarning) {
  recordingGl().makeCurrentFails = true;
  EXPECT_EQ(make(), nullptr);
  // 0 and not 2: without a current context the probe reaches no verdict, and the vendor functions
  // are not even looked up.
  EXPECT_EQ(varnHardwareStatus, 0);
  EXPECT_EQ(newBoxes(), 0);
  EXPECT_TRUE(recordingGl_callsOf("wglGetProcAddress").empty());
}

TEST_F(HeidiDeviceTest, AllocationFailureGivesNull) {
  int threads = threadCount();
  heidi_failAllocations(1);
  EXPECT_EQ(HD_Device(), nullptr);
  // Switched off before the checks, so allocations made after this point succeed again.
  heidi_failAllocations(0);
  EXPECT_EQ(threadCount(), threads);
}

TEST_F(HeidiDeviceTest, StateAfterConstruction) {
  int live = heidi_liveObjects();
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  EXPECT_GT(heidi_liveObjects(), live);
  HT_Renderer_Options *own = d->renderer_options();
  // Both virtual slots must return the same options object, not two equal ones.
  EXPECT_EQ(own, d->renderer_options_2());
  EXPECT_EQ(own->window_size.width, 800);
  EXPECT_EQ(own->window_size.height, 600);
  EXPECT_EQ(own->window_origin_x, 0);
  EXPECT_EQ(own->window_origin_y, 0);
  EXPECT_EQ(own->buffer_depth, 24);
  EXPECT_EQ(own->pixel_aspect, 1.0f);
  EXPECT_EQ(own->color_system, 1);
  EXPECT_EQ(own->clipping_fudge.left, -0.4999f);
  EXPECT_EQ(own->clipping_fudge.top, 0.4999f);
  EXPECT_EQ(d->option_table(), &d->device_option_table);

  // Three boolean definitions; both tables hold the three options, all TRUE.
  const char *names[3] = {"Double Buffering", "Dithering", "Fast Readback"};
  for (int k = 0; k < 3; ++k) {
    HT_Option_Definition *def = d->option_definitions.find(HT_String(names[k]));
    ASSERT_NE(def, nullptr) << names[k];
    EXPECT_EQ(def->type, HT_OPTION_BOOLEAN);
    // The two option arrays share the definitions by address, although each table holds options of
    // its own.
    EXPECT_EQ(d->firstOptions[k]->definition(), def);
    EXPECT_EQ(d->secondOptions[k]->definition(), def);
    EXPECT_TRUE(d->options.find(HT_String(names[k]))->value().as_boolean(0));
    EXPECT_TRUE(d->user_options.find(HT_String(names[k]))->value().as_boolean(0));
  }
  EXPECT_EQ(d->doubleBuffering, 1);
  EXPECT_EQ(d->bound, 0);
  EXPECT_EQ(d->hdc, nullptr) << "the desktop's device context is released";
  EXPECT_EQ(d->command, VarnRenderCommand::Idle);
  EXPECT_EQ(d->batch.numPrimitives, 0);
  // The options already report a depth of 24, but the device takes over its own only when a window
  // is bound.
  EXPECT_EQ(d->bufferDepth, 0);
  EXPECT_EQ(d->cachedFacePattern, HT_FACE_PATTERN_SOLID);
  EXPECT_EQ(d->cachedLinePattern, 0);
}

TEST_F(HeidiDeviceTest, SlotsAndActions) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  // Called through the base type, so the test goes through the virtual slots the host would use.
  HT_Renderer_Data *base = d;
  EXPECT_EQ(base->reserved_1(), 0);
  base->reserved_12();
  base->reserved_14();
  heidi_emptyAction(d);
  // host_slot_calls counts runs of the host's own bodies. It is still 0, so the device replaces
  // the slots called so far; the five below it leaves alone.
  EXPECT_EQ(d->host_slot_calls, 0);
  // Host slots keep the host's bodies.
  base->validate_line_pattern_lengths();
  base->validate_face_pattern_bits();
  base->optimize_current_options();
  base->optimize_current_renderer_options();
  base->query_user_configuration();
  EXPECT_EQ(d->host_slot_calls, 5);
  std::set<int> replaced = {HT_DC_POLYLINE,     HT_DC_COLORIZED_POLYLINE,     HT_DC_GOURAUD_POLYLINE,
                            HT_DC_POLYTRIANGLE, HT_DC_COLORIZED_POLYTRIANGLE, HT_DC_GOURAUD_POLYTRIANGLE,
                            HT_DC_TEXTURED_POLYTRIANGLE, HT_DC_RECTANGLE, HT_DC_DOT,
                            HT_DC_COLOR_IMAGE, HT_DC_DEPTH_IMAGE, HT_READ_DC_COLOR_IMAGE,
                            HT_READ_DC_DEPTH_IMAGE, HT_EMPTY_ACTION};
  // A plain host device supplies the default routines to compare with.
  HT_Device_Data host;
  for (int place = 0; place < HT_ACTION_COUNT; ++place) {
    EXPECT_EQ(d->actions[place].owner, d);
    // Checks both directions: a listed place must differ from the host's routine and any other
    // must equal it. A newly replaced action therefore has to be added to the set.
    EXPECT_EQ(d->actions[place].routine != host.actions[place].routine, replaced.count(place) == 1) << place;
  }
  // The table stores routines as untyped function pointers, hence the cast before comparing.
  EXPECT_EQ(d->actions[HT_DC_DOT].routine, reinterpret_cast<void (*)()>(&drawDcDot));
}

TEST_F(HeidiDeviceTest, EveryGlCallRunsOnTheRenderThread) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  bind(d, 64, 32);
  TestRendition r(0xFF0000);
  auto p = row(3);
  heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, 3, p.data());
  d->flush_and_swap(0);
  // A set keeps one entry per distinct thread, so size 1 means the calls made while binding,
  // drawing and swapping share a thread. The next check shows that it is not the caller's.
  std::set<DWORD> threads;
  for (const GlCall &c : recordingGl().calls)
    threads.insert(c.thread);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), GetCurrentThreadId());
  EXPECT_EQ(recordingGl().draws.size(), 1u);
}

TEST_F(HeidiDeviceTest, BindingRecordsTheWindowAndMakesTheWindowsContext) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  // Remembered before the bind, which replaces it with the window's own context.
  HGLRC probe = d->glContext;
  bind(d, 200, 50);
  EXPECT_EQ(d->bound, 1);
  EXPECT_EQ(d->windowWidth, 200);
  EXPECT_EQ(d->windowHeight, 50);
  // GL's clip range from -1 to 1 spans 2, so one pixel is 2 / 200 = 0.01 wide and 2 / 50 = 0.04
  // high.
  EXPECT_FLOAT_EQ(d->scaleX, 2.0f / 200);
  EXPECT_FLOAT_EQ(d->scaleY, 2.0f / 50);
  EXPECT_NE(d->glContext, probe);
  EXPECT_EQ(recordingGl().deletedContexts, std::vector<HGLRC>{probe}) << "one context per device";
  // The probe's context goes first, so that one free kernel context is
  // enough for the window's.
  std::vector<std::string> wgl;
  for (const GlCall &c : recordingGl().calls)
    if (c.name == "wglCreateContext" || c.name == "wglDeleteContext")
      wgl.push_back(c.name);
  EXPECT_EQ(wgl, (std::vector<std::string>{"wglCreateContext", "wglDeleteContext", "wglCreateContext"}));
  EXPECT_EQ(d->hdc, d->device_options.context_id);
  // A second bind of the same size keeps the scales.
  d->bind_window();
  EXPECT_FLOAT_EQ(d->scaleX, 2.0f / 200);
  // One context from the probe and one from the first bind; the second bind adds none.
  EXPECT_EQ(recordingGl().contexts.size(), 2u) << "only the first bind runs Init";
}

TEST_F(HeidiDeviceTest, EmptyWindowCountsAsOnePixel) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  // A size of 0 is raised to 1 before the scales are computed, since 2 / 0 has no finite result.
  // The scale becomes 2 / 1 and the viewport 1 by 1.
  bind(d, 0, 0);
  EXPECT_EQ(d->windowWidth, 1);
  EXPECT_EQ(d->windowHeight, 1);
  EXPECT_FLOAT_EQ(d->scaleX, 2.0f);
  EXPECT_FLOAT_EQ(recordingGl().lastMatrix[0], 2.0f);
  EXPECT_EQ(recordingGl_callsOf("glViewport").back().args, (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(HeidiDeviceTest, DoubleBufferingChoosesTheFormatAndTheSwap) {
  for (bool doubleBuffered : {true, false}) {
    // Clears the record, so that swaps and the chosen format belong to this pass alone.
    recordingGl_reset();
    VarnDevice *d = make();
    ASSERT_NE(d, nullptr);
    // Has to come before the bind, because that is when the pixel format is chosen.
    d->user_options.find(HT_String("Double Buffering"))->set(doubleBuffered);
    bind(d, 20, 20);
    EXPECT_EQ(recordingGl().chosenFormat, doubleBuffered ? 2 : 1);
    d->flush_and_swap(0);
    EXPECT_EQ(recordingGl().swaps, doubleBuffered ? 1 : 0);
    // Both passes must flush GL; only the double-buffered one swaps as well.
    EXPECT_EQ(recordingGl_callsOf("glFlush").empty(), false);
  }
}

TEST_F(HeidiDeviceTest, IdleWakeAndUnknownCommandsChangeNothing) {
  VarnDevice *d = bound();
  ASSERT_NE(d, nullptr);
  TestRendition r;
  auto p = row(2);
  heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, 2, p.data());
  // Values without work of their own. postCommand still returns with the command back at Idle, the
  // pending polyline stays in the batch and GL is not called.
  for (int command : {0, 10, 77}) {
    d->postCommand(VarnRenderCommand(command));
    EXPECT_EQ(d->command, VarnRenderCommand::Idle);
  }
  EXPECT_TRUE(recordingGl().calls.empty());
  EXPECT_EQ(d->batch.numPrimitives, 1);
}

TEST_F(HeidiDeviceTest, DrawingCommandsDrawThePendingBatchFirst) {
  struct Case {
    VarnRenderCommand command;
    bool draws;
  };
  // Each pass takes a new device with one pending polyline, so a single recorded draw can only
  // come from the command under test.
  for (Case c : {Case{VarnRenderCommand::Init, false}, Case{VarnRenderCommand::FlushAndSwap, true},
                 Case{VarnRenderCommand::DrawRectangle, true}, Case{VarnRenderCommand::SetupProjection, true},
                 Case{VarnRenderCommand::UpdateWindow, true}, Case{VarnRenderCommand::PixelTransfer, true},
                 Case{VarnRenderCommand::LoadTexture, true}}) {
    VarnDevice *d = bound();
    ASSERT_NE(d, nullptr);
    TestRendition r;
    auto p = row(2);
    heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, 2, p.data());
    d->postCommand(c.command);
    EXPECT_EQ(recordingGl().draws.size(), c.draws ? 1u : 0u) << int(c.command);
    if (c.command == VarnRenderCommand::Init) {
      EXPECT_EQ(d->batch.numPrimitives, 1);
      // Init leaves the polyline pending, so it is drawn here by hand before the next pass.
      d->flushPending();
    }
  }
  // LoadTexture draws only a batch that holds vertices: a 0-point primitive
  // stays.
  VarnDevice *d = bound();
  TestRendition r;
  heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, 0, nullptr);
  d->postCommand(VarnRenderCommand::LoadTexture);
  EXPECT_EQ(d->batch.numPrimitives, 1);
}

TEST_F(HeidiDeviceTest, DeletingStopsTheThreadAndDeletesTheContext) {
  int threads = threadCount();
  int live = heidi_liveObjects();
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  bind(d, 20, 20);
  EXPECT_EQ(threadCount(), threads + 1);
  // A made-up surface pointer; it is only compared with the recorded free and never read.
  d->colorSurface = reinterpret_cast<void *>(0x1234);
  // Copied out now, since d cannot be read after the delete.
  HGLRC context = d->glContext;
  // The test deletes the device itself, so the fixture must let go of it first.
  forget(d);
  // Deleted through the host's type, as the host does it, so the virtual destructor has to reach
  // the device's own cleanup.
  delete static_cast<HT_Device_Data *>(d);
  EXPECT_EQ(threadCount(), threads);
  EXPECT_EQ(recordingGl().deletedContexts.back(), context);
  EXPECT_EQ(recordingGl().freedSurfaces, std::vector<void *>{reinterpret_cast<void *>(0x1234)});
  // Back to the count from before make(), so the options, tables and definitions created with the
  // device are gone too.
  EXPECT_EQ(heidi_liveObjects(), live);
}

TEST_F(HeidiDeviceTest, FlushPendingOnAnEmptyBatchPostsNothing) {
  VarnDevice *d = bound();
  ASSERT_NE(d, nullptr);
  d->command = VarnRenderCommand(99); // a post would overwrite this
  d->flushPending();
  EXPECT_EQ(d->command, VarnRenderCommand(99));
  // Put back by hand, since no command ran that would have returned it to Idle.
  d->command = VarnRenderCommand::Idle;
}

} // namespace

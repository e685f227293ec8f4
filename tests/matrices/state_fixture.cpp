/*
 * Builds the current GL context the tests run on, and hands them its notifications and errors.
 * SetUp initialises the GL state from the pixel format, wires in the device values and clears the
 * log last, so a test sees only its own traffic. The two take functions read and reset in one
 * step, so each call reports only what came since the one before.
 */
#include "matrices/state_fixture.h"

#include "alloc_tracker.h"
#include "glob_entry_points.h"
#include "ogl/ogl_state.h"

namespace matrices_test {

void StateTest::SetUp() {
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  ctx = TestContext::make();
  ogl = &ctx->ogl;
  format.rgba = 1;
  format.colorBits = 8;
  format.redBits = format.greenBits = format.blueBits = format.alphaBits = 8;
  format.depthBits = 24;
  format.stencilBits = 8;
  ctx->makeCurrent();
  ASSERT_EQ(vtGlob_initAllocator(), 0);
  ASSERT_EQ(vtOgl_initState(ogl, &ctx->ocm, &format), 0);
  notification_recorder::fillDeviceSlots(&dsm);
  // This is 2^24 - 1, matching the 24 depth bits above; a window depth of 0.5 becomes 8388607.5.
  dsm.deviceDepthScale = 16777215.0f;
  dsm.deviceXOffset = -0.5f;
  dsm.deviceYOffset = 0.5f;
  dsm.deviceYScale = -1.0f;
  wireContextBlock(ctx->record, {.pcm = &pcm, .di = &di, .dsm = &dsm});
  ctx->makeCurrent();
  notification_recorder::clear();
}

void StateTest::TearDown() {
  ctx->makeCurrent();
  vtOgl_destroyState(ogl, nullptr, nullptr);
  vtGlob_freeClass(ALLOC_CLASS_ALL);
  runtime_double::setCurrentValue(nullptr);
}

std::vector<Notification> StateTest::taken() {
  std::vector<Notification> log = notification_recorder::log();
  notification_recorder::clear();
  return log;
}

uint32_t StateTest::takeError() {
  const uint32_t error = ogl->pendingError;
  ogl->pendingError = 0;
  return error;
}

void StateTest::setInsideBegin(bool inside) { di.flags = inside ? DI_FLAG_INSIDE_BEGIN : 0; }

} // namespace matrices_test

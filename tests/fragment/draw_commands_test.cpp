// glFinish, glFlush, the array draws, glArrayElement, glAccum and glClear.
#include "fragment/fragment_fixture.h"
#include "ocm_context.h"
#include "ogl/ogl_draw_commands.h"

#include <gmock/gmock.h>

#include <functional>

namespace fragment_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using DrawCommandsTest = FragmentTest;
using Req = buffer_alloc_double::Request;

TEST_F(DrawCommandsTest, FinishAndFlushReachTheirSlots) {
  vtOcm_glFinish();
  vtOcm_glFlush();
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_FINISH), device(SLOT_FLUSH_COMMAND_PAGE)));
  // Between glBegin and glEnd both calls must record an error and leave their slots untouched.
  setInsideBegin(true);
  vtOcm_glFinish();
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glFlush();
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_THAT(taken(), IsEmpty());
}

TEST_F(DrawCommandsTest, ArrayDrawsBracketTheirSlotAtRaisedCallDepth) {
  // Starting from a nonzero depth shows that the draw adds one to the current value, 2 to 3,
  // rather than setting a fixed one.
  ogl->callDepth = 2;
  // A count of 0 is no shortcut: glBegin, the array slot and glEnd are still called.
  vtOcm_glDrawArrays(GL_TRIANGLES, 0, 0);
  EXPECT_THAT(dispatched(), ElementsAre(call("glBegin", {GL_TRIANGLES}, 3), call("arrayVertices", {GL_TRIANGLES, 0, 0}, 3),
                                        call("glEnd", {}, 3)));
  const GLushort indices[3] = {0, 1, 2};
  vtOcm_glDrawElements(GL_POLYGON, 3, GL_UNSIGNED_SHORT, indices);
  EXPECT_THAT(dispatched(),
              ElementsAre(call("glBegin", {GL_POLYGON}, 3),
                          call("arrayIndexedVertices", {GL_POLYGON, 3, GL_UNSIGNED_SHORT}, 3), call("glEnd", {}, 3)));
  // The raise lasts only for the slot calls; afterwards the depth is back at its starting value.
  EXPECT_EQ(ogl->callDepth, 2u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(DrawCommandsTest, ArrayDrawErrors) {
  const GLubyte indices[3] = {};
  // GL_POLYGON is 9, so 10 is the first value past the primitive modes, and GLenum(-1) is the
  // largest unsigned one, which a signed comparison would let through. The GL_LINES case has both
  // a negative count and a bad type and expects GL_INVALID_VALUE, so the count is checked before
  // the type.
  struct Case {
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {[] { vtOcm_glDrawArrays(10, 0, 3); }, GL_INVALID_ENUM},
      {[] { vtOcm_glDrawArrays(GLenum(-1), 0, 3); }, GL_INVALID_ENUM},
      {[] { vtOcm_glDrawArrays(GL_POINTS, 0, -1); }, GL_INVALID_VALUE},
      {[&] { vtOcm_glDrawElements(10, 3, GL_UNSIGNED_BYTE, indices); }, GL_INVALID_ENUM},
      {[&] { vtOcm_glDrawElements(GL_LINES, -1, GL_FLOAT, indices); }, GL_INVALID_VALUE},
      {[&] { vtOcm_glDrawElements(GL_TRIANGLES, 3, GL_FLOAT, indices); }, GL_INVALID_ENUM},
  };
  for (const Case &c : cases) {
    c.call();
    EXPECT_EQ(takeError(), c.error);
  }
  setInsideBegin(true);
  vtOcm_glDrawArrays(GL_POINTS, 0, 1);
  vtOcm_glDrawElements(GL_POINTS, 1, GL_UNSIGNED_BYTE, indices);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // The log has not been drained since the test began, so this covers the table cases as well as
  // the two calls inside glBegin.
  EXPECT_THAT(dispatched(), IsEmpty());
  setInsideBegin(false);
  // An error recorded earlier survives a valid draw.
  ogl->pendingError = GL_INVALID_VALUE;
  vtOcm_glDrawElements(GL_POINTS, 1, GL_UNSIGNED_BYTE, indices);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  // glBegin, arrayIndexedVertices and glEnd: an error that is already pending does not stop a
  // valid draw.
  EXPECT_EQ(dispatched().size(), 3u);
}

// Kept at namespace scope because a dispatch slot holds a plain function pointer, which cannot
// carry a capture.
std::vector<GLint> deviceElements;
void deviceArrayElement(GLint i) { deviceElements.push_back(i); }

TEST_F(DrawCommandsTest, ArrayElementTakesTheDeviceEntryOrThePipelineArrayPath) {
  OcmProcTable &table = ctx->glob.procTable;
  // Pipeline mode: this entry holds the live slot, so element i goes through
  // the array path rather than back into itself.
  table.slot[OCM_SLOT_glArrayElement] = reinterpret_cast<OcmProc>(&vtOcm_glArrayElement);
  vtOcm_glArrayElement(7);
  // The element becomes a one-vertex array draw, first 7 and count 1, with no glBegin or glEnd
  // around it.
  EXPECT_THAT(dispatched(), ElementsAre(call("arrayVertices", {GL_POINTS, 7, 1})));

  deviceElements.clear();
  table.slot[OCM_SLOT_glArrayElement] = reinterpret_cast<OcmProc>(&deviceArrayElement);
  vtOcm_glArrayElement(4);
  // Once the slot holds another function, the index is passed straight to it and the array path
  // stays unused.
  EXPECT_THAT(deviceElements, ElementsAre(4));
  EXPECT_THAT(dispatched(), IsEmpty());
}

TEST_F(DrawCommandsTest, AccumChecksTheBufferAndModeBeforeTheOp) {
  SumPixelFormat ci = defaultFormat();
  ci.rgba = 0;
  bind(ci);
  // 0x1234 is no accumulation op either, so getting GL_INVALID_OPERATION shows that the
  // colour-index format is rejected before the op is looked at.
  vtOcm_glAccum(0x1234, 1.0f);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));

  SumPixelFormat noAccum = defaultFormat();
  noAccum.accumRedBits = noAccum.accumGreenBits = noAccum.accumBlueBits = noAccum.accumAlphaBits = 0;
  bind(noAccum);
  // GL_LOAD is a valid op, so the error can only come from the missing accumulation bits.
  vtOcm_glAccum(GL_LOAD, 1.0f);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));

  bind(defaultFormat());
  // The ops run from GL_ACCUM to GL_ADD without a gap, which makes this the first value past the
  // end.
  vtOcm_glAccum(GL_ADD + 1, 1.0f);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  ogl->renderMode = GL_SELECT;
  vtOcm_glAccum(GL_RETURN, 1.0f);
  EXPECT_EQ(takeError(), 0u);
  // In selection mode a valid op is accepted without an error but draws nothing, so the device
  // hears nothing.
  EXPECT_THAT(taken(), IsEmpty());
  ogl->renderMode = GL_RENDER;
  vtOcm_glAccum(GL_MULT, 0.5f);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_ACCUM, GL_MULT)));
}

TEST_F(DrawCommandsTest, AccumMakesItsPendingBufferOnce) {
  // The pending depth buffer must outlast this test, since glAccum may create only the
  // accumulation buffer.
  ocm->pendingBuffers = SUM_BUFFER_ACCUM | SUM_BUFFER_DEPTH;
  buffer_alloc_double::setFailing(true);
  vtOcm_glAccum(GL_ACCUM, 1.0f);
  EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
  EXPECT_THAT(taken(), IsEmpty());
  buffer_alloc_double::setFailing(false);
  // The failure left the buffer pending, so this call asks again and announces readiness before
  // the op. The next call finds nothing pending and sends only its op.
  vtOcm_glAccum(GL_ACCUM, 1.0f);
  vtOcm_glAccum(GL_ACCUM, 1.0f);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_ANCILLARY_BUFFER_READY, 3), device(SLOT_ACCUM, GL_ACCUM),
                                   device(SLOT_ACCUM, GL_ACCUM)));
  // One entry is the failed attempt and one the retry; the second field holds the ancillary bits,
  // 0x40 for accumulation.
  EXPECT_THAT(buffer_alloc_double::requests(), ElementsAre(Req{0, 0x40}, Req{0, 0x40}));
  EXPECT_EQ(ocm->pendingBuffers, SUM_BUFFER_DEPTH);
}

TEST_F(DrawCommandsTest, ClearValidatesAndReducesTheMask) {
  vtOcm_glClear(0x8000);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  // One unknown bit refuses the whole call, so the valid colour bit is not cleared either.
  vtOcm_glClear(GL_COLOR_BUFFER_BIT | 0x1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  EXPECT_THAT(taken(), IsEmpty());

  ogl->renderMode = GL_SELECT;
  vtOcm_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Outside GL_RENDER mode a valid clear does not reach the device.
  EXPECT_THAT(taken(), IsEmpty());
  ogl->renderMode = GL_RENDER;

  SumPixelFormat format = defaultFormat();
  format.stencilBits = 0;
  bind(format);
  vtOcm_glClear(GL_STENCIL_BUFFER_BIT); // a buffer the format lacks: ignored
  EXPECT_EQ(takeError(), 0u);
  EXPECT_THAT(taken(), IsEmpty());
  vtOcm_glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The stencil bit is dropped from the mask and the rest goes ahead: 0x500 arrives as 0x100.
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_CLEAR, GL_DEPTH_BUFFER_BIT)));
}

// One request for every pending buffer the mask names; readiness in the
// order accumulation, depth, stencil; nothing cleared on failure.
TEST_F(DrawCommandsTest, ClearMakesPendingBuffersInOneRequest) {
  const GLbitfield all = GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  ocm->pendingBuffers = SUM_BUFFER_ACCUM | SUM_BUFFER_DEPTH | SUM_BUFFER_STENCIL;
  buffer_alloc_double::setFailing(true);
  vtOcm_glClear(all);
  EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
  EXPECT_THAT(taken(), IsEmpty());
  // A failed request must not clear some of the bits, or the retry would leave those buffers
  // unmade.
  EXPECT_EQ(ocm->pendingBuffers, SUM_BUFFER_ACCUM | SUM_BUFFER_DEPTH | SUM_BUFFER_STENCIL);

  buffer_alloc_double::setFailing(false);
  vtOcm_glClear(all);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_ANCILLARY_BUFFER_READY, 3), device(SLOT_ANCILLARY_BUFFER_READY, 1),
                                   device(SLOT_ANCILLARY_BUFFER_READY, 2), device(SLOT_CLEAR, all)));
  vtOcm_glClear(GL_DEPTH_BUFFER_BIT);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_CLEAR, GL_DEPTH_BUFFER_BIT)));
  // 0x70 joins the three ancillary bits in one request. The two entries are the failure and the
  // retry; the later depth clear adds none.
  EXPECT_THAT(buffer_alloc_double::requests(), ElementsAre(Req{0, 0x70}, Req{0, 0x70}));
}

} // namespace
} // namespace fragment_test

// glDrawBuffer and glReadBuffer: resolution against the framebuffer, the
// pending software colour buffers, notification only on a resolved change.
#include "fragment/fragment_fixture.h"
#include "ocm_context.h"
#include "ogl/ogl_buffer_select.h"

#include <gmock/gmock.h>

namespace fragment_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using BufferSelectTest = FragmentTest;
using Req = buffer_alloc_double::Request;

// The tables mix this error with buffer names in the same columns; isError tells them apart.
constexpr GLenum OP = GL_INVALID_OPERATION;

// Per mode: the resolved buffer (or error) for the shapes mono single, mono
// double, stereo single, stereo double; aux counts 0 for all.
struct DrawRow {
  // The value passed to the draw-buffer call. GL_AUX0 is a legal name that a count of 0 leaves
  // absent, so its row expects GL_INVALID_OPERATION, while a number that names no buffer expects
  // GL_INVALID_ENUM.
  GLenum mode;
  // Indexed by the shapes array in DrawBufferTable, so the two orders must stay the same. An error
  // value here means that only the error is compared.
  GLenum expect[4];
};
// A combined name shrinks to the buffers that the shape has: GL_FRONT_AND_BACK becomes
// GL_FRONT_LEFT on mono single, GL_LEFT on mono double and GL_FRONT on stereo single, and keeps
// its own name only on stereo double. It fails only where none of its buffers exist, as GL_BACK
// does on the single-buffered shapes.
const DrawRow kDrawTable[] = {
    {GL_NONE, {GL_NONE, GL_NONE, GL_NONE, GL_NONE}},
    {GL_FRONT_LEFT, {GL_FRONT_LEFT, GL_FRONT_LEFT, GL_FRONT_LEFT, GL_FRONT_LEFT}},
    {GL_FRONT_RIGHT, {OP, OP, GL_FRONT_RIGHT, GL_FRONT_RIGHT}},
    {GL_BACK_LEFT, {OP, GL_BACK_LEFT, OP, GL_BACK_LEFT}},
    {GL_BACK_RIGHT, {OP, OP, OP, GL_BACK_RIGHT}},
    {GL_FRONT, {GL_FRONT_LEFT, GL_FRONT_LEFT, GL_FRONT, GL_FRONT}},
    {GL_BACK, {OP, GL_BACK_LEFT, OP, GL_BACK}},
    {GL_LEFT, {GL_FRONT_LEFT, GL_LEFT, GL_FRONT_LEFT, GL_LEFT}},
    {GL_RIGHT, {OP, OP, GL_FRONT_RIGHT, GL_RIGHT}},
    {GL_FRONT_AND_BACK, {GL_FRONT_LEFT, GL_LEFT, GL_FRONT, GL_FRONT_AND_BACK}},
    {GL_AUX0, {OP, OP, OP, OP}},
    {GL_BACK_LEFT + 0x100, {GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM}},
};

// Each buffer has one bit, and a combined name is the union of its members: GL_FRONT is 0x1 | 0x4
// = 0x5 and GL_BACK is 0x2 | 0x8 = 0xA. GL_NONE takes the default and selects no bits.
uint32_t expectedBits(GLenum resolved) {
  switch (resolved) {
  case GL_FRONT_LEFT: return 0x1;
  case GL_FRONT_RIGHT: return 0x4;
  case GL_BACK_LEFT: return 0x2;
  case GL_BACK_RIGHT: return 0x8;
  case GL_FRONT: return 0x5;
  case GL_BACK: return 0xA;
  case GL_LEFT: return 0x3;
  case GL_RIGHT: return 0xC;
  case GL_FRONT_AND_BACK: return 0xF;
  default: return 0;
  }
}

bool isError(GLenum e) { return e == GL_INVALID_ENUM || e == GL_INVALID_OPERATION; }

TEST(BufferResolution, DrawBufferTable) {
  // The first flag is double-buffering and the second is stereo, so the order is mono single, mono
  // double, stereo single, stereo double, as in DrawRow.
  const OglFramebufferShape shapes[4] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 0}};
  for (const DrawRow &row : kDrawTable)
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(::testing::Message() << std::hex << row.mode << " shape " << s);
      const OglResolvedBuffer r = vtOgl_resolveDrawBuffer(row.mode, shapes[s]);
      // A failed resolution is judged by its error alone; the resolved name and bits are not
      // compared.
      if (isError(row.expect[s])) {
        EXPECT_EQ(r.error, row.expect[s]);
      } else {
        EXPECT_EQ(r.error, 0u);
        EXPECT_EQ(r.resolved, row.expect[s]);
        EXPECT_EQ(r.bits, expectedBits(row.expect[s]));
      }
    }
}

// An auxiliary index must be below the count: with one buffer GL_AUX0 resolves and GL_AUX1 fails.
// The bits start at 0x100 and move up one place per index, so GL_AUX3 is 0x100 << 3 = 0x800.
TEST(BufferResolution, AuxBuffersBelowTheCount) {
  const OglFramebufferShape oneAux{false, false, 1};
  // Drawing and reading must treat auxiliary buffers alike, so both resolvers run through the same
  // checks.
  for (auto resolve : {&vtOgl_resolveDrawBuffer, &vtOgl_resolveReadBuffer}) {
    const OglResolvedBuffer aux0 = resolve(GL_AUX0, oneAux);
    EXPECT_EQ(aux0.error, 0u);
    EXPECT_EQ(aux0.resolved, GLenum(GL_AUX0));
    EXPECT_EQ(aux0.bits, 0x100u);
    EXPECT_EQ(resolve(GL_AUX1, oneAux).error, GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(resolve(GL_AUX3, {false, false, 4}).bits, 0x800u);
  }
}

TEST(BufferResolution, ReadBufferTable) {
  const OglFramebufferShape single{false, false, 0}, stereoDouble{true, true, 0};
  // Reading uses one buffer, so a combined name picks a single member: GL_RIGHT gives
  // GL_FRONT_RIGHT on stereo double, where drawing gives GL_RIGHT. GL_FRONT_AND_BACK and GL_NONE,
  // both valid for drawing, are GL_INVALID_ENUM here whatever the shape.
  struct Row {
    GLenum mode;
    GLenum single, stereoDouble;
  } rows[] = {
      {GL_LEFT, GL_FRONT_LEFT, GL_FRONT_LEFT},       {GL_FRONT, GL_FRONT_LEFT, GL_FRONT_LEFT},
      {GL_BACK, OP, GL_BACK_LEFT},                   {GL_RIGHT, OP, GL_FRONT_RIGHT},
      {GL_BACK_RIGHT, OP, GL_BACK_RIGHT},            {GL_FRONT_AND_BACK, GL_INVALID_ENUM, GL_INVALID_ENUM},
      {GL_NONE, GL_INVALID_ENUM, GL_INVALID_ENUM},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.mode);
    for (auto [shape, expect] : {std::pair{single, row.single}, std::pair{stereoDouble, row.stereoDouble}}) {
      const OglResolvedBuffer r = vtOgl_resolveReadBuffer(row.mode, shape);
      if (isError(expect)) EXPECT_EQ(r.error, expect);
      else EXPECT_EQ(r.resolved, expect);
    }
  }
}

TEST_F(BufferSelectTest, SameResolvedBufferStoresTheModeWithoutNotifying) {
  SumPixelFormat format = defaultFormat();
  // Without a back buffer the initial resolved draw buffer is GL_FRONT_LEFT, which the first call
  // then repeats.
  format.doubleBuffer = 0;
  bind(format);
  vtOcm_glDrawBuffer(GL_FRONT_LEFT);
  EXPECT_THAT(taken(), IsEmpty()); // already the initial resolved buffer
  vtOcm_glDrawBuffer(GL_FRONT);
  // The requested mode and the resolved buffer are stored separately: GL_FRONT replaces the mode,
  // but it resolves to the same GL_FRONT_LEFT, so the device is not told.
  EXPECT_EQ(ogl->colorBuffer.drawBuffer, GLenum(GL_FRONT));
  EXPECT_EQ(ogl->colorBuffer.resolvedDrawBuffer, GLenum(GL_FRONT_LEFT));
  EXPECT_THAT(taken(), IsEmpty());
  vtOcm_glDrawBuffer(GL_BACK);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // The refused GL_BACK leaves the mode from the last accepted call in place.
  EXPECT_EQ(ogl->colorBuffer.drawBuffer, GLenum(GL_FRONT));
}

TEST_F(BufferSelectTest, FrontAndBackOnDoubleMonoResolvesToLeft) {
  vtOcm_glDrawBuffer(GL_FRONT_AND_BACK);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(ogl->colorBuffer.resolvedDrawBuffer, GLenum(GL_LEFT));
  EXPECT_EQ(ogl->colorBuffer.drawBuffer, GLenum(GL_FRONT_AND_BACK));
  // The resolved buffer went from the initial GL_BACK_LEFT to GL_LEFT, which is one change and so
  // one notification.
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_BUFFER_SELECT, 2)));
}

TEST_F(BufferSelectTest, ReadBufferNotifiesOnlyResolvedChanges) {
  vtOcm_glReadBuffer(GL_BACK_LEFT); // the initial resolved buffer
  vtOcm_glReadBuffer(GL_BACK);
  EXPECT_EQ(ogl->pixelMode.readBuffer, GLenum(GL_BACK));
  EXPECT_THAT(taken(), IsEmpty());
  // On a mono format GL_LEFT reads from the front left buffer, so this is the first call here that
  // moves the resolved buffer.
  vtOcm_glReadBuffer(GL_LEFT);
  EXPECT_EQ(ogl->pixelMode.resolvedReadBuffer, GLenum(GL_FRONT_LEFT));
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_BUFFER_SELECT, 3)));
  vtOcm_glReadBuffer(GL_FRONT_AND_BACK);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
}

// A pending colour buffer is made with colour bits only, before anything is
// stored; a failure leaves it pending and the state unchanged.
TEST_F(BufferSelectTest, PendingColourBuffersAreMadeWithoutAncillaryBits) {
  // Both modes take in the back left buffer on the default format: the draw mode resolves to
  // GL_LEFT, bits 0x3, and the read mode to GL_BACK_LEFT.
  for (auto [select, mode] : {std::pair{&vtOcm_glDrawBuffer, GLenum(GL_FRONT_AND_BACK)},
                              std::pair{&vtOcm_glReadBuffer, GLenum(GL_BACK)}}) {
    // A fresh bind resets the allocation log, so the request counts below start from zero for each
    // entry point.
    bind(defaultFormat());
    // The depth bit is there to show that selecting a colour buffer neither creates nor clears a
    // pending ancillary one.
    ocm->pendingBuffers = SUM_BUFFER_BACK_LEFT | SUM_BUFFER_DEPTH;
    buffer_alloc_double::setFailing(true);
    const std::vector<unsigned char> before = snapshot();
    select(mode);
    EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
    EXPECT_EQ(snapshot(), before);
    // The snapshot covers only the OglContext, so the pending mask in the OcmContext needs its own
    // check.
    EXPECT_EQ(ocm->pendingBuffers, SUM_BUFFER_BACK_LEFT | SUM_BUFFER_DEPTH);
    EXPECT_THAT(taken(), IsEmpty());

    buffer_alloc_double::setFailing(false);
    select(mode);
    EXPECT_EQ(takeError(), 0u);
    // Failed requests are logged too, so the failed attempt and the retry give two equal entries:
    // colour bit 0x2 for back left and no ancillary bits.
    EXPECT_THAT(buffer_alloc_double::requests(), ElementsAre(Req{0x2, 0}, Req{0x2, 0}));
    EXPECT_EQ(ocm->pendingBuffers, SUM_BUFFER_DEPTH);
    const std::vector<Notification> notices = taken();
    ASSERT_FALSE(notices.empty());
    // Only the first notice is compared because the rest differ: the draw mode also changes the
    // resolved buffer, while reading GL_BACK resolves to the initial one.
    EXPECT_EQ(notices.front(), device(SLOT_ANCILLARY_BUFFER_READY, 0));
    select(mode); // nothing pending any more
    EXPECT_EQ(buffer_alloc_double::requests().size(), 2u);
  }
}

TEST_F(BufferSelectTest, BothRefuseBetweenBeginAndEnd) {
  setInsideBegin(true);
  vtOcm_glDrawBuffer(GL_FRONT);
  // Taking the error here clears it, so the next check can only see what glReadBuffer recorded.
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glReadBuffer(GL_FRONT);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(ogl->colorBuffer.drawBuffer, GLenum(GL_BACK));
  EXPECT_EQ(ogl->pixelMode.readBuffer, GLenum(GL_BACK));
}

} // namespace
} // namespace fragment_test

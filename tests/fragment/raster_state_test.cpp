// Point, line and polygon state.
#include "fragment/fragment_fixture.h"
#include "dsm_pixel_buffer.h"
#include "ogl/ogl_raster_state.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace fragment_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using RasterStateTest = FragmentTest;

// Drives the point, line and polygon state calls and checks the error code, the value kept in the
// context and the notices sent to the device and the pipeline. A refused call must leave values
// and notices alone. Setting a value that is already stored sends nothing either, except for a
// polygon stipple, which notifies even when unchanged. taken() hands over the notices gathered
// since it was last called, so the order of calls and checks matters.
TEST_F(RasterStateTest, SizesAboveZeroOnlyAndNotClamped) {
  // NaN compares false with everything, so a check written as "size <= 0" would let it through;
  // the size has to be accepted on "size > 0" instead. Negative zero equals zero and is refused
  // with it.
  for (float bad : {0.0f, -0.0f, -1.0f, std::nanf("")}) {
    SCOPED_TRACE(bad);
    vtOcm_glPointSize(bad);
    EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
    vtOcm_glLineWidth(bad);
    EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  }
  EXPECT_EQ(ogl->point.pointSize, 1.0f);
  EXPECT_EQ(ogl->line.lineWidth, 1.0f);
  EXPECT_THAT(taken(), IsEmpty());
  vtOcm_glPointSize(1000);
  vtOcm_glLineWidth(0.25f);
  EXPECT_EQ(ogl->point.pointSize, 1000.0f);
  EXPECT_EQ(ogl->line.lineWidth, 0.25f);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_RASTER, 6), device(SLOT_RASTER, 3)));
  vtOcm_glPointSize(1000);
  EXPECT_THAT(taken(), IsEmpty());
}

TEST_F(RasterStateTest, LineStippleFactorClampedTo1Through255) {
  const std::pair<GLint, int32_t> cases[] = {{0, 1}, {300, 255}, {-7, 1}, {255, 255}, {9, 9}};
  for (auto [factor, stored] : cases) {
    SCOPED_TRACE(factor);
    vtOcm_glLineStipple(factor, 0x0F0F);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(ogl->line.lineStippleRepeat, stored);
    EXPECT_EQ(ogl->line.lineStipplePattern, 0x0F0F);
  }
  // Drops the notices of the loop above, so that the next two checks see just their own call.
  taken();
  vtOcm_glLineStipple(9, 0x0F0F); // stored factor and pattern
  EXPECT_THAT(taken(), IsEmpty());
  vtOcm_glLineStipple(9, 0x0F0E);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_RASTER, 4)));
}

TEST_F(RasterStateTest, PolygonModeNotifiesDeviceThenPipelineOnce) {
  vtOcm_glPolygonMode(GL_FRONT, GL_LINE);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_RASTER, 7), pipeline(70)));
  // Both faces are named and the front already holds GL_LINE, yet one device and one pipeline
  // notice are expected, not a pair per face.
  vtOcm_glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); // only the back entry changes
  EXPECT_THAT(ogl->polygon.polygonMode, ElementsAre(GL_LINE, GL_LINE));
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_RASTER, 7), pipeline(70)));
  vtOcm_glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  EXPECT_THAT(taken(), IsEmpty());

  // GL_POINT, GL_LINE and GL_FILL are consecutive values, so adding 3 gives the first value past
  // the valid modes.
  vtOcm_glPolygonMode(GL_FRONT, GL_POINT + 3);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glPolygonMode(GL_LEFT, GL_LINE); // the face is tested first
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOgl_setPolygonMode(GL_LEFT, GL_POINT); // the raw setter ignores another face
  EXPECT_THAT(ogl->polygon.polygonMode, ElementsAre(GL_LINE, GL_LINE));
  EXPECT_THAT(taken(), IsEmpty());
}

TEST_F(RasterStateTest, CullingAndFacingGoToThePipeline) {
  vtOcm_glCullFace(GL_FRONT_AND_BACK);
  vtOcm_glFrontFace(GL_CW);
  vtOcm_glPolygonOffset(1.5f, 2);
  EXPECT_EQ(ogl->polygon.cullFaceMode, GLenum(GL_FRONT_AND_BACK));
  EXPECT_EQ(ogl->polygon.frontFace, GLenum(GL_CW));
  EXPECT_EQ(ogl->polygon.polygonOffsetFactor, 1.5f);
  EXPECT_EQ(ogl->polygon.polygonOffsetUnits, 2.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(31), pipeline(37), device(SLOT_RASTER, 8)));
  vtOcm_glCullFace(GL_LEFT);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glFrontFace(GL_FRONT);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // Inside a begin/end pair the call is refused before it stores anything, so the factor is still
  // 1.5 below.
  setInsideBegin(true);
  vtOcm_glPolygonOffset(0, 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(ogl->polygon.polygonOffsetFactor, 1.5f);
}

// The device's store sees both descriptions and what it writes into the
// scratch buffer is what gets stored.
DsmPixelBuffer seenSource{}, seenDestination{};
// Copies both descriptions by value, so the test can look at them after the call has returned. The
// 128 bytes are 32 rows of 32 one-bit pixels, 4 bytes a row.
void invertingStore(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  seenSource = *source;
  seenDestination = *destination;
  auto *in = static_cast<const GLubyte *>(source->data);
  auto *out = static_cast<GLubyte *>(destination->data);
  for (int i = 0; i < 128; ++i) out[i] = GLubyte(~in[i]);
}

TEST_F(RasterStateTest, PolygonStippleStoresWhatTheDeviceUnpacksAndAlwaysNotifies) {
  GLubyte mask[128], inverted[128];
  for (int i = 0; i < 128; ++i) {
    // Since 7 is odd, the 128 values are all different modulo 256, so a byte stored in the wrong
    // place shows up in the comparison.
    mask[i] = GLubyte(i * 7 + 3);
    inverted[i] = GLubyte(~mask[i]);
  }
  // The recording store leaves the scratch alone: the bytes arrive unchanged.
  vtOcm_glPolygonStipple(mask);
  EXPECT_EQ(std::memcmp(ogl->polygonStipple.polygonStipple, mask, sizeof mask), 0);
  std::vector<Notification> notices = taken();
  ASSERT_EQ(notices.size(), 2u);
  // Just the slot of the store notice is compared, while the raster notice after it is compared
  // whole.
  EXPECT_EQ(notices[0].slot, SLOT_STORE_POLYGON_STIPPLE);
  EXPECT_EQ(notices[1], device(SLOT_RASTER, 12));

  // This takes the place of the recording store, so the store notice is gone from the lists below
  // and the raster notice stands alone.
  dsm.storePolygonStipple = &invertingStore;
  // The second round stores the same bytes again and must still notify: there is no shortcut for
  // an unchanged stipple.
  for (int round = 0; round < 2; ++round) {
    vtOcm_glPolygonStipple(mask);
    EXPECT_EQ(std::memcmp(ogl->polygonStipple.polygonStipple, inverted, sizeof inverted), 0);
    EXPECT_THAT(taken(), ElementsAre(device(SLOT_RASTER, 12)));
  }
  EXPECT_EQ(seenSource.data, static_cast<void *>(mask));
  EXPECT_EQ(seenSource.width, 32);
  EXPECT_EQ(seenSource.height, 32);
  EXPECT_EQ(seenSource.format, uint32_t(GL_COLOR_INDEX));
  EXPECT_EQ(seenSource.type, uint32_t(GL_BITMAP));
  EXPECT_EQ(seenDestination.bytesPerPixel, 1);
  EXPECT_EQ(seenDestination.rowBytes, 4);
  EXPECT_EQ(seenDestination.sourceX, 0);
  EXPECT_EQ(seenDestination.sourceY, 0);
  EXPECT_EQ(seenDestination.type, uint32_t(GL_BITMAP));
}

TEST_F(RasterStateTest, NullStippleIsNeverHandedOn) {
  const std::vector<unsigned char> before = snapshot();
  vtOcm_glPolygonStipple(nullptr);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(snapshot(), before);
  EXPECT_THAT(taken(), IsEmpty());
}

} // namespace
} // namespace fragment_test

// The pixel-operation workers: pending validation before the device's pixel
// operation and none otherwise, arguments passed on unchanged, and the
// drawing commands reaching the device through them.
#include "real_stages_fixture.h"

#include "ogl/ogl_pixel_ops.h"
#include "pcm/pcm_pixel_workers.h"

#include <functional>

namespace {

// What the device's pixel slot saw: its name, its arguments as doubles or
// addresses, and whether validation was still pending at the call.
struct PixelCall {
  std::string name;
  // Doubles hold integers, floats and addresses alike, so one comparison of vectors checks every
  // argument and its place.
  std::vector<double> args;
  uint32_t validatePendingAtCall;
};
// The device slots are plain functions without a context argument, so they reach the running
// fixture through this pointer. It is valid only between SetUp and TearDown of PixelSlotsTest.
std::vector<PixelCall> *calls = nullptr;

uint32_t pendingNow() { return vtGlob_currentRecord()->pcmContext->validatePending; }
// A double represents whole numbers exactly up to 2^53, which covers usual user-space addresses.
// Both sides of a comparison go through this same conversion.
double address(const void *p) { return double(reinterpret_cast<uintptr_t>(p)); }

void bitmapSlot(GLsizei w, GLsizei h, GLfloat xo, GLfloat yo, GLfloat xm, GLfloat ym, const GLubyte *bits) {
  // Integers need the explicit conversion, as braces reject narrowing from int to double; floats
  // widen by themselves. The pending word is read during the call, because afterwards it could no
  // longer show the order of events.
  calls->push_back({"bitmap", {double(w), double(h), xo, yo, xm, ym, address(bits)}, pendingNow()});
}
void copyPixelsSlot(GLint x, GLint y, GLsizei w, GLsizei h, GLenum type) {
  calls->push_back({"copyPixels", {double(x), double(y), double(w), double(h), double(type)}, pendingNow()});
}
void drawPixelsSlot(GLsizei w, GLsizei h, GLenum format, GLenum type, const void *pixels) {
  calls->push_back({"drawPixels", {double(w), double(h), double(format), double(type), address(pixels)}, pendingNow()});
}
void readPixelsSlot(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *pixels) {
  calls->push_back({"readPixels",
                    {double(x), double(y), double(w), double(h), double(format), double(type), address(pixels)},
                    pendingNow()});
}

// Only the address matters, as the slots neither read nor write the pixels.
uint8_t image[64];

// One worker, called with distinct arguments, and what its slot must see.
struct WorkerCase {
  // Used as the test name and also compared with the name the slot recorded, so it must match the
  // slot's string exactly.
  const char *name;
  std::function<void()> call;
  std::vector<double> args;
};
void PrintTo(const WorkerCase &c, std::ostream *out) { *out << c.name; }

// The arguments of a row differ from each other, so two that were swapped on the way would be
// noticed. Negative coordinates must arrive with their sign.
const WorkerCase kWorkers[] = {
    {"bitmap", [] { vtPcm_bitmap(3, 4, 0.5f, 1.5f, 8.0f, -2.0f, image); },
     {3, 4, 0.5, 1.5, 8, -2, address(image)}},
    {"copyPixels", [] { vtPcm_copyPixels(-1, 2, 30, 40, GL_DEPTH); }, {-1, 2, 30, 40, double(GL_DEPTH)}},
    {"drawPixels", [] { vtPcm_drawPixels(5, 6, GL_RGBA, GL_UNSIGNED_SHORT, image); },
     {5, 6, double(GL_RGBA), double(GL_UNSIGNED_SHORT), address(image)}},
    {"readPixels", [] { vtPcm_readPixels(7, -8, 9, 10, GL_DEPTH_COMPONENT, GL_FLOAT, image); },
     {7, -8, 9, 10, double(GL_DEPTH_COMPONENT), double(GL_FLOAT), address(image)}},
};

class PixelSlotsTest : public RealStagesTest {
 protected:
  // The slots are replaced after the base SetUp has prepared the device, before any worker is
  // called.
  void SetUp() override {
    RealStagesTest::SetUp();
    device.slots.bitmap = &bitmapSlot;
    device.slots.copyPixels = &copyPixelsSlot;
    device.slots.drawPixels = &drawPixelsSlot;
    device.slots.readPixels = &readPixelsSlot;
    calls = &recorded;
  }
  void TearDown() override {
    calls = nullptr;
    RealStagesTest::TearDown();
  }
  std::vector<PixelCall> recorded;
};

class PixelWorkerTest : public PixelSlotsTest, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(PixelWorkerTest, ValidatesOnlyWhenSomethingIsPending) {
  const WorkerCase &c = GetParam();
  // Without pending work at the start, the first call could not show that validation happens.
  ASSERT_NE(pcm().validatePending, 0u) << "the context starts with everything dirty";
  c.call();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].name, c.name);
  EXPECT_EQ(recorded[0].args, c.args);
  EXPECT_EQ(recorded[0].validatePendingAtCall, 0u) << "validated before the device call";
  EXPECT_EQ(pcm().attributeDirty, 0u);

  // Nothing pending: a dirty word stays as it is.
  pcm().attributeDirty = 0x80;
  c.call();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].args, c.args);
  EXPECT_EQ(pcm().attributeDirty, 0x80u) << "no validation ran";
}

// A vertex buffered inside an open primitive must survive the call: flushing belongs to the
// callers of the workers.
TEST_P(PixelWorkerTest, LeavesTheVertexBufferAlone) {
  vtPcm_glBegin(GL_POINTS);
  vtPcm_glVertex2f(1, 2);
  GetParam().call();
  EXPECT_EQ(buffer().vertexCount, 1u) << "not flushed";
  vtPcm_glEnd();
}

INSTANTIATE_TEST_SUITE_P(Workers, PixelWorkerTest, ::testing::ValuesIn(kWorkers),
                         [](const ::testing::TestParamInfo<WorkerCase> &info) { return info.param.name; });

TEST_F(PixelSlotsTest, DrawingCommandsReachTheDeviceThroughTheWorkers) {
  // OpenGL ignores glBitmap while the raster position is invalid, so it has to be marked valid
  // first.
  ogl().current.currentRasterPositionValid = 1;
  vtOcm_glBitmap(2, 2, 0, 0, 1.5f, 0, image);
  vtOcm_glReadPixels(1, 2, 3, 4, GL_RGBA, GL_UNSIGNED_BYTE, image);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].name, "bitmap");
  EXPECT_EQ(recorded[0].validatePendingAtCall, 0u);
  EXPECT_EQ(recorded[1].name, "readPixels");
  // Argument 4 is the format, after x, y, width and height.
  EXPECT_EQ(recorded[1].args[4], double(GL_RGBA));
  EXPECT_EQ(ogl().current.currentRasterPosition[0], 1.5f) << "glBitmap moves the raster position after";
  EXPECT_EQ(takeError(), 0u);
}

} // namespace

// The OpenGL set-up on the render thread: pixel format, depth values and
// projection, stipple tables, vendor look-ups, the window update.
#include "heidi_fixture.h"

#include "varn_stipples.h"

namespace {

// Creates devices on a GL layer that records its calls, then compares the device's fields and the
// recorded calls with what set-up should produce. Creating a device already runs the initial GL
// set-up, so tests of that stage look at the first recorded call of a kind. Binding it to a window
// then stores the size and the "Buffer Depth" option and runs the window update, whose effects are
// read from the latest calls and the last matrix. The record is shared by the devices of a test
// and is cleared before each test.
TEST_F(HeidiDeviceTest, FastPixelPathFollowsTheFormatsColourBits) {
  for (auto [bits, noFast] : {std::pair{16, 0}, {32, 0}, {24, 1}, {8, 1}}) {
    recordingGl_reset();
    // Must follow the reset, which would wipe it, and precede make(), which reads the format while
    // creating the device.
    recordingGl().colorBits = bits;
    VarnDevice *d = make();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->noFastPixelPath, noFast) << bits;
  }
}

TEST_F(HeidiDeviceTest, PixelFormatFailureShowsItsBoxAndStillMakesAContext) {
  win32_setKernelRoute(nullptr); // no format can be described or chosen
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(newBoxes(), 1);
  EXPECT_STREQ(win32_lastMessageBoxText(), "ChoosePixelFormat failed");
  // The failure is reported but does not stop set-up: the device exists and still has a context.
  EXPECT_NE(d->glContext, nullptr);
}

// One "Buffer Depth" option and the state expected after the update. For n usable bits maxDepth is
// 2^n - 1 and depthScale its reciprocal, so 16 bits give 65535 and 1/65535. Depths 0 and 1 mean no
// depth test and a scale of 0.
struct DepthCase {
  int option;
  int bufferDepth;
  float depthScale;
  double maxDepth;
  bool depthTest;
};
// GoogleTest finds this by argument type and prints the option in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const DepthCase &c, std::ostream *out) { *out << "option " << c.option; }

class DepthTable : public HeidiDeviceTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthTable, BufferDepthGivesScaleRangeAndTest) {
  const DepthCase &c = GetParam();
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  bind(d, 100, 50, c.option);
  EXPECT_EQ(d->bufferDepth, c.bufferDepth);
  EXPECT_FLOAT_EQ(d->depthScale, c.depthScale);
  // For depths 0 and 1 the 0.0 in the table is not compared, since maxDepth has no use without a
  // depth range.
  if (c.bufferDepth > 1) {
    EXPECT_EQ(d->maxDepth, c.maxDepth);
  }
  EXPECT_EQ(d->depthTestOn, c.depthTest ? 1 : 0);
  const std::vector<float> &m = recordingGl().lastMatrix;
  ASSERT_EQ(m.size(), 16u);
  // Column by column, as OpenGL stores it: scales on the diagonal, translation in the last four.
  // For width 100, x = 0 maps to -1 and x = 100 to 2 - 1 = 1. With depth on, z = maxDepth maps to
  // 1; with it off, z is flattened to 0.
  const float expected[16] = {2.0f / 100, 0, 0, 0, 0, 2.0f / 50, 0, 0, 0, 0, c.depthTest ? c.depthScale : 0.0f, 0,
                              -1, -1, 0, 1};
  for (int k = 0; k < 16; ++k)
    EXPECT_FLOAT_EQ(m[k], expected[k]) << k;
  // Searching from the newest call backwards finds the final switch, so the update must end with
  // the depth test and not some other capability.
  auto last = recordingGl().calls.rbegin();
  while (last->name != "glEnable" && last->name != "glDisable")
    ++last;
  EXPECT_EQ(last->name, c.depthTest ? "glEnable" : "glDisable");
  EXPECT_EQ(last->args[0], double(GL_DEPTH_TEST));
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTable,
                         ::testing::Values(DepthCase{24, 24, 1.0f / 16777215.0f, 16777215.0, true},
                                           DepthCase{16, 16, 1.0f / 65535.0f, 65535.0, true},
                                           DepthCase{1, 1, 0.0f, 0.0, false}, DepthCase{0, 0, 0.0f, 0.0, false},
                                           // beyond 30 bits the range no longer fits a signed word
                                           DepthCase{40, 30, 1.0f / 1073741823.0f, 1073741823.0, true}));

TEST_F(HeidiDeviceTest, ProbeRunsBeforeAnyDepthIsApplied) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  // Init's own depth set-up reads "Buffer Depth" (24) but bufferDepth stays 0
  // until the first update, so the projection has no depth yet.
  EXPECT_EQ(d->maxDepth, 16777215.0);
  // No bind() here: this is the state between creation and the first window update.
  EXPECT_EQ(d->bufferDepth, 0);
  EXPECT_EQ(d->depthTestOn, 0);
  EXPECT_EQ(recordingGl().lastMatrix[10], 0.0f);
}

TEST_F(HeidiDeviceTest, StippleTables) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  const VarnLineStipple lines[9] = {{1, 0xFFFF}, {2, 0x1F1F}, {2, 0x3333}, {2, 0x31FF}, {2, 0x367F},
                                    {2, 0x6DBF}, {2, 0x1FFF}, {9, 0x77FF}, {9, 0x6DFF}};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(d->lineStipples[k].factor, lines[k].factor) << k;
    EXPECT_EQ(d->lineStipples[k].pattern, lines[k].pattern) << k;
  }
  for (int k : {0, 17, 63, 64, 65, 72})
    for (int r = 0; r < 32; ++r) {
      // A face pattern has eight rows of eight pixels, while a GL stipple mask has 32 rows of 32.
      // Row r takes byte r % 8, so row 9 uses byte 1, and repeats it four times across: 0x81
      // becomes 0x81818181.
      uint8_t b = d->face_patterns[k][r % 8];
      EXPECT_EQ(d->faceStipples[k][r], uint32_t(b) << 24 | uint32_t(b) << 16 | uint32_t(b) << 8 | b) << k << "," << r;
    }
  // Init loads the solid mask and leaves stippling off.
  std::vector<GlCall> masks = recordingGl_callsOf("glPolygonStipple");
  ASSERT_FALSE(masks.empty());
  EXPECT_EQ(masks[0].args, (std::vector<double>{255, 255, 255, 255}));
  EXPECT_EQ(recordingGl_callsOf("glLineStipple")[0].args, (std::vector<double>{1, 0xFFFF}));
}

TEST_F(HeidiDeviceTest, VendorFunctionsAreLookedUpInOrder) {
  ASSERT_NE(make(), nullptr);
  // Comparing the whole list fixes the order and also fails on a missing, extra or repeated
  // look-up.
  EXPECT_EQ(recordingGl().procNames,
            (std::vector<std::string>{"glCreateSurfaceVTEXT", "glSaveSurfaceVTEXT", "glRestoreSurfaceVTEXT",
                                      "glFreeSurfaceVTEXT", "glGetHardwareBufferVTEXT"}));
}

TEST_F(HeidiDeviceTest, VideoDriverInfoErrorIsShownForTheFirstDeviceOnly) {
  registry_.reset();
  registry_ = std::make_unique<lark_test::TempRegistry>(""); // no device map
  ASSERT_NE(make(), nullptr);
  EXPECT_EQ(newBoxes(), 1);
  EXPECT_STREQ(win32_lastMessageBoxText(), "The system cannot find the file specified.\r\n");
  // The registry still has no device map, so an unchanged box count shows that the error is tied
  // to the first device and not to the look-up succeeding.
  ASSERT_NE(make(), nullptr);
  EXPECT_EQ(newBoxes(), 1);
}

TEST_F(HeidiDeviceTest, WindowUpdateFreesSurfacesOnlyWhenTheSizeChanges) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  bind(d, 100, 80);
  // Made-up addresses that serve as identities to compare; the test never reads through them.
  void *color = reinterpret_cast<void *>(0x10), *depth = reinterpret_cast<void *>(0x20);
  d->colorSurface = color;
  d->depthSurface = depth;
  d->cachedTextureId = 5;
  d->bind_window(); // same size
  EXPECT_EQ(d->colorSurface, color);
  EXPECT_EQ(d->depthSurface, depth);
  EXPECT_TRUE(recordingGl().freedSurfaces.empty());
  EXPECT_EQ(d->cachedTextureId, 0) << "every update forgets the texture";

  d->current_renderer_options.set_window_size(120, 60);
  d->user_options.find(HT_String("Fast Readback"))->set(0); // not the table the update reads
  d->options.find(HT_String("Fast Readback"))->set(0);
  d->bind_window();
  // Colour is released before depth, and both pointers are then cleared so that the next resize
  // cannot free them again.
  EXPECT_EQ(recordingGl().freedSurfaces, (std::vector<void *>{color, depth}));
  EXPECT_EQ(d->colorSurface, nullptr);
  EXPECT_EQ(d->depthSurface, nullptr);
  EXPECT_FLOAT_EQ(d->scaleX, 2.0f / 120);
  EXPECT_FLOAT_EQ(d->scaleY, 2.0f / 60);
  EXPECT_EQ(d->fastReadback, 0);
  EXPECT_EQ(recordingGl_callsOf("glViewport").back().args, (std::vector<double>{0, 0, 120, 60}));

  // Only the surface that exists is freed.
  d->depthSurface = depth;
  d->current_renderer_options.set_window_size(30, 30);
  d->bind_window();
  // The list keeps growing: two surfaces from the earlier resize plus this one. The null colour
  // surface adds no entry.
  EXPECT_EQ(recordingGl().freedSurfaces.size(), 3u);
  EXPECT_EQ(recordingGl().freedSurfaces.back(), depth);
}

TEST_F(HeidiDeviceTest, InitialGlState) {
  VarnDevice *d = make();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(recordingGl_callsOf("glClearColor")[0].args, (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(recordingGl_callsOf("glDepthFunc")[0].args[0], double(GL_LEQUAL));
  EXPECT_EQ(recordingGl_callsOf("glShadeModel")[0].args[0], double(GL_FLAT));
  std::vector<GlCall> buffers = recordingGl_callsOf("glDrawBuffer");
  ASSERT_EQ(buffers.size(), 2u);
  // Drawing first goes to front and back together, so that one clear covers both, and then to the
  // back buffer alone.
  EXPECT_EQ(buffers[0].args[0], double(GL_FRONT_AND_BACK));
  EXPECT_EQ(buffers[1].args[0], double(GL_BACK));
  // Both colour buffers and the depth buffer start cleared.
  EXPECT_EQ(recordingGl_callsOf("glClear")[0].args[0], double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
  EXPECT_EQ(recordingGl_callsOf("glTexEnvi")[0].args[2], double(GL_MODULATE));
  // Zero is not a width OpenGL accepts, so it cannot be mistaken for one already set.
  EXPECT_EQ(d->cachedLineWidth, 0);
  EXPECT_EQ(d->cachedShadeModel, GLenum(GL_FLAT));
  EXPECT_EQ(d->cachedColor, kNoColor);
}

} // namespace

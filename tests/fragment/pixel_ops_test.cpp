// Rectangles, bitmaps, the pixel operations' error orders, render modes,
// lazy depth and stencil buffers, and the raster feedback item.
#include "fragment/fragment_fixture.h"
#include "ocm_context.h"
#include "ogl/ogl_feedback.h"
#include "ogl/ogl_pixel_ops.h"

#include <gmock/gmock.h>

#include <GL/glext.h>
#include <functional>

namespace fragment_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using PixelOpsTest = FragmentTest;
using Req = buffer_alloc_double::Request;

// Builds the complete call list expected from one rectangle. The corners go around the outline, so
// 0.5, 1, 2, 3 becomes (0.5,1), (2,1), (2,3), (0.5,3); since callers compare whole lists, a
// different winding or starting corner fails.
std::vector<DispatchCall> rectCalls(const char *vertex, double x1, double y1, double x2, double y2) {
  return {call("glBegin", {GL_POLYGON}), call(vertex, {x1, y1}), call(vertex, {x2, y1}), call(vertex, {x2, y2}),
          call(vertex, {x1, y2}), call("glEnd")};
}

TEST_F(PixelOpsTest, RectanglesIssueTheirPolygonThroughTheDispatch) {
  const GLdouble d[4] = {0.5, 1, 2, 3};
  const GLfloat f[4] = {0, 0, 1, 2};
  // 16777217 is 2^24 + 1. A path that took the corner through a float would issue 16777216 and
  // fail the comparison, while the doubles used for the expected values hold every 32-bit integer
  // exactly.
  const GLint i[4] = {-3, 4, 16777217, 9}; // an integer no float holds
  const GLshort s[4] = {-1, -2, 300, 400};
  struct Case {
    // The vector forms get the same array twice, with the second corner starting two elements in,
    // so each pair of rows must yield identical calls.
    std::function<void()> call;
    const char *vertex;
    double x1, y1, x2, y2;
  } cases[] = {
      {[&] { vtOcm_glRectd(d[0], d[1], d[2], d[3]); }, "glVertex2d", 0.5, 1, 2, 3},
      {[&] { vtOcm_glRectdv(d, d + 2); }, "glVertex2d", 0.5, 1, 2, 3},
      {[&] { vtOcm_glRectf(f[0], f[1], f[2], f[3]); }, "glVertex2f", 0, 0, 1, 2},
      {[&] { vtOcm_glRectfv(f, f + 2); }, "glVertex2f", 0, 0, 1, 2},
      {[&] { vtOcm_glRecti(i[0], i[1], i[2], i[3]); }, "glVertex2i", -3, 4, 16777217, 9},
      {[&] { vtOcm_glRectiv(i, i + 2); }, "glVertex2i", -3, 4, 16777217, 9},
      {[&] { vtOcm_glRects(s[0], s[1], s[2], s[3]); }, "glVertex2s", -1, -2, 300, 400},
      {[&] { vtOcm_glRectsv(s, s + 2); }, "glVertex2s", -1, -2, 300, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.vertex);
    c.call();
    // Compares the whole list, so dispatched() has to hand over just the calls made since the
    // previous round; leftovers from an earlier row would fail here.
    EXPECT_EQ(dispatched(), rectCalls(c.vertex, c.x1, c.y1, c.x2, c.y2));
  }
  // Between glBegin and glEnd a rectangle must be refused before its own glBegin goes out, hence
  // both the error and the empty call list.
  setInsideBegin(true);
  vtOcm_glRectf(0, 0, 1, 1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_THAT(dispatched(), IsEmpty());
}

TEST_F(PixelOpsTest, BitmapMovesTheRasterPositionInEveryRenderMode) {
  GLfloat feedback[16];
  // Set up while the context is still in render mode, because GL refuses glFeedbackBuffer in
  // feedback mode. The loop then writes renderMode directly instead of going through glRenderMode.
  vtOcm_glFeedbackBuffer(16, GL_2D, feedback);
  const GLubyte bits[4] = {0xFF, 0, 0xFF, 0};
  struct Case {
    GLenum mode;
    GLsizei width;
    const GLubyte *bitmap;
    bool draws;
  } cases[] = {
      {GL_RENDER, 2, bits, true},  {GL_RENDER, 0, nullptr, false}, {GL_RENDER, 2, nullptr, false},
      {GL_SELECT, 2, bits, false}, {GL_FEEDBACK, 0, nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.mode << " width " << c.width);
    ogl->renderMode = c.mode;
    // Rewinds the write pointer so that the item of the feedback row starts at feedback[0] and the
    // distance checked below is the length of that one item.
    ogl->feedbackWritePointer = feedback;
    // The previous row has moved the position, so x, y and z are set anew. The move adds (5,
    // -1.5): 10 becomes 15 and 20 becomes 18.5, while z and w stay as they were.
    ogl->current.currentRasterPosition[0] = 10;
    ogl->current.currentRasterPosition[1] = 20;
    ogl->current.currentRasterPosition[2] = 0.5f;
    taken();
    vtOcm_glBitmap(c.width, 2, 0, 0, 5, -1.5f, c.bitmap);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_THAT(ogl->current.currentRasterPosition, ElementsAre(15, 18.5f, 0.5f, 1));
    // Only a render-mode bitmap with a width and a non-null pointer reaches the device, and its
    // notification carries the width. The other rows move the position silently.
    const std::vector<Notification> expected =
        c.draws ? std::vector<Notification>{device(SLOT_BITMAP, uint64_t(c.width))} : std::vector<Notification>{};
    EXPECT_EQ(taken(), expected);
    if (c.mode == GL_FEEDBACK) {
      // A GL_2D item is the token plus x and y, three floats. The values are 10 and 20, not 15 and
      // 18.5, so the item has to be written before the position moves.
      EXPECT_EQ(ogl->feedbackWritePointer - feedback, 3);
      EXPECT_THAT(std::vector<float>(feedback, feedback + 3), ElementsAre(float(GL_BITMAP_TOKEN), 10, 20));
    }
  }
}

TEST_F(PixelOpsTest, BitmapWithInvalidPositionOrNegativeSizeDoesNothing) {
  // With an invalid raster position the call is dropped without an error, and the position must
  // not advance either.
  ogl->current.currentRasterPositionValid = 0;
  vtOcm_glBitmap(8, 8, 0, 0, 5, 5, nullptr);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_THAT(ogl->current.currentRasterPosition, ElementsAre(0, 0, 0, 1));
  ogl->current.currentRasterPositionValid = 1;
  // Each negative size is paired with a zero in the other dimension. If the zero-size shortcut ran
  // before the sign test, these calls would pass without an error.
  vtOcm_glBitmap(-1, 0, 0, 0, 5, 5, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  vtOcm_glBitmap(0, -1, 0, 0, 5, 5, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  EXPECT_THAT(ogl->current.currentRasterPosition, ElementsAre(0, 0, 0, 1));
  EXPECT_THAT(taken(), IsEmpty());
}

struct ReadCase {
  bool rgba;
  GLsizei width;
  GLenum format, type;
  uint32_t error; // 0: read
};

// Rows with more than one fault fix the order of the tests. GL_RGB with GL_BITMAP gives
// GL_INVALID_OPERATION in RGBA mode but GL_INVALID_ENUM in colour-index mode, so the mode is
// tested before the pairing of format and type.
TEST_F(PixelOpsTest, ReadPixelsErrorLadder) {
  const ReadCase cases[] = {
      {true, 0, 0x1234, 0x1234, 0},                                // zero size before anything else
      {true, -1, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
      {true, 4, 0x1234, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
      {true, 4, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_OPERATION},
      {false, 4, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 0},
      {false, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0},                  // colour formats in both modes
      {true, 4, GL_BGRA_EXT, GL_FLOAT, 0},
      {true, 4, GL_RGBA, 0x1407, GL_INVALID_ENUM},
      {true, 4, GL_STENCIL_INDEX, GL_BITMAP, GL_INVALID_OPERATION},
      {true, 4, GL_RGB, GL_BITMAP, GL_INVALID_OPERATION},          // the colour-mode test comes first
      {false, 4, GL_RGB, GL_BITMAP, GL_INVALID_ENUM},
      {false, 4, GL_STENCIL_INDEX, GL_BITMAP, 0},
  };
  GLubyte pixels[64];
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rgba << " " << std::hex << c.format << " " << c.type);
    // The colour mode belongs to the pixel format, so each row binds a context of its own rather
    // than switching a flag on a shared one.
    SumPixelFormat format = defaultFormat();
    format.rgba = c.rgba;
    bind(format);
    vtOcm_glReadPixels(0, 0, c.width, 2, c.format, c.type, pixels);
    EXPECT_EQ(takeError(), c.error);
    // Error 0 alone does not mean a read: the zero-width row succeeds with nonsense enums and must
    // still leave the device untouched.
    const bool reads = c.error == 0 && c.width != 0;
    const std::vector<Notification> expected =
        reads ? std::vector<Notification>{device(SLOT_READ_PIXELS, 0)} : std::vector<Notification>{};
    EXPECT_EQ(taken(), expected);
  }
}

TEST_F(PixelOpsTest, ReadPixelsOfMissingAncillaryBuffersIsRefused) {
  SumPixelFormat format = defaultFormat();
  format.depthBits = format.stencilBits = 0;
  bind(format);
  GLubyte pixels[16];
  for (GLenum f : {GL_DEPTH_COMPONENT, GL_STENCIL_INDEX}) {
    vtOcm_glReadPixels(0, 0, 1, 1, f, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  }
  // Copying depth and drawing stencil need the buffer just as reading does. Drawing depth is the
  // exception and goes through to the device.
  vtOcm_glCopyPixels(0, 0, 1, 1, GL_DEPTH);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glDrawPixels(1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, pixels); // accepted without a depth buffer
  EXPECT_EQ(takeError(), 0u);
  // Nothing has been drained since the bind, so this list covers all five calls above: four
  // refused ones left no trace and only the depth draw arrived.
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_DRAW_PIXELS, 1)));
}

TEST_F(PixelOpsTest, DrawAndCopyPixelsErrorOrders) {
  GLubyte pixels[16];
  struct Case {
    bool rgba;
    std::function<void(GLubyte *)> call;
    uint32_t error;
  } cases[] = {
      {true, [](GLubyte *p) { vtOcm_glDrawPixels(0, 10, 0x1234, 0x1234, p); }, 0},
      {true, [](GLubyte *p) { vtOcm_glDrawPixels(-1, 10, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {false, [](GLubyte *p) { vtOcm_glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_BYTE, p); }, GL_INVALID_OPERATION},
      {true, [](GLubyte *p) { vtOcm_glDrawPixels(1, 1, GL_RGBA, GL_BITMAP, p); }, GL_INVALID_ENUM},
      {true, [](GLubyte *p) { vtOcm_glDrawPixels(1, 1, GL_COLOR_INDEX, GL_BITMAP, p); }, 0},
      {true, [](GLubyte *p) { vtOcm_glDrawPixels(1, 1, 0x1234, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {true, [](GLubyte *) { vtOcm_glCopyPixels(0, 0, 1, 1, 0x1803); }, GL_INVALID_ENUM},
      {true, [](GLubyte *) { vtOcm_glCopyPixels(0, 0, 0, -1, 0x1803); }, GL_INVALID_VALUE},
      {true, [](GLubyte *) { vtOcm_glCopyPixels(0, 0, 0, 1, 0x1803); }, 0},
  };
  for (const Case &c : cases) {
    SumPixelFormat format = defaultFormat();
    format.rgba = c.rgba;
    bind(format);
    c.call(pixels);
    EXPECT_EQ(takeError(), c.error);
  }
}

// The feedback item of a raster position: 2, 3, 3 + k, 7 + k or 8 + k
// values after the token (k = 4 in RGBA mode, 1 in colour-index mode).
TEST_F(PixelOpsTest, RasterFeedbackValueCounts) {
  // The values column excludes the token. GL_3D_COLOR_TEXTURE in RGBA mode has 3 coordinates, 4
  // colour and 4 texture values, 11 in all; colour-index mode replaces the 4 colour values with
  // one index, giving 8.
  struct Case {
    GLenum type;
    bool rgba;
    int values;
  } cases[] = {
      {GL_2D, true, 2},           {GL_3D, true, 3},           {GL_3D_COLOR, true, 7},
      {GL_3D_COLOR, false, 4},    {GL_3D_COLOR_TEXTURE, true, 11}, {GL_3D_COLOR_TEXTURE, false, 8},
      {GL_4D_COLOR_TEXTURE, true, 12}, {GL_4D_COLOR_TEXTURE, false, 9},
  };
  GLubyte pixels[4] = {};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " rgba " << c.rgba);
    SumPixelFormat format = defaultFormat();
    format.rgba = c.rgba;
    bind(format);
    // Room for the largest case: three items of 13 floats take 39.
    GLfloat feedback[64];
    vtOcm_glFeedbackBuffer(64, c.type, feedback);
    ogl->renderMode = GL_FEEDBACK;
    // Index, position, colour and texture coordinates use values that do not overlap, so a number
    // found in the buffer tells which attribute it came from.
    ogl->current.currentRasterIndex = 9;
    for (int i = 0; i < 4; ++i) {
      ogl->current.currentRasterPosition[i] = float(1 + i);
      ogl->current.currentRasterColor[i] = 0.1f * float(i + 1);
      ogl->current.currentRasterTextureCoords[i] = float(10 + i);
    }
    // GL_COLOR_INDEX is accepted in both colour modes, so one draw call serves every row. The
    // three calls append their items one after another.
    vtOcm_glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels);
    vtOcm_glCopyPixels(0, 0, 1, 1, GL_COLOR);
    vtOcm_glBitmap(0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(takeError(), 0u);
    const int item = 1 + c.values;
    // An assertion that stops the test, because the offsets below are multiples of the item length
    // and mean nothing if the length is wrong.
    ASSERT_EQ(ogl->feedbackWritePointer - feedback, 3 * item);
    EXPECT_EQ(feedback[0], float(GL_DRAW_PIXEL_TOKEN));
    EXPECT_EQ(feedback[item], float(GL_COPY_PIXEL_TOKEN));
    EXPECT_EQ(feedback[2 * item], float(GL_BITMAP_TOKEN));
    EXPECT_EQ(feedback[1], 1.0f);
    if (c.type == GL_3D_COLOR && !c.rgba) {
      EXPECT_EQ(feedback[4], 9.0f); // x, y, z, then the index
    }
    if (c.type == GL_4D_COLOR_TEXTURE && c.rgba) {
      // The longest item is the token at 0, x to w at 1 to 4, the colour at 5 to 8 and the texture
      // coordinates at 9 to 12, so the three checks look at the last value of each group.
      EXPECT_EQ(feedback[4], 4.0f);  // w
      // Exact comparison works here: multiplying 0.1f by 4 changes only the exponent, which gives
      // the same float as 0.4f.
      EXPECT_EQ(feedback[8], 0.4f);  // alpha
      EXPECT_EQ(feedback[12], 13.0f); // q
    }
    EXPECT_THAT(taken(), IsEmpty()); // nothing drawn in feedback mode
  }
}

TEST_F(PixelOpsTest, SelectionDrawsNothingButReadsStillRead) {
  ogl->renderMode = GL_SELECT;
  GLubyte pixels[16];
  vtOcm_glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  vtOcm_glCopyPixels(0, 0, 1, 1, GL_COLOR);
  vtOcm_glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The list covers all three calls: selection suppresses the draw and the copy, while a read
  // returns data to the client and goes on whatever the render mode.
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_READ_PIXELS, 0)));
  ogl->renderMode = GL_RENDER;
  // Back in render mode, an invalid raster position alone is enough to stop both the draw and the
  // copy.
  ogl->current.currentRasterPositionValid = 0;
  vtOcm_glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  vtOcm_glCopyPixels(0, 0, 1, 1, GL_COLOR);
  EXPECT_THAT(taken(), IsEmpty());
}

// A software depth buffer is made by the first operation on depth data,
// once; a failure leaves it pending and does nothing.
TEST_F(PixelOpsTest, LazyDepthAndStencilBuffers) {
  ocm->pendingBuffers = SUM_BUFFER_DEPTH | SUM_BUFFER_STENCIL;
  GLfloat depth[4];
  buffer_alloc_double::setFailing(true);
  vtOcm_glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
  EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
  EXPECT_THAT(taken(), IsEmpty());
  buffer_alloc_double::setFailing(false);
  vtOcm_glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
  vtOcm_glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
  // The first successful read announces the new buffer before reading, as the device must know it
  // by then; the second read finds it in place and adds only its own notification.
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_ANCILLARY_BUFFER_READY, 1), device(SLOT_READ_PIXELS, 0),
                                   device(SLOT_READ_PIXELS, 0)));
  vtOcm_glCopyPixels(0, 0, 1, 1, GL_STENCIL);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_ANCILLARY_BUFFER_READY, 2), device(SLOT_COPY_PIXELS, 0)));
  // The failed attempt is recorded too, so depth shows two requests, one refused and one granted.
  // A third 0x10 would mean that a later read allocated again.
  EXPECT_THAT(buffer_alloc_double::requests(), ElementsAre(Req{0, 0x10}, Req{0, 0x10}, Req{0, 0x20}));
  EXPECT_EQ(ocm->pendingBuffers, 0u);
}

// Null client pointers are never handed to the device.
TEST_F(PixelOpsTest, NullPixelPointersAreNotHandedOn) {
  vtOcm_glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  vtOcm_glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_THAT(taken(), IsEmpty());
  // The null test has to come after validation; done earlier, it would swallow the error for the
  // bad format.
  vtOcm_glDrawPixels(1, 1, 0x1234, GL_UNSIGNED_BYTE, nullptr); // errors still come first
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
}

} // namespace
} // namespace fragment_test

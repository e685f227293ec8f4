// The clip and depth-slope helpers of the software rasterizers.
#include "dsm_clip_helpers.h"
#include "dsm_selection_flags.h"

#include <gtest/gtest.h>

#include <memory>

namespace dsm_test {
namespace {

// Turns pixels into the 16.16 fixed-point form the clip helpers take for positions, steps and
// margins: px(9.5) is 0x98000. The cast drops any part finer than 1/65536 pixel.
constexpr int32_t px(double pixels) { return int32_t(pixels * 65536.0); }

class DsmRastClip : public ::testing::Test {
 protected:
  void SetUp() override {
    context = std::make_unique<DsmPrivateContext>();
    DsmFragmentState &f = context->fragment;
    f.clipXMin = px(10);
    // The y bounds lie one pixel above the stored values while the x bounds are used as stored: y
    // 21 is inside and 201 outside, x 99.99 is inside and 100 outside.
    f.clipYMin = px(20); // bound 21
    f.clipXMax = px(100);
    f.clipYMax = px(200); // bound 201
    f.lineStippleRepeat = 3;
  }
  std::unique_ptr<DsmPrivateContext> context;
};

TEST_F(DsmRastClip, OutcodesAgainstTheClipRectangle) {
  const struct {
    double x, y;
    int32_t margin;
    uint32_t code;
  } cases[] = {
      {50, 100, 0, 0},
      {9.5, 100, 0, 0x1 | 0x10},
      {100, 100, 0, 0x2 | 0x10},
      {99.99, 100, 0, 0},
      {50, 20.5, 0, 0x8 | 0x10},
      {50, 21, 0, 0},
      {50, 201, 0, 0x4 | 0x10},
      {50, 200.99, 0, 0},
      {5, 300, 0, 0x1 | 0x4 | 0x10},
      {10.5, 100, px(1), 0x1},       // a margin widens the vertex, never sets 0x10
      {9, 250, px(1), 0x1 | 0x4},
      {50, 100, px(1), 0},
  };
  // With a one-pixel margin the vertex at x 10.5 reaches 9.5, left of the bound at 10, and so gets
  // 0x1.
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " margin " << c.margin);
    PcmVertex v{};
    v.windowCoord[0].fixed = px(c.x);
    v.windowCoord[1].fixed = px(c.y);
    EXPECT_EQ(vtCorvanDSM_clipOutcode(context.get(), &v, c.margin), c.code);
  }
}

TEST_F(DsmRastClip, LineRunsAreClippedAndTheStippleFollows) {
  struct Case {
    const char *name;
    bool stipple;
    uint32_t yMajor, outcode;
    int32_t first, second, firstStep, secondStep, count;
    // Expected.
    int32_t result, firstOut, secondOut, countOut, dropped, stippleBit, stippleRepeat;
    float skipped;
  };
  const int32_t one = px(1);
  // In the first row the run starts at 5 and the bound is 10, so five steps are skipped and 15 of
  // 20 remain. In the 0x6666 row the minor axis must climb one pixel at about 0.4 a step; 2.5
  // steps round up to 3, leaving 7. In the bottom row only 198, 199 and 200 lie below the bound of
  // 201, so 3 stay and 7 are dropped.
  const Case cases[] = {
      {"start left: skipped, stipple advanced", true, 0, 0x1, px(5), px(50), one, 0, 20,
       0, px(10), px(50), 15, 0, 4, 0, 5.0f},
      {"start left without stipple", false, 0, 0x1, px(5), px(50), one, 0, 20, 0, px(10), px(50), 15, 0, 2, 1, 0.0f},
      {"all left: gone, stipple past the run", true, 0, 0x1, px(0), px(50), one, 0, 5, 1, px(0), px(50), 5, 0, 4, 0,
       0.0f},
      {"end right: dropped", true, 0, 0x2, px(90), px(50), one, 0, 20, 0, px(90), px(50), 11, 9, 2, 1, 0.0f},
      {"all right: gone", true, 0, 0x2, px(100), px(50), one, 0, 3, 1, px(100), px(50), 3, 0, 3, 1, 0.0f},
      {"minor axis rounds up", false, 0, 0x8, px(30), px(20), one, 0x6666, 10,
       0, px(33), px(20) + 3 * 0x6666, 7, 0, 2, 1, 0.0f},
      {"bottom with a one-pixel minor step drops one more", false, 0, 0x4, px(30), px(198), one, one, 10,
       0, px(30), px(198), 3, 7, 2, 1, 0.0f},
      {"y major: first is y", false, 1, 0x8, px(10), px(50), one, 0, 20, 0, px(21), px(50), 9, 0, 2, 1, 0.0f},
      {"inside: untouched", true, 0, 0, px(20), px(50), one, 0, 20, 0, px(20), px(50), 20, 0, 2, 1, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    context->remf = c.stipple ? uint32_t(REMF_LINE_STIPPLE) : 0u;
    // Bit 2 and repeat 1 with a stipple repeat of 3 are position 2 * 3 + 1 = 7. Skipping five
    // pixels gives 12, which is bit 4, repeat 0; a run of three that vanishes gives 10, bit 3,
    // repeat 1.
    int32_t first = c.first, second = c.second, count = c.count, dropped = 0, bit = 2, repeat = 1;
    float skipped = 0.0f;
    EXPECT_EQ(vtCorvanDSM_clipLineRun(context.get(), &first, &second, c.firstStep, c.secondStep, c.yMajor, c.outcode,
                                      &count, &dropped, &bit, &repeat, &skipped),
              c.result);
    // A result of 1 means nothing is left to draw, so the start position is not compared; the
    // count must still be unchanged and the stipple moved past the whole run, ready for the next
    // one.
    if (c.result == 0) {
      EXPECT_EQ(first, c.firstOut);
      EXPECT_EQ(second, c.secondOut);
    }
    EXPECT_EQ(count, c.countOut);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(bit, c.stippleBit);
    EXPECT_EQ(repeat, c.stippleRepeat);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST_F(DsmRastClip, AFlatRunBelowTheBoundIsGone) {
  // A horizontal run below the lower y bound: both ends are out, so its zero
  // minor step is never divided by.
  int32_t first = px(30), second = px(10), count = 5, dropped = 0, bit = 0, repeat = 0;
  float skipped = 0.0f;
  EXPECT_EQ(vtCorvanDSM_clipLineRun(context.get(), &first, &second, px(1), 0, 0, 0x8, &count, &dropped, &bit, &repeat,
                                    &skipped),
            1);
}

PcmVertex windowVertex(float x, float y, float z) {
  PcmVertex v{};
  v.windowCoord[0].value = x;
  v.windowCoord[1].value = y;
  v.windowCoord[2].value = z;
  return v;
}

TEST_F(DsmRastClip, PolygonDepthSlopes) {
  struct Case {
    const char *name;
    std::vector<PcmVertex> vertices;
    float slope;
  };
  // The slope is the larger of the absolute x and y gradients: 2x + 3y gives 3 and 5x - y gives 5.
  // Vertices that share a pixel row, or fewer than three of them, give 32767. In the fourth row
  // the first three share a row and the last vertex supplies the height, on the plane z = x + 2y,
  // hence 2.
  const Case cases[] = {
      {"z = 2x + 3y", {windowVertex(0, 0, 0), windowVertex(4, 0, 8), windowVertex(0, 2, 6)}, 3.0f},
      {"z = 5x - y", {windowVertex(0, 0, 0), windowVertex(1, 0, 5), windowVertex(0, 4, -4)}, 5.0f},
      {"one pixel row", {windowVertex(0, 0.1f, 0), windowVertex(5, 0.2f, 1), windowVertex(9, 0.3f, 2)}, 32767.0f},
      {"a later vertex replaces the lowest",
       {windowVertex(0, 0.1f, 0.2f), windowVertex(5, 0.2f, 5.4f), windowVertex(9, 0.3f, 9.6f), windowVertex(1, 3, 7)},
       2.0f},
      {"rows: y 0.5 lies in row 0", {windowVertex(0, -0.4f, 0), windowVertex(3, 0.5f, 1), windowVertex(6, 0, 2)},
       32767.0f},
      {"two vertices", {windowVertex(0, 0, 0), windowVertex(4, 4, 4)}, 32767.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PcmVertex> vertices = c.vertices;
    std::vector<PcmVertexPtrBlock> list;
    // The list points into the local copy, which must neither grow nor go away before the call.
    for (PcmVertex &v : vertices) list.push_back({&v, 0});
    PcmPrimHeader header{list.data(), uint32_t(list.size()), GL_POLYGON, PCM_PRIM_POLYGON, 1};
    // No expected slope is negative, so a call that stored nothing would fail.
    context->span.depthSlope = -1.0f;
    vtCorvanDSM_polygonDepthSlope(context.get(), &header, list.data(), 0);
    EXPECT_NEAR(context->span.depthSlope, c.slope, 1e-4);
  }
}

TEST_F(DsmRastClip, FixedPointVerticesAreConverted) {
  PcmVertex v[3] = {};
  const int32_t xy[3][2] = {{0, 0}, {px(4), 0}, {0, px(2)}};
  const float z[3] = {0, 8, 6};
  PcmVertexPtrBlock list[3];
  for (int i = 0; i < 3; ++i) {
    v[i].windowCoord[0].fixed = xy[i][0];
    v[i].windowCoord[1].fixed = xy[i][1];
    v[i].windowCoord[2].value = z[i];
    list[i] = {&v[i], uint32_t(i)};
  }
  PcmPrimHeader header{list, 3, GL_TRIANGLES, PCM_PRIM_TRIANGLE, 1};
  // The final 1 says x and y are fixed point, while z is a float in either case. The points lie on
  // z = 2x + 3y again, so the slope is 3 as with float vertices.
  vtCorvanDSM_polygonDepthSlope(context.get(), &header, list, 1);
  EXPECT_FLOAT_EQ(context->span.depthSlope, 3.0f);

  PcmVertex source{}, converted{};
  source.windowCoord[0].fixed = 0x00018000;
  // The integer part is rounded down and the fraction added to it: -1.5 splits into -2 and 0x8000.
  source.windowCoord[1].fixed = int32_t(0xFFFE8000); // -1.5
  source.windowCoord[2].value = 0.75f;
  vtCorvanDSM_fixedToFloatVertex(&source, &converted);
  // The fraction is divided by 65535, not 65536, so 0x8000 becomes slightly more than a half; the
  // difference is large enough for this comparison to tell the two apart.
  EXPECT_FLOAT_EQ(converted.windowCoord[0].value, 1.0f + 32768.0f / 65535.0f);
  EXPECT_FLOAT_EQ(converted.windowCoord[1].value, -2.0f + 32768.0f / 65535.0f);
  EXPECT_EQ(converted.windowCoord[2].value, 0.75f);
}

} // namespace
} // namespace dsm_test

// Blending, logical operations and dithering per colour-buffer layout.
#include "fragment_ops/fragment_fixture.h"

namespace fragment_test {
namespace {

// Runs single fragments through the blending, logical operation and dithering functions and
// compares the span's colours with values worked out by hand. Blending works in place on the float
// colours and logical operations on the integer ones, both reading the destination from the colour
// buffer, while dithering turns the float colours into the integer ones. A layout has to be chosen
// before a pixel is stored, because the pixel's address and size come from it. Channel values run
// from 0 to the layout's maximum, not from 0 to 1.
class FragmentColour : public FragmentOps {
 protected:
  // The fragment at (1, 1) over a destination pixel, colour in channel units.
  void over(uint32_t destination, float r, float g, float b, float a) {
    setPixel(1, 1, destination);
    at(1, 1);
    span.color[0] = r, span.color[1] = g, span.color[2] = b, span.color[3] = a;
  }
};

// One blend of a source colour over a stored pixel. The pixel is packed as the layout stores it;
// colour and result are red, green, blue, alpha in channel units.
struct BlendCase {
  const char *what;
  uint32_t layout;
  DsmFragmentFn member;
  uint32_t source, destination; // factors
  uint32_t pixel;
  float colour[4];
  float result[4];
};

// In the first case the source alpha is 51 / 255 = 0.2, so red is 255 * 0.8 = 204 and green 255 *
// 0.2 = 51. In the saturate case a layout without alpha counts destination alpha as 1, so the
// factor min(As, 1 - 1) is 0 and the colour stays the pixel's 16, 32, 48.
const BlendCase kBlends[] = {
    {"8888 source alpha over the pixel", DSM_FB_ARGB8888, vtCorvanDSM_blend8888, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
     0x80FF0000, {0, 255, 0, 51}, {204, 51, 0, 51 * 0.2f + 128 * 0.8f}},
    {"8888 sums beyond 255 stop at 255", DSM_FB_ARGB8888, vtCorvanDSM_blend8888, GL_ONE, GL_ONE, 0xFFC8C8C8,
     {100, 20, 60, 10}, {255, 220, 255, 255}},
    {"8888 destination colour", DSM_FB_ARGB8888, vtCorvanDSM_blend8888, GL_DST_COLOR, GL_ZERO, 0x00804020,
     {255, 255, 255, 255}, {128, 64, 32, 0}},
    {"0888 destination alpha counts as 1", DSM_FB_RGB888, vtCorvanDSM_blend0888, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
     0x00102030, {100, 100, 100, 0}, {100, 100, 100, 0}},
    {"0888 saturate gives 0 without destination alpha", DSM_FB_RGB888, vtCorvanDSM_blend0888, GL_SRC_ALPHA_SATURATE,
     GL_ONE, 0x00102030, {100, 100, 100, 200}, {16, 32, 48, 200}},
    {"4444 sums stop at 15", DSM_FB_ARGB4444, vtCorvanDSM_blend4444, GL_ONE, GL_ONE, 0xF8F8, {10, 2, 10, 10},
     {15, 15, 15, 15}},
    {"0444 source colour as destination factor", DSM_FB_RGB444, vtCorvanDSM_blend0444, GL_ZERO, GL_SRC_COLOR, 0x0FFF,
     {15, 0, 7.5f, 0}, {15, 0, 7.5f, 0}},
    {"0332 maxima 7, 7, 3", DSM_FB_RGB332, vtCorvanDSM_blend0332, GL_ONE, GL_ONE, 0xFF, {7, 7, 3, 0}, {7, 7, 3, 0}},
    {"8888 a negative source never goes below 0", DSM_FB_ARGB8888, vtCorvanDSM_blend8888, GL_ONE, GL_ZERO, 0,
     {-20, 10, 0, 0}, {0, 10, 0, 0}},
    {"generic on the context's 8888 layout", DSM_FB_ARGB8888, vtCorvanDSM_blendGeneric, GL_ONE_MINUS_DST_COLOR,
     GL_ONE_MINUS_SRC_ALPHA, 0xFF000000, {255, 0, 0, 0}, {255, 0, 0, 255}},
};

TEST_F(FragmentColour, BlendingPerLayout) {
  for (const BlendCase &k : kBlends) {
    SCOPED_TRACE(k.what);
    useLayout(k.layout);
    c->fragment.blendSrc = k.source;
    c->fragment.blendDst = k.destination;
    over(k.pixel, k.colour[0], k.colour[1], k.colour[2], k.colour[3]);
    k.member(c, &span);
    // The factors are fractions such as 51 / 255, so the float results are compared within a small
    // tolerance.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(span.color[i], k.result[i], 0.01f) << i;
  }
}

// Like BlendCase, but on integer channels; result also lists the channels that the function must
// leave as they were.
struct LogicCase {
  const char *what;
  uint32_t layout;
  DsmFragmentFn member;
  uint32_t op;
  uint32_t pixel;
  int32_t colour[4];
  int32_t result[4];
};

// Bits outside the channel must not leak in. For index 12 the pixel 0xFFFFF00F counts as 0x00F,
// and the inverse of 0xFF0 within 12 bits is 0x00F, so the OR gives 0x00F. For "0332 and reverse"
// the pixel 0xE5 splits into 7, 1, 1, and 3 & ~1 gives 2 in green and blue.
const LogicCase kLogic[] = {
    {"8888 xor", DSM_FB_ARGB8888, vtCorvanDSM_logicOp8888, GL_XOR, 0xF00F0FF0, {0xFF, 0xFF, 0x0F, 0x0F},
     {0xF0, 0xF0, 0xFF, 0xFF}},
    {"8888 nor within the channel", DSM_FB_ARGB8888, vtCorvanDSM_logicOp8888, GL_NOR, 0x0F0F0F0F, {0xF0, 0, 0, 0},
     {0, 0xF0, 0xF0, 0xF0}},
    {"0888 leaves alpha alone", DSM_FB_RGB888, vtCorvanDSM_logicOp0888, GL_SET, 0, {1, 2, 3, 99}, {0xFF, 0xFF, 0xFF, 99}},
    {"4444 invert", DSM_FB_ARGB4444, vtCorvanDSM_logicOp4444, GL_INVERT, 0x1234, {0, 0, 0, 0}, {0xD, 0xC, 0xB, 0xE}},
    {"0444 equiv", DSM_FB_RGB444, vtCorvanDSM_logicOp0444, GL_EQUIV, 0x0F0F, {0xF, 0xF, 0, 5}, {0xF, 0, 0, 5}},
    {"0332 set", DSM_FB_RGB332, vtCorvanDSM_logicOp0332, GL_SET, 0, {0, 0, 0, 0}, {7, 7, 3, 0}},
    {"0332 and reverse", DSM_FB_RGB332, vtCorvanDSM_logicOp0332, GL_AND_REVERSE, 0xE5, {7, 3, 3, 0}, {0, 2, 2, 0}},
    {"index 12 or inverted", DSM_FB_INDEX12, vtCorvanDSM_logicOpIndex12, GL_OR_INVERTED, 0xFFFFF00F, {0xFF0, 7, 7, 7},
     {0x00F, 7, 7, 7}},
    {"index 8 nand", DSM_FB_INDEX8, vtCorvanDSM_logicOpIndex8, GL_NAND, 0xF0, {0xFF, 0, 0, 0}, {0x0F, 0, 0, 0}},
    {"index 4 copy inverted", DSM_FB_INDEX4, vtCorvanDSM_logicOpIndex4, GL_COPY_INVERTED, 0, {0x5, 0, 0, 0},
     {0xA, 0, 0, 0}},
    {"an unknown operation copies", DSM_FB_ARGB8888, vtCorvanDSM_logicOp8888, 0x9999, 0xFFFFFFFF, {1, 2, 3, 4},
     {1, 2, 3, 4}},
    {"generic clear", DSM_FB_ARGB8888, vtCorvanDSM_logicOpGeneric, GL_CLEAR, 0xFFFFFFFF, {1, 2, 3, 4}, {0, 0, 0, 0}},
};

TEST_F(FragmentColour, LogicalOperationsPerLayout) {
  for (const LogicCase &k : kLogic) {
    SCOPED_TRACE(k.what);
    useLayout(k.layout);
    // The context's colour mode has to agree with the layout: RMMF_COLOR_RGBA is off for an index
    // layout, where the value sits in channel 0 alone.
    if (kDsmLayouts[k.layout].index) c->rmmf = 0;
    else c->rmmf = RMMF_COLOR_RGBA;
    c->fragment.logicOp = k.op;
    setPixel(2, 0, k.pixel);
    at(2, 0);
    for (int i = 0; i < 4; ++i) span.colorInt[i] = k.colour[i];
    k.member(c, &span);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(span.colorInt[i], k.result[i]) << i;
  }
}

TEST(FragmentLogicOp, EverySixteenOperationsOnOneChannel) {
  // The bits of 1100 and 1010 pair up as (1,1), (1,0), (0,1) and (0,0), so the four result bits
  // are the operation's whole truth table. The mask cuts off the high bits that an inversion sets:
  // NOR gives ~0xE, which is 0x1 within 0xF.
  const uint32_t s = 0xC, d = 0xA, m = 0xF;
  const struct {
    uint32_t op, result;
  } cases[] = {{GL_CLEAR, 0},          {GL_AND, 0x8},          {GL_AND_REVERSE, 0x4}, {GL_COPY, 0xC},
               {GL_AND_INVERTED, 0x2}, {GL_NOOP, 0xA},         {GL_XOR, 0x6},         {GL_OR, 0xE},
               {GL_NOR, 0x1},          {GL_EQUIV, 0x9},        {GL_INVERT, 0x5},      {GL_OR_REVERSE, 0xD},
               {GL_COPY_INVERTED, 0x3}, {GL_OR_INVERTED, 0xB}, {GL_NAND, 0x7},        {GL_SET, 0xF}};
  for (const auto &k : cases) EXPECT_EQ(vtCorvanDSM_logicOpValue(k.op, s, d, m), k.result) << k.op;
}

TEST_F(FragmentColour, DitheringAddsTheMatrixEntryOfThePixel) {
  // The colour is taken in sixteenths, the matrix entry is added and the sum is shifted back.
  // Entries run from 0 to 15, so a whole value never moves up: 1600 + 15 is still below 1616. The
  // matrix repeats every four pixels, so (7, 7) uses the entry of (3, 3).
  const struct {
    bool dither;
    int32_t x, y;
    float colour;
    int32_t result;
  } cases[] = {
      {true, 0, 0, 100.0f, 100},  // (1600 + 10) >> 4
      {true, 3, 0, 100.0f, 100},  // (1600 + 0) >> 4
      {true, 1, 1, 100.5f, 101},  // (1608 + 14) >> 4
      {true, 7, 7, 0.0f, 0},      // (0 + 15) >> 4
      {false, 1, 1, 100.5f, 101}, // rounded
      {false, 0, 0, 100.49f, 100},
  };
  for (const auto &k : cases) {
    c->remf = k.dither ? uint32_t(REMF_DITHER) : 0u;
    span.x = k.x;
    span.y = k.y;
    for (float &v : span.color) v = k.colour;
    vtCorvanDSM_ditherColor(c, &span);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(span.colorInt[i], k.result) << k.x << "," << k.y << " " << k.colour;
  }
}

// An index is never dithered: it becomes the nearest whole index, as the
// board's fragments do, at every pixel, dithering on or off.
TEST_F(FragmentColour, IndexesRoundToTheNearestDitheringOnOrOff) {
  // With RMMF_COLOR_RGBA off, channel 0 is a colour index. The negative cases matter: adding 0.5
  // to -0.7 and truncating toward zero would give 0, not -1.
  c->rmmf = 0;
  const struct {
    float index;
    int32_t result;
  } cases[] = {{100.5f, 101}, {100.49f, 100}, {10.6f, 11}, {0.3f, 0}, {-0.7f, -1}, {-1.2f, -1}};
  for (bool dither : {false, true})
    for (const auto &k : cases)
      for (int32_t x : {0, 1, 3, 7}) {
        c->remf = dither ? uint32_t(REMF_DITHER) : 0u;
        span.x = x;
        // The four pixels meet different matrix entries. At (3, 1) the entry is 12, and dithering
        // 0.3 there would give (4 + 12) >> 4 = 1 instead of the expected 0.
        span.y = x / 2;
        span.color[0] = k.index;
        vtCorvanDSM_ditherColor(c, &span);
        EXPECT_EQ(span.colorInt[0], k.result) << k.index << " at " << x << (dither ? ", dither" : "");
      }
}

} // namespace
} // namespace fragment_test

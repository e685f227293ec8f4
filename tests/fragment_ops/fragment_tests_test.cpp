// Fog, coverage and the alpha, stencil and depth tests on one fragment.
#include "fragment_ops/fragment_fixture.h"

namespace fragment_test {
namespace {

// Takes one fragment through fog, coverage and the alpha, stencil and depth tests, mostly by
// calling the stage's function directly. The tests report through pass flags in the span, and the
// stencil and depth stages also change the stored words, so both are checked. Stencil and depth
// cases write the stored value first and then call at(), which sets up the span's addresses for
// that pixel. The last test runs the whole chain to see how the stages choose between them.
class FragmentTests : public FragmentOps {};

TEST_F(FragmentTests, FogFactorsFollowTheTableAndClamp) {
  // For GL_EXP the fraction of the coordinate picks a table entry and the whole part shifts it
  // right. At 2.5 the entry is 2895.9, and 2895 >> 2 = 723, so the factor is 723 / 4095. At 12.99
  // the shift by 12 already leaves 0, as the entries stay below 4096. GL_EXP2 squares the
  // coordinate first, and GL_LINEAR takes it as the factor itself, clamped to 0 through 1.
  const struct {
    uint32_t mode;
    float coordinate;
    float factor;
  } cases[] = {
      {GL_EXP, 0.0f, 1.0f},                     // 4095 / 4095
      {GL_EXP, 1.0f, 2047.0f / 4095.0f},        // one whole unit halves it
      {GL_EXP, -1.0f, 2047.0f / 4095.0f},       // the magnitude is used
      {GL_EXP, 2.5f, float(int(2895.9f) >> 2) / 4095.0f},
      {GL_EXP, 12.99f, float(int(2055.5f) >> 12) / 4095.0f},
      {GL_EXP, 13.0f, 0.0f},
      {GL_EXP2, 1.0f, 2047.0f / 4095.0f},
      {GL_EXP2, 3.7f, 0.0f},                    // 13.69 units
      {GL_LINEAR, 1.5f, 1.0f},
      {GL_LINEAR, -0.5f, 0.0f},
      {GL_LINEAR, 0.25f, 0.25f},
  };
  c->fragment.fogColour[0] = 1.0f;
  c->fragment.fogColour[1] = 0.5f;
  c->fragment.fogColour[2] = 0.0f;
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " at " << k.coordinate);
    c->fragment.fogMode = k.mode;
    span.attributes[DSM_ATTR_FOG] = k.coordinate;
    vtCorvanDSM_computeFog(c, &span);
    // The tolerance is wider than one step of 1 / 4095, so this check does not pin down the
    // truncation; the exact comparison after the loop does.
    EXPECT_NEAR(span.fogFactor, k.factor, 0.0006f);
    // The fog term is the fog colour in channel units times the share of fog, worked out here once
    // so that applyFog just scales and adds. Half green gives 0.5 * 255 = 127.5 at full fog.
    EXPECT_NEAR(span.fogTerm[0], 255.0f * (1.0f - span.fogFactor), 1e-3f);
    EXPECT_NEAR(span.fogTerm[1], 127.5f * (1.0f - span.fogFactor), 1e-3f);
    EXPECT_EQ(span.fogTerm[2], 0.0f);
  }
  // The exact 12-bit steps.
  c->fragment.fogMode = GL_EXP;
  span.attributes[DSM_ATTR_FOG] = 1.0f;
  vtCorvanDSM_computeFog(c, &span);
  EXPECT_EQ(span.fogFactor, 2047.0f * 0.00024420026f);
  EXPECT_EQ(vtCorvanDSM_fogExpTable[0], 4095.0f);
  EXPECT_EQ(vtCorvanDSM_fogExpTable[255], 2047.5f);
}

TEST_F(FragmentTests, FogAppliesToColourOrAddsToTheIndex) {
  c->fragment.fogMode = GL_LINEAR;
  c->fragment.fogColour[0] = 0.0f;
  c->fragment.fogColour[1] = 1.0f;
  c->fragment.fogColour[2] = 0.0f;
  span.attributes[DSM_ATTR_FOG] = 0.25f;
  // computeFog has to run before applyFog, which uses the factor and the terms left in the span.
  vtCorvanDSM_computeFog(c, &span);
  span.color[0] = span.color[1] = span.color[2] = 100.0f;
  span.color[3] = 7.0f;
  vtCorvanDSM_applyFog(c, &span);
  EXPECT_FLOAT_EQ(span.color[0], 25.0f);
  // A factor of 0.25 keeps 25 of the 100 and adds 0.75 * 255 = 191.25 of fog.
  EXPECT_FLOAT_EQ(span.color[1], 25.0f + 0.75f * 255.0f);
  EXPECT_FLOAT_EQ(span.color[3], 7.0f) << "alpha is not fogged";

  // Colour index: the fog index is not scaled, and the sum is not capped at
  // the largest index (the write masks it to the buffer's bits).
  c->rmmf = 0;
  c->fragment.colourMax[0] = 255.0f;
  c->fragment.fogColour[0] = 300.0f;
  // The mode and the fog index have changed, so the term has to be computed again: 300 * 0.75 =
  // 225.
  vtCorvanDSM_computeFog(c, &span);
  EXPECT_FLOAT_EQ(span.fogTerm[0], 225.0f);
  span.color[0] = 20.0f;
  vtCorvanDSM_applyFog(c, &span);
  // The fragment's own index is not multiplied by the factor: 20 + 225 = 245.
  EXPECT_FLOAT_EQ(span.color[0], 245.0f);
  span.color[0] = 40.0f;
  vtCorvanDSM_applyFog(c, &span);
  EXPECT_FLOAT_EQ(span.color[0], 265.0f);
}

TEST_F(FragmentTests, CoverageScalesAlphaOrReplacesTheLowIndexBits) {
  span.color[3] = 200.0f;
  span.attributes[DSM_ATTR_COVERAGE] = 0.5;
  vtCorvanDSM_applyCoverage(c, &span);
  EXPECT_FLOAT_EQ(span.color[3], 100.0f);
  c->rmmf = 0;
  // Coverage becomes a number from 0 to 15 that replaces the low four bits, while the higher bits
  // and the fraction of the index stay. Full coverage turns 0x123 into 0x12F, and 0.5 gives 7.5,
  // which rounds to 8, so 0x40 becomes 0x48.
  const struct {
    float index, coverage, result;
  } cases[] = {{0x123 + 0.25f, 1.0f, 0x12F + 0.25f}, {0x12F + 0.5f, 0.0f, 0x120 + 0.5f}, {0x40, 0.5f, 0x48}};
  for (const auto &k : cases) {
    span.color[0] = k.index;
    span.attributes[DSM_ATTR_COVERAGE] = k.coverage;
    vtCorvanDSM_applyCoverage(c, &span);
    EXPECT_FLOAT_EQ(span.color[0], k.result) << k.index;
  }
}

TEST_F(FragmentTests, AlphaTestRoundsTheAlphaAndClampsTheReference) {
  struct Case {
    uint32_t func;
    float alpha, reference; // reference already scaled, plus 0.5
    uint32_t alphaMax;
    bool pass;
  };
  // Both sides are compared as whole numbers: 127.6 rounds to 128 and 127.4 to 127, and the
  // reference, with its 0.5 already added, just loses its fraction. In the 4-bit cases 128 is
  // clamped to 15. Its low four bits are 0, which would turn both answers round. An unknown
  // function fails the fragment.
  const Case cases[] = {
      {GL_EQUAL, 127.6f, 0.5f * 255.0f + 0.5f, 255, true}, // 128 against 128
      {GL_LESS, 127.6f, 128.0f, 255, false},
      {GL_GEQUAL, 127.4f, 128.0f, 255, false},
      {GL_NEVER, 1.0f, 0.0f, 255, false},
      {GL_ALWAYS, 1.0f, 0.0f, 255, true},
      {0x1234, 1.0f, 0.0f, 255, false},
      // A reference beyond a 4-bit channel compares as its maximum, not as
      // its low four bits.
      {GL_LEQUAL, 15.0f, 0.5f * 255.0f + 0.5f, 15, true},
      {GL_GREATER, 15.0f, 0.5f * 255.0f + 0.5f, 15, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.func << " " << k.alpha);
    c->fragment.alphaFunc = k.func;
    c->fragment.alphaRef = k.reference;
    c->fragment.target.channelMax[3] = k.alphaMax;
    span.color[3] = k.alpha;
    // The flag starts out set, so a failing test has to clear it.
    span.flags = DSM_SPAN_ALPHA_PASS;
    vtCorvanDSM_alphaTest(c, &span);
    EXPECT_EQ(bool(span.flags & DSM_SPAN_ALPHA_PASS), k.pass);
  }
}

TEST_F(FragmentTests, StencilTestComparesTheReferenceAgainstTheStoredValue) {
  // Reference and stored value are both masked before they are compared: 0x35 counts as 5, and so
  // does a reference of 0x15. The fail operation, however, works on the whole stored byte, so 0x35
  // inverts to 0xCA.
  c->fragment.stencilValueMask = 0x0F;
  c->fragment.stencilFail = GL_INVERT;
  c->fragment.stencilWriteMask = 0xFF;
  const struct {
    uint32_t func, ref;
    uint8_t stored;
    bool pass;
    uint8_t after;
  } cases[] = {
      {GL_LESS, 3, 0x35, true, 0x35},    // 3 < 5: the reference is the left operand
      {GL_LESS, 6, 0x35, false, 0xCA},   // fails: the fail operation inverts
      {GL_EQUAL, 0x15, 0x35, true, 0x35}, // only the value-mask bits compare
      {GL_GREATER, 6, 0x35, true, 0x35},
      {GL_NEVER, 0, 0, false, 0xFF},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.func);
    c->fragment.stencilFunc = k.func;
    c->fragment.stencilRef = k.ref;
    stencilAt(1, 1) = k.stored;
    at(1, 1);
    vtCorvanDSM_stencilTest(c, &span);
    EXPECT_EQ(bool(span.flags & DSM_SPAN_STENCIL_PASS), k.pass);
    // A pass leaves the stored value alone at this stage, since the operation for a pass depends
    // on the depth result.
    EXPECT_EQ(stencilAt(1, 1), k.after);
  }
}

TEST_F(FragmentTests, StencilOperationsSaturateAndKeepUnmaskedBits) {
  struct Case {
    uint32_t op;
    uint8_t stored;
    uint32_t writeMask;
    uint8_t after;
  };
  c->fragment.stencilRef = 0x01;        // masked by a value mask of 0x0F
  c->fragment.stencilReplaceRef = 0x91; // the whole reference
  // The operation works on the full eight bits, and the write mask then picks which bits are
  // replaced. Incrementing 0x3F gives 0x40, and under mask 0x0F just its low 0 is written, leaving
  // 0x30. Saturation also looks at the whole byte, so 0xFF stays 0xFF under a partial mask. An
  // unknown operation keeps the value.
  const Case cases[] = {
      {GL_INCR, 0xFF, 0xFF, 0xFF}, {GL_DECR, 0x00, 0xFF, 0x00}, {GL_INCR, 0x35, 0xFF, 0x36},
      {GL_DECR, 0x35, 0xFF, 0x34}, {GL_ZERO, 0x35, 0xFF, 0x00}, {GL_KEEP, 0x35, 0xFF, 0x35},
      {GL_REPLACE, 0x35, 0xFF, 0x91}, {GL_INVERT, 0x35, 0xFF, 0xCA}, {0x1234, 0x35, 0xFF, 0x35},
      // A partial write mask changes only its bits.
      {GL_INCR, 0x3F, 0x0F, 0x30}, {GL_INVERT, 0x35, 0x0F, 0x3A}, {GL_REPLACE, 0x35, 0xF0, 0x95},
      {GL_INCR, 0xFF, 0x0F, 0xFF}, {GL_DECR, 0x00, 0xF0, 0x00}, {GL_ZERO, 0xFF, 0x0F, 0xF0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.op << " of " << int(k.stored) << " mask " << k.writeMask);
    c->fragment.stencilWriteMask = k.writeMask;
    // The flag tells the operation that the mask is partial; with a full mask it is off and the
    // whole byte is replaced.
    c->rmmf = k.writeMask == 0xFF ? 0u : uint32_t(RMMF_STENCIL_MASK);
    stencilAt(2, 0) = k.stored;
    at(2, 0);
    vtCorvanDSM_stencilOp(c, &span, k.op);
    EXPECT_EQ(stencilAt(2, 0), k.after);
  }
}

TEST_F(FragmentTests, DepthTestComparesBits8To31AndWritesUnderTheMask) {
  // The low byte is not zero, so a comparison or a write that wrongly included it would show.
  const uint32_t stored = 0x12345600 | 0x7F;
  struct Case {
    uint32_t func;
    double z;
    bool pass;
  };
  const Case cases[] = {
      // The attribute is in units of the depth word: it takes the nearest
      // step of bits 8-31, and the stored low byte takes no part.
      {GL_EQUAL, double(0x1234567F), true},
      {GL_EQUAL, double(0x12345580), true}, // half a step rounds up
      {GL_LESS, double(0x1234557F), true},
      {GL_GREATER, double(0x12345680), true},
      {GL_LESS, double(0x123456FF), false},
      {GL_LESS, double(0x12345500), true},
      {GL_GEQUAL, double(0x12345600), true},
      {GL_NOTEQUAL, double(0x12345700), true},
      {GL_NEVER, 0.0, false},
      {0x77, 0.0, false},
      {GL_ALWAYS, 0.0, true},
  };
  c->remf = REMF_DEPTH_TEST;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.func);
    c->fragment.depthFunc = k.func;
    depth[3] = stored;
    at(3, 0);
    span.attributes[DSM_ATTR_DEPTH] = k.z;
    vtCorvanDSM_depthTest(c, &span);
    EXPECT_EQ(bool(span.flags & DSM_SPAN_DEPTH_PASS), k.pass);
    EXPECT_EQ(depth[3], stored) << "without RMMF_DEPTH_MASK nothing is written";
  }
  // With the depth mask a passing fragment writes bits 8-31 and keeps 0-7;
  // the occlusion flag follows the first pass.
  c->rmmf |= RMMF_DEPTH_MASK;
  c->remf |= REMF_OCCLUSION;
  c->fragment.depthFunc = GL_LESS;
  at(3, 0);
  // Half a step, 0x80, is added: 0x000100FF becomes 0x0001017F, whose bits 8-31 are 0x000101. The
  // stored low byte 0x7F is kept, which gives 0x0001017F in the buffer.
  span.attributes[DSM_ATTR_DEPTH] = double(0x000100FF);
  vtCorvanDSM_depthTest(c, &span);
  EXPECT_EQ(depth[3], 0x0001017Fu) << "the nearest step";
  EXPECT_EQ(c->fragment.occlusionHit, 1);
}

TEST_F(FragmentTests, PolygonOffsetStaysWithinTheDepthRange) {
  c->fragment.depthFunc = GL_ALWAYS;
  c->rmmf |= RMMF_DEPTH_MASK;
  // The offset is added in units of the depth word and the sum is clamped before it becomes an
  // integer, since a value below 0 or beyond 32 bits would not convert to a meaningful depth.
  const struct {
    double z;
    float units;
    uint32_t written;
  } cases[] = {
      {double(0x1000), -65536.0f, 0},             // below 0: clamped at 0
      {double(0x1000), 256.0f, 0x1100},
      {4294967040.0, 1e9f, 0xFFFFFF00},           // above the scale: clamped there
  };
  for (const auto &k : cases) {
    depth[0] = 0;
    at(0, 0);
    span.flags |= DSM_SPAN_POLYGON_OFFSET;
    // With no slope the units are the whole offset: 0x1000 + 256 = 0x1100.
    span.depthSlope = 0.0f;
    c->fragment.polygonOffsetUnits = k.units;
    span.attributes[DSM_ATTR_DEPTH] = k.z;
    vtCorvanDSM_depthTest(c, &span);
    EXPECT_EQ(depth[0], k.written) << k.units;
  }
}

TEST_F(FragmentTests, WithoutDepthTestAStencilPassTakesTheDepthPassOperation) {
  c->remf = REMF_STENCIL_TEST;
  c->rmmf |= RMMF_FB_SIMPLE_WRITE;
  c->fragment.stencilFunc = GL_ALWAYS;
  c->fragment.stencilValueMask = 0xFF;
  c->fragment.stencilWriteMask = 0xFF;
  c->fragment.stencilDepthPass = GL_INCR;
  // A different operation from the pass case, so a wrong choice shows: it would leave 0 where 8 is
  // expected.
  c->fragment.stencilDepthFail = GL_ZERO;
  stencilAt(4, 2) = 7;
  at(4, 2);
  span.color[0] = 10.0f;
  vtCorvanDSM_runFragment(c, &span, 0);
  EXPECT_EQ(stencilAt(4, 2), 8);
  EXPECT_EQ(pixel(4, 2), 0x000A0000u) << "and the fragment is written";
}

} // namespace
} // namespace fragment_test

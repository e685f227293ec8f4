// Matrix arithmetic: kind-word rules of the product, the fast and general
// inverses and normal matrices, the uniform-scale test, the viewport
// transform and the conversions into eye space.
#include "matrices/state_fixture.h"
#include "ogl_matrix.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>

namespace matrices_test {
namespace {

OglMatrix make(std::initializer_list<float> columnMajor, uint32_t kind) {
  OglMatrix m{};
  int i = 0;
  for (float v : columnMajor) m.m[i++] = v;
  m.kind = kind;
  return m;
}

OglMatrix identity() {
  OglMatrix m{};
  vtOgl_loadIdentityMatrix(&m);
  return m;
}

OglMatrix translation(float x, float y, float z) {
  return make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}, MK_TRANSLATION);
}

OglMatrix scale(float x, float y, float z) {
  return make({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}, MK_SCALE);
}

// A general matrix with no zero and a nonzero determinant.
OglMatrix general() { return make({2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 0, 5, 6, 7, 1}, 0); }

void expectBits(const OglMatrix &m, std::initializer_list<float> expected) {
  int i = 0;
  for (float e : expected) {
    EXPECT_EQ(std::bit_cast<uint32_t>(m.m[i]), std::bit_cast<uint32_t>(e)) << "element " << i;
    ++i;
  }
}

void expectNear(const OglMatrix &m, const double expected[16], double tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], tolerance) << "element " << i;
}

TEST(MatrixProduct, IdentityFastPathsCopyBitsAndTypeOnly) {
  // a identity: b's elements bit for bit with b's type bits; b's cache bits
  // and the changed mark are not copied.
  OglMatrix a = identity();
  OglMatrix b = translation(-0.0f, 1e-30f, 3);
  b.kind |= MK_INVERSE | MK_CHANGED;
  OglMatrix out{};
  out.kind = 0xFFFF;
  vtOgl_matrixMultiply(&a, &b, &out);
  expectBits(out, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.0f, 1e-30f, 3, 1});
  EXPECT_EQ(out.kind, MK_TRANSLATION);

  // b identity: a's elements with a's type bits.
  OglMatrix s = scale(2, 3, 4);
  OglMatrix id = identity();
  vtOgl_matrixMultiply(&s, &id, &out);
  EXPECT_EQ(out.kind, MK_SCALE);
  EXPECT_EQ(out.m[5], 3.0f);

  // Both identity: b wins, kind MK_IDENTITY alone.
  OglMatrix i1 = identity(), i2 = identity();
  vtOgl_matrixMultiply(&i1, &i2, &out);
  EXPECT_EQ(out.kind, MK_IDENTITY);
}

TEST(MatrixProduct, TranslationTimesTranslationHasKindZero) {
  OglMatrix t = identity();
  OglMatrix step = translation(1, 2, 3);
  vtOgl_matrixMultiply(&step, &t, &t);
  EXPECT_EQ(t.kind, MK_TRANSLATION);
  vtOgl_matrixMultiply(&step, &t, &t);
  EXPECT_EQ(t.kind, 0u);
  EXPECT_EQ(t.m[12], 2.0f);
  EXPECT_EQ(t.m[14], 6.0f);
}

TEST(MatrixProduct, GeneralProductIsBTimesAInPlace) {
  OglMatrix a = general();
  OglMatrix b = make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0);
  double expected[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      expected[4 * c + r] = 0;
      for (int k = 0; k < 4; ++k) expected[4 * c + r] += double(b.m[4 * k + r]) * a.m[4 * c + k];
    }
  OglMatrix intoA = a, intoB = b;
  vtOgl_matrixMultiply(&intoA, &b, &intoA);
  vtOgl_matrixMultiply(&a, &intoB, &intoB);
  expectNear(intoA, expected, 0);
  expectNear(intoB, expected, 0);
  EXPECT_EQ(intoA.kind, 0u);
}

TEST(MatrixInverse, FastPathsByKind) {
  const float c = 0.6f, s = 0.8f;
  struct Case {
    const char *name;
    OglMatrix src;
    std::vector<float> expected;
    uint32_t dstKind;
  } cases[] = {
      {"identity", identity(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, MK_IDENTITY},
      // An axis rotation's inverse is its transpose.
      {"rotation",
       make({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, MK_ROTATION),
       {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       0},
      {"scale", scale(2, -0.0f, 4), {0.5f, 0, 0, 0, 0, -INFINITY, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1}, 0},
      {"translation", translation(1, -2, 3), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 2, -3, 1}, 0},
  };
  for (Case &k : cases) {
    SCOPED_TRACE(k.name);
    OglMatrix dst{};
    dst.kind = 0xFFFF;
    const uint32_t before = k.src.kind;
    vtOgl_matrixInvert(&k.src, &dst);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.m[i], k.expected[size_t(i)]) << i;
    EXPECT_EQ(dst.kind, k.dstKind);
    EXPECT_EQ(k.src.kind, before | MK_INVERSE);
  }
}

TEST(MatrixInverse, GeneralInverseAndAdjugateOfSingular) {
  OglMatrix src = general(), dst{};
  vtOgl_matrixInvert(&src, &dst);
  OglMatrix check{};
  vtOgl_matrixMultiply(&dst, &src, &check);
  const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expectNear(check, id, 1e-6);
  EXPECT_TRUE(src.kind & MK_INVERSE);

  // A scale with a zero diagonal element leaves the fast path; singular, it
  // yields the adjugate: here diag(0, 3, 4, 1) gives diag(12, 0, 0, 0).
  OglMatrix singular = scale(0, 3, 4);
  vtOgl_matrixInvert(&singular, &dst);
  const double adjugate[16] = {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  expectNear(dst, adjugate, 0);
  EXPECT_EQ(singular.kind, MK_SCALE | MK_INVERSE);

  // A cached inverse is not recomputed, whatever the destination holds.
  OglMatrix other = identity();
  vtOgl_matrixInvert(&singular, &other);
  EXPECT_EQ(other.kind, MK_IDENTITY | MK_UNIFORM | MK_SCALE_TESTED);
  EXPECT_EQ(other.m[0], 1.0f);
}

TEST(MatrixNormal, InverseOfUpperLeftBlockLeavesTheRest) {
  OglMatrix dst{};
  for (float &e : dst.m) e = 7.0f;
  OglMatrix src = general();
  vtOgl_normalMatrix(&src, &dst);
  // general's upper-left block [[2,1,0],[1,3,1],[0,1,4]] (symmetric), det 18.
  const double inv[9] = {11 / 18.0, -4 / 18.0, 1 / 18.0, -4 / 18.0, 8 / 18.0, -2 / 18.0, 1 / 18.0, -2 / 18.0, 5 / 18.0};
  const int at[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(dst.m[at[i]], inv[i], 1e-7) << at[i];
  for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(dst.m[i], 7.0f) << i;
  EXPECT_TRUE(src.kind & MK_NORMAL);

  OglMatrix t = translation(4, 5, 6), n{};
  vtOgl_normalMatrix(&t, &n);
  EXPECT_EQ(n.m[0], 1.0f);
  EXPECT_EQ(n.m[5], 1.0f);
  EXPECT_EQ(n.kind, 0u);
}

TEST(MatrixUniformScale, ToleranceAndShortCuts) {
  struct Case {
    OglMatrix m;
    int32_t uniform;
    float scale;
  } cases[] = {
      {scale(2, 2, 2), 1, 2.0f},
      {scale(1, 1.0004f, 1), 1, 1.0f},
      {scale(1, 1.001f, 1), 0, 1.0f},
      {translation(5, 5, 5), 1, 1.0f},
  };
  for (const Case &k : cases) {
    OglModelviewMatrix record{};
    record.matrix = k.m;
    record.uniformScale = -1;
    EXPECT_EQ(vtOgl_matrixUniformScale(&record), k.uniform);
    EXPECT_EQ(record.uniformScale, k.scale);
    EXPECT_TRUE(record.matrix.kind & MK_SCALE_TESTED);
    EXPECT_EQ(bool(record.matrix.kind & MK_UNIFORM), bool(k.uniform));
    // Cached: the answer stands even after the elements change.
    record.matrix.m[5] = 50;
    EXPECT_EQ(vtOgl_matrixUniformScale(&record), k.uniform);
  }
}

TEST(MatrixNormalize, EstimateAndExactCases) {
  float out[3];
  const float unit[3] = {0.6f, 0.8f, 0.0f};
  vtOgl_normalize3(unit, out);
  EXPECT_THAT(out, ::testing::ElementsAre(0.6f, 0.8f, 0.0f));
  const float zero[3] = {-0.0f, 0, 0};
  vtOgl_normalize3(zero, out);
  EXPECT_THAT(out, ::testing::ElementsAre(0.0f, 0.0f, 0.0f));
  const float axis[3] = {1, 1, 0};
  vtOgl_normalize3(axis, out);
  EXPECT_NEAR(out[0], 0.70710678, 1e-6);
  EXPECT_NEAR(out[1], 0.70710678, 1e-6);
}

using MatrixSpaceTest = StateTest;

TEST_F(MatrixSpaceTest, ViewportTransformOfWindowAndDevice) {
  ogl->viewport.viewport[0] = 10;
  ogl->viewport.viewport[1] = 20;
  ogl->viewport.viewport[2] = 100;
  ogl->viewport.viewport[3] = 50;
  ogl->viewport.depthRange[0] = 0;
  ogl->viewport.depthRange[1] = 1;
  vtOgl_buildViewportTransform();
  expectBits(ogl->windowTransform, {50, 0, 0, 0, 0, 25, 0, 0, 0, 0, 0.5f, 0, 60, 45, 0.5f, 1});
  EXPECT_EQ(ogl->windowTransform.kind, 0u);
  // Device x is window x - 0.5, y is 0.5 - window y, z spans the depth range.
  expectBits(ogl->deviceTransform,
             {50, 0, 0, 0, 0, -25, 0, 0, 0, 0, 8388607.5f, 0, 59.5f, -44.5f, 8388607.5f, 1});
}

TEST_F(MatrixSpaceTest, EyeSpaceConversionsUseTheModelviewTop) {
  OglModelviewMatrix *top = ogl->modelviewTop;
  top->matrix = make({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}, 0); // rotate z 90, scale z 2, move
  const float point[4] = {1, 0, 1, 1}, direction[3] = {1, 0, 1};
  float out[4];
  vtOgl_transformPoint(point, out);
  EXPECT_THAT(out, ::testing::ElementsAre(1.0f, 3.0f, 5.0f, 1.0f));
  vtOgl_transformDirection(direction, out);
  EXPECT_THAT(std::vector<float>(out, out + 3), ::testing::ElementsAre(0.0f, 1.0f, 2.0f));

  // A plane under a singular modelview meets the adjugate and caches it.
  top->matrix = scale(0, 1, 1);
  const float plane[4] = {1, 1, 1, 1};
  vtOgl_transformPlane(plane, out);
  EXPECT_THAT(out, ::testing::ElementsAre(1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(top->matrix.kind & MK_INVERSE);
}

} // namespace
} // namespace matrices_test

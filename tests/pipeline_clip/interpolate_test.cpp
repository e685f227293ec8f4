// Filling a new vertex: the attributes the run carries, texture coordinates
// divided by w, the whole-vertex copies at the ends of the edge, and the
// edge functions' zero denominators.
#include "clip_fixture.h"

#include <cmath>

namespace {

// Holds the two ends of one edge, a with w = 2 and b with w = 4, so that blending w and blending
// 1/w give different answers. The tests call the interpolation and edge functions directly,
// without a batch.
class ClipInterpolateTest : public ClipTest {
 protected:
  PcmVertex a{}, b{};
  void SetUp() override {
    ClipTest::SetUp();
    fill(a, 1.0f, 2.0f);
    fill(b, 3.0f, 4.0f);
  }
  // Distinct values in every field the interpolation may touch.
  static void fill(PcmVertex &v, float base, float w) {
    for (int i = 0; i < 4; ++i) {
      v.color[i] = base + 0.1f * float(i);
      v.specularColor[i] = base + 0.2f * float(i);
      v.texCoord[i] = base + 0.3f * float(i);
      v.clipCoord[i] = base + 0.4f * float(i);
      v.eyeCoord[i] = base;
    }
    // Has to follow the loop, which has just stored base + 1.2 in the w component.
    v.clipCoord[3] = w;
    v.colorIndex = base * 10;
    v.fogInterpolant = base / 10;
    v.wReciprocal = 1.0f / w;
    v.edgeFlag = uint32_t(base);
    v.vClipCodes = uint32_t(base) * 3;
  }
  // Most results are compared with this exactly, by EXPECT_EQ, so the order of operations matters:
  // an equivalent formula such as (1 - t) * x + t * y may round differently.
  static float lerp(float x, float y, float t) { return x + t * (y - x); }
};

TEST_F(ClipInterpolateTest, OnlyTheAttributesTheRunCarriesAreInterpolated) {
  const float t = 0.25f;
  const struct {
    const char *what;
    uint32_t mask;
  } cases[] = {
      {"nothing but the position", 0},
      {"colour", VDF_RGBA_PER_VERTEX},
      {"index and fog", VDF_INDEX_PER_VERTEX | VDF_FOG_FACTOR_PER_VERTEX},
      {"texture and specular", VDF_TEXTURE_PER_VERTEX | VDF_SPECULAR_RGB_PER_VERTEX},
      {"everything", 0x3F},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    pcm().vertexContentMask = c.mask;
    // Zeroed, so that a field the interpolation leaves alone reads 0 below, while a and b hold
    // nonzero values in the fields checked.
    PcmVertex out{};
    ASSERT_EQ(vtPcm_interpolateVertex(&a, &b, &out, t), 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(out.clipCoord[i], lerp(a.clipCoord[i], b.clipCoord[i], t));
      EXPECT_EQ(out.color[i], c.mask & VDF_RGBA_PER_VERTEX ? lerp(a.color[i], b.color[i], t) : 0.0f);
      // Plain interpolation is right here because the projective flag is not set by this test; the
      // next test sets it and expects another result.
      EXPECT_EQ(out.texCoord[i], c.mask & VDF_TEXTURE_PER_VERTEX ? lerp(a.texCoord[i], b.texCoord[i], t) : 0.0f);
      EXPECT_EQ(out.eyeCoord[i], 0.0f) << "not interpolated";
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(out.specularColor[i],
                c.mask & VDF_SPECULAR_RGB_PER_VERTEX ? lerp(a.specularColor[i], b.specularColor[i], t) : 0.0f);
    EXPECT_EQ(out.specularColor[3], 0.0f);
    EXPECT_EQ(out.colorIndex, c.mask & VDF_INDEX_PER_VERTEX ? lerp(a.colorIndex, b.colorIndex, t) : 0.0f);
    EXPECT_EQ(out.fogInterpolant, c.mask & VDF_FOG_FACTOR_PER_VERTEX ? lerp(a.fogInterpolant, b.fogInterpolant, t)
                                                                      : 0.0f);
    // The reciprocal is taken from the new w, not blended: w = 2.5 gives 0.4, whereas blending 1/2
    // and 1/4 would give 0.4375.
    const float w = lerp(2.0f, 4.0f, t);
    EXPECT_EQ(out.wReciprocal, c.mask & VDF_W_RECIPROCAL_PER_VERTEX ? 1.0f / w : 0.0f);
    EXPECT_EQ(out.edgeFlag, 0u) << "set by the caller";
    EXPECT_EQ(out.vClipCodes, 0u) << "set by the caller";
  }
}

TEST_F(ClipInterpolateTest, DividedTextureCoordinatesAreInterpolatedUndivided) {
  // Projective clip transform, device wanting divided coordinates: the
  // stored coordinates are s/w; the new vertex gets lerp(s)/w_new.
  pcm().matrixFlags |= PCM_MF_CLIP_PROJECTIVE;
  pcm().vertexContentMask = VDF_TEXTURE_PER_VERTEX | VDF_W_RECIPROCAL_PER_VERTEX;
  const float s0 = 0.5f, s1 = 4.5f;
  // Stored as s/w, the form a divided coordinate has: 0.5 / 2 = 0.25 here and 4.5 / 4 = 1.125 for
  // b.
  a.texCoord[0] = s0 * a.wReciprocal;
  b.texCoord[0] = s1 * b.wReciprocal;
  const float t = 0.5f;
  for (uint32_t caps : {0u, PCM_DEVICE_UNDIVIDED_TEXCOORDS}) {
    SCOPED_TRACE(caps);
    device.slots.capabilities = caps;
    PcmVertex out{};
    vtPcm_interpolateVertex(&a, &b, &out, t);
    const float w = 3.0f;
    EXPECT_FLOAT_EQ(out.wReciprocal, 1.0f / w);
    // Without the capability the division is undone first: s blends to 2.5, and 2.5 / 3 is about
    // 0.833. With it the stored values count as undivided and blend directly to 0.6875. The two
    // differ, so a wrong choice shows.
    const float expected = caps ? lerp(a.texCoord[0], b.texCoord[0], t) : lerp(s0, s1, t) / w;
    EXPECT_FLOAT_EQ(out.texCoord[0], expected);
  }
}

// Feedback reports texture coordinates whatever texturing says, and its
// texture-matrix stage leaves them undivided: they are interpolated as they
// are, and a wReciprocal an earlier batch left is not used.
TEST_F(ClipInterpolateTest, InFeedbackTextureCoordinatesAreInterpolatedUndivided) {
  pcm().attributeFlags |= PCM_AF_FEEDBACK;
  pcm().matrixFlags |= PCM_MF_CLIP_PROJECTIVE;
  // Neither value matches the vertex's w, so multiplying or dividing by them would visibly spoil
  // the result.
  a.wReciprocal = 123.0f; // stale
  b.wReciprocal = 0.001f;
  const float t = 0.25f;
  // A mask of 0 shows that feedback alone is enough to have texture coordinates interpolated.
  for (uint32_t mask : {0u, uint32_t(VDF_TEXTURE_PER_VERTEX | VDF_W_RECIPROCAL_PER_VERTEX)}) {
    SCOPED_TRACE(mask);
    pcm().vertexContentMask = mask;
    PcmVertex out{};
    vtPcm_interpolateVertex(&a, &b, &out, t);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out.texCoord[i], lerp(a.texCoord[i], b.texCoord[i], t)) << i;
  }
}

TEST_F(ClipInterpolateTest, ParametersAtOrBeyondTheEndsCopyTheWholeVertex) {
  pcm().vertexContentMask = 0x3F;
  const struct {
    float t;
    const PcmVertex *source;
  } cases[] = {
      {0.0f, &a}, {-0.0f, &a}, {-0.5f, &a}, {1.0f, &b}, {1.5f, &b},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.t);
    PcmVertex out{};
    vtPcm_interpolateVertex(&a, &b, &out, c.t);
    // Comparing all bytes also covers fields that interpolation leaves alone, such as eyeCoord,
    // edgeFlag and vClipCodes.
    EXPECT_EQ(0, std::memcmp(&out, c.source, sizeof out));
  }
  // In place: out may be either end.
  PcmVertex keep = b;
  // The output overwrites b, so each input has to be read before its field is written; keep holds
  // the old values to compare with.
  vtPcm_interpolateVertex(&a, &b, &b, 0.5f);
  EXPECT_FLOAT_EQ(b.clipCoord[0], lerp(a.clipCoord[0], keep.clipCoord[0], 0.5f));
  EXPECT_FLOAT_EQ(b.color[1], lerp(a.color[1], keep.color[1], 0.5f));
}

TEST_F(ClipInterpolateTest, AZeroDenominatorGivesACopyOfTheFirstEnd) {
  // (w1 - w0) + (x1 - x0) = 0 for the left plane; the user plane's
  // direction term is 0 for a segment parallel to it.
  PcmVertex va{}, vb{};
  // Both ends have w + x = 1.25, so the edge runs parallel to the left plane and no parameter
  // gives a crossing.
  const float A[4] = {0.25f, 0, 0, 1}, B[4] = {-0.75f, 0.5f, 0, 2};
  std::memcpy(va.clipCoord, A, sizeof A);
  std::memcpy(vb.clipCoord, B, sizeof B);
  // A marker only the first end carries, to show that the copy takes more than the coordinates.
  va.mClipCodes = 0x40;
  PcmVertex *out = nullptr;
  ASSERT_EQ(vtPcm_clipEdgeView(&va, &vb, &out, PCM_CLIP_LEFT), 0);
  ASSERT_NE(out, nullptr) << "taken from the scratch pool";
  EXPECT_EQ(0, std::memcmp(out->clipCoord, A, sizeof A));
  EXPECT_EQ(out->mClipCodes, 0x40u) << "the whole vertex is copied, user codes untouched";
  userPlane(0, {0, 1, 0, 0});
  const float plane[4] = {0, 1, 0, 0};
  // Both ends now have y = 0, so their distances to the plane are equal and the denominator
  // vanishes again.
  vb.clipCoord[1] = 0; // parallel to y = 0
  PcmVertex *userOut = nullptr;
  ASSERT_EQ(vtPcm_clipEdgeUser(&va, &vb, &userOut, plane), 0);
  EXPECT_EQ(0, std::memcmp(userOut->clipCoord, A, sizeof A));
}

TEST_F(ClipInterpolateTest, AffineEdgesCutAtTheFixedBoundsAndKeepWAtOne) {
  PcmVertex va{}, vb{};
  const float A[4] = {0, 0.5f, 0, 1}, B[4] = {3, -0.5f, 0, 1};
  std::memcpy(va.clipCoord, A, sizeof A);
  std::memcpy(vb.clipCoord, B, sizeof B);
  PcmVertex *out = nullptr;
  // The bound is x = 1 whatever w is: t = 1/3, so y = 0.5 - 1/3.
  ASSERT_EQ(vtPcm_clipEdgeViewAffine(&va, &vb, &out, PCM_CLIP_RIGHT), 0);
  EXPECT_FLOAT_EQ(out->clipCoord[0], 1.0f);
  EXPECT_FLOAT_EQ(out->clipCoord[1], 0.5f - 1.0f / 3);
  EXPECT_EQ(out->vClipCodes, 0u);
  // A user plane x <= 0.5 crossed affinely: w stays exactly 1.
  userPlane(1, {-1, 0, 0, 0.5f});
  // The same plane is needed twice: this array gives the cut, while the one enabled in the context
  // gives the new vertex's user codes. Distances 0.5 and -2.5 make t = 1/6, hence x = 0.5.
  const float plane[4] = {-1, 0, 0, 0.5f};
  PcmVertex *user = nullptr;
  ASSERT_EQ(vtPcm_clipEdgeUserAffine(&va, &vb, &user, plane), 0);
  EXPECT_FLOAT_EQ(user->clipCoord[0], 0.5f);
  EXPECT_EQ(user->clipCoord[3], 1.0f);
  EXPECT_EQ(user->mClipCodes, 0u);
  // Equal ends give a zero denominator, hence a copy. As user is no longer null, its vertex is
  // reused. vb's own mClipCodes is still 0, so the code expected below comes from testing the copy
  // against the enabled plane.
  EXPECT_EQ(vtPcm_clipEdgeUserAffine(&vb, &vb, &user, plane), 0) << "overwrites the same vertex in place";
  EXPECT_EQ(user->mClipCodes, 0x80u) << "a copy of vb, beyond plane 1";
}

} // namespace

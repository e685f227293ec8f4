// The transform, normal, facing, fog, texture-generation, texture-matrix
// and unlit stages, called directly on hand-filled input slots.
#include "pipeline_fixture.h"

#include "pcm/pcm_simd_width.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The stages read their input by slot from the vertex buffer and write to pcm().vertices, which
// list() names in sequence, so a test fills slot i and looks at vertex(i). What an earlier stage
// would have left, such as clip or eye coordinates, is written by hand.
class PcmStagesTest : public PipelineTest {
 protected:
  PcmVertex &vertex(uint32_t i) { return pcm().vertices[i]; }
  PcmVertexPtrBlock *list() { return pcm().sequentialBlocks; }
  // Fills the four components but not anyBits. A test sets that itself, because the stages go by
  // it to tell which components the batch was given.
  void position(uint32_t slot, float x, float y, float z, float w) {
    float *p = buffer().position[slot];
    p[0] = x, p[1] = y, p[2] = z, p[3] = w;
  }
  void clip(uint32_t i, float x, float y, float z, float w) {
    float *c = vertex(i).clipCoord;
    c[0] = x, c[1] = y, c[2] = z, c[3] = w;
  }
  // Fills the elements in memory order, which is column by column: values 13 to 15 are the
  // translation. It leaves the matrix kind alone, so a test that needs a certain path through a
  // stage sets the kind as well.
  void setMatrix(float *m, std::initializer_list<float> values) {
    int i = 0;
    for (float v : values) m[i++] = v;
  }
};

// The pattern of a float as an integer, so that 0 and -0 differ and a NaN equals itself. memcpy
// avoids reading the float through a pointer of another type.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(PcmStagesTest, ClipCodesAreStrictAndTheVerdictCoversTheBatch) {
  vtOgl_loadIdentityMatrix(&ogl().modelviewProjection);
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W;
  // Verdict 1 is a batch wholly inside, 2 one with all its vertices beyond a common plane, 3 one
  // that needs clipping. In the third case the codes share the right plane, which gives 2. In the
  // fourth 0x15 & 0x2A is 0, so no plane rejects both and the answer is 3. With w = -1 a
  // coordinate of 0 is both above w and below -w, which sets all six bits.
  const struct {
    const char *what;
    std::vector<std::array<float, 4>> points;
    std::vector<uint32_t> codes;
    int32_t verdict;
  } cases[] = {
      {"on the planes is inside", {{2, -2, 2, 2}, {-2, 2, -2, 2}}, {0, 0}, 1},
      {"one beyond the right", {{0, 0, 0, 1}, {1.5f, 0, 0, 1}}, {0, PCM_CLIP_RIGHT}, 3},
      {"all beyond the same plane", {{2, 0, 0, 1}, {3, 5, 0, 1}}, {PCM_CLIP_RIGHT, PCM_CLIP_RIGHT | PCM_CLIP_TOP}, 2},
      {"every plane", {{-2, -2, -2, 1}, {2, 2, 2, 1}}, {0x15, 0x2A}, 3},
      {"w at zero is outside", {{0, 0, 0, 0}, {0, 0, 0, 1}}, {PCM_CLIP_W_BOUND, 0}, 3},
      {"all behind the eye", {{0, 0, 0, -1}, {0, 0, 0, -2}}, {0x3F | PCM_CLIP_W_BOUND, 0x3F | PCM_CLIP_W_BOUND}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < c.points.size(); ++i)
      position(i, c.points[i][0], c.points[i][1], c.points[i][2], c.points[i][3]);
    EXPECT_EQ(vtPcm_toClipProjective(uint32_t(c.points.size()), list(), 0, nullptr), c.verdict);
    for (uint32_t i = 0; i < c.points.size(); ++i) EXPECT_EQ(vertex(i).vClipCodes, c.codes[i]) << i;
  }
  // With no vertices, or no positions in the batch, the answer is 2, the same as for a batch
  // wholly outside, so nothing is drawn.
  EXPECT_EQ(vtPcm_toClipProjective(0, list(), 0, nullptr), 2) << "an empty list";
  buffer().anyBits = 0;
  EXPECT_EQ(vtPcm_toClipAffine(2, list(), 0, nullptr), 2) << "no position";
}

TEST_F(PcmStagesTest, AffineShortPathsStoreWOfOneAndIgnoreTheLastRow) {
  // The last row is 7, 7, 7, 9, which an affine stage must not read. The other rows give x = 2 *
  // 0.25 + 0.25 = 0.75, y = 3 * -0.25 = -0.75 and z = 4 * 0.125 = 0.5.
  setMatrix(ogl().modelviewProjection.m, {2, 0, 0, 7, 0, 3, 0, 7, 0, 0, 4, 7, 0.25f, 0, 0, 9});
  ogl().modelviewProjection.kind = 0;
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z;
  position(0, 0.25f, -0.25f, 0.125f, 1);
  EXPECT_EQ(vtPcm_toClipAffine(1, list(), 0, nullptr), 1);
  EXPECT_EQ(vertex(0).clipCoord[0], 0.75f);
  EXPECT_EQ(vertex(0).clipCoord[1], -0.75f);
  EXPECT_EQ(vertex(0).clipCoord[2], 0.5f);
  EXPECT_EQ(bits(vertex(0).clipCoord[3]), 0x3F800000u);
  // With w exactly 1 the divide leaves x, y and z as they are; the 12 bytes compared are those
  // three floats.
  vtPcm_perspectiveDivide(1, list(), 0, nullptr);
  EXPECT_EQ(0, std::memcmp(vertex(0).nDCoord, vertex(0).clipCoord, 12)) << "copied bit for bit";
  EXPECT_EQ(vertex(0).wReciprocal, 1.0f);
  // The projective stage uses the last row: w = 7*0.25 - 7*0.25 + 7*0.125 + 9.
  EXPECT_EQ(vtPcm_toClipProjective(1, list(), 0, nullptr), 1);
  EXPECT_EQ(vertex(0).clipCoord[3], 9.875f);
}

TEST_F(PcmStagesTest, UserPlanesCodeOnlyWhenEnabled) {
  vtOgl_loadIdentityMatrix(&ogl().modelviewProjection);
  PcmGeometryDerived &g = ogl().geometryDerived;
  const float plane[4] = {1, 0, 0, 0}; // x >= 0 inside
  std::memcpy(g.clipSpacePlanes[2], plane, sizeof plane);
  std::memcpy(g.clipSpacePlanes[3], plane, sizeof plane);
  // Planes 2 and 3 hold the same equation but only bit 2 is on, so a code for plane 3 would show
  // that the enable mask was ignored.
  g.enabledClipPlanes = 1u << 2;
  buffer().anyBits = PCM_ATTR_XY;
  position(0, -0.5f, 0, 0, 1);
  position(1, 0.0f, 0, 0, 1);
  // User-plane codes go to mClipCodes and view-volume codes to vClipCodes, but both count for the
  // verdict. Vertex 0 has the plane value -0.5 and is outside, vertex 1 is inside, so the batch
  // needs clipping.
  EXPECT_EQ(vtPcm_toClipAffineUserClip(2, list(), 0, nullptr), 3);
  EXPECT_EQ(vertex(0).vClipCodes, 0u);
  EXPECT_EQ(vertex(0).mClipCodes, 0x40u << 2) << "plane 3 is set up but not enabled";
  EXPECT_EQ(vertex(1).mClipCodes, 0u) << "a plane value of 0 is inside";
  // x = -1 with w = 1 lies on the left view plane and so inside the volume. The verdict 2 comes
  // from the user plane alone, which now has both vertices beyond it.
  position(1, -1.0f, 0, 0, 1);
  EXPECT_EQ(vtPcm_toClipAffineUserClip(2, list(), 0, nullptr), 2);
}

TEST_F(PcmStagesTest, EyeTransformDividesOnlyFourComponentPositions) {
  // A projective modelview: w = x + 2.
  setMatrix(ogl().modelviewTop->matrix.m, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
  ogl().modelviewTop->matrix.kind = 0;
  position(0, 2, 4, 6, 1);
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z;
  vtPcm_toEyeProjective(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).eyeCoord, vertex(0).eyeCoord + 4), (std::vector<float>{2, 4, 6, 4}));
  // With a w in the batch the eye position (2, 4, 6, 4) is divided by 4 and becomes (0.5, 1, 1.5,
  // 1). Without one, as above, the same product is stored undivided.
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W;
  vtPcm_toEyeProjective(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).eyeCoord, vertex(0).eyeCoord + 4), (std::vector<float>{0.5f, 1, 1.5f, 1}));
  position(0, -2, 4, 6, 1); // eye w = -2 + 2 = 0 stays undivided
  vtPcm_toEyeProjective(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).eyeCoord, vertex(0).eyeCoord + 4), (std::vector<float>{-2, 4, 6, 0}));
}

TEST_F(PcmStagesTest, NormalsGoThroughTheNormalMatrix) {
  OglModelviewMatrix &mv = *ogl().modelviewTop;
  setMatrix(mv.normalMatrix.m, {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});
  ogl().geometryDerived.rescaleFactor = 4.0f;
  buffer().anyBits = PCM_ATTR_XY;
  const float current[3] = {0, 6, 8};
  std::memcpy(ogl().current.currentNormal, current, sizeof current);
  // 42 is a marker: when the batch has no normals the stage works on the current normal, stores it
  // once in the context and must not write to the vertices.
  vertex(0).processedNormal[0] = 42;
  vtPcm_toEyeNormalizeAffine(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).processedNormal[0], 42) << "without normals the vertices keep theirs";
  // The matrix halves (0, 6, 8) to (0, 3, 4), which has length 5, so normalizing gives 0.6 and
  // 0.8.
  EXPECT_FLOAT_EQ(pcm().processedCurrentNormal[1], 0.6f);
  EXPECT_FLOAT_EQ(pcm().processedCurrentNormal[2], 0.8f);
  // Rescaling multiplies by the factor in place of dividing by the length: 8 * 0.5 * 4 = 16. The
  // current normal is processed even when the list names no vertex.
  vtPcm_toEyeRescaleAffine(0, list(), 0, nullptr);
  EXPECT_EQ(pcm().processedCurrentNormal[2], 16.0f) << "also for an empty list";
  buffer().anyBits |= PCM_ATTR_NORMAL;
  // A normal of zero length has to come out as zeros; dividing by its length would give NaN.
  const float zero[3] = {0, -0.0f, 0}, n1[3] = {2, 0, 0};
  std::memcpy(buffer().normal[0], zero, sizeof zero);
  std::memcpy(buffer().normal[1], n1, sizeof n1);
  vtPcm_toEyeNormalizeAffine(2, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).processedNormal, vertex(0).processedNormal + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(vertex(1).processedNormal[0], 1.0f);
  // The result is 2 * 4 = 8. Had the normal matrix been applied as well, it would be 4.
  vtPcm_rescaleNormals(2, list(), 0, nullptr);
  EXPECT_EQ(vertex(1).processedNormal[0], 8.0f) << "object space: no matrix";
}

// The three normal-only stages give the normals the eye transforms give and
// leave the eye coordinates alone.
TEST_F(PcmStagesTest, NormalOnlyStagesMatchTheEyeTransformsWithoutEyeCoordinates) {
  OglModelviewMatrix &mv = *ogl().modelviewTop;
  setMatrix(mv.matrix.m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  // The normal is multiplied from the left, so a component is its dot product with one column: x =
  // 3 * 0 + 4 * 2 = 8 and y = 3 * -2 = -6. The matrix is not symmetric, so a stage that used its
  // transpose would give other signs.
  setMatrix(mv.normalMatrix.m, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  ogl().geometryDerived.rescaleFactor = 0.25f;
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_NORMAL;
  position(0, 1, 2, 3, 1);
  const float n[3] = {3, 4, 0};
  std::memcpy(buffer().normal[0], n, sizeof n);
  struct Case {
    PcmStageFn normalsOnly, withEye;
  } const cases[] = {{&vtPcm_eyeNormals, &vtPcm_toEyeNormalAffine},
                     {&vtPcm_eyeNormalsNormalize, &vtPcm_toEyeNormalizeAffine},
                     {&vtPcm_eyeNormalsRescale, &vtPcm_toEyeRescaleAffine}};
  for (const Case &c : cases) {
    // -9 marks the eye coordinates as unwritten. The full eye transform has to replace it with 1 +
    // 5 = 6, and the stage for normals alone has to leave it.
    std::fill(vertex(0).eyeCoord, vertex(0).eyeCoord + 4, -9.0f);
    c.withEye(1, list(), 0, nullptr);
    const std::vector<float> expected(vertex(0).processedNormal, vertex(0).processedNormal + 3);
    EXPECT_EQ(vertex(0).eyeCoord[0], 6.0f);
    // The normals are cleared between the two calls; otherwise the values left by the first stage
    // would pass for the work of the second.
    std::fill(vertex(0).processedNormal, vertex(0).processedNormal + 3, 0.0f);
    std::fill(vertex(0).eyeCoord, vertex(0).eyeCoord + 4, -9.0f);
    c.normalsOnly(1, list(), 0, nullptr);
    EXPECT_EQ(std::vector<float>(vertex(0).processedNormal, vertex(0).processedNormal + 3), expected);
    EXPECT_EQ(vertex(0).eyeCoord[0], -9.0f) << "no eye coordinates";
  }
  EXPECT_EQ(vertex(0).processedNormal[0], 2.0f); // (8, -6, 0) rescaled by 1/4
}

TEST_F(PcmStagesTest, ObjectCoordsAndDivideWithW) {
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W;
  // The object position is divided by its own w of 2, which gives (1, 2, 3, 1).
  position(0, 2, 4, 6, 2);
  vtPcm_objectCoords(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).objCoord, vertex(0).objCoord + 4), (std::vector<float>{1, 2, 3, 1}));
  // 1 / 4 = 0.25 is stored as the reciprocal, and z becomes 6 * 0.25 = 1.5.
  clip(0, 2, 4, 6, 4);
  clip(1, 1, 1, 1, 0); // reached the divide without clipping: no infinity
  vtPcm_perspectiveDivide(2, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).wReciprocal, 0.25f);
  EXPECT_EQ(vertex(0).nDCoord[2], 1.5f);
  EXPECT_TRUE(std::isfinite(vertex(1).nDCoord[0]) && std::isfinite(vertex(1).wReciprocal));
}

TEST_F(PcmStagesTest, FacingRunsAndWinding) {
  PcmVertexPtrBlock l[5];
  for (uint32_t i = 0; i < 5; ++i) l[i] = {&vertex(i), i};
  clip(0, 0, 0, 0, 1), clip(1, 1, 0, 0, 1), clip(2, 0, 1, 0, 1);
  // The answer is 1 for a counter-clockwise outline and 2 for any other. The third argument says
  // that the list is in reverse order, which turns the answer round; the fourth takes the
  // homogeneous path, which has to agree when w is 1.
  EXPECT_EQ(vtPcm_classifyFacing(3, l, 0, 0), 1) << "counter-clockwise";
  EXPECT_EQ(vtPcm_classifyFacing(3, l, 1, 0), 2) << "reversed list";
  EXPECT_EQ(vtPcm_classifyFacing(3, l, 0, 1), 1);
  // The three points now lie on one line and the area is 0. That is not counter-clockwise in
  // either order, so reversing the list does not turn 2 into 1.
  clip(2, 2, 0, 0, 1);
  EXPECT_EQ(vtPcm_classifyFacing(3, l, 0, 0), 2) << "collinear";
  EXPECT_EQ(vtPcm_classifyFacing(3, l, 1, 0), 2) << "collinear, reversed";
  // A pentagon: the area is the sum of its three fan triangles.
  clip(0, 1, 0, 0, 1), clip(1, 0.3f, 0.95f, 0, 1), clip(2, -0.8f, 0.6f, 0, 1), clip(3, -0.8f, -0.6f, 0, 1),
      clip(4, 0.3f, -0.95f, 0, 1);
  EXPECT_EQ(vtPcm_classifyFacing(5, l, 0, 0), 1);
  EXPECT_EQ(vtPcm_classifyFacing(5, l, 0, 1), 1);
  clip(1, 0.3f, 0.95f, 0, 0); // a zero w on the homogeneous path: guarded, no NaN
  // Only a valid answer is required here, 1 or 2, not a certain facing.
  EXPECT_NE(vtPcm_classifyFacing(5, l, 0, 1), 0);

  // Five front triangles then two back ones, as headers.
  const float front[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  PcmPrimHeader headers[7];
  PcmVertexPtrBlock lists[7][3];
  for (uint32_t p = 0; p < 7; ++p) {
    for (uint32_t k = 0; k < 3; ++k) {
      PcmVertex &v = vertex(3 * p + k);
      // Taking the corners as 2, 1, 0 reverses the winding, so triangles 5 and 6 face the other
      // way from the first five.
      const uint32_t src = p < 5 ? k : 2 - k;
      v.clipCoord[0] = front[src][0], v.clipCoord[1] = front[src][1], v.clipCoord[3] = 1;
      lists[p][k] = {&v, 3 * p + k};
    }
    headers[p] = {lists[p], 3, GL_TRIANGLES, PCM_PRIM_TRIANGLE, 0};
  }
  PcmPrimHeader *cursor = headers;
  buffer().anyBits = PCM_ATTR_XY;
  // The result is the length of the leading run with one facing, positive for front and negative
  // for back. From the first header the run stops at 5, before the back-facing pair; from header 5
  // the two that are left give -2. With clockwise fronts the same five triangles count as
  // back-facing, hence -5. The caller has to advance the cursor by the length itself.
  EXPECT_EQ(vtPcm_facingAffine(0, nullptr, 7, &cursor), 5);
  EXPECT_EQ(cursor, headers) << "the cursor does not move";
  cursor = headers + 5;
  EXPECT_EQ(vtPcm_facingAffine(0, nullptr, 2, &cursor), -2);
  pcm().attributeFlags |= 0x1; // GL_CW front faces
  cursor = headers;
  EXPECT_EQ(vtPcm_facingProjective(0, nullptr, 7, &cursor), -5);
}

TEST_F(PcmStagesTest, FogInterpolants) {
  // The scale is 1 / (11 - 1) = 0.1, and the stage takes the distance without its sign: (11 - 6) *
  // 0.1 = 0.5 for z = -6 and for z = 6.
  ogl().fog.fogEnd = 11;
  ogl().geometryDerived.fogScale = 0.1f; // linear, start 1
  vertex(0).eyeCoord[2] = -6, vertex(1).eyeCoord[2] = 6;
  vtPcm_fogLinear(2, list(), 0, nullptr);
  EXPECT_FLOAT_EQ(vertex(0).fogInterpolant, 0.5f);
  EXPECT_FLOAT_EQ(vertex(1).fogInterpolant, 0.5f);
  // 1.442695 is 1 / ln 2, which turns a power of e into a power of 2. The stage stores just the
  // exponent, 1.442695 * -2, and not the fog factor.
  ogl().geometryDerived.fogScale = 1.442695f; // GL_EXP, density 1
  vertex(0).eyeCoord[2] = -2;
  vtPcm_fogExp(1, list(), 0, nullptr);
  EXPECT_NEAR(vertex(0).fogInterpolant, -2.885390f, 1e-6f);
}

// Fog and linear texture generation run four vertices at a time: for runs
// of 1 to 9 vertices every vertex gets its own value (the spare lanes of a
// short block write nothing), equal to the scalar formula in single
// precision and within 1e-5 of it in double.
TEST_F(PcmStagesTest, FogAndLinearGenerationInLanesForRunsOfEveryLength) {
  ogl().fog.fogEnd = 9.5f;
  ogl().geometryDerived.fogScale = 0.37f;
  OglTexGenCoord &s = ogl().texture.texGen[0];
  const float objectPlane[4] = {0.5f, -1.25f, 2, 0.75f}, eyePlane[4] = {-0.3f, 0.9f, 0.1f, 4};
  std::memcpy(s.objectPlane, objectPlane, sizeof objectPlane);
  // The eye plane used for R is one already brought into object space, so it is applied to the
  // object coordinates like the object plane of S. The eye coordinates filled in below serve the
  // fog stages alone.
  std::memcpy(ogl().geometryDerived.objectSpaceEyePlanes[2], eyePlane, sizeof eyePlane);
  pcm().textureFlags = 0x10 | 0x800; // S object linear, R eye linear
  const auto dot = [](const float *p, const float *o) {
    return double(p[0]) * o[0] + double(p[1]) * o[1] + double(p[2]) * o[2] + double(p[3]) * o[3];
  };
  for (uint32_t n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    // Twelve vertices are prepared for runs of up to 9, because a run of 9 takes three blocks of
    // four. Vertices 9 to 11 are then the spare lanes, and a write to one of them would replace
    // its -99.
    for (uint32_t k = 0; k < 12; ++k) {
      PcmVertex &v = vertex(k);
      for (int c = 0; c < 4; ++c) v.objCoord[c] = 0.25f * float(k) - 1.5f + 0.625f * float(c);
      // The sign of z alternates, for example -0.1, 0.85, -1.6, so the linear stage has to drop it
      // in some lanes of a block and the exponential stage has to keep it.
      v.eyeCoord[2] = (k % 2 ? 1.0f : -1.0f) * (0.75f * float(k) + 0.1f);
      v.fogInterpolant = -99;
      v.texCoord[0] = v.texCoord[1] = v.texCoord[2] = v.texCoord[3] = -99;
    }
    for (const auto stage : {&vtPcm_fogLinear, &vtPcm_fogExp}) {
      stage(n, list(), 0, nullptr);
      for (uint32_t k = 0; k < 12; ++k) {
        const float z = vertex(k).eyeCoord[2], got = vertex(k).fogInterpolant;
        if (k >= n) {
          EXPECT_EQ(got, -99.0f) << k;
          continue;
        }
        const bool linear = stage == &vtPcm_fogLinear;
        // An exact comparison works only because the expression uses float and the same order of
        // operations as the stage. Regrouping either one can change the last bit; the check
        // against double below then still holds.
        EXPECT_EQ(got, linear ? (9.5f - std::fabs(z)) * 0.37f : 0.37f * z) << k;
        EXPECT_NEAR(got, linear ? (9.5 - std::fabs(double(z))) * 0.37 : 0.37 * z, 1e-5) << k;
      }
    }
    vtPcm_texGen(n, list(), 0, nullptr);
    for (uint32_t k = 0; k < 12; ++k) {
      const PcmVertex &v = vertex(k);
      if (k >= n) {
        EXPECT_EQ(v.texCoord[0], -99.0f) << k;
        continue;
      }
      const float *o = v.objCoord;
      // The sum has to be added from left to right, as the stage does it, for the results to be
      // equal to the bit.
      EXPECT_EQ(v.texCoord[0], objectPlane[0] * o[0] + objectPlane[1] * o[1] + objectPlane[2] * o[2] +
                                   objectPlane[3] * o[3])
          << k;
      EXPECT_NEAR(v.texCoord[0], dot(objectPlane, o), 1e-5) << k;
      EXPECT_NEAR(v.texCoord[2], dot(eyePlane, o), 1e-5) << k;
      EXPECT_EQ(v.texCoord[1], -99.0f) << "T is not generated";
      EXPECT_EQ(v.texCoord[3], -99.0f) << "Q is not generated";
    }
  }
}

// The clip and eye transforms and the normals run four or eight vertices
// at a time (eight where the processor has them): for runs of 1 to 19
// vertices both widths give the same words, clip and eye coordinates and
// the divide after them are the scalar formulas' to the bit, and vertices
// past the run keep theirs.
TEST_F(PcmStagesTest, TransformsAndNormalsInEitherLaneWidthForRunsOfEveryLength) {
  // The widest lanes again afterwards, also when a check stops the test.
  struct WidestAfter {
    ~WidestAfter() { vtPcm_setLaneWidth(0); }
  } widestAfter;
  setMatrix(ogl().modelviewProjection.m, {0.9f, 0.1f, -0.2f, 0.3f, -0.4f, 1.1f, 0.05f, -0.1f, 0.2f, -0.3f, 0.8f, 0.6f, 0.5f, -0.25f, 1.5f, 2});
  setMatrix(ogl().modelviewTop->matrix.m, {1, 0.2f, 0, 0.5f, 0, 1, -0.3f, 0, 0.1f, 0, 1, 0, 5, 6, 7, 1});
  ogl().modelviewTop->matrix.kind = 0;
  setMatrix(ogl().modelviewTop->normalMatrix.m, {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1});
  ogl().geometryDerived.rescaleFactor = 0.75f;
  const float planeA[4] = {1, 0.5f, 0, 0.2f}, planeB[4] = {-0.2f, 1, 0.3f, 0};
  std::memcpy(ogl().geometryDerived.clipSpacePlanes[0], planeA, sizeof planeA);
  std::memcpy(ogl().geometryDerived.clipSpacePlanes[3], planeB, sizeof planeB);
  // 0x9 is bits 0 and 3, the two planes just filled in. They are not neighbours, so plane numbers
  // and code bits have to stay matched across the gap.
  ogl().geometryDerived.enabledClipPlanes = 0x9;
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W | PCM_ATTR_NORMAL;
  // The longest run, 19, takes three blocks of eight, so 24 slots include the spare lanes of
  // either width.
  constexpr uint32_t kSlots = 24;
  for (uint32_t k = 0; k < kSlots; ++k) {
    const float t = 0.61f * float(k);
    // Every seventh w is 0 (a direction), others 1 or 2.
    position(k, 2.5f * std::sin(t), 1.7f * std::cos(1.3f * t), std::sin(2.2f * t) - 0.5f, k % 7 == 3 ? 0.0f : float(1 + k % 2));
    // Normal 5 is zero and sits in the middle of a block, so the stage has to treat that one lane
    // differently from its neighbours when normalizing.
    const float n[3] = {k == 5 ? 0.0f : std::cos(t), k == 5 ? 0.0f : 0.3f * float(k % 4), k == 5 ? 0.0f : std::sin(t) + 0.2f};
    std::memcpy(buffer().normal[k], n, sizeof n);
  }
  // Every word the stages write, for the first kSlots vertices, and the
  // clip verdict.
  const auto run = [&](uint32_t n, PcmStageFn normals) {
    // Markers go into the fields the stages write, so a value left from the run before cannot pass
    // as a result and a write past n shows up.
    for (uint32_t k = 0; k < kSlots; ++k) {
      PcmVertex &v = vertex(k);
      std::fill(v.clipCoord, v.clipCoord + 4, -99.0f);
      std::fill(v.eyeCoord, v.eyeCoord + 4, -99.0f);
      std::fill(v.processedNormal, v.processedNormal + 3, -99.0f);
      std::fill(v.nDCoord, v.nDCoord + 4, -99.0f);
      v.wReciprocal = -99.0f;
      v.vClipCodes = v.mClipCodes = 0xDEAD;
    }
    // The verdict is the first word of the result. The clip transform has to run before the
    // perspective divide, which reads the clip coordinates it stores.
    std::vector<uint32_t> words = {uint32_t(vtPcm_toClipProjectiveUserClip(n, list(), 0, nullptr))};
    vtPcm_toEyeProjective(n, list(), 0, nullptr);
    normals(n, list(), 0, nullptr);
    vtPcm_perspectiveDivide(n, list(), 0, nullptr);
    for (uint32_t k = 0; k < kSlots; ++k) {
      const PcmVertex &v = vertex(k);
      words.push_back(v.vClipCodes);
      words.push_back(v.mClipCodes);
      // Words are compared instead of floats, so the two widths have to agree on the sign of zero
      // as well.
      for (const float *f : {v.clipCoord, v.eyeCoord, v.nDCoord})
        for (int c = 0; c < 4; ++c) words.push_back(bits(f[c]));
      for (int c = 0; c < 3; ++c) words.push_back(bits(v.processedNormal[c]));
      words.push_back(bits(v.wReciprocal));
    }
    return words;
  };
  for (const PcmStageFn normals : {&vtPcm_eyeNormalsNormalize, &vtPcm_eyeNormalsRescale, &vtPcm_normalizeNormals})
    for (uint32_t n = 1; n <= 19; ++n) {
      SCOPED_TRACE(testing::Message() << n << " vertices");
      ASSERT_EQ(vtPcm_setLaneWidth(4), 4u);
      // The checks below look at the vertices this run leaves behind, so they have to come before
      // the run with eight lanes, which overwrites them.
      const std::vector<uint32_t> four = run(n, normals);
      for (uint32_t k = 0; k < kSlots; ++k) {
        float clipExpected[4], eyeExpected[4];
        vtPcm_transformPoint4(ogl().modelviewProjection.m, buffer().position[k], clipExpected);
        vtPcm_transformPoint4(ogl().modelviewTop->matrix.m, buffer().position[k], eyeExpected);
        if (!vtPcm_isZero(eyeExpected[3]) && eyeExpected[3] != 1.0f) {
          // The stage multiplies by the reciprocal. Dividing each component by w can round
          // differently and would break the exact comparison. A w of 0 or 1 is left as it is.
          const float r = 1.0f / eyeExpected[3];
          for (int c = 0; c < 3; ++c) eyeExpected[c] *= r;
          eyeExpected[3] = 1.0f;
        }
        for (int c = 0; c < 4; ++c) {
          EXPECT_EQ(vertex(k).clipCoord[c], k < n ? clipExpected[c] : -99.0f) << k << " " << c;
          EXPECT_EQ(vertex(k).eyeCoord[c], k < n ? eyeExpected[c] : -99.0f) << k << " " << c;
        }
        // The divide holds w above the bound and leaves nDCoord's w alone.
        const float w = std::max(clipExpected[3], PCM_MIN_CLIP_W), r = 1.0f / w;
        EXPECT_EQ(vertex(k).wReciprocal, k < n ? r : -99.0f) << k;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(vertex(k).nDCoord[c], k < n ? clipExpected[c] * r : -99.0f) << k << " " << c;
        EXPECT_EQ(vertex(k).nDCoord[3], -99.0f) << k;
        if (k >= n) {
          EXPECT_EQ(vertex(k).vClipCodes, 0xDEADu) << k;
          EXPECT_EQ(vertex(k).processedNormal[0], -99.0f) << k;
        }
      }
      // vtPcm_setLaneWidth returns the width now in force. Where the processor has no eight lanes
      // this is not 8, and the comparison is left out.
      if (vtPcm_setLaneWidth(8) == 8) {
        EXPECT_EQ(run(n, normals), four);
      }
    }
}

TEST_F(PcmStagesTest, SphereMapNumbers) {
  pcm().textureFlags = 0x40 | 0x200 | 0xC;
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_NORMAL;
  const struct {
    float normal[3];
    // With r the reflection of (0, 0, -1), s is r.x / m + 0.5 and m is 2 * sqrt(r.x² + r.y² + (r.z
    // + 1)²). The normal (0.6, 0, 0.8) gives r = (0.96, 0, 0.28), m = 3.2 and s = 0.8. The normal
    // (1, 0, 0) leaves r = (0, 0, -1), so m is 0 and the stage has to answer 0.5 without dividing.
    float s, t;
  } cases[] = {{{0, 0, 1}, 0.5f, 0.5f}, {{0.6f, 0, 0.8f}, 0.8f, 0.5f}, {{1, 0, 0}, 0.5f, 0.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.normal[0]);
    vertex(0).eyeCoord[0] = 0, vertex(0).eyeCoord[1] = 0, vertex(0).eyeCoord[2] = -1;
    std::memcpy(vertex(0).processedNormal, c.normal, sizeof c.normal);
    vtPcm_texGen(1, list(), 0, nullptr);
    EXPECT_NEAR(vertex(0).texCoord[0], c.s, 1e-6f);
    EXPECT_NEAR(vertex(0).texCoord[1], c.t, 1e-6f);
  }
  // A zero-length eye position: 0.5 as well.
  std::memset(vertex(0).eyeCoord, 0, sizeof vertex(0).eyeCoord);
  vtPcm_texGen(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).texCoord[0], 0.5f);
}

TEST_F(PcmStagesTest, LinearGenerationAndItsObjectCoordinatesBesideASphereMap) {
  OglTexGenCoord &s = ogl().texture.texGen[0];
  const float plane[4] = {1, 0, 0, 0};
  std::memcpy(s.objectPlane, plane, sizeof plane);
  // S is the object x, 3. T is 3 + 5 * 1 = 8, the same as the eye x after a translation by 5,
  // though no eye coordinates are read.
  const float eyePlane[4] = {1, 0, 0, 5}; // validation's eye plane under a translation by 5
  std::memcpy(ogl().geometryDerived.objectSpaceEyePlanes[1], eyePlane, sizeof eyePlane);
  pcm().textureFlags = 0x10 | 0x100; // S object linear, T eye linear
  vertex(0).objCoord[0] = 3, vertex(0).objCoord[3] = 1;
  vertex(0).texCoord[2] = 7;
  vtPcm_texGen(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).texCoord[0], 3.0f);
  EXPECT_EQ(vertex(0).texCoord[1], 8.0f);
  EXPECT_EQ(vertex(0).texCoord[2], 7.0f) << "R is not generated";
  // S by sphere map, T object linear: the list takes the object-coordinate stage too.
  pcm().enableFlags = 0x1 | 0x800 | 0x400;
  pcm().textureFlags = 0x40 | 0x80 | 0xC;
  vtPcm_buildStageList();
  // The groups lie one after another in activeStages, so group B begins right after the entries of
  // group A.
  const PcmStageFn *b = pcm().activeStages + pcm().groupCount[0];
  const std::vector<PcmStageFn> groupB(b, b + pcm().groupCount[1]);
  // T needs the object coordinates and the sphere map needs eye position and normal, so both
  // stages have to be in the group although one texture-generation stage serves S and T.
  EXPECT_NE(std::find(groupB.begin(), groupB.end(), &vtPcm_objectCoords), groupB.end());
  EXPECT_NE(std::find(groupB.begin(), groupB.end(), &vtPcm_toEyeNormalAffine), groupB.end());
}

TEST_F(PcmStagesTest, TextureMatrixByKindAndDivision) {
  OglMatrix &tm = *ogl().textureTop;
  vtOgl_loadIdentityMatrix(&tm);
  tm.m[0] = 2, tm.m[5] = 2;
  tm.kind = MK_SCALE;
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_S | PCM_ATTR_T;
  buffer().texCoord[0][0] = 0.25f, buffer().texCoord[0][1] = 0.5f;
  buffer().texCoord[0][2] = 0, buffer().texCoord[0][3] = 1; // as glTexCoord2 stores them
  vtPcm_texMatrixUndivided(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).texCoord, vertex(0).texCoord + 4), (std::vector<float>{0.5f, 1, 0, 1}));
  // The full product gives the same for this matrix.
  tm.kind = 0;
  vtPcm_texMatrixUndivided(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).texCoord, vertex(0).texCoord + 4), (std::vector<float>{0.5f, 1, 0, 1}));
  // Divided: projective clip transform, clip w 2, then 0.
  pcm().matrixFlags = 0x2;
  // The reciprocal of 2 is stored in wReciprocal and multiplied in: 0.5 * 0.5 = 0.25.
  vertex(0).clipCoord[3] = 2;
  vtPcm_texMatrixDivided(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).texCoord[0], 0.25f);
  EXPECT_EQ(vertex(0).wReciprocal, 0.5f);
  // A clip w of 0 has no reciprocal. The stage stores 0 for it and leaves the coordinates
  // undivided, so S is 0.5 again.
  vertex(0).clipCoord[3] = 0;
  vtPcm_texMatrixDivided(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).texCoord[0], 0.5f);
  EXPECT_EQ(vertex(0).wReciprocal, 0.0f);
  // Affine and no w given: no division, wReciprocal untouched.
  pcm().matrixFlags = 0;
  vertex(0).wReciprocal = 42;
  vtPcm_texMatrixDivided(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).wReciprocal, 42.0f);
  // No texture coordinates in the batch: the current ones.
  buffer().anyBits = PCM_ATTR_XY;
  // The elements still hold the scale by 2; only the kind says identity. The current coordinates
  // have to come through bit for bit, so the stage goes by the kind and does not multiply: 0.1
  // stays 0.1 and does not become 0.2.
  tm.kind = MK_IDENTITY;
  const float current[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::memcpy(ogl().current.currentTextureCoords, current, sizeof current);
  vtPcm_texMatrixUndivided(1, list(), 0, nullptr);
  EXPECT_EQ(0, std::memcmp(vertex(0).texCoord, current, sizeof current));
}

TEST_F(PcmStagesTest, UnlitColourIndexAndEdgeFlag) {
  // vertexContentAdded says what the stage has to write, here a colour and an edge flag; anyBits
  // says whether the value comes from the batch or from the current state.
  pcm().vertexContentAdded = VDF_RGBA_PER_VERTEX | VDF_EDGE_FLAG_PER_VERTEX;
  buffer().primMode = GL_TRIANGLES;
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_RGB;
  const float c[4] = {2.0f, -0.5f, 0.5f, 1.0f}; // as glColor3 stores it
  std::memcpy(buffer().color[0], c, sizeof c);
  ogl().current.edgeFlag = 1;
  // Clamping takes 2.0 to 1 and -0.5 to 0. The batch has no edge flags, so the current flag, 1, is
  // used.
  vtPcm_unlitAttributes(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).color, vertex(0).color + 4), (std::vector<float>{1, 0, 0.5f, 1}));
  EXPECT_EQ(vertex(0).edgeFlag, 1u);
  buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_EDGE;
  buffer().edgeFlag[0] = 0;
  const float current[4] = {1.5f, 0.25f, -0.0f, 0.75f};
  std::memcpy(ogl().current.currentColor, current, sizeof current);
  // Now the sources are swapped: the colour comes from the current state and is clamped as well,
  // 1.5 to 1, while the edge flag of 0 comes from the batch and wins over the current 1.
  vtPcm_unlitAttributes(1, list(), 0, nullptr);
  EXPECT_EQ(std::vector<float>(vertex(0).color, vertex(0).color + 4), (std::vector<float>{1, 0.25f, 0, 0.75f}));
  EXPECT_EQ(vertex(0).edgeFlag, 0u);
  // Strips, fans and quad strips have no edge flags, and lines and points
  // never look at them: the flag given, or the current one, gives way to 1.
  for (const GLenum mode : {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUAD_STRIP, GL_LINES, GL_POINTS}) {
    // The batch still carries an edge flag of 0, so the 1 found afterwards cannot have come from
    // there.
    buffer().primMode = mode;
    vtPcm_unlitAttributes(1, list(), 0, nullptr);
    EXPECT_EQ(vertex(0).edgeFlag, 1u) << mode;
  }
  // Separate quads do use edge flags. With none in the batch, the current flag of 0 has to reach
  // the vertex.
  buffer().primMode = GL_QUADS;
  buffer().anyBits = PCM_ATTR_XY;
  ogl().current.edgeFlag = 0; // set before glBegin
  vtPcm_unlitAttributes(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).edgeFlag, 0u);
  ogl().current.edgeFlag = 1;
  // With the index as the content asked for, the current colour index is stored in the vertex as a
  // float.
  pcm().vertexContentAdded = VDF_INDEX_PER_VERTEX;
  ogl().current.currentIndex = 7;
  vtPcm_unlitAttributes(1, list(), 0, nullptr);
  EXPECT_EQ(vertex(0).colorIndex, 7.0f);
}

} // namespace

// The lighting stages, called directly on hand-filled vertices after the
// real validation has derived the lights: eye against object coordinates,
// against a double-precision lighting formula, the specular table, the fast
// path and two-sided lighting.
#include "pipeline_fixture.h"

#include "pcm/pcm_lighting_stages.h"
#include "pcm/pcm_simd_lighting.h"
#include "pcm/pcm_simd_width.h"

#include <cmath>
#include <cstring>

namespace {

using Vec3 = std::array<double, 3>;

double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 unit(const Vec3 &v) {
  const double l = std::sqrt(dot(v, v));
  return {v[0] / l, v[1] / l, v[2] / l};
}
Vec3 add(const Vec3 &a, const Vec3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

void set4(float *dst, float a, float b, float c, float d) { dst[0] = a, dst[1] = b, dst[2] = c, dst[3] = d; }

// The result of lighting one vertex.
struct Lit {
  std::array<float, 4> color;
  std::array<float, 3> specular;
  float index;
};

class PcmLightingTest : public PipelineTest {
 protected:
  PcmVertexPtrBlock *list() { return pcm().sequentialBlocks; }
  OglLight &light(int i) { return ogl().lighting.lights[i]; }
  OglMaterial &front() { return ogl().lighting.materials[0]; }
  OglMaterial &back() { return ogl().lighting.materials[1]; }

  // The modelview: a translation, a rotation about (1, 2, 2)/3 by 40
  // degrees and a uniform scale of 2, column-major in double.
  void buildModelview() {
    const double a = 40.0 * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const Vec3 k = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    double r[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0.0) + (1 - c) * k[i] * k[j];
    r[0][1] -= s * k[2], r[1][0] += s * k[2];
    r[0][2] += s * k[1], r[2][0] -= s * k[1];
    r[1][2] -= s * k[0], r[2][1] += s * k[0];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        linear[i][j] = 2.0 * r[i][j];
        inverseTranspose[i][j] = r[i][j] / 2.0;
      }
    translation = {0.5, -1.0, -6.0};
    float *m = ogl().modelviewTop->matrix.m;
    std::memset(m, 0, 16 * sizeof(float));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[4 * j + i] = float(linear[i][j]);
      m[12 + i] = float(translation[i]);
    }
    m[15] = 1.0f;
    ogl().modelviewTop->matrix.kind = 0;
  }
  Vec3 toEye(const Vec3 &p) const {
    Vec3 e = translation;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e[i] += linear[i][j] * p[j];
    return e;
  }
  Vec3 normalToEye(const Vec3 &n) const {
    Vec3 e{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e[i] += inverseTranspose[i][j] * n[j];
    return unit(e);
  }

  // Four enabled lights, given in eye coordinates as GL keeps them: a
  // directional one, a positional one, a spot and an attenuated one.
  void buildLights() {
    const float positions[4][4] = {{0.3f, 0.5f, 1.0f, 0}, {2, 3, -2, 1}, {0, 0, 0, 1}, {-3, 1, -4, 1}};
    for (int i = 0; i < 4; ++i) {
      OglLight &l = light(i);
      std::memcpy(l.position, positions[i], sizeof l.position);
      set4(l.ambient, 0.05f * float(i + 1), 0.04f, 0.03f, 1);
      set4(l.diffuse, 0.3f, 0.2f + 0.05f * float(i), 0.25f, 1);
      set4(l.specular, 0.2f, 0.15f, 0.1f * float(i + 1), 1);
      l.constantAttenuation = 1;
      l.spotCutoff = 180;
      l.spotDirection[2] = -1;
    }
    light(2).spotCutoff = 25, light(2).spotExponent = 3;
    set4(light(2).spotDirection, 0.1f, -0.1f, -1, 0);
    light(3).constantAttenuation = 0.5f, light(3).linearAttenuation = 0.1f, light(3).quadraticAttenuation = 0.02f;
    set4(front().ambient, 0.4f, 0.3f, 0.2f, 1);
    set4(front().diffuse, 0.6f, 0.5f, 0.7f, 0.75f);
    set4(front().specular, 0.7f, 0.6f, 0.5f, 1);
    set4(front().emission, 0.02f, 0.01f, 0.03f, 1);
    front().shininess = 5;
    front().colorIndexes[0] = 16, front().colorIndexes[1] = 48, front().colorIndexes[2] = 96;
    set4(ogl().lighting.lightModelAmbient, 0.1f, 0.1f, 0.2f, 1);
    ogl().lightingDerived.enabledLights = 0xF;
  }

  // Runs the real validation with lighting forced into one space.
  void validate(bool eye, bool localViewer) {
    ogl().lighting.lightModelLocalViewer = localViewer;
    pcm().enableFlags = PCM_EF_LIGHTING | PCM_EF_NORMALIZE;
    pcm().lightGeometryDirty = pcm().lightColorDirty = 0xFF;
    vtPcm_validateLightModel(0xFF);
    pcm().modeFlags = (pcm().modeFlags & ~(PCM_MODE_LIGHT_IN_EYE | PCM_MODE_LIGHT_IN_OBJECT)) |
                      (eye ? PCM_MODE_LIGHT_IN_EYE : PCM_MODE_LIGHT_IN_OBJECT) | PCM_MODE_FRONT_RUN;
    ogl().callDepth = 0;
    ogl().modelviewTop->matrix.kind = 0;
    pcm().transformDeferred = 0;
    vtPcm_validateTransforms(~0x1u);
    ASSERT_EQ((pcm().lightModelFlags & 0x1) != 0, eye);
    // The specular terms are kept apart so that they can be checked alone.
    pcm().lightModelFlags |= 0x10;
    pcm().vertexContentMask |= VDF_SPECULAR_RGB_PER_VERTEX;
  }

  // Vertices in object coordinates with their normals, filled as the
  // transform and normal stages leave them.
  void loadVertices(const std::vector<std::pair<Vec3, Vec3>> &points) {
    buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_NORMAL;
    for (uint32_t k = 0; k < points.size(); ++k) {
      PcmVertex &v = pcm().vertices[k];
      const Vec3 eye = toEye(points[k].first), n = unit(points[k].second), en = normalToEye(points[k].second);
      const bool eyeSpace = pcm().lightModelFlags & 0x1;
      for (int c = 0; c < 3; ++c) {
        v.objCoord[c] = float(points[k].first[c]);
        v.eyeCoord[c] = float(eye[c]);
        v.processedNormal[c] = float(eyeSpace ? en[c] : n[c]);
        buffer().normal[k][c] = float(points[k].second[c]);
      }
      v.objCoord[3] = v.eyeCoord[3] = 1.0f;
    }
  }

  std::vector<Lit> light(uint32_t n, bool rgba) {
    (rgba ? vtPcm_lightRgba : vtPcm_lightColorIndex)(n, list(), 0, nullptr);
    std::vector<Lit> out;
    for (uint32_t k = 0; k < n; ++k) {
      const PcmVertex &v = pcm().vertices[k];
      out.push_back({{v.color[0], v.color[1], v.color[2], v.color[3]},
                     {v.specularColor[0], v.specularColor[1], v.specularColor[2]},
                     v.colorIndex});
    }
    return out;
  }

  // OpenGL 1.1 lighting in double precision, in eye coordinates, with a
  // local viewer: diffuse part (colour without specular), specular part and
  // the colour index.
  struct Reference {
    Vec3 color, specular;
    double index;
    double spotMargin; // smallest |c - cos cut-off| over spot lights
  };
  Reference reference(const Vec3 &p, const Vec3 &n) {
    const OglMaterial &m = front();
    Reference r{};
    r.spotMargin = 1;
    double dSum = 0, sSum = 0;
    for (int c = 0; c < 3; ++c)
      r.color[c] = m.emission[c] + double(m.ambient[c]) * ogl().lighting.lightModelAmbient[c];
    for (int i = 0; i < 4; ++i) {
      const OglLight &g = light(i);
      Vec3 L = {g.position[0], g.position[1], g.position[2]};
      double d = 0;
      if (g.position[3] != 0) {
        L = sub(L, p);
        d = std::sqrt(dot(L, L));
      }
      L = unit(L);
      double a = 1.0 / (g.constantAttenuation + g.linearAttenuation * d + g.quadraticAttenuation * d * d);
      if (g.position[3] == 0) a = 1;
      if (g.spotCutoff != 180) {
        const double c = -dot(unit({g.spotDirection[0], g.spotDirection[1], g.spotDirection[2]}), L);
        const double cut = std::cos(g.spotCutoff * M_PI / 180.0);
        r.spotMargin = std::min(r.spotMargin, std::fabs(c - cut));
        if (c < cut) continue;
        a *= std::pow(c, g.spotExponent);
      }
      for (int c = 0; c < 3; ++c) r.color[c] += double(m.ambient[c]) * g.ambient[c] * a;
      const double nL = dot(n, L);
      if (nL <= 0) continue;
      const Vec3 H = unit(add(L, unit({-p[0], -p[1], -p[2]})));
      const double f = std::pow(std::max(dot(n, H), 0.0), m.shininess);
      for (int c = 0; c < 3; ++c) {
        r.color[c] += double(m.diffuse[c]) * g.diffuse[c] * nL * a;
        r.specular[c] += double(m.specular[c]) * g.specular[c] * f * a;
      }
      auto lum = [](const float *c) { return 0.30 * c[0] + 0.59 * c[1] + 0.11 * c[2]; };
      dSum += lum(g.diffuse) * nL * a;
      sSum += lum(g.specular) * f * a;
    }
    const double am = m.colorIndexes[0], dm = m.colorIndexes[1], sm = m.colorIndexes[2];
    const double s = std::min(sSum, 1.0);
    r.index = std::min(am + dSum * (1 - s) * (dm - am) + s * (sm - am), sm);
    return r;
  }

  double linear[3][3]{}, inverseTranspose[3][3]{};
  Vec3 translation{};
};

// Points in front of the eye, some inside the spot cone, some outside and
// some facing away from a light.
const std::vector<std::pair<Vec3, Vec3>> &scene() {
  static const std::vector<std::pair<Vec3, Vec3>> points = {
      {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}},   {{0.3, -0.2, 0.4}, {0.2, 1.0, 0.5}},
      {{-0.5, 0.4, 0.1}, {-1.0, 0.3, 0.8}}, {{0.8, 0.6, -0.3}, {0.5, -0.5, 1.0}},
      {{0.1, 0.9, 0.7}, {1.0, 1.0, 1.0}},   {{-0.7, -0.8, 0.2}, {0.0, -1.0, 0.2}},
      {{1.5, 0.2, -1.0}, {-0.3, 0.2, -1.0}}, {{-1.2, 1.1, 0.9}, {0.6, 0.1, 0.4}},
  };
  return points;
}

TEST_F(PcmLightingTest, EyeAndObjectCoordinatesAgreeWithTheLightingFormula) {
  buildModelview();
  buildLights();
  const uint32_t n = uint32_t(scene().size());
  for (bool localViewer : {true, false}) {
    SCOPED_TRACE(localViewer ? "local viewer" : "infinite viewer");
    validate(true, localViewer);
    loadVertices(scene());
    const std::vector<Lit> eyeRgba = light(n, true), eyeIndex = light(n, false);
    validate(false, localViewer);
    EXPECT_EQ(ogl().modelviewTop->uniformScale, 2.0f);
    loadVertices(scene());
    const std::vector<Lit> objRgba = light(n, true), objIndex = light(n, false);
    for (uint32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(eyeRgba[k].color[c], objRgba[k].color[c], 1e-5) << c;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(eyeRgba[k].specular[c], objRgba[k].specular[c], 1e-5) << c;
      EXPECT_NEAR(eyeIndex[k].index, objIndex[k].index, 1e-4);
      if (!localViewer) continue;
      const Vec3 eye = toEye(scene()[k].first), en = normalToEye(scene()[k].second);
      const Reference r = reference(eye, en);
      ASSERT_GT(r.spotMargin, 1e-3) << "the scene keeps away from the cone's edge";
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(eyeRgba[k].color[c], r.color[c], 1e-5) << c;
        // The table: 32 segments of x^5 and the terms below 1/512 dropped.
        EXPECT_NEAR(eyeRgba[k].specular[c], r.specular[c], 5e-3) << c;
      }
      EXPECT_EQ(eyeRgba[k].color[3], 0.75f);
      EXPECT_NEAR(eyeIndex[k].index, r.index, 2e-3 * 80) << "cut-off 1/8192 of each specular luminance";
    }
  }
}

TEST_F(PcmLightingTest, TheSceneReachesEveryBranch) {
  // Guards the scene of the agreement test: some vertices outside the spot
  // cone, some inside, some turned away from the directional light.
  buildModelview();
  buildLights();
  int outside = 0, inside = 0, away = 0;
  for (const auto &[p, n] : scene()) {
    const Vec3 eye = toEye(p), en = normalToEye(n);
    const Vec3 L = unit(sub({0, 0, 0}, eye));
    const double c = -dot(unit({0.1, -0.1, -1}), L);
    (c < std::cos(25 * M_PI / 180) ? outside : inside)++;
    if (dot(en, unit({0.3, 0.5, 1.0})) <= 0) away++;
  }
  EXPECT_GT(outside, 0);
  EXPECT_GT(inside, 0);
  EXPECT_GT(away, 0);
}

TEST_F(PcmLightingTest, SpecularTableEdges) {
  const struct {
    float s;
    float cutoff; // expected cut-off
  } cases[] = {{0, 0}, {0.5f, 0}, {1, 0}, {1.5f, 1.0f / 64}, {2, 0.044194174f}, {128, 0.9524317f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.s);
    PcmSpecularTable t{};
    t.cachedShininess = -7; // so the first preparation runs
    vtPcm_prepareSpecularTable(&t, c.s);
    EXPECT_EQ(t.cachedShininess, c.s);
    EXPECT_NEAR(t.cutoff, c.cutoff, 1e-5);
    if (c.s <= 1) {
      EXPECT_EQ(vtPcm_specularFactor(&t, c.s, 0.0f), c.s == 0 ? 1.0f : 0.0f);
      for (float x : {0.25f, 0.5f, 1.0f}) EXPECT_FLOAT_EQ(vtPcm_specularFactor(&t, c.s, x), std::pow(x, c.s)) << x;
      continue;
    }
    EXPECT_NEAR(std::pow(double(t.cutoff), c.s) * 512, 1.0, 1e-5);
    EXPECT_FLOAT_EQ(t.scale, 32 / (1 - t.cutoff));
    // Segment ends lie on x^s; between them the chord stays within the
    // interpolation bound step^2/8 * max (x^s)''.
    const float step = 1 / t.scale;
    for (int i = 0; i < 32; ++i) {
      const float x = t.cutoff + float(i) * step;
      EXPECT_NEAR(t.slope[i] * x + t.intercept[i], std::pow(double(x), c.s), 1e-4) << i;
      const float mid = x + step / 2;
      const double curve = std::max(std::pow(double(x), c.s - 2), std::pow(double(x + step), c.s - 2));
      const double bound = double(step) * step / 8 * c.s * (c.s - 1) * curve + 1e-5;
      EXPECT_NEAR(vtPcm_specularFactor(&t, c.s, mid), std::pow(double(mid), c.s), bound) << i;
    }
    EXPECT_NEAR(vtPcm_specularFactor(&t, c.s, 1.0f), 1.0, 1e-4);
    EXPECT_FLOAT_EQ(vtPcm_specularFactor(&t, c.s, 1.05f), t.slope[31] * 1.05f + t.intercept[31])
        << "above 1 extrapolates the last segment";
    EXPECT_EQ(vtPcm_specularFactor(&t, c.s, 0.0f), 0.0f);
  }
  // Shininess 128 drops n.h = 0.95; a repeated shininess leaves the table be;
  // a negative one takes the branch of shininess not above 1.
  PcmSpecularTable t{};
  vtPcm_prepareSpecularTable(&t, 128);
  EXPECT_LT(0.95f, t.cutoff);
  t.slope[3] = 42;
  vtPcm_prepareSpecularTable(&t, 128);
  EXPECT_EQ(t.slope[3], 42) << "not rebuilt for the same shininess";
  vtPcm_prepareSpecularTable(&t, -2);
  EXPECT_EQ(t.cutoff, 0.0f);
  EXPECT_EQ(t.slope[3], 42);
  EXPECT_EQ(vtPcm_indexSpecularCutoff(0), 0.0f);
  EXPECT_FLOAT_EQ(std::pow(vtPcm_indexSpecularCutoff(4), 4.0f), 1.0f / 8192);
}

TEST_F(PcmLightingTest, VectorToPointFollowsTheZeroWRules) {
  const struct {
    std::array<float, 4> point, vertex;
    std::array<float, 3> out;
  } cases[] = {{{1, 2, 3, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 1.5f, 2.5f}},
               {{1, 2, 3, 0}, {0.5f, 0.5f, 0.5f, -0.0f}, {0.5f, 1.5f, 2.5f}},
               {{1, 2, 3, 0}, {0.5f, 0.5f, 0.5f, 1}, {1, 2, 3}},
               {{1, 2, 3, 1}, {0.5f, 0.5f, 0.5f, -0.0f}, {-0.5f, -0.5f, -0.5f}}};
  for (const auto &c : cases) {
    float out[3];
    vtPcm_vectorToPoint(c.point.data(), c.vertex.data(), out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.out[i]);
  }
}

TEST_F(PcmLightingTest, FastPathEqualsGeneralPath) {
  buildModelview();
  buildLights();
  // Directional lights only, an infinite viewer, colours added together.
  for (int i = 1; i < 4; ++i) light(i).position[3] = 0;
  light(1).position[2] = -1; // one light behind most vertices
  ogl().lightingDerived.enabledLights = 0x7;
  for (bool colorMaterial : {false, true}) {
    SCOPED_TRACE(colorMaterial ? "colour material" : "plain");
    validate(true, false);
    pcm().lightModelFlags &= ~0x10u;
    pcm().vertexContentMask &= ~VDF_SPECULAR_RGB_PER_VERTEX;
    ASSERT_EQ(pcm().lightModelFlags & 0x16, 0u);
    const uint32_t n = uint32_t(scene().size());
    loadVertices(scene());
    if (colorMaterial) {
      pcm().enableFlags |= PCM_EF_COLOR_MATERIAL;
      pcm().attributeFlags = (pcm().attributeFlags & ~0xFC0u) | 0x800 | 0x180; // front ambient and diffuse
      buffer().anyBits |= PCM_ATTR_RGB | PCM_ATTR_ALPHA;
      for (uint32_t k = 0; k < n; ++k) set4(buffer().color[k], 0.1f * float(k), 0.9f, 0.5f, 0.125f * float(k));
    }
    const std::vector<Lit> fast = light(n, true);
    // A per-vertex emission equal to the material's forces the general path.
    buffer().anyBits |= PCM_ATTR_FRONT_EMISSION;
    for (uint32_t k = 0; k < n; ++k) buffer().frontMaterial[k] = front();
    const std::vector<Lit> general = light(n, true);
    for (uint32_t k = 0; k < n; ++k)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(fast[k].color[c], general[k].color[c], 1e-6) << k << " " << c;
    if (colorMaterial) {
      EXPECT_EQ(fast[3].color[3], 0.375f) << "the alpha follows the vertex colour";
    }
    // And the colour-index stage.
    buffer().anyBits &= ~(PCM_ATTR_FRONT_EMISSION | PCM_ATTR_COLOR);
    const std::vector<Lit> fastIndex = light(n, false);
    buffer().anyBits |= PCM_ATTR_FRONT_INDEXES;
    const std::vector<Lit> generalIndex = light(n, false);
    for (uint32_t k = 0; k < n; ++k) EXPECT_NEAR(fastIndex[k].index, generalIndex[k].index, 1e-4) << k;
  }
}

TEST_F(PcmLightingTest, LanesAgreeWithTheScalarPathForRunsOfEveryLength) {
  // Positional, spot and attenuated lights with a local viewer go through
  // the lanes four vertices at a time; a per-vertex material sends the same
  // vertices one at a time. Runs of 1 to 8 vertices end in every kind of
  // short last block.
  buildModelview();
  buildLights();
  // Light 2's whole exponent is taken by squaring, 2.5 through its table.
  for (const float e : {3.0f, 2.5f})
  for (uint32_t n = 1; n <= scene().size(); ++n) {
    SCOPED_TRACE(testing::Message() << "exponent " << e << " n " << n);
    light(2).spotExponent = e;
    validate(true, true);
    buffer().anyBits &= ~PCM_ATTR_FRONT_EMISSION;
    const std::vector<std::pair<Vec3, Vec3>> points(scene().begin(), scene().begin() + n);
    loadVertices(points);
    const std::vector<Lit> lanes = light(n, true);
    buffer().anyBits |= PCM_ATTR_FRONT_EMISSION;
    for (uint32_t k = 0; k < n; ++k) buffer().frontMaterial[k] = front();
    const std::vector<Lit> scalar = light(n, true);
    for (uint32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      const Reference r = reference(toEye(points[k].first), normalToEye(points[k].second));
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(lanes[k].color[c], scalar[k].color[c], 1e-6) << c;
        EXPECT_NEAR(lanes[k].specular[c], scalar[k].specular[c], 1e-6) << c;
        EXPECT_NEAR(lanes[k].color[c], r.color[c], 1e-5) << c;
      }
      EXPECT_EQ(lanes[k].color[3], 0.75f);
    }
  }
}

TEST_F(PcmLightingTest, EightLanesGiveTheFourLanesValuesToTheBit) {
  // Where the processor has eight lanes, every kind of run lit eight
  // vertices at a time must give what four at a time give, to the bit, and
  // stay with the one-vertex path; runs of 1 to 19 vertices end in every
  // kind of short last block of both widths.
  if (!vtPcm_hasEightLanes()) GTEST_SKIP() << "no eight-lane path on this processor";
  // The widest lanes again afterwards, also when a check stops the test.
  struct WidestAfter {
    ~WidestAfter() { vtPcm_setLaneWidth(0); }
  } widestAfter;
  buildModelview();
  buildLights();
  std::vector<std::pair<Vec3, Vec3>> points;
  for (int k = 0; k < 19; ++k) {
    const double t = 0.37 * k;
    points.push_back({{1.4 * std::sin(t), 1.1 * std::cos(1.3 * t), 0.6 * std::sin(2.1 * t)},
                      {std::cos(t), 0.5 - 0.1 * k, 0.4 + std::sin(0.7 * t)}});
  }
  const struct Case {
    const char *what;
    float spotExponent, shininess;
    bool objectRaw;      // object coordinates, normals read raw from the batch
    bool colourMaterial; // ambient and diffuse track per-vertex colours
    bool back;           // a back-facing run of two-sided lighting
    bool separate;       // specular kept apart
  } cases[] = {
      {"whole spot exponent, specular table", 3, 5, false, false, false, true},
      {"spot table, specular table", 2.5f, 20, false, false, false, false},
      {"spot power, shininess 1", 0.5f, 1, false, false, false, true},
      {"shininess below 1", 3, 0.5f, false, false, false, true},
      {"raw object-space normals", 3, 5, true, false, false, true},
      {"colour material", 2.5f, 5, false, true, false, true},
      {"back side", 3, 5, false, true, true, false},
  };
  for (const Case &c : cases) {
    light(2).spotExponent = c.spotExponent;
    front().shininess = c.shininess;
    back() = front();
    set4(back().diffuse, 0.2f, 0.7f, 0.3f, 0.5f);
    ogl().lighting.lightModelTwoSide = c.back;
    validate(!c.objectRaw, true);
    if (c.objectRaw) pcm().enableFlags &= ~PCM_EF_NORMALIZE;
    pcm().lightModelFlags = c.back ? pcm().lightModelFlags | 0x8 : pcm().lightModelFlags & ~0x8u;
    if (c.back) pcm().modeFlags &= ~PCM_MODE_FRONT_RUN;
    if (!c.separate) {
      pcm().lightModelFlags &= ~0x10u;
      pcm().vertexContentMask &= ~VDF_SPECULAR_RGB_PER_VERTEX;
    }
    pcm().enableFlags = c.colourMaterial ? pcm().enableFlags | PCM_EF_COLOR_MATERIAL : pcm().enableFlags & ~PCM_EF_COLOR_MATERIAL;
    pcm().attributeFlags = c.colourMaterial ? 0x80 | 0x100 | 0x400 | 0x800 : 0;
    loadVertices(points);
    if (c.colourMaterial) {
      buffer().anyBits |= PCM_ATTR_RGB;
      for (uint32_t k = 0; k < points.size(); ++k) set4(buffer().color[k], 0.05f * float(k), 0.9f, 0.4f, 0.25f);
    }
    for (uint32_t n = 1; n <= points.size(); ++n) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << n << " vertices");
      ASSERT_EQ(vtPcm_setLaneWidth(4), 4u);
      const std::vector<Lit> four = light(n, true);
      ASSERT_EQ(vtPcm_setLaneWidth(8), 8u);
      const std::vector<Lit> eight = light(n, true);
      // A per-vertex material equal to the side's sends the run one vertex
      // at a time.
      const uint32_t lanesBits = buffer().anyBits;
      buffer().anyBits |= PCM_ATTR_FRONT_EMISSION | PCM_ATTR_BACK_EMISSION;
      for (uint32_t k = 0; k < n; ++k) buffer().frontMaterial[k] = front(), buffer().backMaterial[k] = back();
      const std::vector<Lit> scalar = light(n, true);
      buffer().anyBits = lanesBits;
      for (uint32_t k = 0; k < n; ++k) {
        EXPECT_EQ(eight[k].color, four[k].color) << k;
        if (c.separate) {
          EXPECT_EQ(eight[k].specular, four[k].specular) << k;
        }
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(eight[k].color[i], scalar[k].color[i], 1e-6) << k << " " << i;
        for (int i = 0; c.separate && i < 3; ++i) EXPECT_NEAR(eight[k].specular[i], scalar[k].specular[i], 1e-6) << k << " " << i;
      }
    }
  }
}

TEST_F(PcmLightingTest, SpotTableFollowsThePower) {
  const struct {
    float e, cutoff; // exponent, cut-off in degrees
    uint32_t kind;
  } cases[] = {{0, 30, PCM_SPOT_ONE},      {1, 30, PCM_SPOT_LINEAR},    {0.5f, 60, PCM_SPOT_POW},
               {3, 25, PCM_SPOT_WHOLE},    {4, 40, PCM_SPOT_WHOLE},     {1.5f, 90, PCM_SPOT_TABLE},
               {10, 60, PCM_SPOT_WHOLE},   {64, 45, PCM_SPOT_WHOLE},    {128, 90, PCM_SPOT_WHOLE},
               {128, 5, PCM_SPOT_WHOLE},   {2, 0, PCM_SPOT_WHOLE},      {2.5f, 25, PCM_SPOT_TABLE},
               {64.5f, 45, PCM_SPOT_TABLE}, {127.5f, 90, PCM_SPOT_TABLE}, {2.5f, 0, PCM_SPOT_POW}};
  PcmSpotTable t{};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.e << " " << c.cutoff);
    const float cosCutoff = float(std::cos(double(c.cutoff) * M_PI / 180));
    vtPcm_prepareSpotTable(&t, c.e, cosCutoff);
    EXPECT_EQ(t.kind, c.kind);
    for (int k = 0; k <= 1000; ++k) {
      const float x = std::max(0.0f, cosCutoff + (1 - cosCutoff) * float(k) / 1000);
      const double exact = std::pow(double(x), double(c.e));
      // Where the table starts above the cut-off the power is below 2^-24.
      EXPECT_NEAR(vtPcm_spotFactor(&t, x), exact, 5e-5) << x;
      if (c.kind == PCM_SPOT_TABLE && x < t.low) {
        EXPECT_LT(exact, 1.0 / (1 << 24)) << x;
      }
    }
  }
  // The context's table of a light is rebuilt when the exponent changes.
  const float before = vtPcm_spotFactor(vtPcm_spotTable(&pcm(), 5, 2, 0.5f), 0.75f);
  const float after = vtPcm_spotFactor(vtPcm_spotTable(&pcm(), 5, 4, 0.5f), 0.75f);
  EXPECT_NEAR(before, 0.5625, 1e-6);
  EXPECT_NEAR(after, 0.31640625, 1e-6);
}

TEST_F(PcmLightingTest, TwoSidedRunsUseTheBackSideWithoutRebuildingTables) {
  buildModelview();
  buildLights();
  ogl().lightingDerived.enabledLights = 0x1; // the directional light
  back() = front();
  set4(back().diffuse, 0.1f, 0.8f, 0.2f, 0.5f);
  back().shininess = 20;
  validate(true, false);
  const std::vector<std::pair<Vec3, Vec3>> facing = {{{0, 0, 0}, {0, 0, 1}}};
  loadVertices(facing);
  // The normal toward the light: the back side, negated, faces away.
  ogl().lighting.lightModelTwoSide = 1;
  vtPcm_validateLightModel(0x10);
  const struct {
    const char *what;
    bool twoSided, frontRun;
    float alpha;
  } runs[] = {{"front run", true, true, 0.75f},
              {"back run, two-sided", true, false, 0.5f},
              {"back run, one-sided", false, false, 0.75f},
              {"front run again", true, true, 0.75f},
              {"back run again", true, false, 0.5f}};
  Lit frontLit{};
  for (const auto &r : runs) {
    SCOPED_TRACE(r.what);
    pcm().lightModelFlags = r.twoSided ? pcm().lightModelFlags | 0x8 : pcm().lightModelFlags & ~0x8u;
    pcm().modeFlags = r.frontRun ? pcm().modeFlags | PCM_MODE_FRONT_RUN : pcm().modeFlags & ~PCM_MODE_FRONT_RUN;
    const Lit lit = light(1, true)[0];
    EXPECT_EQ(lit.color[3], r.alpha);
    if (r.alpha == 0.75f && r.frontRun) frontLit = lit;
    if (r.twoSided && !r.frontRun) {
      EXPECT_LT(lit.color[1], frontLit.color[1]) << "the negated normal takes no diffuse term";
      EXPECT_EQ(lit.specular[0], 0.0f);
    }
    if (!r.twoSided) {
      EXPECT_EQ(lit.color, frontLit.color) << "one-sided lights back runs as the front";
    }
    if (r.what == runs[1].what) {
      // Poison both tables: a rebuild on a later run would overwrite them.
      pcm().frontSpecularTable.slope[0] = pcm().backSpecularTable.slope[0] = 1234;
    }
  }
  EXPECT_EQ(pcm().frontSpecularTable.cachedShininess, 5);
  EXPECT_EQ(pcm().backSpecularTable.cachedShininess, 20);
  EXPECT_EQ(pcm().frontSpecularTable.slope[0], 1234);
  EXPECT_EQ(pcm().backSpecularTable.slope[0], 1234);
}

// One light, one vertex, in eye coordinates with the derived block filled by
// hand: material ambient, diffuse and specular 1, light ambient 0.1,
// diffuse 0.5 and specular 0.25, so a vertex takes 0.1a + 0.5 nL a + 0.25 f a.
class PcmOneLightTest : public PcmLightingTest {
 protected:
  void SetUp() override {
    PcmLightingTest::SetUp();
    set4(front().ambient, 1, 1, 1, 1);
    set4(front().diffuse, 1, 1, 1, 1);
    set4(front().specular, 1, 1, 1, 1);
    set4(light(0).ambient, 0.1f, 0.1f, 0.1f, 1);
    set4(light(0).diffuse, 0.5f, 0.5f, 0.5f, 1);
    set4(light(0).specular, 0.25f, 0.25f, 0.25f, 1);
    pcm().enableFlags = PCM_EF_LIGHTING | PCM_EF_NORMALIZE;
    pcm().modeFlags |= PCM_MODE_FRONT_RUN;
    buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_NORMAL;
  }
  PcmLightingDerived &ld() { return ogl().lightingDerived; }
  void vertex(std::array<float, 4> position, std::array<float, 3> normal) {
    std::memcpy(pcm().vertices[0].eyeCoord, position.data(), 16);
    std::memcpy(pcm().vertices[0].processedNormal, normal.data(), 12);
  }
};

TEST_F(PcmOneLightTest, SingleLightCases) {
  const float x = 1.8f / std::sqrt(0.36f + 3.24f); // n.h of the w = 0 case
  const struct {
    const char *what;
    std::array<float, 4> lightPosition;
    uint32_t positional, spot, attenuated;
    float spotCos, k0;
    std::array<float, 4> vertex;
    std::array<float, 3> normal;
    std::array<float, 3> viewer, halfVector;
    float shininess;
    float expected;
  } cases[] = {
      {"positional light at the vertex: only the ambient, over k0", {0, 0, 0, 1}, 1, 0, 1, 0, 0.5f, {0, 0, 0, 1},
       {0, 0, 1}, {0, 0, 1}, {}, 1, 0.2f},
      {"on the cone's boundary is lit", {0, 0, 0, 1}, 1, 1, 0, 1, 1, {0, 0, -1, 1}, {0, 0, 1}, {0, 0, 1}, {}, 1,
       0.85f},
      {"outside the cone: not even the ambient", {0, 0, 0, 1}, 1, 1, 0, 1, 1, {0.01f, 0, -1, 1}, {0, 0, 1},
       {0, 0, 1}, {}, 1, 0},
      {"turned away: the ambient only", {0, 0, 0, 1}, 1, 0, 0, 0, 1, {0, 0, -1, 1}, {0, 0, -1}, {0, 0, 1}, {}, 1,
       0.1f},
      {"shininess 0: the full specular with n.h = 0", {0.6f, 0, 0.8f, 0}, 0, 0, 0, 0, 1, {0, 0, -1, 1}, {0, 0, 1},
       {0.6f, 0, -0.8f}, {1, 0, 0}, 0, 0.75f},
      {"shininess 2 with n.h = 0: no specular", {0.6f, 0, 0.8f, 0}, 0, 0, 0, 0, 1, {0, 0, -1, 1}, {0, 0, 1},
       {0.6f, 0, -0.8f}, {1, 0, 0}, 2, 0.5f},
      {"vertex with w = 0: L is the negated vertex", {0, 0, 5, 1}, 1, 0, 0, 0, 1, {0.6f, 0, -0.8f, 0}, {0, 0, 1},
       {0, 0, 1}, {}, 1, 0.1f + 0.5f * 0.8f + 0.25f * x},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PcmLightDerived &R = ld().lights[0];
    std::memcpy(R.position, c.lightPosition.data(), 16);
    R.spotDirection[0] = R.spotDirection[1] = 0, R.spotDirection[2] = -1;
    R.spotCosCutoff = c.spotCos;
    R.attenuation[0] = c.k0, R.attenuation[1] = R.attenuation[2] = 0;
    std::memcpy(R.halfVector, c.halfVector.data(), 12);
    std::memcpy(ld().viewer, c.viewer.data(), 12);
    ld().enabledLights = 1;
    ld().positionalLights = c.positional, ld().spotLights = c.spot, ld().attenuatedLights = c.attenuated;
    pcm().lightModelFlags = 0x1 | (c.positional ? 0x2 : 0);
    front().shininess = c.shininess;
    vertex(c.vertex, c.normal);
    const Lit lit = light(1, true)[0];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(lit.color[i], c.expected, 1e-6) << i;
    EXPECT_EQ(lit.color[3], 1.0f);
  }
}

TEST_F(PcmOneLightTest, ClampColourMaterialAndPerVertexShininess) {
  // No light: the emission clamped channel by channel, the alpha too.
  ld().enabledLights = 0;
  pcm().lightModelFlags = 0x1;
  set4(front().emission, 2, -1, 0.5f, 1);
  set4(front().diffuse, 1, 1, 1, 1.5f);
  vertex({0, 0, -1, 1}, {0, 0, 1});
  EXPECT_EQ(light(1, true)[0].color, (std::array<float, 4>{1, 0, 0.5f, 1}));
  set4(front().emission, 0, 0, 0, 1);
  // A directional light straight on: colour material tracks the diffuse
  // colour, so the per-vertex diffuse entry is ignored and the alpha
  // follows the vertex colour; per-vertex shininess 0 then 1 with n.h = 0.5.
  PcmLightDerived &R = ld().lights[0];
  set4(R.position, 0, 0, 1, 0);
  set4(R.halfVector, 0, 0.8660254f, 0.5f, 0);
  ld().enabledLights = 1;
  ld().positionalLights = ld().spotLights = ld().attenuatedLights = 0;
  pcm().enableFlags |= PCM_EF_COLOR_MATERIAL;
  pcm().attributeFlags = (pcm().attributeFlags & ~0xFC0u) | 0x800 | 0x100;
  buffer().anyBits |= PCM_ATTR_RGB | PCM_ATTR_ALPHA | PCM_ATTR_FRONT_DIFFUSE | PCM_ATTR_FRONT_SHININESS;
  for (uint32_t k = 0; k < 2; ++k) {
    set4(buffer().color[k], 0.2f, 0.4f, 0.6f, 0.3f);
    set4(buffer().frontMaterial[k].diffuse, 0.9f, 0.9f, 0.9f, 0.9f);
    buffer().frontMaterial[k].shininess = float(k);
    std::memcpy(pcm().vertices[k].processedNormal, std::array<float, 3>{0, 0, 1}.data(), 12);
  }
  const std::vector<Lit> lit = light(2, true);
  const float f[2] = {1.0f, 0.5f};
  for (uint32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const float diffuse[3] = {0.2f, 0.4f, 0.6f};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lit[k].color[c], 0.1f + 0.5f * diffuse[c] + 0.25f * f[k], 1e-6) << c;
    EXPECT_EQ(lit[k].color[3], 0.3f);
  }
  EXPECT_EQ(pcm().frontSpecularTable.cachedShininess, 1.0f);
}

TEST_F(PcmOneLightTest, ColourIndexEnds) {
  PcmLightDerived &R = ld().lights[0];
  set4(R.position, 0, 0, 1, 0);
  set4(R.halfVector, 0, 1, 0, 0); // n.h = 0
  ld().enabledLights = 1;
  pcm().lightModelFlags = 0x1;
  vertex({0, 0, -1, 1}, {0, 0, 1});
  const struct {
    const char *what;
    float am, dm, sm, shininess, lightSpecular, expected;
  } cases[] = {
      {"shininess 0: the specular reaches 1 and the diffuse drops out", 10, 20, 30, 0, 2, 30},
      {"shininess 0, half the specular", 10, 20, 30, 0, 0.5f, 10 + 0.5f * 0.5f * 10 + 0.5f * 20},
      {"shininess 1 with n.h = 0: no specular; above sm is lowered", 10, 50, 30, 1, 2, 30},
      {"below am is not raised", 10, 0, 30, 1, 0, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    front().colorIndexes[0] = c.am, front().colorIndexes[1] = c.dm, front().colorIndexes[2] = c.sm;
    front().shininess = c.shininess;
    set4(light(0).specular, c.lightSpecular, c.lightSpecular, c.lightSpecular, 1);
    EXPECT_NEAR(light(1, false)[0].index, c.expected, 1e-5);
  }
}

} // namespace

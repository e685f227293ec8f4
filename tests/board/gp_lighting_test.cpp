// Lighting on the board: the OpenGL 1.1 lighting equation from the light,
// light-model and material registers, against the same equation worked out
// here in double precision; and colour material, which the board tracks as
// the select word says.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>

#include "gp_fixture.h"

namespace {

using namespace gp;
using V3 = std::array<double, 3>;

// The light block is laid out by component: the three components of a vector are 0x20 apart and
// each 0x20 row has room for eight lights of 4 bytes. Light 2's diffuse green is therefore
// 0xC90000 + 4 * 2 + 0x60 + 0x20 = 0xC90088. A new vector offset needs three free rows, a scalar
// such as the spot exponent one.
enum : uint32_t {
  kViewer = 0xC80E00,
  kModelAmbient = 0xC80E0C,
  kLight = 0xC90000, // light i at + 4i, component k at + 0x20 k
  kLightAmbient = 0x00,
  kLightDiffuse = 0x60,
  kLightSpecular = 0xC0,
  kLightPosition = 0x120,
  kLightSpotDirection = 0x180,
  kLightSpotExponent = 0x1E0,
  kLightSpotCutoff = 0x200,
  kLightAttenuation = 0x220,
  kLightHalfVector = 0xEA0,
  kPcAmbient = 0x1,
  kPcTwoSided = 0x8,
  kPcLocalViewer = 0x80,
  kPcLightInEye = 0x4000000,
};

double dot(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The argument must not be the zero vector: the division would give NaN, and comparisons with NaN
// fail.
V3 unit(const V3 &a) {
  const double l = std::sqrt(dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}

// For a directional light, position must have unit length, because expected() uses it as L without
// normalising it. The spot direction should have it too: light() loads it as given, apart from the
// sign, while expected() normalises it.
struct Light {
  V3 ambient, diffuse, specular;
  V3 position;   // direction when not positional
  bool positional;
  V3 attenuation; // constant, linear, quadratic
  bool spot;
  V3 spotDirection;
  double exponent, cutoffCosine;
};
struct Mat {
  V3 ambient, diffuse, specular, emission;
  double alpha, shininess;
};

// The two materials differ in every field, so a colour worked out with the wrong face's material
// does not match.
const Mat kFront = {{0.3, 0.2, 0.1}, {0.6, 0.5, 0.4}, {0.5, 0.5, 0.5}, {0.05, 0.0, 0.1}, 0.8, 1.0};
const Mat kBack = {{0.1, 0.3, 0.2}, {0.2, 0.7, 0.3}, {0.4, 0.4, 0.4}, {0.0, 0.05, 0.0}, 0.6, 0.5};
// Must stay equal to the values SetUp() writes to kModelAmbient, since expected() reads this copy
// and not the register.
const V3 kModelAmbientValue = {0.2, 0.15, 0.1};

class Lighting : public GpBoard {
protected:
  // The base SetUp() has to run first, since it writes the raster control without the lighting
  // bit. The identity eye and normal matrices make object and eye coordinates the same, which lets
  // expected() use the points and normals as they are sent.
  void SetUp() override {
    GpBoard::SetUp();
    write(kRasterControl, kTransform | kLighting);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    matrix(kEyeMatrix, identity);
    floats(kNormalMatrix, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    floats(kModelAmbient, {0.2f, 0.15f, 0.1f});
    floats(kViewer, {0.0f, 0.0f, 1.0f});
    material(kFrontMaterial, kFront);
    material(kBackMaterial, kBack);
  }
  void material(uint32_t base, const Mat &m) {
    // The order is that of the registers, 12 bytes for each colour: ambient at 0x00, diffuse at
    // 0x0C, specular at 0x18, emission at 0x24. The state read back through
    // ColourMaterial::state() is laid out differently, with an alpha word after the diffuse
    // colour.
    const V3 *colours[4] = {&m.ambient, &m.diffuse, &m.specular, &m.emission};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 3; ++k) write(base + 12 * c + 4 * k, bits(float((*colours[c])[k])));
    write(base + 0x34, bits(float(m.shininess)));
    write(base + 0x3C, bits(float(m.alpha)));
  }
  void v3(uint32_t address, const V3 &v) {
    for (int k = 0; k < 3; ++k) write(address + 0x20 * k, bits(float(v[k])));
  }
  void light(uint32_t i, const Light &l) {
    const uint32_t base = kLight + 4 * i;
    v3(base + kLightAmbient, l.ambient);
    v3(base + kLightDiffuse, l.diffuse);
    v3(base + kLightSpecular, l.specular);
    v3(base + kLightPosition, l.position);
    v3(base + kLightAttenuation, l.attenuation);
    // Loaded negated, so that its dot product with the direction from vertex to light is the
    // cosine expected() compares with the cutoff.
    v3(base + kLightSpotDirection, {-l.spotDirection[0], -l.spotDirection[1], -l.spotDirection[2]});
    write(base + kLightSpotExponent, bits(float(l.exponent)));
    write(base + kLightSpotCutoff, bits(float(l.cutoffCosine)));
    // With the light and the viewer both at infinity the half vector is the same for every vertex,
    // unit(L + (0, 0, 1)), so it can be loaded once. A positional light has none to load, as its L
    // changes from vertex to vertex.
    if (!l.positional) v3(base + kLightHalfVector, unit({l.position[0], l.position[1], l.position[2] + 1.0}));
  }
  // Loads the lights and the control words of a scene.
  void scene(const std::vector<Light> &lights, bool localViewer, bool twoSided) {
    uint32_t enabled = 0, positional = 0, spot = 0, attenuated = 0;
    for (uint32_t i = 0; i < lights.size(); ++i) {
      light(i, lights[i]);
      enabled |= 1u << i;
      if (lights[i].positional) positional |= 1u << i;
      if (lights[i].spot) spot |= 1u << i;
      // Constant 1 with no linear or quadratic part divides by 1 at every distance, so such a
      // light goes without the attenuation bit.
      if (lights[i].attenuation[0] != 1.0 || lights[i].attenuation[1] != 0.0 || lights[i].attenuation[2] != 0.0)
        attenuated |= 1u << i;
    }
    // Positional flags start at bit 8 and spot flags at bit 16, one bit for each light. For
    // {kSpot, kDirectional} only light 0 has them, which adds 0x100 and 0x10000.
    uint32_t control = uint32_t(kRgbaPipeline) | kPcAmbient | kPcLightInEye | positional << 8 | spot << 16;
    if (localViewer) control |= kPcLocalViewer;
    // The viewer: its position when local, else its direction.
    floats(kViewer, {0.0f, 0.0f, localViewer ? 0.0f : 1.0f});
    if (twoSided) control |= kPcTwoSided;
    write(kPipelineControl, control);
    // This replaces the whole select word, including the colour-material bits, so a test that
    // tracks colours must set those after scene() and keep the light bits.
    write(kSelect, enabled | attenuated << 8);
  }

  // The lighting equation for a vertex at p with unit normal n.
  static std::array<double, 4> expected(const std::vector<Light> &lights, const Mat &m, const V3 &p, const V3 &n,
                                        bool localViewer) {
    std::array<double, 4> c{};
    for (int k = 0; k < 3; ++k) c[k] = m.emission[k] + m.ambient[k] * kModelAmbientValue[k];
    for (const Light &l : lights) {
      V3 L = l.position;
      double d = 0.0;
      if (l.positional) {
        L = {l.position[0] - p[0], l.position[1] - p[1], l.position[2] - p[2]};
        // The distance is taken before L is normalised. A directional light keeps d = 0, which
        // leaves only the constant attenuation.
        d = std::sqrt(dot(L, L));
        L = unit(L);
      }
      double a = 1.0 / (l.attenuation[0] + l.attenuation[1] * d + l.attenuation[2] * d * d);
      if (l.spot) {
        const double s = dot(unit(l.spotDirection), {-L[0], -L[1], -L[2]});
        // Outside the cone the light adds nothing at all, not even its ambient part.
        if (s < l.cutoffCosine) continue;
        a *= std::pow(s, l.exponent);
      }
      const double nL = dot(n, L);
      const V3 V = localViewer ? unit({-p[0], -p[1], -p[2]}) : V3{0, 0, 1};
      const V3 H = unit({L[0] + V[0], L[1] + V[1], L[2] + V[2]});
      const double nH = std::max(dot(n, H), 0.0);
      for (int k = 0; k < 3; ++k) {
        c[k] += a * m.ambient[k] * l.ambient[k];
        // A light behind the surface still gives its ambient part, but neither diffuse nor
        // specular, even where nH is above zero.
        if (nL > 0.0) {
          c[k] += a * nL * m.diffuse[k] * l.diffuse[k];
          c[k] += a * std::pow(nH, m.shininess) * m.specular[k] * l.specular[k];
        }
      }
    }
    // Clamped once, after all lights are summed; clamping after each light would give other
    // colours where a sum passes 1. Alpha is the material's and no light changes it.
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k], 0.0, 1.0);
    c[3] = m.alpha;
    return c;
  }

  // Draws one point under the state the test has set up and returns it as handed to the
  // rasterizer. The normal goes before the position, because the vertex takes the normal current
  // when it is sent. If nothing was drawn, the check fails and a default vertex is returned
  // instead of reading an empty list.
  BoardRasterVertex litVertex(const V3 &p, const V3 &n) {
    recorder->clear();
    floats(kNormal, {float(n[0]), float(n[1]), float(n[2])});
    begin(GL_POINTS);
    floats(kVertex3, {float(p[0]), float(p[1]), float(p[2])});
    end();
    const std::vector<RasterCall> calls = recorder->primitives();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? BoardRasterVertex{} : calls[0].v[0];
  }
};

const Light kDirectional = {{0.1, 0.1, 0.1}, {0.9, 0.8, 0.7}, {1, 1, 1}, unit({1, 1, 2}), false, {1, 0, 0}, false,
                            {0, 0, -1}, 0, -1};
const Light kPositional = {{0, 0, 0}, {0.3, 0.4, 0.9}, {0.5, 0.5, 0.5}, {-0.5, 0.4, 0.6}, true, {1, 0.25, 0.1}, false,
                           {0, 0, -1}, 0, -1};
const Light kSpot = {{0.05, 0.05, 0.05}, {0.8, 0.8, 0.8}, {0.2, 0.2, 0.2}, {0.0, 0.0, 1.0}, true, {1, 0, 0}, true,
                     {0, 0, -1}, 2.0, std::cos(0.5)};

struct LightingCase {
  const char *name;
  std::vector<Light> lights;
  bool localViewer, twoSided;
};
// GoogleTest finds this by the argument's type, so it must stay in the type's namespace; failures
// then show the scene's name.
void PrintTo(const LightingCase &c, std::ostream *out) { *out << c.name; }

class LightingCases : public Lighting, public ::testing::WithParamInterface<LightingCase> {};

TEST_P(LightingCases, FrontAndBackColoursFollowTheLightingEquation) {
  const LightingCase &c = GetParam();
  scene(c.lights, c.localViewer, c.twoSided);
  const V3 points[] = {{0.1, -0.2, -0.1}, {-0.3, 0.2, 0.05}, {0.35, 0.3, -0.2}};
  const V3 normals[] = {unit({0.0, 0.0, 1.0}), unit({0.6, 0.0, 0.8}), unit({-0.48, 0.6, 0.64})};
  for (int k = 0; k < 3; ++k) {
    const BoardRasterVertex v = litVertex(points[k], normals[k]);
    const auto front = expected(c.lights, kFront, points[k], normals[k], c.localViewer);
    const V3 backNormal = {-normals[k][0], -normals[k][1], -normals[k][2]};
    // With one-sided lighting both colour slots are expected to hold the front colour. With two
    // sides the back uses its own material and the reversed normal.
    const auto back =
        c.twoSided ? expected(c.lights, kBack, points[k], backNormal, c.localViewer) : front;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(v.colour[0][i], front[i], 2e-5) << "vertex " << k << " component " << i;
      EXPECT_NEAR(v.colour[1][i], back[i], 2e-5) << "vertex " << k << " component " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, LightingCases,
    ::testing::Values(LightingCase{"directional", {kDirectional}, false, false},
                      LightingCase{"attenuated positional, local viewer", {kPositional}, true, false},
                      LightingCase{"two lights, two-sided", {kDirectional, kPositional}, false, true},
                      LightingCase{"spot light", {kSpot}, false, false},
                      LightingCase{"spot light and directional, two-sided", {kSpot, kDirectional}, true, true}));

TEST_F(Lighting, OutsideTheSpotConeOnlyEmissionAndSceneAmbientRemain) {
  // The point lies 0.95 off the axis at 1.5 along it, so its cosine is 1.5 / 1.776 = 0.845, below
  // cos(0.5) = 0.878. Its device x is 97, still inside the viewport, so the vertex is not clipped.
  scene({kSpot}, false, false);
  // The cone of half-angle 0.5 rad round -z from (0, 0, 1) is 0.82 wide at
  // z = -0.5.
  const BoardRasterVertex v = litVertex({0.95, 0.0, -0.5}, {0, 0, 1});
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(v.colour[0][k], kFront.emission[k] + kFront.ambient[k] * kModelAmbientValue[k], 1e-6);
}

TEST_F(Lighting, WithoutLightingTheCurrentColourPassesClamped) {
  write(kRasterControl, kTransform);
  colour(1.5f, 0.25f, -0.5f, 0.75f);
  const BoardRasterVertex v = litVertex({0, 0, 0}, {0, 0, 1});
  EXPECT_FLOAT_EQ(v.colour[0][0], 1.0f);
  EXPECT_FLOAT_EQ(v.colour[0][1], 0.25f);
  EXPECT_FLOAT_EQ(v.colour[0][2], 0.0f);
  EXPECT_FLOAT_EQ(v.colour[1][3], 0.75f);
}

// Colour material.
enum : uint32_t {
  // A component follows the colour only where its own bit and the bit of the face are both set.
  kTrackEmission = 0x200000,
  kTrackSpecular = 0x400000,
  kTrackDiffuse = 0x800000,
  kTrackAmbient = 0x1000000,
  kBackFaces = 0x2000000,
  kFrontFaces = 0x4000000,
};

class ColourMaterial : public Lighting {
protected:
  // Reads a word of the material in use. Faces are 0x40 bytes apart; words 0-2 are ambient, 3-5
  // diffuse, 6 the diffuse alpha, 7-9 specular and 10-12 emission.
  float state(uint32_t face, uint32_t word) {
    return std::bit_cast<float>(board_peek(board, kMaterialState + 0x40 * face + 4 * word));
  }
};

TEST_F(ColourMaterial, TrackedComponentsFollowTheColourOnTheSelectedFaces) {
  write(kSelect, kFrontFaces | kTrackAmbient | kTrackDiffuse);
  colour(0.5f, 0.6f, 0.7f, 0.4f);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(state(0, k), 0.5f + 0.1f * float(k)) << "front ambient";
    EXPECT_FLOAT_EQ(state(0, 3 + k), 0.5f + 0.1f * float(k)) << "front diffuse";
    EXPECT_FLOAT_EQ(state(1, k), float(kBack.ambient[k])) << "the back is not tracked";
    EXPECT_FLOAT_EQ(state(0, 7 + k), float(kFront.specular[k])) << "specular is not tracked";
  }
  EXPECT_FLOAT_EQ(state(0, 6), 0.4f) << "the diffuse alpha follows";
  write(kSelect, kBackFaces | kTrackEmission);
  // Red is in the top byte and alpha in the lowest, so the 51 in bits 8-15 is blue: 51 / 255 =
  // 0.2.
  write(0xEE2360, uint32_t(255) << 24 | uint32_t(51) << 8 | 255); // packed colour (1, 0, 0.2, 1)
  EXPECT_FLOAT_EQ(state(1, 10), 1.0f);
  EXPECT_FLOAT_EQ(state(1, 11), 0.0f);
  EXPECT_FLOAT_EQ(state(1, 12), 0.2f);
  EXPECT_FLOAT_EQ(state(0, 10), float(kFront.emission[0]));
}

TEST_F(ColourMaterial, EnablingTrackingTakesTheCurrentColourAtOnce) {
  colour(0.5f, 0.6f, 0.7f);
  EXPECT_FLOAT_EQ(state(0, 0), float(kFront.ambient[0]));
  write(kSelect, kFrontFaces | kBackFaces | kTrackSpecular);
  for (uint32_t face = 0; face < 2; ++face)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(state(face, 7 + k), 0.5f + 0.1f * float(k));
}

TEST_F(ColourMaterial, LitColourUsesTheTrackedMaterial) {
  scene({kDirectional}, false, false);
  // The old word is kept because scene() put the light's enable bit there; writing the tracking
  // bits alone would switch the light off.
  write(kSelect, board_peek(board, kSelect) | kFrontFaces | kTrackAmbient | kTrackDiffuse);
  colour(0.9f, 0.1f, 0.2f, 0.5f);
  Mat m = kFront;
  m.ambient = {0.9f, 0.1f, 0.2f};
  m.diffuse = {0.9f, 0.1f, 0.2f};
  // Alpha belongs to the diffuse colour, so tracking diffuse replaces it as well.
  m.alpha = 0.5f;
  const V3 n = unit({0.6, 0.0, 0.8});
  const BoardRasterVertex v = litVertex({0.1, 0.1, 0.0}, n);
  const auto e = expected({kDirectional}, m, {0.1, 0.1, 0.0}, n, false);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.colour[0][i], e[i], 2e-5);
}

TEST_F(ColourMaterial, DeviceCoordinateColoursDoNotTrack) {
  write(kSelect, kFrontFaces | kTrackAmbient);
  EXPECT_FLOAT_EQ(state(0, 0), 1.0f) << "the current colour at the start";
  // Clears the transform bit, so the next colour counts as a device-coordinate one and must leave
  // the tracked 1.0 alone.
  write(kRasterControl, 0);
  colour(0.5f, 0.6f, 0.7f);
  EXPECT_FLOAT_EQ(state(0, 0), 1.0f);
}

} // namespace

namespace {

// Fog on device-direct vertices: the factor from the eye distance and the
// fog block the device module loads, by the mode in the pipeline-control
// word.
struct FogCase {
  const char *name;
  uint32_t mode; // bits 28-30 of the pipeline control
  // The linear rows agree with block[0] + (distance - block[2]) * block[4], clamped: 1 + (3 - 1) *
  // -0.25 = 0.5, and beyond the end 1 + 3 * -0.5 = -0.5, held to 0. In the exponential rows
  // 1.4426950 is 1 / ln 2 and 1.2011224 its square root, which turn powers of e into powers of 2.
  float block[5];
  double expected; // at eye distance 3
};
void PrintTo(const FogCase &c, std::ostream *out) { *out << c.name; }

const FogCase kFogCases[] = {
    {"linear from 1 to 5", 1, {1.0f, 0.0f, 1.0f, 5.0f, -0.25f}, 0.5},
    {"linear given backwards", 1, {0.0f, 1.0f, 1.0f, 5.0f, 0.25f}, 0.5},
    {"exp, density 0.2", 2, {0.0f, 255.357025f, 0.0f, 0.0f, 0.2f * 1.4426950f}, std::exp(-0.6)},
    {"exp2, density 0.2", 4, {0.0f, 15.979894f, 0.0f, 0.0f, 0.2f * 1.2011224f}, std::exp(-0.36)},
    {"linear, beyond the end", 1, {1.0f, 0.0f, 0.0f, 2.0f, -0.5f}, 0.0},
};

class Fog : public gp::GpBoard, public ::testing::WithParamInterface<FogCase> {};

TEST_P(Fog, FactorFollowsTheEyeDistance) {
  using namespace gp;
  const FogCase &c = GetParam();
  // The eye three units in front of the object's origin.
  const float eye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1};
  // Only the eye matrix moves; the device matrix still puts the vertex inside the viewport, so it
  // is drawn whatever its fog.
  matrix(kEyeMatrix, eye);
  for (int i = 0; i < 5; ++i) write(0xC80E18 + 4 * i, bits(c.block[i]));
  write(kPipelineControl, kRgbaPipeline | c.mode << 28);
  begin(GL_POINTS);
  vertex(0.0f, 0.0f, 0.0f, 0);
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0].v[0].fog, c.expected, 1e-5);
  // Without a fog mode the factor keeps the colour.
  write(kPipelineControl, kRgbaPipeline);
  // The fog block stays loaded, so the second point shows that the mode bits alone switch fog off.
  // Without the clear the first point would be counted again.
  recorder->clear();
  begin(GL_POINTS);
  vertex(0.0f, 0.0f, 0.0f, 0);
  end();
  ASSERT_EQ(recorder->primitives().size(), 1u);
  EXPECT_FLOAT_EQ(recorder->primitives()[0].v[0].fog, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, Fog, ::testing::ValuesIn(kFogCases));

} // namespace

// The geometry processor's lighting: OpenGL 1.1's lighting equation for each
// device-direct vertex, front and back, from the light, light-model and
// material registers, in eye or object coordinates as the pipeline-control
// word says. Without lighting the current colour passes, clamped.
#include <bit>
#include <cmath>

#include "board_gp.h"
#include "board_internal.h"

namespace {

enum : uint32_t {
  kRasterControl = 0xCB0008,
  kPipelineControl = 0xCB0010,
  kFormatSelect = 0xDC21C8,
  kEyeMatrix = 0xC802C0,     // 16 floats, column by column
  kNormalMatrix = 0xC80380,  // 9 floats: column c of the 3 x 3 at 3c
  kViewer = 0xC80E00,        // viewer position or direction (3)
  kModelAmbient = 0xC80E0C,  // light-model ambient (3)
  kRescaleFactor = 0xC8077C,
  kNormalState = 0xEE2200,
  kFrontMaterialState = 0xEE2000, // 14 words; the back's 0x40 further
  kFrontFlagsWord = 0xEE2354,     // bit 1: the shininess is an integer
  kBackFlagsWord = 0xEE2358,
  // Per-light registers: light i at + 4i, component k at + 0x20 k.
  kLightAmbient = 0xC90000,
  kLightDiffuse = 0xC90060,
  kLightSpecular = 0xC900C0,
  kLightPosition = 0xC90120,
  kLightSpotDirection = 0xC90180, // the direction negated
  kLightSpotExponent = 0xC901E0,
  kLightSpotCutoff = 0xC90200,    // cosine
  kLightAttenuation = 0xC90220,   // constant, linear, quadratic
  kLightHalfVector = 0xC90EA0,
  kLightComponent = 0x20,
};

enum : uint32_t {
  kRcLighting = 0x20,
  kPcLightAmbient = 0x1,
  kPcTwoSided = 0x8,
  kPcRescale = 0x20,
  kPcNotNormalised = 0x40,
  kPcLocalViewer = 0x80,
  kPcLightInEye = 0x4000000,
  kPcColourIndex = 0x80000000,
  kPositionalShift = 8,
  kSpotShift = 16,
  kAttenuatedShift = 8, // in the select word, beside the enables in 0-7
};

// Material state words.
enum : uint32_t { kAmbient = 0, kDiffuse = 3, kDiffuseAlpha = 6, kSpecular = 7, kEmission = 10, kShininess = 13 };

struct Vec3 {
  float x, y, z;
};
float dot(const Vec3 &a, const Vec3 &c) { return a.x * c.x + a.y * c.y + a.z * c.z; }
Vec3 scaled(const Vec3 &a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 normalised(const Vec3 &a) {
  const float q = dot(a, a);
  return q > 0.0f ? scaled(a, 1.0f / std::sqrt(q)) : a;
}
float clamp01(float v) { return v > 1.0f ? 1.0f : v > 0.0f ? v : 0.0f; }

Vec3 vec(Board *b, uint32_t address, uint32_t stride) {
  return {boardGpFloat(b, address), boardGpFloat(b, address + stride), boardGpFloat(b, address + 2 * stride)};
}

// The specular factor x^s through the face's table (the straight pieces
// above the cut-off; nothing below it), x^s itself for s at most 1.
void prepareTable(BoardGpSpecular &t, float s) {
  if (s == t.shininess) return;
  t.shininess = s;
  if (!(s > 1.0f)) {
    t.cutoff = 0.0f;
    return;
  }
  t.cutoff = float(std::exp2(-9.0 / double(s)));
  t.scale = 32.0f / (1.0f - t.cutoff);
  t.offset = -(t.scale * t.cutoff);
  const float step = 1.0f / t.scale, inv = 1.0f / step;
  float x0 = t.cutoff;
  double y0 = std::pow(double(x0), double(s));
  for (int i = 0; i < 32; ++i) {
    const float x1 = x0 + step;
    const double y1 = std::pow(double(x1), double(s));
    t.slope[i] = float((y1 - y0) * inv);
    t.intercept[i] = float((y0 * x1 - double(x0) * y1) * inv);
    x0 = x1;
    y0 = y1;
  }
}

float specularFactor(const BoardGpSpecular &t, float s, float x) {
  if (x == 0.0f) return s == 0.0f ? 1.0f : 0.0f;
  if (s > 1.0f) {
    const float p = x * t.scale + t.offset;
    if (!(p > -1.0f)) return 0.0f;
    const int i = p >= 31.0f ? 31 : int(p);
    return t.slope[i] * x + t.intercept[i];
  }
  if (s == 0.0f) return 1.0f;
  return s == 1.0f ? x : std::pow(x, s);
}

struct Material {
  float ambient[3], diffuse[4], specular[3], emission[3];
  float shininess;
};

Material material(Board *b, uint32_t face) {
  const uint32_t base = kFrontMaterialState + 0x40 * face;
  auto word = [&](uint32_t i) { return boardGpFloat(b, base + 4 * i); };
  Material m{};
  for (uint32_t c = 0; c < 3; ++c) {
    m.ambient[c] = word(kAmbient + c);
    m.diffuse[c] = word(kDiffuse + c);
    m.specular[c] = word(kSpecular + c);
    m.emission[c] = word(kEmission + c);
  }
  m.diffuse[3] = word(kDiffuseAlpha);
  const bool integer = boardRegister(b, face ? kBackFlagsWord : kFrontFlagsWord) & 0x2u;
  const uint32_t s = boardRegister(b, base + 4 * kShininess);
  m.shininess = integer ? float(int32_t(s)) : std::bit_cast<float>(s);
  return m;
}

// What every light of one vertex shares.
struct Scene {
  uint32_t pipeline, enabled, attenuated, positional, spot;
  Vec3 position; // the vertex in lighting space (divided by w)
  bool positionAtInfinity;
  Vec3 viewer;
  Vec3 modelAmbient;
  bool specularApart; // texture lighting: the specular part is the secondary colour
};

// One light's terms for normal n: attenuation times spot (a), n.L and
// max(n.H, 0); excluded outside the spot cone.
struct LightTerm {
  bool excluded;
  float a, nL, x;
};

LightTerm evaluate(Board *b, const Scene &s, uint32_t i, const Vec3 &n) {
  const uint32_t bit = 1u << i, reg = 4 * i;
  LightTerm t{false, 1.0f, 0.0f, 0.0f};
  const Vec3 lp = vec(b, kLightPosition + reg, kLightComponent);
  const bool positional = s.positional & bit;
  Vec3 L = lp;
  float d = 0.0f;
  if (positional) {
    L = s.positionAtInfinity ? scaled(s.position, -1.0f) : Vec3{lp.x - s.position.x, lp.y - s.position.y, lp.z - s.position.z};
    const float d2 = dot(L, L);
    if (d2 > 0.0f) {
      d = std::sqrt(d2);
      L = scaled(L, 1.0f / d);
    } else {
      L = {0, 0, 0};
    }
  }
  t.nL = dot(n, L);
  if (s.attenuated & bit) {
    const Vec3 k = vec(b, kLightAttenuation + reg, kLightComponent);
    const float den = (k.z * d + k.y) * d + k.x;
    if (den > 0.0f) t.a = 1.0f / den;
  }
  if (s.spot & bit) {
    const float c = dot(vec(b, kLightSpotDirection + reg, kLightComponent), L);
    if (c < boardGpFloat(b, kLightSpotCutoff + reg)) {
      t.excluded = true;
      return t;
    }
    t.a *= std::pow(c, boardGpFloat(b, kLightSpotExponent + reg));
  }
  if (!(t.nL > 0.0f)) return t;
  Vec3 H;
  const bool localViewer = s.pipeline & kPcLocalViewer;
  if (!localViewer && !positional) {
    H = vec(b, kLightHalfVector + reg, kLightComponent);
  } else {
    const Vec3 V = localViewer ? normalised({s.viewer.x - s.position.x, s.viewer.y - s.position.y, s.viewer.z - s.position.z})
                               : s.viewer;
    H = normalised({L.x + V.x, L.y + V.y, L.z + V.z});
  }
  const float x = dot(n, H);
  t.x = x > 0.0f ? x : 0.0f;
  return t;
}

// The lit colour of a face into out; the specular part into secondary when
// it is kept apart (texture lighting), else into out as well.
void lightFace(Board *b, const Scene &s, uint32_t face, const Vec3 &n, float out[4], float secondary[3]) {
  const Material m = material(b, face);
  BoardGpSpecular &table = b->gp.specular[face];
  prepareTable(table, m.shininess);
  float colour[3], specular[3] = {};
  const float ambient[3] = {s.modelAmbient.x, s.modelAmbient.y, s.modelAmbient.z};
  for (int c = 0; c < 3; ++c) colour[c] = m.emission[c] + m.ambient[c] * ambient[c];
  for (uint32_t i = 0; i < 8; ++i) {
    if (!(s.enabled & (1u << i))) continue;
    const LightTerm t = evaluate(b, s, i, n);
    if (t.excluded) continue;
    const uint32_t reg = 4 * i;
    if (s.pipeline & kPcLightAmbient) {
      const Vec3 la = vec(b, kLightAmbient + reg, kLightComponent);
      colour[0] += m.ambient[0] * la.x * t.a;
      colour[1] += m.ambient[1] * la.y * t.a;
      colour[2] += m.ambient[2] * la.z * t.a;
    }
    if (!(t.nL > 0.0f)) continue;
    const Vec3 ld = vec(b, kLightDiffuse + reg, kLightComponent);
    const float diffuse = t.nL * t.a;
    colour[0] += m.diffuse[0] * ld.x * diffuse;
    colour[1] += m.diffuse[1] * ld.y * diffuse;
    colour[2] += m.diffuse[2] * ld.z * diffuse;
    if (t.x >= table.cutoff) {
      const Vec3 ls = vec(b, kLightSpecular + reg, kLightComponent);
      const float f = specularFactor(table, m.shininess, t.x) * t.a;
      float *into = s.specularApart ? specular : colour;
      into[0] += m.specular[0] * ls.x * f;
      into[1] += m.specular[1] * ls.y * f;
      into[2] += m.specular[2] * ls.z * f;
    }
  }
  for (int c = 0; c < 3; ++c) {
    out[c] = clamp01(colour[c]);
    secondary[c] = clamp01(specular[c]);
  }
  out[3] = clamp01(m.diffuse[3]);
}

} // namespace

void boardGpLight(Board *b, const float objectPosition[4], BoardGpVertex *out) {
  BoardRasterVertex &r = out->raster;
  const uint32_t pipeline = boardRegister(b, kPipelineControl);
  if (!(boardRegister(b, kRasterControl) & kRcLighting) || (pipeline & kPcColourIndex)) {
    for (uint32_t f = 0; f < 2; ++f)
      for (uint32_t c = 0; c < 4; ++c) r.colour[f][c] = clamp01(r.colour[f][c]);
    return;
  }
  const uint32_t select = boardRegister(b, kFormatSelect);
  Scene s{};
  s.pipeline = pipeline;
  s.enabled = select & 0xFFu;
  s.attenuated = (select >> kAttenuatedShift) & 0xFFu;
  s.positional = (pipeline >> kPositionalShift) & 0xFFu;
  s.spot = (pipeline >> kSpotShift) & 0xFFu;
  s.viewer = vec(b, kViewer, 4);
  s.modelAmbient = vec(b, kModelAmbient, 4);
  s.specularApart = boardRegister(b, kRasterControl) & BOARD_RASTER_CONTROL_TEXTURE_LIGHTING_MASK;

  // The vertex and its normal in lighting space.
  Vec3 n = vec(b, kNormalState, 4);
  float p[4] = {objectPosition[0], objectPosition[1], objectPosition[2], objectPosition[3]};
  if (pipeline & kPcLightInEye) {
    float eye[4];
    for (uint32_t row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (uint32_t c = 0; c < 4; ++c) sum += boardGpFloat(b, kEyeMatrix + 4 * (4 * c + row)) * objectPosition[c];
      eye[row] = sum;
    }
    for (uint32_t i = 0; i < 4; ++i) p[i] = eye[i];
    const Vec3 c0 = vec(b, kNormalMatrix, 4), c1 = vec(b, kNormalMatrix + 12, 4), c2 = vec(b, kNormalMatrix + 24, 4);
    n = {c0.x * n.x + c1.x * n.y + c2.x * n.z, c0.y * n.x + c1.y * n.y + c2.y * n.z,
         c0.z * n.x + c1.z * n.y + c2.z * n.z};
  }
  if (!(pipeline & kPcNotNormalised)) n = normalised(n);
  else if (pipeline & kPcRescale) n = scaled(n, boardGpFloat(b, kRescaleFactor));
  s.positionAtInfinity = p[3] == 0.0f;
  const float w = s.positionAtInfinity || p[3] == 1.0f ? 1.0f : p[3];
  s.position = {p[0] / w, p[1] / w, p[2] / w};

  lightFace(b, s, 0, n, r.colour[0], r.secondary[0]);
  if (pipeline & kPcTwoSided) {
    lightFace(b, s, 1, scaled(n, -1.0f), r.colour[1], r.secondary[1]);
  } else {
    for (uint32_t c = 0; c < 4; ++c) r.colour[1][c] = r.colour[0][c];
    for (uint32_t c = 0; c < 3; ++c) r.secondary[1][c] = r.secondary[0][c];
  }
}

// The glMaterial entries of device-direct mode and the push of the GL
// current values and materials into the board when that mode starts.
#include "dsm_immediate_table.h"
#include "dsm_predraw.h"
#include "dsm_vertex_packets.h"

#include <cmath>

namespace {

// Turns material calls into register writes and keeps in the private context what is not written
// to the board here: the ambient, specular and emission alphas and the colour indexes. The
// glMaterial entries convert their parameters to floats and call material(), which checks them
// before materialFace() handles each chosen face. vtCorvanDSM_pushCurrentState sends the stored GL
// values through the same materialFace() but without those checks. On both routes, components
// tracked by colour material are skipped.
enum : uint32_t {
  MATERIAL_AMBIENT = 0x00,
  MATERIAL_DIFFUSE = 0x0C,
  MATERIAL_SPECULAR = 0x18,
  MATERIAL_EMISSION = 0x24,
  MATERIAL_CUTOFF = 0x30,
  MATERIAL_SHININESS_INTEGER = 0x38,
  MATERIAL_DIFFUSE_ALPHA = 0x3C,
};

// Colour-material codes of a face's tracked components.
enum : uint32_t { TRACK_AMBIENT = 1, TRACK_DIFFUSE = 2, TRACK_SPECULAR = 4, TRACK_EMISSION = 8 };

// (1/512)^(1/n) for n = 1..128, built once for the process.
const float *cutoffTable() {
  // Built on the first call. Entry 9, for example, is (1/512)^(1/9) = 0.5.
  static const struct Table {
    float values[129];
    Table() {
      // An exponent of 0 would divide by zero; the formula tends to 0 there, so a tiny positive
      // value is used.
      values[0] = 1e-21f;
      for (int n = 1; n <= 128; ++n) values[n] = float(std::pow(1.0 / 512.0, 1.0 / n));
    }
  } table;
  return table.values;
}

// The specular cut-off of a whole shininess n.
float wholeCutoff(int64_t n) {
  if (n < 1) return 1e-21f;
  if (n > 128) return float(std::pow(1.0 / 512.0, 1.0 / double(n)));
  return cutoffTable()[n];
}

// Outside 0..128 on the bit pattern: negative other than -0.0, above 128.0,
// or a positive NaN.
bool shininessInvalid(float s) {
  // Non-negative floats sort like their bit patterns read as signed integers, and a set sign bit
  // makes the integer negative. So 128.0 passes, -1.0 fails, and -0.0 needs its own exception.
  const int32_t bits = std::bit_cast<int32_t>(s);
  return (bits < 0 && uint32_t(bits) != 0x80000000u) || bits > std::bit_cast<int32_t>(128.0f);
}

void writeShininess(DsmPrivateContext *c, uint32_t base, float s) {
  // A whole value sends its cut-off and itself as an integer: 9 sends 0.5 and 9. A fractional one
  // such as 2.5 computes the cut-off directly and sends 2.5 as a float straight after it.
  if (s == std::floor(s)) {
    const int64_t n = int64_t(s);
    dsmEmit(c, base + MATERIAL_CUTOFF, dsmWord(wholeCutoff(n)));
    dsmEmit(c, base + MATERIAL_SHININESS_INTEGER, uint32_t(n));
  } else {
    dsmEmit(c, base + MATERIAL_CUTOFF, dsmWord(float(std::pow(1.0 / 512.0, 1.0 / s))), dsmWord(s));
  }
}

// Sends no alpha: the material colours lie 0x0C bytes apart, room for just three words.
void writeRgb(DsmPrivateContext *c, uint32_t address, const float *rgb) {
  dsmEmit(c, address, dsmWord(rgb[0]), dsmWord(rgb[1]), dsmWord(rgb[2]));
}

// One face's part of a material call; face 0 front, 1 back. values holds
// the converted parameters.
void materialFace(DsmPrivateContext *c, int face, GLenum pname, const float *values) {
  const uint32_t base = face == 0 ? BOARD_REG_FRONT_MATERIAL : BOARD_REG_BACK_MATERIAL;
  const uint32_t tracked = face == 0 ? c->frontColorMaterialBits : c->backColorMaterialBits;
  float *alpha = c->shadowMaterialAlpha; // front/back ambient, specular, emission
  switch (pname) {
  // Split in two so that each half is checked against its own tracking bit; one may be written
  // while the other is skipped.
  case GL_AMBIENT_AND_DIFFUSE:
    materialFace(c, face, GL_AMBIENT, values);
    materialFace(c, face, GL_DIFFUSE, values);
    break;
  case GL_AMBIENT:
    // A tracked component follows the current colour, so the call must not overwrite it, nor its
    // shadow alpha.
    if (tracked & TRACK_AMBIENT) break;
    // The array holds front and back side by side: 0 and 1 ambient, 2 and 3 specular, 4 and 5
    // emission. Back specular is therefore alpha[3].
    alpha[0 + face] = values[3];
    writeRgb(c, base + MATERIAL_AMBIENT, values);
    break;
  case GL_DIFFUSE:
    if (tracked & TRACK_DIFFUSE) break;
    writeRgb(c, base + MATERIAL_DIFFUSE, values);
    dsmEmit(c, base + MATERIAL_DIFFUSE_ALPHA, dsmWord(values[3]));
    break;
  case GL_SPECULAR:
    if (tracked & TRACK_SPECULAR) break;
    alpha[2 + face] = values[3];
    writeRgb(c, base + MATERIAL_SPECULAR, values);
    break;
  case GL_EMISSION:
    if (tracked & TRACK_EMISSION) break;
    alpha[4 + face] = values[3];
    writeRgb(c, base + MATERIAL_EMISSION, values);
    break;
  case GL_COLOR_INDEXES: {
    float *indexes = face == 0 ? c->shadowFrontIndexes : c->shadowBackIndexes;
    for (int i = 0; i < 3; ++i) indexes[i] = values[i];
    break;
  }
  case GL_SHININESS:
    writeShininess(c, base, values[0]);
    break;
  default:
    break;
  }
}

bool vectorName(GLenum pname) {
  switch (pname) {
  case GL_AMBIENT:
  case GL_DIFFUSE:
  case GL_SPECULAR:
  case GL_EMISSION:
  case GL_SHININESS:
  case GL_AMBIENT_AND_DIFFUSE:
  case GL_COLOR_INDEXES:
    return true;
  default:
    return false;
  }
}

void material(GLenum face, GLenum pname, const float *values, bool vector) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!c || !di) return;
  const bool faceValid = face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
  // The scalar entries accept shininess alone, so reading a single value through their pointer is
  // enough.
  const bool nameValid = vector ? vectorName(pname) : pname == GL_SHININESS;
  if (!faceValid || !nameValid) {
    di->allocServices.setErrorService(GL_INVALID_ENUM);
    return;
  }
  if (pname == GL_SHININESS && shininessInvalid(values[0])) {
    di->allocServices.setErrorService(GL_INVALID_VALUE);
    return;
  }
  // All checks are done by now, so a rejected call has written nothing. Testing for the opposite
  // face lets GL_FRONT_AND_BACK pass both conditions.
  if (face != GL_BACK) materialFace(c, 0, pname, values);
  if (face != GL_FRONT) materialFace(c, 1, pname, values);
}

// How many parameters a vector call reads.
int materialCount(GLenum pname) {
  if (pname == GL_SHININESS) return 1;
  if (pname == GL_COLOR_INDEXES) return 3;
  // An unknown name counts 0, so params is not read before material() raises the error.
  return vectorName(pname) ? 4 : 0;
}

} // namespace

void vtCorvanDSM_glMaterialf(GLenum face, GLenum pname, GLfloat param) { material(face, pname, &param, false); }

void vtCorvanDSM_glMateriali(GLenum face, GLenum pname, GLint param) {
  const float value = float(param);
  material(face, pname, &value, false);
}

void vtCorvanDSM_glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
  float values[4] = {};
  for (int i = 0; i < materialCount(pname); ++i) values[i] = params[i];
  material(face, pname, values, true);
}

void vtCorvanDSM_glMaterialiv(GLenum face, GLenum pname, const GLint *params) {
  float values[4] = {};
  // Colours given as integers are normalised, while shininess and indexes keep their numeric
  // value: a shininess of 9 stays 9.0.
  const bool colour = pname != GL_SHININESS && pname != GL_COLOR_INDEXES;
  for (int i = 0; i < materialCount(pname); ++i) values[i] = colour ? dsmNormalised(params[i]) : float(params[i]);
  material(face, pname, values, true);
}

void vtCorvanDSM_pushCurrentState(uint32_t which) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!c || !record || !record->oglContext) return;
  // Device-direct drawing resumes: the board transforms again before it
  // takes the colour, so that the colour material tracks it.
  vtCorvanDSM_restoreDrawRegisters(c, vtCorvanDSM_currentDi());
  const OglContext &gl = *record->oglContext;
  const OglCurrentAttrib &current = gl.current;
  if (which & DSM_PUSH_CURRENT_ATTRIBUTES) {
    if (c->colourMode == DSM_COLOUR_INDEX) {
      // The index as the glIndex entries send it.
      dsmEmit(c, BOARD_REG_COLOUR3, 0u, 0u, dsmWord(dsmIndexGrey(c, current.currentIndex)));
      // Each mode sends one of colour and index and shadows the other, so neither current value is
      // lost.
      for (int i = 0; i < 4; ++i) c->shadowColour[i] = current.currentColor[i];
    } else {
      const float *rgba = current.currentColor;
      dsmEmit(c, BOARD_REG_COLOUR4, dsmWord(rgba[0]), dsmWord(rgba[1]), dsmWord(rgba[2]), dsmWord(rgba[3]));
      c->shadowIndex = current.currentIndex;
    }
    writeRgb(c, BOARD_REG_NORMAL, current.currentNormal);
    const float *st = current.currentTextureCoords;
    dsmEmit(c, BOARD_REG_TEXCOORD4, dsmWord(st[0]), dsmWord(st[1]), dsmWord(st[2]), dsmWord(st[3]));
    dsmEmit(c, BOARD_REG_EDGE_FLAG, uint32_t(current.edgeFlag));
  }
  if (which & DSM_PUSH_MATERIALS) {
    // Stored values skip the range check in material(). Tracked components are left out here as
    // well, since the colour drives them.
    for (int face = 0; face < 2; ++face) {
      const OglMaterial &m = gl.lighting.materials[face];
      materialFace(c, face, GL_AMBIENT, m.ambient);
      materialFace(c, face, GL_DIFFUSE, m.diffuse);
      materialFace(c, face, GL_SPECULAR, m.specular);
      materialFace(c, face, GL_EMISSION, m.emission);
      materialFace(c, face, GL_SHININESS, &m.shininess);
      materialFace(c, face, GL_COLOR_INDEXES, m.colorIndexes);
    }
  }
  vtCorvanDSM_padCommandStream(c);
}

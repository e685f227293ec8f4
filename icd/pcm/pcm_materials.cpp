// The material entries: per-vertex front and back materials stored in the
// current slot of the vertex-input buffer, with their error order.
#include "ogl_int_colour.h"
#include "pcm_immediate_entries.h"
#include "pcm_pipeline.h"

#include "ogl_error.h"

#include <bit>
#include <cstring>

namespace {

// One row per accepted pname. The vector entries look the row up before they touch params, and
// store() uses it to pick the destination field and the set bits. A pname without a row ends in
// GL_INVALID_ENUM.
struct MaterialParameter {
  GLenum pname;
  uint32_t count;
  uint32_t frontBits; // the back bits sit six above
};

constexpr MaterialParameter kParameters[] = {
    {GL_AMBIENT, 4, PCM_ATTR_FRONT_AMBIENT},
    {GL_DIFFUSE, 4, PCM_ATTR_FRONT_DIFFUSE},
    {GL_SPECULAR, 4, PCM_ATTR_FRONT_SPECULAR},
    {GL_EMISSION, 4, PCM_ATTR_FRONT_EMISSION},
    {GL_SHININESS, 1, PCM_ATTR_FRONT_SHININESS},
    {GL_AMBIENT_AND_DIFFUSE, 4, PCM_ATTR_FRONT_AMBIENT | PCM_ATTR_FRONT_DIFFUSE},
    {GL_COLOR_INDEXES, 3, PCM_ATTR_FRONT_INDEXES},
};

// Linear search; null for an unknown pname, which the vector entries must test before use.
const MaterialParameter *findParameter(GLenum pname) {
  for (const MaterialParameter &p : kParameters)
    if (p.pname == pname) return &p;
  return nullptr;
}

bool validFace(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }

// 0.0 to 128.0 on the bit pattern: -0.0 passes, every other negative, values
// above 128, infinities and NaNs fail.
bool shininessInRange(float value) {
  // The unsigned test rejects negatives: -1.0 is 0xBF800000, above 0x80000000, while -0.0 is
  // exactly that and passes. The signed test caps the rest at 128.0, 0x43000000; a positive NaN
  // such as 0x7FC00000 lies above it.
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  return bits <= 0x80000000u && std::bit_cast<int32_t>(value) <= 0x43000000;
}

void storeInto(OglMaterial &m, const MaterialParameter &p, const float *values) {
  switch (p.pname) {
  case GL_AMBIENT: std::memcpy(m.ambient, values, 4 * sizeof(float)); break;
  case GL_DIFFUSE: std::memcpy(m.diffuse, values, 4 * sizeof(float)); break;
  case GL_SPECULAR: std::memcpy(m.specular, values, 4 * sizeof(float)); break;
  case GL_EMISSION: std::memcpy(m.emission, values, 4 * sizeof(float)); break;
  case GL_SHININESS: m.shininess = values[0]; break;
  case GL_AMBIENT_AND_DIFFUSE:
    std::memcpy(m.ambient, values, 4 * sizeof(float));
    std::memcpy(m.diffuse, values, 4 * sizeof(float));
    break;
  case GL_COLOR_INDEXES: std::memcpy(m.colorIndexes, values, 3 * sizeof(float)); break;
  }
}

// Stores into the named face records of the current slot and sets the bits.
void store(GLenum face, const MaterialParameter &p, const float *values) {
  // Without a current context the values are dropped silently; the argument checks have already
  // run by then.
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return;
  PcmVertexBuffer &buffer = *pcm->vertexBuffer;
  // The slot at vertexCount is the one still being filled, so a material set twice before its
  // vertex keeps the last values.
  const uint32_t s = buffer.vertexCount;
  uint32_t bits = 0;
  // Relies on a face that passed validFace: GL_FRONT_AND_BACK satisfies both tests and fills both
  // records, and any other value would too.
  if (face != GL_BACK) {
    storeInto(buffer.frontMaterial[s], p, values);
    bits |= p.frontBits;
  }
  if (face != GL_FRONT) {
    storeInto(buffer.backMaterial[s], p, values);
    bits |= p.frontBits << 6;
  }
  // Or-ed in, so bits set earlier for this slot survive.
  buffer.setBits[s] |= bits;
}

void materialScalar(GLenum face, GLenum pname, float param) {
  // The scalar entries check pname, then value, then face; the vector entries check face first.
  // With a bad face and shininess 200 this gives GL_INVALID_VALUE, but glMaterialfv gives
  // GL_INVALID_ENUM.
  if (pname != GL_SHININESS) return vtOgl_setError(GL_INVALID_ENUM);
  if (!shininessInRange(param)) return vtOgl_setError(GL_INVALID_VALUE);
  if (!validFace(face)) return vtOgl_setError(GL_INVALID_ENUM);
  // The lookup cannot return null here, since kParameters has a GL_SHININESS row.
  store(face, *findParameter(GL_SHININESS), &param);
}

} // namespace

void vtPcm_glMaterialf(GLenum face, GLenum pname, GLfloat param) { materialScalar(face, pname, param); }

void vtPcm_glMateriali(GLenum face, GLenum pname, GLint param) { materialScalar(face, pname, float(param)); }

void vtPcm_glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
  if (!validFace(face)) return vtOgl_setError(GL_INVALID_ENUM);
  const MaterialParameter *p = findParameter(pname);
  if (!p) return vtOgl_setError(GL_INVALID_ENUM);
  if (pname == GL_SHININESS && !shininessInRange(params[0])) return vtOgl_setError(GL_INVALID_VALUE);
  store(face, *p, params);
}

void vtPcm_glMaterialiv(GLenum face, GLenum pname, const GLint *params) {
  if (!validFace(face)) return vtOgl_setError(GL_INVALID_ENUM);
  const MaterialParameter *p = findParameter(pname);
  if (!p) return vtOgl_setError(GL_INVALID_ENUM);
  float values[4] = {};
  if (pname == GL_SHININESS) {
    // Checked as integers, before the conversion to float.
    if (params[0] < 0 || params[0] > 128) return vtOgl_setError(GL_INVALID_VALUE);
    values[0] = float(params[0]);
  } else if (pname == GL_COLOR_INDEXES) {
    // Indexes and shininess keep their numeric value, so 5 becomes 5.0; only the colours go
    // through oglIntColourToFloat.
    for (uint32_t k = 0; k < 3; ++k) values[k] = float(params[k]);
  } else {
    for (uint32_t k = 0; k < p->count; ++k) values[k] = oglIntColourToFloat(params[k]);
  }
  store(face, *p, values);
}

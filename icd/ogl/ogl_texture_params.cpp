// The texture group: environment, coordinate generation and the parameters
// of the bound objects. The entries validate and save the group; the apply
// operations (shared with the attribute restore) compare, store and notify.
#include "ogl/ogl_fragment.h"
#include "ogl/ogl_group_save.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_textures.h"
#include "ogl_matrix.h"
#include "pcm_services.h"

#include <algorithm>
#include <cstring>

namespace {

// The 64-bit parameter lets a negative or very large value simply match nothing instead of
// wrapping onto a valid enum.
bool isEnvMode(int64_t mode) {
  return mode == GL_REPLACE || mode == GL_BLEND || mode == GL_MODULATE || mode == GL_DECAL;
}

bool isWrap(int64_t v) { return v == GL_CLAMP || v == GL_REPEAT || v == OGL_CLAMP_TO_BORDER || v == OGL_CLAMP_TO_EDGE; }

bool isMinFilter(int64_t v) {
  return v == GL_NEAREST || v == GL_LINEAR || v == GL_NEAREST_MIPMAP_NEAREST || v == GL_LINEAR_MIPMAP_NEAREST ||
         v == GL_NEAREST_MIPMAP_LINEAR || v == GL_LINEAR_MIPMAP_LINEAR;
}

// Parameters that take a single number. The border colour is missing on purpose: it takes four,
// and the one-value entries use this test to keep it out.
bool isScalarParameter(GLenum pname) {
  return pname == GL_TEXTURE_MAG_FILTER || pname == GL_TEXTURE_MIN_FILTER || pname == GL_TEXTURE_WRAP_S ||
         pname == GL_TEXTURE_WRAP_T || pname == GL_TEXTURE_PRIORITY || pname == OGL_TEXTURE_WRAP_R ||
         pname == OGL_GENERATE_MIPMAP || pname == OGL_TEXTURE_COMPARE || pname == OGL_TEXTURE_COMPARE_OPERATOR;
}

// The coordinate index of GL_S .. GL_Q, -1 otherwise.
int coordIndex(GLenum coord) { return coord >= GL_S && coord <= GL_Q ? int(coord - GL_S) : -1; }

// Enum values arrive as floats and are truncated toward zero.
int64_t enumOf(float value) { return vtOgl_truncateToInteger(value); }

// Like the other store helpers, returns whether the field changed, which decides if the apply
// operation notifies. Truncation is the same as in validation, so 9729.7 passes as GL_LINEAR
// (9729) and is stored as 9729.
bool storeEnum(uint32_t &field, float value) {
  const uint32_t v = uint32_t(enumOf(value));
  if (field == v) return false;
  field = v;
  return true;
}

// The comparison is by float value: -0.0 over 0.0 counts as unchanged and is not stored, while a
// NaN differs even from itself and so is stored and reported each time.
bool storeFloats(float *field, const float *values, int count) {
  if (std::equal(values, values + count, field)) return false;
  std::copy(values, values + count, field);
  return true;
}

// Anything but zero is true, including negative values and fractions such as 0.5 that truncation
// would turn into 0.
bool boolOf(float value) { return value != 0.0f; }

bool storeBool(uint8_t &field, float value) {
  const uint8_t v = boolOf(value) ? 1 : 0;
  if (field == v) return false;
  field = v;
  return true;
}

} // namespace

// The entries call this after validation and before the apply operation: a rejected call never
// gets here, and the group still holds its old values when it runs.
void vtOgl_saveTextureGroup(void) { OGL_SAVE_GROUP(texture); }

// --- Apply operations ---------------------------------------------------------

void vtOgl_applyTexEnv(GLenum, GLenum pname, const GLfloat *values) {
  // Nothing is validated from here on. The entry has checked the values, and an attribute restore
  // passes values that were stored before.
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglTextureAttrib &texture = ogl->texture;
  bool changed;
  switch (pname) {
  case GL_TEXTURE_ENV_MODE: changed = storeEnum(texture.textureEnvMode, values[0]); break;
  case GL_TEXTURE_ENV_COLOR: changed = storeFloats(texture.textureEnvColor, values, 4); break;
  case OGL_TEXTURE_LIGHTING_MODE: changed = storeEnum(texture.textureLightingMode, values[0]); break;
  // Leaving here keeps changed from being read without a value.
  default: return;
  }
  // Setting a value that is already in place costs no notification.
  if (changed) vtPcm_stateChanged(PCM_STATE_TEXTURE_ENV);
}

void vtOgl_applyTexGen(GLenum coord, GLenum pname, const GLfloat *values) {
  OglContext *ogl = vtOgl_currentState();
  const int c = coordIndex(coord);
  if (!ogl || c < 0) return;
  OglTexGenCoord &gen = ogl->texture.texGen[c];
  bool changed;
  switch (pname) {
  case GL_TEXTURE_GEN_MODE: changed = storeEnum(gen.textureGenMode, values[0]); break;
  // The plane is stored as it comes. glTexGenfv has already transformed it, so a restore must use
  // this operation and not the entry, which would transform the saved plane a second time.
  case GL_EYE_PLANE: changed = storeFloats(gen.eyePlane, values, 4); break;
  case GL_OBJECT_PLANE: changed = storeFloats(gen.objectPlane, values, 4); break;
  default: return;
  }
  if (changed) vtPcm_stateChanged(PCM_STATE_TEXTURE_GEN);
}

void vtOgl_applyTexParameter(GLenum target, GLenum pname, const GLfloat *values) {
  GlobContextRecord *record = vtOgl_currentRecord();
  const int32_t t = vtOgl_textureTargetIndex(target);
  if (!record || t < 0) return;
  OglContext *ogl = record->oglContext;
  // Another sharing context may have changed the object since this copy.
  vtOgl_refreshCurrentTextureParams();
  // p is this context's working copy, not the object's own parameters. It is changed first and
  // then written through to the object below.
  OglTextureParams &p = ogl->texture.textureParams[t];
  OglTextureObject *object = ogl->boundTextures[t];
  bool changed;
  switch (pname) {
  case GL_TEXTURE_MAG_FILTER: changed = storeEnum(p.textureMagFilter, values[0]); break;
  case GL_TEXTURE_MIN_FILTER: changed = storeEnum(p.textureMinFilter, values[0]); break;
  case GL_TEXTURE_WRAP_S: changed = storeEnum(p.textureWrapS, values[0]); break;
  case GL_TEXTURE_WRAP_T: changed = storeEnum(p.textureWrapT, values[0]); break;
  case OGL_TEXTURE_WRAP_R: changed = storeEnum(p.textureWrapR, values[0]); break;
  case GL_TEXTURE_BORDER_COLOR: changed = storeFloats(p.textureBorderColor, values, 4); break;
  case OGL_TEXTURE_COMPARE: changed = storeBool(p.textureCompare, values[0]); break;
  case OGL_TEXTURE_COMPARE_OPERATOR: changed = storeEnum(p.textureCompareOperator, values[0]); break;
  case OGL_GENERATE_MIPMAP: // reported to no one
    storeBool(p.generateMipmap, values[0]);
    changed = false;
    break;
  case GL_TEXTURE_PRIORITY: changed = storeFloats(&p.texturePriority, values, 1); break;
  default: return;
  }
  // The parameters are the object's: every context sharing it sees them.
  if (object) {
    // The copy replaces the whole struct, so the object's name is put back afterwards. Lookup
    // finds objects by that name, and release takes name 0 for a default texture that is never
    // freed.
    const uint32_t name = object->params.name;
    object->params = p;
    object->params.name = name;
  }
  // This test comes after the write to the object because GL_GENERATE_MIPMAP leaves changed false
  // and its value must still reach the object.
  if (!changed) return;
  vtPcm_stateChanged(PCM_STATE_TEXTURE_PARAMETER);
  // Default textures have name 0, and their priority is not passed on to the device.
  if (pname == GL_TEXTURE_PRIORITY && object && object->params.name)
    vtOgl_callDevice(record, &DsmPublicContext::setTexturePriority, object, p.texturePriority);
}

// --- Environment ----------------------------------------------------------------

void vtOcm_glTexEnvfv(GLenum target, GLenum pname, const GLfloat *params) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (target != GL_TEXTURE_ENV) return vtOgl_setError(GL_INVALID_ENUM);
  // Only the first element is set for the scalar parameters; the apply operation reads all four
  // just for the colour.
  float values[4];
  switch (pname) {
  case GL_TEXTURE_ENV_MODE:
    if (!isEnvMode(enumOf(params[0]))) return vtOgl_setError(GL_INVALID_ENUM);
    values[0] = params[0];
    break;
  case GL_TEXTURE_ENV_COLOR:
    for (int i = 0; i < 4; ++i) values[i] = vtOgl_clampUnit(params[i]);
    break;
  case OGL_TEXTURE_LIGHTING_MODE: values[0] = params[0]; break;
  default: return vtOgl_setError(GL_INVALID_ENUM);
  }
  vtOgl_saveTextureGroup();
  vtOgl_applyTexEnv(target, pname, values);
}

void vtOcm_glTexEnvf(GLenum target, GLenum pname, GLfloat param) {
  // The colour is refused here because the vector entry would read four floats where param is only
  // one.
  if (pname != GL_TEXTURE_ENV_MODE && pname != OGL_TEXTURE_LIGHTING_MODE) return vtOgl_setError(GL_INVALID_ENUM);
  vtOcm_glTexEnvfv(target, pname, &param);
}

void vtOcm_glTexEnvi(GLenum target, GLenum pname, GLint param) {
  if (pname != GL_TEXTURE_ENV_MODE && pname != OGL_TEXTURE_LIGHTING_MODE) return vtOgl_setError(GL_INVALID_ENUM);
  // GL enum values are small enough for a float to hold them exactly, so the later truncation
  // gives back the same enum.
  const float value = float(param);
  vtOcm_glTexEnvfv(target, pname, &value);
}

void vtOcm_glTexEnviv(GLenum target, GLenum pname, const GLint *params) {
  // An unknown pname leaves the zeros in place and params unread; the vector entry then raises the
  // error.
  float values[4] = {};
  if (pname == GL_TEXTURE_ENV_COLOR) {
    // Colour components go through the integer colour conversion, whereas a mode is an enum and
    // keeps its numeric value.
    for (int i = 0; i < 4; ++i) values[i] = vtOgl_intColorToFloat(params[i]);
  } else if (pname == GL_TEXTURE_ENV_MODE || pname == OGL_TEXTURE_LIGHTING_MODE) {
    values[0] = float(params[0]);
  }
  vtOcm_glTexEnvfv(target, pname, values);
}

// --- Coordinate generation ------------------------------------------------------

void vtOcm_glTexGenfv(GLenum coord, GLenum pname, const GLfloat *params) {
  if (!vtOgl_recordOutsideBegin()) return;
  const int c = coordIndex(coord);
  if (c < 0) return vtOgl_setError(GL_INVALID_ENUM);
  float values[4];
  switch (pname) {
  case GL_TEXTURE_GEN_MODE: {
    const int64_t mode = enumOf(params[0]);
    // Sphere mapping produces only two coordinates, so it is accepted for S and T and refused for
    // R and Q.
    const bool sphere = mode == GL_SPHERE_MAP && (coord == GL_S || coord == GL_T);
    if (mode != GL_EYE_LINEAR && mode != GL_OBJECT_LINEAR && !sphere) return vtOgl_setError(GL_INVALID_ENUM);
    values[0] = params[0];
    break;
  }
  case GL_OBJECT_PLANE: std::copy(params, params + 4, values); break;
  // The transformation happens once, when the plane is specified, and its result is what the group
  // keeps. An object plane is kept as given.
  case GL_EYE_PLANE: vtOgl_transformPlane(params, values); break;
  default: return vtOgl_setError(GL_INVALID_ENUM);
  }
  vtOgl_saveTextureGroup();
  vtOgl_applyTexGen(coord, pname, values);
}

void vtOcm_glTexGenf(GLenum coord, GLenum pname, GLfloat param) {
  // Both planes need four values, so a single value can only be a mode.
  if (pname != GL_TEXTURE_GEN_MODE) return vtOgl_setError(GL_INVALID_ENUM);
  vtOcm_glTexGenfv(coord, pname, &param);
}

// The integer and double forms narrow to float and rely on glTexGenf for the check of pname.
void vtOcm_glTexGeni(GLenum coord, GLenum pname, GLint param) { vtOcm_glTexGenf(coord, pname, float(param)); }
void vtOcm_glTexGend(GLenum coord, GLenum pname, GLdouble param) { vtOcm_glTexGenf(coord, pname, float(param)); }

namespace {

// Shared by the integer and double vector entries. The pname is checked before params is read,
// since it decides whether the caller's array has one element or four.
template <typename T> void texGenVector(GLenum coord, GLenum pname, const T *params) {
  int count;
  if (pname == GL_TEXTURE_GEN_MODE) count = 1;
  else if (pname == GL_OBJECT_PLANE || pname == GL_EYE_PLANE) count = 4;
  else return vtOgl_setError(GL_INVALID_ENUM);
  float values[4] = {};
  // Integer plane coefficients are converted by plain value, not scaled as integer colours are: 2
  // becomes 2.0.
  for (int i = 0; i < count; ++i) values[i] = float(params[i]);
  vtOcm_glTexGenfv(coord, pname, values);
}

} // namespace

void vtOcm_glTexGeniv(GLenum coord, GLenum pname, const GLint *params) { texGenVector(coord, pname, params); }
void vtOcm_glTexGendv(GLenum coord, GLenum pname, const GLdouble *params) { texGenVector(coord, pname, params); }

// --- Parameters -------------------------------------------------------------------

void vtOcm_glTexParameterfv(GLenum target, GLenum pname, const GLfloat *params) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (vtOgl_textureTargetIndex(target) < 0) return vtOgl_setError(GL_INVALID_ENUM);
  // The first element is read before pname is known, so params must point to at least one float
  // even for a call that ends in an error.
  float values[4] = {params[0]};
  // Meaningful only for the enum parameters; the other cases ignore it and work on the float.
  const int64_t v = enumOf(params[0]);
  switch (pname) {
  case GL_TEXTURE_MAG_FILTER:
    // Magnification knows no mipmaps, so the four mipmap filters that isMinFilter accepts are
    // refused here.
    if (v != GL_NEAREST && v != GL_LINEAR) return vtOgl_setError(GL_INVALID_ENUM);
    break;
  case GL_TEXTURE_MIN_FILTER:
    if (!isMinFilter(v)) return vtOgl_setError(GL_INVALID_ENUM);
    break;
  case GL_TEXTURE_WRAP_S:
  case GL_TEXTURE_WRAP_T:
  case OGL_TEXTURE_WRAP_R:
    if (!isWrap(v)) return vtOgl_setError(GL_INVALID_ENUM);
    break;
  case GL_TEXTURE_BORDER_COLOR:
    // Replaces the first element set above too, so all four components get the same clamping.
    for (int i = 0; i < 4; ++i) values[i] = vtOgl_clampUnit(params[i]);
    break;
  case GL_TEXTURE_PRIORITY: values[0] = vtOgl_clampUnit(params[0]); break;
  case OGL_GENERATE_MIPMAP:
  // Reduced to exactly 1 or 0, so 0.5 or -3 arrives in the apply operation as 1.
  case OGL_TEXTURE_COMPARE: values[0] = boolOf(params[0]) ? 1.0f : 0.0f; break;
  case OGL_TEXTURE_COMPARE_OPERATOR:
    if (v != OGL_TEXTURE_LEQUAL_R && v != OGL_TEXTURE_GEQUAL_R) return vtOgl_setError(GL_INVALID_ENUM);
    break;
  default: return vtOgl_setError(GL_INVALID_ENUM);
  }
  vtOgl_saveTextureGroup();
  vtOgl_applyTexParameter(target, pname, values);
}

void vtOcm_glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
  // Refuses the border colour, for which the vector entry would read past param.
  if (!isScalarParameter(pname)) return vtOgl_setError(GL_INVALID_ENUM);
  vtOcm_glTexParameterfv(target, pname, &param);
}

void vtOcm_glTexParameteri(GLenum target, GLenum pname, GLint param) {
  if (!isScalarParameter(pname)) return vtOgl_setError(GL_INVALID_ENUM);
  const float value = float(param);
  vtOcm_glTexParameterfv(target, pname, &value);
}

// Unlike glTexEnviv, an unknown pname is refused here already. For a scalar only the first integer
// is read, and the vector entry does the checks on its value.
void vtOcm_glTexParameteriv(GLenum target, GLenum pname, const GLint *params) {
  float values[4] = {};
  if (pname == GL_TEXTURE_BORDER_COLOR) {
    for (int i = 0; i < 4; ++i) values[i] = vtOgl_intColorToFloat(params[i]);
  } else if (isScalarParameter(pname)) {
    values[0] = float(params[0]);
  } else {
    return vtOgl_setError(GL_INVALID_ENUM);
  }
  vtOcm_glTexParameterfv(target, pname, values);
}

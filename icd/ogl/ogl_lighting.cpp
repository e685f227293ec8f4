// The lighting group: lights (positions and spot directions taken into eye
// space at call time), the light model, colour material and the shade model.
#include "ogl/ogl_lighting.h"

#include "ogl/ogl_call.h"
#include "ogl/ogl_deferred_save.h"
#include "ogl_matrix.h"
#include "pcm_services.h"

#include <algorithm>
#include <cmath>

namespace {

// Takes lighting calls from the application down to the stored state and tells the pipeline what
// changed. The scalar and integer entries check the parameter name, convert to float and go
// through the float vector entries. Those refuse calls inside glBegin, save the old values when a
// glPushAttrib still waits for them, validate, and take positions and spot directions into eye
// space. The raw setters come last: they compare, store and notify, and expect values already
// transformed. The save has to come before the setter, or the attribute stack would receive the
// new values.
constexpr uint32_t kLights = 8;

// Stores count components when any differs; true when something changed.
bool storeChanged(float *stored, const float *values, int count) {
  // Compares as floats: -0 equals 0 and leaves the stored value alone, while a NaN equals nothing
  // and so counts as a change each time.
  if (std::equal(values, values + count, stored)) return false;
  std::copy(values, values + count, stored);
  return true;
}

// Components of a light parameter (0: not a light parameter).
int lightComponents(GLenum pname) {
  switch (pname) {
  case GL_AMBIENT:
  case GL_DIFFUSE:
  case GL_SPECULAR:
  case GL_POSITION: return 4;
  case GL_SPOT_DIRECTION: return 3;
  case GL_SPOT_EXPONENT:
  case GL_SPOT_CUTOFF:
  case GL_CONSTANT_ATTENUATION:
  case GL_LINEAR_ATTENUATION:
  case GL_QUADRATIC_ATTENUATION: return 1;
  default: return 0;
  }
}

// The parameters glLightf and glLighti accept; colours, position and spot direction need a vector.
bool isLightScalar(GLenum pname) { return lightComponents(pname) == 1; }
bool isLightColor(GLenum pname) { return pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR; }

// The range tests compare sign and magnitude: -0 passes where 0 does, NaN
// nowhere.
bool lightValueValid(GLenum pname, float v) {
  switch (pname) {
  case GL_SPOT_EXPONENT: return v >= 0.0f && v <= 128.0f;
  // 180 is the one value accepted above 90: 90 and 180 pass, 91 does not.
  case GL_SPOT_CUTOFF: return v == 180.0f || (v >= 0.0f && v <= 90.0f);
  case GL_CONSTANT_ATTENUATION:
  case GL_LINEAR_ATTENUATION:
  case GL_QUADRATIC_ATTENUATION: return v >= 0.0f;
  default: return true;
  }
}

bool isLightModelFlag(GLenum pname) {
  return pname == GL_LIGHT_MODEL_LOCAL_VIEWER || pname == GL_LIGHT_MODEL_TWO_SIDE;
}

// Call only after isLightModelFlag has accepted pname: any other name would yield the two-side
// flag.
uint8_t *lightModelFlag(OglLightingAttrib &lighting, GLenum pname) {
  return pname == GL_LIGHT_MODEL_LOCAL_VIEWER ? &lighting.lightModelLocalViewer : &lighting.lightModelTwoSide;
}

} // namespace

// Worked out in double because a float cannot hold 2c + 1 exactly for large c. 2147483647 gives 1,
// -2147483648 gives -1, and 0 gives a tiny positive value rather than 0.
float vtOgl_intColorToFloat(GLint c) { return float((2.0 * double(c) + 1.0) / 4294967295.0); }

int64_t vtOgl_truncateToInteger(float v) {
  if (std::isnan(v)) return 0;
  // The bound is 2^63, one more than INT64_MAX. Converting a float outside the range is undefined
  // in C++, so NaN and both ends are settled before the cast: 1.9 gives 1, -1.9 gives -1.
  if (v >= 9.2233720368547758e18f) return INT64_MAX;
  if (v <= -9.2233720368547758e18f) return INT64_MIN;
  return int64_t(v);
}

void vtOgl_setLight(uint32_t light, GLenum pname, const float *params) {
  OglContext *ogl = vtOgl_currentState();
  // The index is unsigned, so this one test keeps it inside the lights array.
  if (!ogl || light >= kLights) return;
  OglLight &l = ogl->lighting.lights[light];
  float *stored = nullptr;
  switch (pname) {
  case GL_AMBIENT: stored = l.ambient; break;
  case GL_DIFFUSE: stored = l.diffuse; break;
  case GL_SPECULAR: stored = l.specular; break;
  case GL_POSITION: stored = l.position; break;
  case GL_SPOT_DIRECTION: stored = l.spotDirection; break;
  case GL_SPOT_EXPONENT: stored = &l.spotExponent; break;
  case GL_SPOT_CUTOFF: stored = &l.spotCutoff; break;
  case GL_CONSTANT_ATTENUATION: stored = &l.constantAttenuation; break;
  case GL_LINEAR_ATTENUATION: stored = &l.linearAttenuation; break;
  case GL_QUADRATIC_ATTENUATION: stored = &l.quadraticAttenuation; break;
  default: return;
  }
  // params must hold as many floats as lightComponents gives for pname. An unchanged value ends
  // here without a notification.
  if (!storeChanged(stored, params, lightComponents(pname))) return;
  const bool spot = pname == GL_SPOT_EXPONENT || pname == GL_SPOT_CUTOFF;
  const bool colors = isLightColor(pname) || spot;
  // The state codes of the lights follow one another, so the light number is added to that of
  // light 0. A new GL_SPOT_CUTOFF on light 2 sends PCM_STATE_LIGHT0_COLORS + 2 here and
  // PCM_STATE_LIGHT0_GEOMETRY + 2 below; a new position sends only the geometry code.
  vtPcm_stateChanged((colors ? PCM_STATE_LIGHT0_COLORS : PCM_STATE_LIGHT0_GEOMETRY) + light);
  // The cut-off decides whether the light is a spot light, which only a
  // change of its geometry sorts out again: the spot direction in lighting
  // space, and the cut-off's cosine and the exponent the colours step works
  // out for spot lights only, all follow the new kind.
  if (spot) vtPcm_stateChanged(PCM_STATE_LIGHT0_GEOMETRY + light);
}

void vtOcm_glLightfv(GLenum light, GLenum pname, const GLfloat *params) {
  if (!vtOgl_recordOutsideBegin()) return;
  // An enum below GL_LIGHT0 wraps to a huge unsigned value, so the single comparison rejects names
  // on both sides of the range.
  const uint32_t index = light - GL_LIGHT0;
  if (index >= kLights) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  // Each light has a save bit of its own: index 3 shifts the light 0 bit left by 3, and only that
  // light is copied.
  const uint32_t part = OGL_ATTRIB_LIGHT0_PART << index;
  if (vtOgl_savePending(part)) vtOgl_saveLightGroup(part, index);
  if (!lightComponents(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  float eye[4];
  const float *values = params;
  // The result goes into a local array, so the caller's params stay unchanged. For a spot
  // direction the setter reads only the first three elements.
  if (pname == GL_POSITION) {
    vtOgl_transformPoint(params, eye);
    values = eye;
  } else if (pname == GL_SPOT_DIRECTION) {
    vtOgl_transformDirection(params, eye);
    // Only the first value is tested, which is enough: the parameters with a range have one
    // component, and colours pass with any value.
    values = eye;
  } else if (!lightValueValid(pname, params[0])) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  vtOgl_setLight(index, pname, values);
}

void vtOcm_glLightf(GLenum light, GLenum pname, GLfloat param) {
  // Must come before the call below, which would read three or four floats from the address of
  // this single one for a vector parameter.
  if (!isLightScalar(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOcm_glLightfv(light, pname, &param);
}

void vtOcm_glLighti(GLenum light, GLenum pname, GLint param) {
  if (!isLightScalar(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  // Scalars convert by value, without the colour mapping: a cut-off of 45 becomes 45.0.
  const float value = float(param);
  vtOcm_glLightfv(light, pname, &value);
}

void vtOcm_glLightiv(GLenum light, GLenum pname, const GLint *params) {
  // The count also bounds the reads from params, so an unknown name is refused before anything is
  // read. The light itself is checked in vtOcm_glLightfv.
  const int count = lightComponents(pname);
  if (!count) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  float values[4];
  // Colours map onto -1..1 and the rest convert by value: 2147483647 as a diffuse component
  // becomes 1.0, while 5 as a position component becomes 5.0.
  for (int i = 0; i < count; ++i) values[i] = isLightColor(pname) ? vtOgl_intColorToFloat(params[i]) : float(params[i]);
  vtOcm_glLightfv(light, pname, values);
}

void vtOgl_setLightModel(GLenum pname, const float *params) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglLightingAttrib &lighting = ogl->lighting;
  if (pname == GL_LIGHT_MODEL_AMBIENT) {
    if (storeChanged(lighting.lightModelAmbient, params, 4)) vtPcm_stateChanged(PCM_STATE_LIGHT_MODEL_AMBIENT);
    return;
  }
  if (!isLightModelFlag(pname)) return;
  uint8_t *flag = lightModelFlag(lighting, pname);
  // A NaN differs from 0 and therefore sets the flag.
  const uint8_t value = params[0] != 0.0f ? 1 : 0; // either zero gives 0
  if (*flag == value) return;
  *flag = value;
  vtPcm_stateChanged(pname == GL_LIGHT_MODEL_LOCAL_VIEWER ? PCM_STATE_LIGHT_MODEL_LOCAL_VIEWER
                                                          : PCM_STATE_LIGHT_MODEL_TWO_SIDE);
}

void vtOcm_glLightModelfv(GLenum pname, const GLfloat *params) {
  if (!vtOgl_recordOutsideBegin()) return;
  // Done before the name is checked; a rejected name may therefore still trigger the save, which
  // records the unchanged values.
  if (vtOgl_savePending(OGL_ATTRIB_LIGHT_MODEL_PART)) vtOgl_saveLightModelGroup();
  if (pname != GL_LIGHT_MODEL_AMBIENT && !isLightModelFlag(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOgl_setLightModel(pname, params);
}

void vtOcm_glLightModelf(GLenum pname, GLfloat param) {
  // GL_LIGHT_MODEL_AMBIENT is refused here because it needs four values and only one is at hand.
  if (!isLightModelFlag(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOcm_glLightModelfv(pname, &param);
}

void vtOcm_glLightModeli(GLenum pname, GLint param) {
  if (!isLightModelFlag(pname)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  const float value = float(param);
  vtOcm_glLightModelfv(pname, &value);
}

void vtOcm_glLightModeliv(GLenum pname, const GLint *params) {
  float values[4];
  if (pname == GL_LIGHT_MODEL_AMBIENT) {
    for (int i = 0; i < 4; ++i) values[i] = vtOgl_intColorToFloat(params[i]);
  } else if (isLightModelFlag(pname)) {
    // The other three elements stay unset; the setter reads only the first one for a flag.
    values[0] = float(params[0]);
  } else {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOcm_glLightModelfv(pname, values);
}

void vtOgl_setShadeModel(GLenum mode) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || ogl->lighting.shadeModel == mode) return;
  ogl->lighting.shadeModel = mode;
  vtPcm_stateChanged(PCM_STATE_SHADE_MODEL);
}

void vtOcm_glShadeModel(GLenum mode) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (mode != GL_FLAT && mode != GL_SMOOTH) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  // The shade model is saved together with the light model, under the same part bit. A bad mode
  // has already returned, so it leaves the save pending.
  if (vtOgl_savePending(OGL_ATTRIB_LIGHT_MODEL_PART)) vtOgl_saveLightModelGroup();
  vtOgl_setShadeModel(mode);
}

void vtOgl_setColorMaterial(GLenum face, GLenum mode) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglLightingAttrib &lighting = ogl->lighting;
  // Face and parameter form one state: a change of either stores both and sends one notification.
  if (lighting.colorMaterialFace == face && lighting.colorMaterialParameter == mode) return;
  lighting.colorMaterialFace = face;
  lighting.colorMaterialParameter = mode;
  vtPcm_colorMaterialChanged(PCM_STATE_COLOR_MATERIAL);
}

void vtOcm_glColorMaterial(GLenum face, GLenum mode) {
  if (!vtOgl_recordOutsideBegin()) return;
  const bool faceKnown = face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
  const bool modeKnown = mode == GL_EMISSION || mode == GL_AMBIENT || mode == GL_DIFFUSE || mode == GL_SPECULAR ||
                         mode == GL_AMBIENT_AND_DIFFUSE;
  // Any of the three faces goes with any of the five modes; if either is unknown, neither is
  // stored.
  if (!faceKnown || !modeKnown) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOgl_setColorMaterial(face, mode);
}

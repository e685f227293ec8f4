// The getters of one object of state: pointers, clip planes, the polygon
// stipple, pixel maps, lights, materials and evaluator maps.
#include "ogl/ogl_queries.h"

#include "ogl/ogl_call.h"
#include "pcm_services.h"

#include <cmath>
#include <type_traits>

namespace {

// The floats of one query in their value class: colours normalised,
// everything else plain floats.
struct Floats {
  // Borrowed, not copied: it points into the context or at a local array of the getter, so it must
  // be used before that array goes out of scope.
  const float *values;
  // Must not be negative, since put converts it to unsigned.
  int count;
  OglValueClass valueClass;
};
constexpr OglValueClass kColour = OGL_VALUE_NORMALIZED, kPlain = OGL_VALUE_FLOAT;

// The class decides how an integer query reads: a colour of 1.0 gives 2147483647, while a plain
// 1.0 gives 1. The output type follows from T, which must be one of the four types vtOgl_putValues
// accepts.
template <typename T> void put(const Floats &f, T *out) {
  vtOgl_putValues(f.valueClass, f.values, uint32_t(f.count), out);
}

// Pixel maps: truncate(v x scale + 0.5) toward zero, low 32 bits.
uint32_t scaledEntry(float v, double scale) {
  // Computed in double because a float cannot hold 4294967295 exactly. An entry of 0.5 with scale
  // 65535 gives 32767.5 + 0.5 = 32768.
  const double scaled = std::trunc(double(v) * scale + 0.5);
  // NaN has to be caught before the integer conversion below, which is undefined for it.
  if (std::isnan(scaled)) return 0;
  // The remainder brings a large finite product into the range of int64_t, and the unsigned
  // conversion then wraps negatives. An entry of 2.0 at scale 65535 gives 131070, which the
  // GLushort form cuts to 65534 rather than clamping.
  return uint32_t(int64_t(std::fmod(scaled, 4294967296.0)));
}

// Writes as many values as the map has entries, so the caller's array must be at least that long.
// T selects among the float, unsigned int and unsigned short forms.
template <typename T> void getPixelMap(GLenum map, T *values) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // Tested before the null check, so a bad map is reported even when values is null.
  if (map < GL_PIXEL_MAP_I_TO_I || map > GL_PIXEL_MAP_A_TO_A) return vtOgl_setError(GL_INVALID_ENUM);
  // The ten map names are consecutive in GL, so the offset from the first is the array index.
  const int index = int(map - GL_PIXEL_MAP_I_TO_I);
  const OglPixelMap &pixelMap = record->oglContext->pixelMaps[index];
  if (!values || !pixelMap.entries) return;
  const bool integerMap = index < 2; // I_TO_I and S_TO_S
  for (uint32_t i = 0; i < pixelMap.size; ++i) {
    if (integerMap) {
      // The entries are untyped storage: the two integer maps hold uint32_t and the others float,
      // so the cast must agree with integerMap.
      const uint32_t entry = static_cast<const uint32_t *>(pixelMap.entries)[i];
      // Indices convert by value without scaling, so 7 reads as 7.0; a float cannot represent
      // every index above 2^24 exactly.
      if constexpr (std::is_same_v<T, GLfloat>) values[i] = GLfloat(entry);
      else values[i] = T(entry); // uiv copies, usv keeps the low 16 bits
    } else {
      const float entry = static_cast<const float *>(pixelMap.entries)[i];
      // Floats copy unchanged; the integer forms spread 0..1 over their whole range, so 1.0 gives
      // 4294967295 as GLuint and 65535 as GLushort.
      if constexpr (std::is_same_v<T, GLfloat>) values[i] = entry;
      else if constexpr (std::is_same_v<T, GLuint>) values[i] = GLuint(scaledEntry(entry, 4294967295.0));
      else values[i] = GLushort(scaledEntry(entry, 65535.0));
    }
  }
}

// Lights.
template <typename T> void getLight(GLenum light, GLenum pname, T *params) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (light < GL_LIGHT0 || light > GL_LIGHT7) return vtOgl_setError(GL_INVALID_ENUM);
  const OglLight &l = record->oglContext->lighting.lights[light - GL_LIGHT0];
  // Left unset until a case fills it; the default case returns, so put never sees it
  // uninitialised.
  Floats f;
  switch (pname) {
  case GL_AMBIENT: f = {l.ambient, 4, kColour}; break;
  case GL_DIFFUSE: f = {l.diffuse, 4, kColour}; break;
  case GL_SPECULAR: f = {l.specular, 4, kColour}; break;
  // Plain, not normalised: a coordinate of 1.5 reads as the integer 2.
  case GL_POSITION: f = {l.position, 4, kPlain}; break;
  case GL_SPOT_DIRECTION: f = {l.spotDirection, 3, kPlain}; break;
  case GL_SPOT_EXPONENT: f = {&l.spotExponent, 1, kPlain}; break;
  case GL_SPOT_CUTOFF: f = {&l.spotCutoff, 1, kPlain}; break;
  case GL_CONSTANT_ATTENUATION: f = {&l.constantAttenuation, 1, kPlain}; break;
  case GL_LINEAR_ATTENUATION: f = {&l.linearAttenuation, 1, kPlain}; break;
  case GL_QUADRATIC_ATTENUATION: f = {&l.quadraticAttenuation, 1, kPlain}; break;
  default: return vtOgl_setError(GL_INVALID_ENUM);
  }
  // Checked last, so a bad pname is still reported when params is null.
  if (params) put(f, params);
}

// Materials: in device-direct mode the sync reads them back from the device.
template <typename T> void getMaterial(GLenum face, GLenum pname, T *params) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // GL_FRONT_AND_BACK is refused too, because a query reads the material of a single face.
  if (face != GL_FRONT && face != GL_BACK) return vtOgl_setError(GL_INVALID_ENUM);
  // Must come before any field of the material is read, or the values could be stale.
  vtPcm_syncCurrentValues();
  const OglMaterial &m = record->oglContext->lighting.materials[face == GL_FRONT ? 0 : 1];
  Floats f;
  switch (pname) {
  case GL_AMBIENT: f = {m.ambient, 4, kColour}; break;
  case GL_DIFFUSE: f = {m.diffuse, 4, kColour}; break;
  case GL_SPECULAR: f = {m.specular, 4, kColour}; break;
  case GL_EMISSION: f = {m.emission, 4, kColour}; break;
  case GL_SHININESS: f = {&m.shininess, 1, kPlain}; break;
  // Three colour indexes, not colour components, so an integer query rounds them instead of
  // scaling them.
  case GL_COLOR_INDEXES: f = {m.colorIndexes, 3, kPlain}; break;
  default: return vtOgl_setError(GL_INVALID_ENUM);
  }
  if (params) put(f, params);
}

// Evaluator maps: the orders are integers, everything else plain floats.
template <typename T> void getMap(GLenum target, GLenum query, T *v) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // The names of each dimension are consecutive, so this range test also makes the subtraction
  // below a valid index.
  const bool one = target >= GL_MAP1_COLOR_4 && target <= GL_MAP1_VERTEX_4;
  const bool two = target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4;
  if (!one && !two) return vtOgl_setError(GL_INVALID_ENUM);
  if (query != GL_COEFF && query != GL_ORDER && query != GL_DOMAIN) return vtOgl_setError(GL_INVALID_ENUM);
  // Comes after both enum tests, so bad arguments are reported even with a null v.
  if (!v) return;
  const OglContext &gl = *record->oglContext;
  if (one) {
    // The coefficient count is components times order: 3 components at order 4 give 12 floats. A
    // map without points, or with a zero product, writes nothing and records no error.
    const OglMap1 &map = gl.map1[target - GL_MAP1_COLOR_4];
    // The ends are separate fields, so they are gathered into an array that lives until put has
    // returned.
    const float domain[2] = {map.uStart, map.uEnd};
    if (query == GL_ORDER) vtOgl_putValues(OGL_VALUE_INTEGER, &map.order, 1, v);
    else if (query == GL_DOMAIN) put(Floats{domain, 2, kPlain}, v);
    else if (map.points && map.components * map.order > 0)
      put(Floats{map.points, map.components * map.order, kPlain}, v);
  } else {
    const OglMap2 &map = gl.map2[target - GL_MAP2_COLOR_4];
    const float domain[4] = {map.uStart, map.uEnd, map.vStart, map.vEnd};
    // Gathered in u, v order, since the conversion reads consecutive values.
    const int32_t orders[2] = {map.uOrder, map.vOrder};
    if (query == GL_ORDER) {
      vtOgl_putValues(OGL_VALUE_INTEGER, orders, 2, v);
    } else if (query == GL_DOMAIN) {
      put(Floats{domain, 4, kPlain}, v);
    } else if (map.points && map.components * map.uOrder * map.vOrder > 0) {
      // The count covers the whole grid: 3 components with orders 4 and 4 give 48 floats.
      put(Floats{map.points, map.components * map.uOrder * map.vOrder, kPlain}, v);
    }
  }
}

} // namespace

void vtOcm_glGetPointerv(GLenum pname, GLvoid **params) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  // A null params returns before pname is examined, so in that case a bad pname records no error.
  if (!record || !params) return;
  const OglContext &gl = *record->oglContext;
  const OglClientVertexArrayAttrib &a = gl.vertexArrays;
  // The order must match the consecutive GL names from GL_VERTEX_ARRAY_POINTER to
  // GL_EDGE_FLAG_ARRAY_POINTER, because pname minus the first name indexes this table.
  const OglClientArray *arrays[6] = {&a.vertexPointer, &a.normalPointer,   &a.colorPointer,
                                     &a.indexPointer,  &a.texCoordPointer, &a.edgeFlagPointer};
  if (pname == GL_FEEDBACK_BUFFER_POINTER) *params = gl.feedbackBufferPointer;
  else if (pname == GL_SELECTION_BUFFER_POINTER) *params = gl.selectionBufferPointer;
  else if (pname >= GL_VERTEX_ARRAY_POINTER && pname <= GL_EDGE_FLAG_ARRAY_POINTER)
    *params = const_cast<void *>(arrays[pname - GL_VERTEX_ARRAY_POINTER]->pointer);
  else vtOgl_setError(GL_INVALID_ENUM);
}

void vtOcm_glGetClipPlane(GLenum plane, GLdouble *equation) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !equation) return;
  if (plane < GL_CLIP_PLANE0 || plane > GL_CLIP_PLANE5) return vtOgl_setError(GL_INVALID_ENUM);
  const float *stored = record->oglContext->transform.clipPlanes[plane - GL_CLIP_PLANE0];
  // The planes are kept as floats, so a double reads back with float precision only.
  for (int i = 0; i < 4; ++i) equation[i] = stored[i];
}

void vtOcm_glGetPolygonStipple(GLubyte *mask) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !mask) return;
  // The stored rows go to the device, which is handed mask to fill; nothing is written to it here.
  vtOgl_callDevice(record, &DsmPublicContext::getPolygonStipple,
                   static_cast<const uint32_t *>(record->oglContext->polygonStipple.polygonStipple), mask);
}

// The pointer type alone picks the template form, so changing a parameter type here changes the
// conversion.
void vtOcm_glGetPixelMapfv(GLenum map, GLfloat *values) { getPixelMap(map, values); }
void vtOcm_glGetPixelMapuiv(GLenum map, GLuint *values) { getPixelMap(map, values); }
void vtOcm_glGetPixelMapusv(GLenum map, GLushort *values) { getPixelMap(map, values); }
void vtOcm_glGetLightfv(GLenum light, GLenum pname, GLfloat *params) { getLight(light, pname, params); }
void vtOcm_glGetLightiv(GLenum light, GLenum pname, GLint *params) { getLight(light, pname, params); }
void vtOcm_glGetMaterialfv(GLenum face, GLenum pname, GLfloat *params) { getMaterial(face, pname, params); }
void vtOcm_glGetMaterialiv(GLenum face, GLenum pname, GLint *params) { getMaterial(face, pname, params); }
void vtOcm_glGetMapdv(GLenum target, GLenum query, GLdouble *v) { getMap(target, query, v); }
void vtOcm_glGetMapfv(GLenum target, GLenum query, GLfloat *v) { getMap(target, query, v); }
void vtOcm_glGetMapiv(GLenum target, GLenum query, GLint *v) { getMap(target, query, v); }

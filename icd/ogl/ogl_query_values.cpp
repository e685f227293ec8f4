// The value-class conversions of the state queries.
#include "ogl/ogl_query_values.h"

#include <cmath>
#include <cstring>

namespace {

// The low 32 bits of a value already integral; out-of-range values wrap
// instead of being undefined, NaN gives 0.
GLint low32(double integral) {
  if (std::isnan(integral)) return 0;
  const double wrapped = std::fmod(integral, 4294967296.0);
  return GLint(uint32_t(int64_t(wrapped)));
}

// A colour: floor(v x (2^32 - 1) / 2), so 1 gives 2^31 - 1 and -1 gives -2^31.
GLint normalizedToInt(float v) { return low32(std::floor(double(v) * 4294967295.0 * 0.5)); }
// To the nearest integer, halves away from zero: -1 stays -1 (rounding
// toward zero after adding one half would give 0).
GLint roundedToInt(float v) {
  const double d = double(v);
  return low32(d < 0 ? -std::trunc(0.5 - d) : std::trunc(d + 0.5));
}

// One value of the class at index i, in each of the four forms.
struct Source {
  OglValueClass valueClass;
  const void *values;

  uint8_t byteAt(uint32_t i) const { return static_cast<const uint8_t *>(values)[i]; }
  int32_t intAt(uint32_t i) const {
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(values) + 4 * i, 4);
    return v;
  }
  float floatAt(uint32_t i) const {
    float v;
    std::memcpy(&v, static_cast<const unsigned char *>(values) + 4 * i, 4);
    return v;
  }

  GLboolean asBoolean(uint32_t i) const {
    switch (valueClass) {
    case OGL_VALUE_BOOLEAN: return byteAt(i) ? GL_TRUE : GL_FALSE;
    case OGL_VALUE_INTEGER: return intAt(i) ? GL_TRUE : GL_FALSE;
    default: return floatAt(i) == 0.0f && !std::isnan(floatAt(i)) ? GL_FALSE : GL_TRUE;
    }
  }
  GLint asInteger(uint32_t i) const {
    switch (valueClass) {
    case OGL_VALUE_BOOLEAN: return byteAt(i);
    case OGL_VALUE_INTEGER: return intAt(i);
    case OGL_VALUE_FLOAT: return roundedToInt(floatAt(i));
    default: return normalizedToInt(floatAt(i));
    }
  }
  // Integers widen as signed values: a negative origin or index shift reads
  // back as itself.
  double asDouble(uint32_t i) const {
    switch (valueClass) {
    case OGL_VALUE_BOOLEAN: return byteAt(i);
    case OGL_VALUE_INTEGER: return intAt(i);
    default: return floatAt(i);
    }
  }
};

} // namespace

void vtOgl_convertValues(OglValueClass valueClass, const void *source, OglQueryType type, void *out,
                         uint32_t count) {
  const Source from{valueClass, source};
  for (uint32_t i = 0; i < count; ++i) {
    switch (type) {
    case OGL_QUERY_BOOLEAN: static_cast<GLboolean *>(out)[i] = from.asBoolean(i); break;
    case OGL_QUERY_INTEGER: static_cast<GLint *>(out)[i] = from.asInteger(i); break;
    case OGL_QUERY_FLOAT: static_cast<GLfloat *>(out)[i] = GLfloat(from.asDouble(i)); break;
    case OGL_QUERY_DOUBLE: static_cast<GLdouble *>(out)[i] = from.asDouble(i); break;
    }
  }
}

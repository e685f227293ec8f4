// The four value classes a state query fetches its values in, and the one
// conversion from a class to the type the caller asked for.
#pragma once

#include <GL/gl.h>
#include <cstdint>

enum OglValueClass : uint8_t {
  OGL_VALUE_BOOLEAN = 0,    // bytes, 0 or 1
  OGL_VALUE_INTEGER = 1,    // 32-bit signed integers
  OGL_VALUE_FLOAT = 2,      // floats
  OGL_VALUE_NORMALIZED = 3, // floats in [-1, 1]: colours, normals, depths
};

enum OglQueryType : uint8_t {
  OGL_QUERY_BOOLEAN = 0,
  OGL_QUERY_INTEGER = 1,
  OGL_QUERY_FLOAT = 2,
  OGL_QUERY_DOUBLE = 3,
};

// Writes count values of source (of valueClass) to out as type.
void vtOgl_convertValues(OglValueClass valueClass, const void *source, OglQueryType type, void *out, uint32_t count);

// The single conversions, for the getters that convert value by value.
// floor(v x (2^32 - 1) / 2) in double precision, low 32 bits.
GLint vtOgl_normalizedToInt(float v);
// Truncation of (v + 0.5) toward zero, low 32 bits.
GLint vtOgl_roundedToInt(float v);
// Truncation toward zero, low 32 bits.
GLint vtOgl_truncatedToInt(float v);

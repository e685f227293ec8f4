// The four value classes a state query fetches its values in, and the one
// conversion from a class to the type the caller asked for.
#pragma once

#include <GL/gl.h>
#include <cstdint>
#include <type_traits>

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

// Writes count values of source (of valueClass) to out as type: the one
// conversion of every query, glGet* and the getters of lights, materials,
// texture state and maps alike. Integers take floating-point state to the
// nearest integer, colours (the normalised class) mapped over the whole
// integer range.
void vtOgl_convertValues(OglValueClass valueClass, const void *source, OglQueryType type, void *out, uint32_t count);

// The same for a getter written once for its forms: the type follows out.
template <typename T>
void vtOgl_putValues(OglValueClass valueClass, const void *source, uint32_t count, T *out) {
  static_assert(std::is_same_v<T, GLboolean> || std::is_same_v<T, GLint> || std::is_same_v<T, GLfloat> ||
                std::is_same_v<T, GLdouble>);
  constexpr OglQueryType type = std::is_same_v<T, GLboolean> ? OGL_QUERY_BOOLEAN
                                : std::is_same_v<T, GLint>   ? OGL_QUERY_INTEGER
                                : std::is_same_v<T, GLfloat> ? OGL_QUERY_FLOAT
                                                             : OGL_QUERY_DOUBLE;
  vtOgl_convertValues(valueClass, source, type, out, count);
}

// The conversions of the per-vertex entries: integer colour and normal
// components to floats by the OpenGL rules.
#pragma once

#include <GL/gl.h>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pcm_convert {

// The single-precision value nearest to 1/(2^n - 1); 2^-32 for n = 32.
inline constexpr float kInv8 = float(1.0 / 255.0);
inline constexpr float kInv16 = float(1.0 / 65535.0);
inline constexpr float kInv32 = 0x1p-32f;

// i/255 in single precision.
struct UbyteTable {
  float value[256];
  constexpr UbyteTable() : value{} {
    for (int i = 0; i < 256; ++i) value[i] = float(double(i) / 255.0);
  }
};
inline constexpr UbyteTable kUbyte{};

// Signed rule: (2c + 1) times the constant, formed exactly, rounded once.
inline float component(GLbyte c) { return float(double(2 * int32_t(c) + 1) * double(kInv8)); }
inline float component(GLshort c) { return float(double(2 * int32_t(c) + 1) * double(kInv16)); }
inline float component(GLint c) { return float(double(2 * int64_t(c) + 1) * double(kInv32)); }
// Unsigned rule: c times the constant.
inline float component(GLubyte c) { return kUbyte.value[c]; }
inline float component(GLushort c) { return float(double(c) * double(kInv16)); }
inline float component(GLuint c) { return float(double(c) * double(kInv32)); }
inline float component(GLfloat c) { return c; }
inline float component(GLdouble c) { return float(c); }

// Plain conversion (indexes, texture coordinates, positions).
template <typename T> inline float plain(T c) { return float(c); }

} // namespace pcm_convert

// Matrix records of the GL state: a column-major 4 x 4 matrix with its kind
// word, and the modelview stack entry with the values cached from it.
#pragma once

#include <cstdint>

// Kind-word bits.
inline constexpr uint32_t MK_INVERSE = 0x0001;       // the inverse was computed into its destination
inline constexpr uint32_t MK_NORMAL = 0x0002;        // the normal matrix was computed into its destination
inline constexpr uint32_t MK_SCALE_TESTED = 0x0004;  // the uniform-scale test ran; MK_UNIFORM holds its answer
inline constexpr uint32_t MK_UNIFORM = 0x0010;       // the upper-left 3x3 scales every direction alike
inline constexpr uint32_t MK_IDENTITY = 0x0020;
inline constexpr uint32_t MK_SCALE = 0x0040;         // only m[0], m[5], m[10] differ from the identity
inline constexpr uint32_t MK_ROTATION = 0x0080;      // rotation about one coordinate axis
inline constexpr uint32_t MK_TRANSLATION = 0x0100;   // only m[12], m[13], m[14] differ from the identity
inline constexpr uint32_t MK_CHANGED = 0x8000;       // changed by a matrix command since it was pushed
inline constexpr uint32_t MK_TYPE_MASK = 0x01E0;

// Element (row r, column c) is m[4c + r]; the translation is m[12..14].
struct OglMatrix {
  float m[16];
  uint32_t kind;
  uint32_t reserved;
};
static_assert(sizeof(OglMatrix) == 72);

struct OglModelviewMatrix {
  OglMatrix matrix;
  OglMatrix inverse;      // valid while matrix.kind has MK_INVERSE
  OglMatrix normalMatrix; // elements 0-2, 4-6, 8-10; valid while matrix.kind has MK_NORMAL
  float uniformScale;     // final while matrix.kind has MK_SCALE_TESTED
  uint32_t reserved;
};
static_assert(sizeof(OglModelviewMatrix) == 224);

// Writes the identity and the kind MK_IDENTITY | MK_UNIFORM | MK_SCALE_TESTED;
// nothing else of the record.
void vtOgl_loadIdentityMatrix(OglMatrix *matrix);

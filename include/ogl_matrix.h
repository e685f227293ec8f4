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

// Matrix arithmetic. Elements are widened to double, products and sums are
// formed in double and every result element is rounded to float. None of
// these records a GL error.

// out = b x a (a applied first). out may be a or b. The identity short cuts
// copy the other operand with its type bits only; any other product has kind 0.
void vtOgl_matrixMultiply(OglMatrix *a, const OglMatrix *b, OglMatrix *out);
// dst = inverse of src (the adjugate when the determinant is exactly 0),
// unless src already has MK_INVERSE; sets MK_INVERSE on src.
void vtOgl_matrixInvert(OglMatrix *src, OglMatrix *dst);
// Elements 0-2, 4-6, 8-10 of dst = inverse of the upper-left 3x3 of src,
// unless src already has MK_NORMAL; sets MK_NORMAL on src.
void vtOgl_normalMatrix(OglMatrix *src, OglMatrix *dst);
// 1 when the upper-left 3x3 of the record's matrix scales every direction
// alike (squared column lengths within 0.1 % of column 0's), else 0; caches
// the answer in the kind word and writes uniformScale.
int32_t vtOgl_matrixUniformScale(OglModelviewMatrix *record);

// On the calling thread's current context.
// windowTransform and deviceTransform from the viewport, the depth range and
// the device module's depth scale and offsets.
void vtOgl_buildViewportTransform(void);
// out = upper-left 3x3 of the current modelview matrix x in.
void vtOgl_transformDirection(const float in[3], float out[3]);
// out = current modelview matrix x in.
void vtOgl_transformPoint(const float in[4], float out[4]);
// out = in (a row vector) x inverse of the current modelview matrix; the
// inverse is computed into the modelview record first when it is not cached.
void vtOgl_transformPlane(const float in[4], float out[4]);

// The top record of the stack matrixMode selects and the PcmStateId of that
// matrix (57 modelview, 58 projection, 59 texture).
void vtOgl_currentMatrix(OglMatrix **top, uint32_t *id);
// The unit vector of in, by a reciprocal square-root estimate; (0, 0, 0) for
// a zero vector, in itself when its squared length is exactly 1.
void vtOgl_normalize3(const float in[3], float out[3]);

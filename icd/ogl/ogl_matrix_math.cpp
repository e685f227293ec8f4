// Matrix arithmetic: products, inverses, normal matrices, the uniform-scale
// test, the viewport transform and the conversions into eye space. Every
// element is widened to double and rounded to float only when stored.
#include "ogl/ogl_call.h"
#include "ogl_matrix.h"

#include <bit>
#include <cmath>

namespace {

// Element (row r, column c) of a column-major matrix.
inline double at(const float *m, int r, int c) { return m[4 * c + r]; }

// Writes the elements only; the caller sets the kind word.
void setIdentity(float *m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Nonzero by its bit pattern: negative zero counts as nonzero.
inline bool bitsNonZero(float v) { return std::bit_cast<uint32_t>(v) != 0; }

// Guards the reciprocals of the scale shortcut. When it fails, the callers fall through to the
// cofactor inverse, which copes with a zero determinant.
bool scaleInvertible(const float *m) { return bitsNonZero(m[0]) && bitsNonZero(m[5]) && bitsNonZero(m[10]); }

// The determinant of the 3x3 taken from rows rows[] and columns cols[].
double det3(const float *m, const int rows[3], const int cols[3]) {
  // Maps local indices to the chosen rows and columns; the determinant is then expanded along the
  // first chosen row.
  auto e = [&](int i, int j) { return at(m, rows[i], cols[j]); };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// The n x n cofactor inverse (n = 3 or 4) of the upper-left block: the
// adjugate divided by the determinant, or undivided when it is exactly 0.
void cofactorInverse(const float *src, float *dst, int n) {
  double adjugate[4][4]; // [row][column] of the result
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      if (n == 4) {
        int rows[3], cols[3];
        for (int i = 0, k = 0; i < 4; ++i)
          if (i != r) rows[k++] = i;
        for (int j = 0, k = 0; j < 4; ++j)
          if (j != c) cols[k++] = j;
        // Storing at [c][r] transposes the cofactors, which turns them into the adjugate. The sign
        // alternates as on a chessboard.
        adjugate[c][r] = (((r + c) & 1) ? -1.0 : 1.0) * det3(src, rows, cols);
      } else {
        // Taking the indices cyclically builds the sign in. For r = 0 and c = 1 the columns are 2
        // and 0, which gives the minor already negated.
        const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        adjugate[c][r] = at(src, r1, c1) * at(src, r2, c2) - at(src, r1, c2) * at(src, r2, c1);
      }
    }
  }
  double determinant = 0.0;
  // Expands along row 0 and reuses the cofactors just stored, so no further minors are needed.
  for (int c = 0; c < n; ++c) determinant += at(src, 0, c) * adjugate[c][0];
  const double factor = determinant == 0.0 ? 1.0 : 1.0 / determinant;
  // For n = 3 only the upper-left block is written, and the fourth row and column of dst keep what
  // they held.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) dst[4 * c + r] = float(adjugate[r][c] * factor);
}

} // namespace

// Computes out = b x a, so a vector meets a first and b second. out may be the same record as
// either operand. Only products with an identity keep a type; two translations multiplied give
// kind 0.
void vtOgl_matrixMultiply(OglMatrix *a, const OglMatrix *b, OglMatrix *out) {
  if (a->kind & MK_IDENTITY) {
    // Only the type bits pass on. The others describe the state of the source record, not of out.
    const uint32_t kind = b->kind & MK_TYPE_MASK;
    for (int i = 0; i < 16; ++i) out->m[i] = b->m[i];
    out->kind = kind;
    return;
  }
  if (b->kind & MK_IDENTITY) {
    const uint32_t kind = a->kind & MK_TYPE_MASK;
    for (int i = 0; i < 16; ++i) out->m[i] = a->m[i];
    out->kind = kind;
    return;
  }
  float left[16];
  // Without this copy, writing the first column of out would spoil b for the remaining columns
  // when they are the same record.
  for (int i = 0; i < 16; ++i) left[i] = b->m[i];
  for (int c = 0; c < 4; ++c) {
    // Each column of a is read before the same column of out is written, which covers out being a.
    const double column[4] = {a->m[4 * c], a->m[4 * c + 1], a->m[4 * c + 2], a->m[4 * c + 3]};
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += double(left[4 * k + r]) * column[k];
      out->m[4 * c + r] = float(sum);
    }
  }
  out->kind = 0;
}

// MK_INVERSE in src states that dst already holds the inverse, so a given src must be used with
// the same dst each time. Code that changes the elements must also clear the bit, as the products
// and loads do by rewriting the kind word.
void vtOgl_matrixInvert(OglMatrix *src, OglMatrix *dst) {
  if (src->kind & MK_INVERSE) return;
  dst->kind = 0;
  const uint32_t type = src->kind & MK_TYPE_MASK;
  if (type) {
    src->kind |= MK_INVERSE;
    if (type & MK_IDENTITY) {
      setIdentity(dst->m);
      dst->kind = MK_IDENTITY;
      return;
    }
    // The inverse of a rotation is its transpose. The fourth row and column are those of the
    // identity, so transposing all 16 elements is correct.
    if (type & MK_ROTATION) {
      float copy[16];
      for (int i = 0; i < 16; ++i) copy[i] = src->m[i];
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dst->m[4 * i + j] = copy[4 * j + i];
      return;
    }
    // Factors 2, 4 and 5 give 0.5, 0.25 and 0.2. With a zero factor the type tests below do not
    // match, and the general path takes over.
    if ((type & MK_SCALE) && scaleInvertible(src->m)) {
      const float x = src->m[0], y = src->m[5], z = src->m[10];
      for (float &e : dst->m) e = 0.0f;
      dst->m[0] = float(1.0 / double(x));
      dst->m[5] = float(1.0 / double(y));
      dst->m[10] = float(1.0 / double(z));
      dst->m[15] = 1.0f;
      return;
    }
    if (type & MK_TRANSLATION) {
      const float x = src->m[12], y = src->m[13], z = src->m[14];
      setIdentity(dst->m);
      dst->m[12] = -x;
      dst->m[13] = -y;
      dst->m[14] = -z;
      return;
    }
  }
  float copy[16];
  for (int i = 0; i < 16; ++i) copy[i] = src->m[i];
  // A singular matrix yields its undivided adjugate and is still marked as done, so it is not
  // tried again until the kind word changes.
  cofactorInverse(copy, dst->m, 4);
  src->kind |= MK_INVERSE;
}

// Stores the inverse of the upper-left 3x3 without transposing it. A normal multiplied from the
// left as a row vector thus gets the inverse transpose. As in vtOgl_matrixInvert, the bit in src
// vouches for dst, and the elements of dst outside the block are not written.
void vtOgl_normalMatrix(OglMatrix *src, OglMatrix *dst) {
  if (src->kind & MK_NORMAL) return;
  dst->kind = 0;
  const uint32_t type = src->kind & MK_TYPE_MASK;
  // The listed indices are the off-diagonal elements of the 3x3 block in column-major order.
  auto setBlock = [dst](float d0, float d5, float d10) {
    for (int i : {1, 2, 4, 6, 8, 9}) dst->m[i] = 0.0f;
    dst->m[0] = d0;
    dst->m[5] = d5;
    dst->m[10] = d10;
  };
  if (type) {
    src->kind |= MK_NORMAL;
    if (type & MK_IDENTITY) {
      setBlock(1.0f, 1.0f, 1.0f);
      dst->kind = MK_IDENTITY;
      return;
    }
    if (type & MK_ROTATION) {
      float copy[16];
      for (int i = 0; i < 16; ++i) copy[i] = src->m[i];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dst->m[4 * i + j] = copy[4 * j + i];
      return;
    }
    if ((type & MK_SCALE) && scaleInvertible(src->m)) {
      const float x = src->m[0], y = src->m[5], z = src->m[10];
      setBlock(float(1.0 / double(x)), float(1.0 / double(y)), float(1.0 / double(z)));
      return;
    }
    // Moving a surface does not turn its normals, so the block is the identity.
    if (type & MK_TRANSLATION) {
      setBlock(1.0f, 1.0f, 1.0f);
      return;
    }
  }
  float copy[16];
  for (int i = 0; i < 16; ++i) copy[i] = src->m[i];
  cofactorInverse(copy, dst->m, 3);
  src->kind |= MK_NORMAL;
}

// Returns 1 when the first three columns have nearly equal length. The answer is kept in the kind
// word, so later calls neither repeat the test nor write uniformScale.
int32_t vtOgl_matrixUniformScale(OglModelviewMatrix *record) {
  OglMatrix &matrix = record->matrix;
  if (matrix.kind & MK_SCALE_TESTED) return (matrix.kind & MK_UNIFORM) ? 1 : 0;
  matrix.kind |= MK_SCALE_TESTED;
  // These types preserve length, so the scale is 1 without measuring. MK_SCALE is absent because
  // its three factors may differ.
  if (matrix.kind & (MK_IDENTITY | MK_ROTATION | MK_TRANSLATION)) {
    matrix.kind |= MK_UNIFORM;
    record->uniformScale = 1.0f;
    return 1;
  }
  auto squaredLength = [&matrix](int column) {
    const double x = matrix.m[4 * column], y = matrix.m[4 * column + 1], z = matrix.m[4 * column + 2];
    return x * x + y * y + z * z;
  };
  const double l0 = squaredLength(0);
  // Stored before the comparison, so after a failed test it still holds the length of the first
  // column.
  record->uniformScale = float(std::sqrt(double(float(l0))));
  // The tolerance is relative and applies to squared lengths. With a first column of length 2 it
  // is 0.004: a column of length 2.0005 (about 4.002) passes, one of 2.002 (about 4.008) fails.
  const double tolerance = 0.001 * l0;
  for (int column = 1; column <= 2; ++column) {
    const double d = l0 - squaredLength(column);
    if (d > tolerance || d < -tolerance) {
      matrix.kind &= ~MK_UNIFORM;
      return 0;
    }
  }
  matrix.kind |= MK_UNIFORM;
  return 1;
}

// Builds the map from normalized coordinates -1..1 to the window, and with a device also the map
// to device coordinates. For a viewport of 0, 0, 640, 480, m[0] and m[12] are both 320, so x = -1
// lands on 0 and x = 1 on 640.
void vtOgl_buildViewportTransform(void) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  const double x = ogl->viewport.viewport[0], y = ogl->viewport.viewport[1];
  const double halfW = ogl->viewport.viewport[2] / 2.0, halfH = ogl->viewport.viewport[3] / 2.0;
  const double n = ogl->viewport.depthRange[0], f = ogl->viewport.depthRange[1];

  OglMatrix &window = ogl->windowTransform;
  for (float &e : window.m) e = 0.0f;
  window.m[0] = float(halfW);
  window.m[5] = float(halfH);
  // A depth range of 0..1 gives 0.5 here and in m[14], which maps -1 to 0 and 1 to 1.
  window.m[10] = float((f - n) / 2.0);
  window.m[12] = float(x + halfW);
  window.m[13] = float(y + halfH);
  window.m[14] = float((n + f) / 2.0);
  window.m[15] = 1.0f;
  window.kind = 0;

  const DsmPublicContext *dsm = record->dsmPublicContext;
  if (!dsm) return; // no device yet: its transform waits for the first bind
  const double s = dsm->deviceDepthScale, yScale = dsm->deviceYScale;
  OglMatrix &device = ogl->deviceTransform;
  for (float &e : device.m) e = 0.0f;
  device.m[0] = float(halfW);
  device.m[5] = float(yScale * halfH);
  device.m[10] = float(s * (f - n) / 2.0);
  device.m[12] = float(x + halfW + dsm->deviceXOffset);
  // The y scale applies to the whole window coordinate before the offset is added. With scale -1,
  // offset 480 and the viewport above, m[5] is -240 and m[13] is 240, so y = 1 lands on 0.
  device.m[13] = float(yScale * (y + halfH) + dsm->deviceYOffset);
  device.m[14] = float(s * (n + f) / 2.0);
  device.m[15] = 1.0f;
  device.kind = 0;
}

// Uses the 3x3 part only, so translation has no effect on a direction. Results are collected
// first, so in and out may be the same array. Without a context out is not written.
void vtOgl_transformDirection(const float in[3], float out[3]) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  const float *m = ogl->modelviewTop->matrix.m;
  double result[3];
  for (int r = 0; r < 3; ++r) result[r] = at(m, r, 0) * in[0] + at(m, r, 1) * in[1] + at(m, r, 2) * in[2];
  for (int r = 0; r < 3; ++r) out[r] = float(result[r]);
}

void vtOgl_transformPoint(const float in[4], float out[4]) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  const float *m = ogl->modelviewTop->matrix.m;
  double result[4];
  for (int r = 0; r < 4; ++r) {
    result[r] = 0.0;
    // The fourth column is weighted by in[3], so translation applies fully at w = 1 and not at all
    // at w = 0.
    for (int c = 0; c < 4; ++c) result[r] += at(m, r, c) * in[c];
  }
  for (int r = 0; r < 4; ++r) out[r] = float(result[r]);
}

void vtOgl_transformPlane(const float in[4], float out[4]) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  OglModelviewMatrix *top = ogl->modelviewTop;
  // Computes the inverse only if the top lacks it and leaves it in the record for later users.
  vtOgl_matrixInvert(&top->matrix, &top->inverse);
  const float *inverse = top->inverse.m;
  double result[4];
  for (int j = 0; j < 4; ++j) {
    result[j] = 0.0;
    // A plane is a row vector multiplied by the inverse. With a modelview translation of (0, 0,
    // -5), the plane (0, 0, 1, 0) becomes (0, 0, 1, 5), which is z = -5 in eye space.
    for (int i = 0; i < 4; ++i) result[j] += double(in[i]) * inverse[4 * j + i];
  }
  for (int j = 0; j < 4; ++j) out[j] = float(result[j]);
}

// What context creation needs of the matrix arithmetic.
void vtOgl_loadIdentityMatrix(OglMatrix *matrix) {
  for (int i = 0; i < 16; ++i) matrix->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  // The scale counts as tested already, so the owner of a modelview record must set uniformScale
  // to 1 itself.
  matrix->kind = MK_IDENTITY | MK_UNIFORM | MK_SCALE_TESTED;
}

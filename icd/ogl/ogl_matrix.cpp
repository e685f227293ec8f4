// Matrix records: what context creation needs of the matrix arithmetic.
#include "ogl_matrix.h"

void vtOgl_loadIdentityMatrix(OglMatrix *matrix) {
  for (int i = 0; i < 16; ++i) matrix->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  matrix->kind = MK_IDENTITY | MK_UNIFORM | MK_SCALE_TESTED;
}

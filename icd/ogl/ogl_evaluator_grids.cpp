// glMapGrid1 and glMapGrid2. A grid needs at least one segment a direction;
// equal domain ends are accepted.
#include "ogl/ogl_evaluators.h"

#include "ogl/ogl_call.h"
#include "ogl/ogl_group_save.h"

// Stores the evaluator grids in the current context's eval group, where glEvalPoint and glEvalMesh
// read them. The double forms narrow to float and call the float forms, which check the call and
// the segment counts, save the group, then write through the setters. The setters themselves
// neither validate nor save.
void vtOgl_setMap1Grid(int32_t segments, float start, float end) {
  if (OglContext *ogl = vtOgl_currentState()) ogl->eval.map1Grid = {start, end, segments};
}

void vtOgl_setMap2Grid(int32_t uSegments, float uStart, float uEnd, int32_t vSegments, float vStart, float vEnd) {
  if (OglContext *ogl = vtOgl_currentState()) {
    ogl->eval.map2GridU = {uStart, uEnd, uSegments};
    ogl->eval.map2GridV = {vStart, vEnd, vSegments};
  }
}

void vtOcm_glMapGrid1f(GLint un, GLfloat u1, GLfloat u2) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (un < 1) return vtOgl_setError(GL_INVALID_VALUE);
  // The save has to come before the write, or a pending glPushAttrib would receive the new grid.
  OGL_SAVE_GROUP(eval);
  vtOgl_setMap1Grid(un, u1, u2);
}

void vtOcm_glMapGrid1d(GLint un, GLdouble u1, GLdouble u2) { vtOcm_glMapGrid1f(un, GLfloat(u1), GLfloat(u2)); }

void vtOcm_glMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
  if (!vtOgl_recordOutsideBegin()) return;
  // Both counts are checked first, so a bad vn leaves the u grid unchanged too.
  if (un < 1 || vn < 1) return vtOgl_setError(GL_INVALID_VALUE);
  OGL_SAVE_GROUP(eval);
  vtOgl_setMap2Grid(un, u1, u2, vn, v1, v2);
}

void vtOcm_glMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
  vtOcm_glMapGrid2f(un, GLfloat(u1), GLfloat(u2), vn, GLfloat(v1), GLfloat(v2));
}

// The evaluator grids (GL_EVAL_BIT) and their entries.
#pragma once

#include <GL/gl.h>
#include <cstdint>

// Store a grid with no test, no error and no attribute save: what the
// attribute stack restores through.
void vtOgl_setMap1Grid(int32_t segments, float start, float end);
void vtOgl_setMap2Grid(int32_t uSegments, float uStart, float uEnd, int32_t vSegments, float vStart, float vEnd);

void vtOcm_glMapGrid1f(GLint un, GLfloat u1, GLfloat u2);
void vtOcm_glMapGrid1d(GLint un, GLdouble u1, GLdouble u2);
void vtOcm_glMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2);
void vtOcm_glMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2);

// Maps: glMap1 and glMap2 in float and double.
void vtOcm_glMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat *points);
void vtOcm_glMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble *points);
void vtOcm_glMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
                   GLint vstride, GLint vorder, const GLfloat *points);
void vtOcm_glMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,
                   GLint vstride, GLint vorder, const GLdouble *points);

// Evaluation.
void vtOcm_glEvalCoord1f(GLfloat u);
void vtOcm_glEvalCoord1d(GLdouble u);
void vtOcm_glEvalCoord1fv(const GLfloat *u);
void vtOcm_glEvalCoord1dv(const GLdouble *u);
void vtOcm_glEvalCoord2f(GLfloat u, GLfloat v);
void vtOcm_glEvalCoord2d(GLdouble u, GLdouble v);
void vtOcm_glEvalCoord2fv(const GLfloat *u);
void vtOcm_glEvalCoord2dv(const GLdouble *u);
void vtOcm_glEvalPoint1(GLint i);
void vtOcm_glEvalPoint2(GLint i, GLint j);
void vtOcm_glEvalMesh1(GLenum mode, GLint i1, GLint i2);
void vtOcm_glEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2);

// Bernstein values of order n (1..30) at t into values[0..n-1].
void vtOgl_bernsteinBasis(int32_t n, float t, float *values);
// Values and derivative weights (the derivative divided by n - 1).
void vtOgl_bernsteinDerivatives(int32_t n, float t, float *values, float *weights);

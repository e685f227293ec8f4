// The matrix commands: the immediate entries that change the top of the
// stack matrixMode selects, and glPushMatrix and glPopMatrix.
#pragma once

#include <GL/gl.h>

// Declares matrix commands that act on the current context, where the double forms of load,
// multiply, rotate, scale and translate round their arguments to float first.
void vtOcm_glLoadIdentity(void);
void vtOcm_glLoadMatrixf(const GLfloat *m);
void vtOcm_glLoadMatrixd(const GLdouble *m);
void vtOcm_glMultMatrixf(const GLfloat *m);
void vtOcm_glMultMatrixd(const GLdouble *m);
void vtOcm_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void vtOcm_glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
void vtOcm_glScalef(GLfloat x, GLfloat y, GLfloat z);
void vtOcm_glScaled(GLdouble x, GLdouble y, GLdouble z);
void vtOcm_glTranslatef(GLfloat x, GLfloat y, GLfloat z);
void vtOcm_glTranslated(GLdouble x, GLdouble y, GLdouble z);
// Raises GL_INVALID_VALUE unless near and far are positive and no two paired bounds coincide.
void vtOcm_glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val,
                     GLdouble far_val);
void vtOcm_glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val,
                   GLdouble far_val);
// Push on a full stack and pop of the last entry raise an error and change nothing.
void vtOcm_glPushMatrix(void);
void vtOcm_glPopMatrix(void);

// The drawing commands that are not per-vertex calls: glFinish, glFlush,
// the array draws, glAccum and glClear.
#pragma once

#include "glob_context.h"

#include <GL/gl.h>

void vtOcm_glFinish(void);
void vtOcm_glFlush(void);
void vtOcm_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void vtOcm_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices);
void vtOcm_glArrayElement(GLint i);
void vtOcm_glAccum(GLenum op, GLfloat value);
void vtOcm_glClear(GLbitfield mask);

// Runs the vertex pipeline's pending validation, if any.
void vtOgl_validatePipelineIfPending(GlobContextRecord *record);

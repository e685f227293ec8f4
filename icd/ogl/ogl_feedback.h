// Render mode, the feedback and selection buffers, the name stack, and the
// writers through which the pipeline and the raster-position operations
// reach the application's buffers.
#pragma once

#include <GL/gl.h>
#include <cstdint>

GLint vtOcm_glRenderMode(GLenum mode);
void vtOcm_glFeedbackBuffer(GLsizei size, GLenum type, GLfloat *buffer);
void vtOcm_glPassThrough(GLfloat token);
void vtOcm_glSelectBuffer(GLsizei size, GLuint *buffer);
void vtOcm_glInitNames(void);
void vtOcm_glLoadName(GLuint name);
void vtOcm_glPushName(GLuint name);
void vtOcm_glPopName(void);

// Appends the token as a float, the vertex count as a float for
// GL_POLYGON_TOKEN, then the values bit for bit; stops at the end of the
// buffer with the overflow flag set. Only in feedback mode.
void vtOgl_writeFeedback(uint32_t token, uint32_t vertexCount, uint32_t valueCount, const float *values);
// Appends values without a token: the rest of an item written in pieces.
void vtOgl_writeFeedbackValues(uint32_t valueCount, const float *values);
// A batch of primitives hit with window depths in [minDepth, maxDepth]
// (0 .. 4294967295): opens a hit record for the present name stack or widens
// the open one. Only in selection mode.
void vtOgl_recordSelectHit(uint32_t minDepth, uint32_t maxDepth);
// Appends one word to the select buffer; true when it did not fit.
bool vtOgl_writeSelectWord(uint32_t word);

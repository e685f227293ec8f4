// The bulk vertex entries of pipeline mode, behind the three private dispatch
// slots: glDrawArrays' range (336), glDrawElements' index list (337) and a
// display list's packed vertex data (338). The array workers convert the
// enabled client arrays straight into the vertex-input buffer in chunks; the
// packed replay walks the stream through the pipeline's own entries.
#pragma once

#include <GL/gl.h>

// Elements first to first + count - 1 into the open primitive. mode is not
// read: the caller's glBegin opened the primitive.
void vtPcm_arrayVertices(GLenum mode, GLint first, GLsizei count);
// The elements indices[0] to indices[count - 1] (32-bit for GL_UNSIGNED_INT,
// 16-bit for GL_UNSIGNED_SHORT, else 8-bit). mode is not read.
void vtPcm_arrayIndexedVertices(GLenum mode, GLsizei count, GLenum type, const void *indices);
// numWords words of packed sections under the vertex format. vertexSize and
// list are not read.
void vtPcm_packedVertices(GLuint format, GLuint numWords, GLuint vertexSize, const GLuint *data, void *list);

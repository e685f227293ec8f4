// The display-list module's compile side: the compile table, the entries
// that open and close a compilation, and the recorders the compile functions
// share.
#pragma once

#include "api/ocm_api.h"

#include <GL/gl.h>
#include <cstdint>

struct DlmContext;

// For each OcmApiTable entry the function that records the call into the
// open list, or null for the calls that run at once even while a list is
// compiled.
extern const OcmApiTable vtDlm_compileTable;
// The table installed for GL_COMPILE_AND_EXECUTE: the compile table, with
// the calls still on the compile placeholder run at once instead.
extern const OcmApiTable vtDlm_compileExecuteTable;

// The immediate entries of glNewList and glEndList (they stay in place
// while compiling).
void vtDlm_glNewList(GLuint list, GLenum mode);
void vtDlm_glEndList(void);
// The name and mode of the list being compiled and 0; -1 when none is.
int32_t vtDlm_getCompileState(uint32_t *name, GLenum *mode);
// An argument error a compile function found: recorded into the list and,
// in GL_COMPILE_AND_EXECUTE mode, raised at once as well.
void vtDlm_recordError(GLenum code);
// Texture-image records of settled compiled images: each record owns the
// tight pixel copy (freed at once when there is no room).
void vtDlm_recordRealTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                                GLenum format, GLenum type, void *pixels);
void vtDlm_recordRealTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                GLint border, GLenum format, GLenum type, void *pixels);
// The bind of a hidden display-list texture; without room the hidden texture
// is dropped again.
void vtDlm_recordBindDLTexture(GLenum target, GLuint texelID);
// Appends one packed-primitive record to dlm's compilation: the fast class
// when the flags hold both marks and an attribute bit.
void vtDlm_recordPackedPrimitive(DlmContext *dlm, uint32_t mode, uint32_t flags, uint32_t numVerts,
                                 uint32_t vertexSize, const uint32_t *data);

// The immediate entries of the API template that the command layer itself
// implements, and the one placeholder every not yet built entry starts as.
#pragma once

#include "api/ocm_api.h"

#include <cstdint>

// Does nothing and answers 0 through whatever entry type it is called as.
intptr_t vtOcm_placeholder(void);
inline OcmProc vtOcm_placeholderProc(void) { return reinterpret_cast<OcmProc>(&vtOcm_placeholder); }

// The colour-table calls: they accept their arguments and return at once,
// changing no state, recording no error and leaving output arrays untouched.
void vtOcm_glColorTableEXT(GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type,
                           const void *table);
void vtOcm_glColorSubTableEXT(GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type,
                              const void *data);
void vtOcm_glGetColorTableEXT(GLenum target, GLenum format, GLenum type, void *data);
void vtOcm_glGetColorTableParameterivEXT(GLenum target, GLenum pname, GLint *params);
void vtOcm_glGetColorTableParameterfvEXT(GLenum target, GLenum pname, GLfloat *params);

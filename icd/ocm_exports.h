// The command layer's exported wrappers of the colour-table and 3-D texture
// extension calls. Like every exported GL entry point they call the current
// context's dispatch slot of their call.
#pragma once

#include "lark_export.h"

#include <GL/gl.h>

LARK_EXPORT_C void vtOcm_glColorTableEXT_onionskin(GLenum target, GLenum internalformat, GLsizei width,
                                                   GLenum format, GLenum type, const void *table);
LARK_EXPORT_C void vtOcm_glColorSubTableEXT_onionskin(GLenum target, GLsizei start, GLsizei count, GLenum format,
                                                      GLenum type, const void *data);
LARK_EXPORT_C void vtOcm_glGetColorTableEXT_onionskin(GLenum target, GLenum format, GLenum type, void *data);
LARK_EXPORT_C void vtOcm_glGetColorTableParameterivEXT_onionskin(GLenum target, GLenum pname, GLint *params);
LARK_EXPORT_C void vtOcm_glGetColorTableParameterfvEXT_onionskin(GLenum target, GLenum pname, GLfloat *params);
LARK_EXPORT_C void vtOcm_glTexImage3DEXT_onionskin(GLenum target, GLint level, GLenum internalformat,
                                                   GLsizei width, GLsizei height, GLsizei depth, GLint border,
                                                   GLenum format, GLenum type, const void *pixels);
LARK_EXPORT_C void vtOcm_glTexSubImage3DEXT_onionskin(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                                      GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                                      GLenum format, GLenum type, const void *pixels);

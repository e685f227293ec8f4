// The immediate entries of the texture calls (API template).
#pragma once

#include <GL/gl.h>

// Objects.
void vtOcm_glGenTextures(GLsizei n, GLuint *textures);
// An unknown target raises GL_INVALID_ENUM before the texture group is saved, so a refused call
// changes no binding.
void vtOcm_glBindTexture(GLenum target, GLuint texture);
// A target whose bound texture is deleted goes back to name 0, its default object.
void vtOcm_glDeleteTextures(GLsizei n, const GLuint *textures);
// Each priority is clamped before it is stored and passed to the device.
void vtOcm_glPrioritizeTextures(GLsizei n, const GLuint *textures, const GLclampf *priorities);
// GL_FALSE also answers an n of 0 or below, with residences unwritten, so the caller can't take it
// alone as proof of a texture that is not resident.
GLboolean vtOcm_glAreTexturesResident(GLsizei n, const GLuint *textures, GLboolean *residences);

// Images.
void vtOcm_glTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format,
                        GLenum type, const GLvoid *pixels);
// The sizes include the border on both sides: a 64 by 64 image with a border of 1 is passed as 66
// by 66.
void vtOcm_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                        GLint border, GLenum format, GLenum type, const GLvoid *pixels);
// The internal format is a GLenum here and a GLint in the two calls above; the body casts it, so
// all three share the same checks.
void vtOcm_glTexImage3DEXT(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                           GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels);
// The copies carry no format or type, so the checks on those arguments and on matching depth
// formats are skipped for them.
void vtOcm_glCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                            GLint border);
void vtOcm_glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                            GLsizei height, GLint border);
// Offsets count from the first texel inside the border, so -1 is valid on a level with a border of
// 1. The device is handed each offset plus one.
void vtOcm_glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                           const GLvoid *pixels);
// The level must already hold an image; otherwise the call raises GL_INVALID_OPERATION.
void vtOcm_glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                           GLenum format, GLenum type, const GLvoid *pixels);
void vtOcm_glCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width);
void vtOcm_glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                               GLsizei width, GLsizei height);
void vtOcm_glTexSubImage3DEXT(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                              GLsizei height, GLsizei depth, GLenum format, GLenum type, const void *pixels);
void vtOcm_glCopyTexSubImage3DEXT(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x,
                                  GLint y, GLsizei width, GLsizei height);

// Environment, coordinate generation, parameters.
void vtOcm_glTexEnvf(GLenum target, GLenum pname, GLfloat param);
// GL_TEXTURE_ENV_COLOR has four components, so OpenGL takes it through the vector forms only.
void vtOcm_glTexEnvfv(GLenum target, GLenum pname, const GLfloat *params);
void vtOcm_glTexEnvi(GLenum target, GLenum pname, GLint param);
void vtOcm_glTexEnviv(GLenum target, GLenum pname, const GLint *params);
void vtOcm_glTexGend(GLenum coord, GLenum pname, GLdouble param);
// The object and eye planes have four coefficients and likewise need a vector form; the scalar
// forms can set just the mode.
void vtOcm_glTexGendv(GLenum coord, GLenum pname, const GLdouble *params);
void vtOcm_glTexGenf(GLenum coord, GLenum pname, GLfloat param);
void vtOcm_glTexGenfv(GLenum coord, GLenum pname, const GLfloat *params);
void vtOcm_glTexGeni(GLenum coord, GLenum pname, GLint param);
void vtOcm_glTexGeniv(GLenum coord, GLenum pname, const GLint *params);
void vtOcm_glTexParameterf(GLenum target, GLenum pname, GLfloat param);
// GL_TEXTURE_BORDER_COLOR is the parameter that needs the vector form here.
void vtOcm_glTexParameterfv(GLenum target, GLenum pname, const GLfloat *params);
void vtOcm_glTexParameteri(GLenum target, GLenum pname, GLint param);
void vtOcm_glTexParameteriv(GLenum target, GLenum pname, const GLint *params);

// Queries.
GLboolean vtOcm_glIsTexture(GLuint texture);
void vtOcm_glGetTexEnvfv(GLenum target, GLenum pname, GLfloat *params);
void vtOcm_glGetTexEnviv(GLenum target, GLenum pname, GLint *params);
void vtOcm_glGetTexGendv(GLenum coord, GLenum pname, GLdouble *params);
void vtOcm_glGetTexGenfv(GLenum coord, GLenum pname, GLfloat *params);
void vtOcm_glGetTexGeniv(GLenum coord, GLenum pname, GLint *params);
void vtOcm_glGetTexParameterfv(GLenum target, GLenum pname, GLfloat *params);
void vtOcm_glGetTexParameteriv(GLenum target, GLenum pname, GLint *params);
// Reads back the result of a proxy call: a width of 0 tells the program that the probed image was
// not accepted.
void vtOcm_glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat *params);
void vtOcm_glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params);
// There is no size argument, so the caller must provide room for the whole level under the current
// pack settings.
void vtOcm_glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid *pixels);

// Display-list textures: entry 347, called by the replay of BindDLTexture.
void vtOgl_BindDLTexture(GLenum target, GLuint texelID);

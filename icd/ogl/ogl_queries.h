// The state queries: glGetError, glGetString, the four glGet forms over one
// table of names, and the getters of pointers, clip planes, the polygon
// stipple, pixel maps, lights, materials and evaluator maps.
#pragma once

#include "ogl/ogl_query_values.h"

#include <GL/gl.h>
#include <cstddef>

// Fetches the values of pname and writes them as type; errors as glGet*.
void vtOgl_getValues(GLenum pname, void *out, OglQueryType type);

GLenum vtOcm_glGetError(void);
const GLubyte *vtOcm_glGetString(GLenum name);
void vtOcm_glGetBooleanv(GLenum pname, GLboolean *params);
void vtOcm_glGetIntegerv(GLenum pname, GLint *params);
void vtOcm_glGetFloatv(GLenum pname, GLfloat *params);
void vtOcm_glGetDoublev(GLenum pname, GLdouble *params);
void vtOcm_glGetPointerv(GLenum pname, GLvoid **params);
void vtOcm_glGetClipPlane(GLenum plane, GLdouble *equation);
void vtOcm_glGetPolygonStipple(GLubyte *mask);
void vtOcm_glGetPixelMapfv(GLenum map, GLfloat *values);
void vtOcm_glGetPixelMapuiv(GLenum map, GLuint *values);
void vtOcm_glGetPixelMapusv(GLenum map, GLushort *values);
void vtOcm_glGetLightfv(GLenum light, GLenum pname, GLfloat *params);
void vtOcm_glGetLightiv(GLenum light, GLenum pname, GLint *params);
void vtOcm_glGetMaterialfv(GLenum face, GLenum pname, GLfloat *params);
void vtOcm_glGetMaterialiv(GLenum face, GLenum pname, GLint *params);
void vtOcm_glGetMapdv(GLenum target, GLenum query, GLdouble *v);
void vtOcm_glGetMapfv(GLenum target, GLenum query, GLfloat *v);
void vtOcm_glGetMapiv(GLenum target, GLenum query, GLint *v);

// The client driver's own extension names, each after one blank.
extern const char vtOgl_clientExtensions[];
// The combined list for a device's extension string (null: none): the
// client's names, then each device name not found in them. Built into buf
// of size bytes; a name that would not fit is left out. The length written.
size_t vtOgl_buildExtensionString(const char *deviceExtensions, char *buf, size_t size);

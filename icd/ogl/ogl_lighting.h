// Lighting, shading and fog: the immediate entries and the raw setters the
// attribute stack restores through (no glBegin test, no validation, no
// deferred save, no transformation; each compares, stores and notifies).
#pragma once

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glColorMaterial(GLenum face, GLenum mode);
void vtOcm_glLightf(GLenum light, GLenum pname, GLfloat param);
void vtOcm_glLighti(GLenum light, GLenum pname, GLint param);
void vtOcm_glLightfv(GLenum light, GLenum pname, const GLfloat *params);
void vtOcm_glLightiv(GLenum light, GLenum pname, const GLint *params);
void vtOcm_glLightModelf(GLenum pname, GLfloat param);
void vtOcm_glLightModeli(GLenum pname, GLint param);
void vtOcm_glLightModelfv(GLenum pname, const GLfloat *params);
void vtOcm_glLightModeliv(GLenum pname, const GLint *params);
void vtOcm_glShadeModel(GLenum mode);
void vtOcm_glFogf(GLenum pname, GLfloat param);
void vtOcm_glFogi(GLenum pname, GLint param);
void vtOcm_glFogfv(GLenum pname, const GLfloat *params);
void vtOcm_glFogiv(GLenum pname, const GLint *params);

void vtOgl_setColorMaterial(GLenum face, GLenum mode);
void vtOgl_setLight(uint32_t light, GLenum pname, const float *params); // eye coordinates
void vtOgl_setLightModel(GLenum pname, const float *params);
void vtOgl_setShadeModel(GLenum mode);
void vtOgl_setFog(GLenum pname, const float *params); // GL_FOG_MODE as a float

// A signed integer colour component mapped onto -1..1: (2c + 1) / (2^32 - 1).
float vtOgl_intColorToFloat(GLint c);
// A float truncated toward zero to an integer; NaN gives 0 and values beyond
// the 64-bit range saturate.
int64_t vtOgl_truncateToInteger(float v);

// Pixel state: the pixel maps, the pack and unpack modes, the pixel
// transfer with its active bits, the zoom, and the unpack modes that
// display-list replay installs around its images.
#pragma once

#include "ogl_context.h"

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glPixelMapfv(GLenum map, GLsizei mapsize, const GLfloat *values);
void vtOcm_glPixelMapuiv(GLenum map, GLsizei mapsize, const GLuint *values);
void vtOcm_glPixelMapusv(GLenum map, GLsizei mapsize, const GLushort *values);
void vtOcm_glPixelStoref(GLenum pname, GLfloat param);
void vtOcm_glPixelStorei(GLenum pname, GLint param);
void vtOcm_glPixelTransferf(GLenum pname, GLfloat param);
void vtOcm_glPixelTransferi(GLenum pname, GLint param);
void vtOcm_glPixelZoom(GLfloat xfactor, GLfloat yfactor);

inline constexpr int32_t OGL_MAX_PIXEL_MAP_TABLE = 65536;

// The shared test and reallocation of the glPixelMap entries (index = map -
// GL_PIXEL_MAP_I_TO_I). The new array is allocated before the old one is
// freed: when that fails the map keeps its old entries, GL_OUT_OF_MEMORY is
// recorded and false returned. True when the map has mapsize new entries to
// fill.
bool vtOgl_preparePixelMap(uint32_t index, GLsizei mapsize);

// Raw setters: no test, no validation, no deferred save. Integer transfer
// values come as floats (truncated toward zero); an unknown pname stores
// nothing.
void vtOgl_setPixelTransfer(GLenum pname, float value);
void vtOgl_setPixelZoom(float xfactor, float yfactor);
// Copies the seven words into the unpack modes and tells the device, always.
void vtOgl_setUnpackState(const OglPixelStoreModes *modes);

// The pixelTransferActive bits of a pixel-mode group.
uint32_t vtOgl_pixelTransferActiveBits(const OglPixelModeAttrib &mode);
// A float rounded to the nearest integer, halves away from zero, saturated
// to the 32-bit range; NaN gives 0.
int32_t vtOgl_roundToInteger(float v);

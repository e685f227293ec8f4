// The device module's front end of the four pixel operations and of the
// raster position: DsmPublicContext slots acting on the calling thread's
// context.
#pragma once

#include "dsm_private_context.h"

#include <GL/gl.h>
#include <cstdint>

void vtCorvanDSM_setRasterPos(void);
void vtCorvanDSM_bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                        const GLubyte *bitmap);
void vtCorvanDSM_drawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels);
void vtCorvanDSM_copyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
void vtCorvanDSM_readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                            void *pixels);

// The colour-buffer layout of the software fragment writers, from the
// pixel format: writer class, pixel size, channel shifts and maxima, and the
// colour write mask.
void vtCorvanDSM_setUpFragmentLayout(DsmPrivateContext *context);

// The frame-buffer pixel code: bits 16-21 of the draw-buffer word.
uint32_t vtCorvanDSM_fbPixelCode(const DsmPrivateContext *context);
// The frame-buffer side's format mask of colour operations: colour index,
// RGBA with alpha planes, RGBA without.
uint32_t vtCorvanDSM_colorFbFormatMask(const DsmPrivateContext *context);
// The bitmap colour word of the raster colour for the pixel code (0 for the
// codes that derive none).
uint32_t vtCorvanDSM_bitmapColorWord(const DsmPrivateContext *context, const OglContext *gl);
// The frame-buffer address of the raster position, stepped back one pixel
// along an axis whose zoom factor is negative.
uintptr_t vtCorvanDSM_rasterFramebufferAddress(const DsmPrivateContext *context, const OglContext *gl);

// The client driver's texture-image callbacks: sub-images, copies, get
// image, texel-format choice, mipmaps, colour tables, the polygon stipple
// and the proxy fit.
#pragma once

#include "pixel_engine.h"
#include "dsm_public_context.h"
#include "ogl_texture.h"

int32_t vtCorvanDSM_texSubImage1D(OglTextureObject *object, GLint level, GLint x, GLsizei width, GLenum format,
                                  GLenum type, const void *pixels);
int32_t vtCorvanDSM_texSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLsizei width,
                                  GLsizei height, GLenum format, GLenum type, const void *pixels);
// Copies from the frame buffer (dsm_texture_copies.cpp); x and y are framed
// positions, (fbX, fbY) the window pixel of the rectangle's lower left.
int32_t vtCorvanDSM_copyTexSubImage1D(OglTextureObject *object, GLint level, GLint x, GLint fbX, GLint fbY,
                                      GLsizei width);
int32_t vtCorvanDSM_copyTexSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint fbX, GLint fbY,
                                      GLsizei width, GLsizei height);
// Into slice z (framed) of a three-dimensional level; always through the
// client's copy, so it answers 0.
int32_t vtCorvanDSM_copyTexSubImage3D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint z, GLint fbX,
                                      GLint fbY, GLsizei width, GLsizei height);
int32_t vtCorvanDSM_texSubImage3D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                                  GLsizei height, GLsizei depth, GLenum format, GLenum type, const void *pixels);
void vtCorvanDSM_getTexImage1D(OglTextureObject *object, GLint level, GLenum format, GLenum type, void *pixels);
void vtCorvanDSM_getTexImage2D(OglTextureObject *object, GLint level, GLenum format, GLenum type, void *pixels);
void vtCorvanDSM_getTexImage3D(OglTextureObject *object, GLint level, GLenum format, GLenum type, void *pixels);
int32_t vtCorvanDSM_textureFitsProxy(int32_t target, GLint level, GLenum internalFormat, GLsizei width,
                                     GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type);
int32_t vtCorvanDSM_stubReturnZero(void);
void vtCorvanDSM_colorTableNop(void);

// Colour tables: the client's entries stored in the table's format (pixel
// transfer applies), and read back under the pack state.
int32_t vtCorvanDSM_storeColorTable(OglColorTable *table, GLenum format, GLenum type, const void *pixels);
void vtCorvanDSM_getColorTable(const OglColorTable *table, GLenum format, GLenum type, void *pixels);

// Mipmaps: levels 1 and up of a texture built from level 0 inside level 0's
// storage block, each with its frame filled from its edge texels.
void vtCorvanDSM_buildMipmaps(OglTextureObject *object);
// The slot called after a whole image while mipmap generation is on.
int32_t vtCorvanDSM_textureImageDefined(OglTextureObject *object);

void vtCorvanDSM_storePolygonStipple(DsmPixelBuffer *source, DsmPixelBuffer *destination);
void vtCorvanDSM_getPolygonStipple(const uint32_t *stipple, GLubyte *mask);

// The framed storage of one level: the image at framed position (x, y) of
// slice z, in the level's texel format.
DsmPixelBuffer vtCorvanDSM_levelImage(const OglTextureObject *object, GLint level, GLint x, GLint y, GLint z,
                                      GLsizei width, GLsizei height);
// Texel rows per slice of a level's framed storage.
int32_t vtCorvanDSM_levelRowsPerSlice(const OglTextureObject *object, GLint level);

// The client's copy of a texture is about to change: the device's copy goes.
void vtCorvanDSM_dropDeviceTexture(OglTextureObject *object);

// The preamble every texture-image callback runs: the other dirty groups
// validated, the texture group left dirty; then the pixel engine bound to
// the context with the given stage bits (and without the cleared ones).
// Null when the thread has no context.
DsmPrivateContext *vtCorvanDSM_beginTextureImage(uint32_t stageBits, uint32_t clearedBits);

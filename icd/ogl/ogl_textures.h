// The texture code of the GL state, as its files see one another: objects
// and the shared namespace, level storage, the image commands' checks and
// stores, parameters, and the hidden textures of compiled display lists.
// Operations without an explicit context act on the calling thread's.
#pragma once

#include "ogl/ogl_call.h"
#include "ogl_texture.h"

#include <GL/gl.h>
#include <cstdint>

// Values of the texture calls that the system headers may lack.
inline constexpr GLenum OGL_TEXTURE_LIGHTING_MODE = 0x8167;
inline constexpr GLenum OGL_TEXTURE_POST_SPECULAR = 0x8168;
inline constexpr GLenum OGL_TEXTURE_PRE_SPECULAR = 0x8169;
inline constexpr GLenum OGL_CLAMP_TO_BORDER = 0x812D;
inline constexpr GLenum OGL_CLAMP_TO_EDGE = 0x812F;
inline constexpr GLenum OGL_GENERATE_MIPMAP = 0x8191;
inline constexpr GLenum OGL_TEXTURE_COMPARE = 0x819A;
inline constexpr GLenum OGL_TEXTURE_COMPARE_OPERATOR = 0x819B;
inline constexpr GLenum OGL_TEXTURE_LEQUAL_R = 0x819C;
inline constexpr GLenum OGL_TEXTURE_GEQUAL_R = 0x819D;
inline constexpr GLenum OGL_DEPTH_COMPONENT16 = 0x81A5;
inline constexpr GLenum OGL_DEPTH_COMPONENT32 = 0x81A7;
inline constexpr GLenum OGL_TEXTURE_3D = 0x806F;
inline constexpr GLenum OGL_PROXY_TEXTURE_3D = 0x8070;
inline constexpr GLenum OGL_TEXTURE_DEPTH = 0x8071;
inline constexpr GLenum OGL_TEXTURE_WRAP_R = 0x8072;

// Target index of GL_TEXTURE_1D / _2D / _3D_EXT, -1 for anything else.
int32_t vtOgl_textureTargetIndex(GLenum target);

// A device slot's answer, or fallback when the slot is not filled.
template <typename Slot, typename R, typename... Args>
inline R vtOgl_askDevice(const GlobContextRecord *record, Slot DsmPublicContext::*slot, R fallback, Args... args) {
  DsmPublicContext *dsm = record ? record->dsmPublicContext : nullptr;
  return dsm && dsm->*slot ? R((dsm->*slot)(args...)) : fallback;
}

// --- Objects and the namespace ---------------------------------------------
bool vtOgl_insertTextureIn(OglTextureNamespace *ns, OglTextureObject *object); // false: no bucket array
OglTextureObject *vtOgl_lookupTextureIn(const OglTextureNamespace *ns, uint32_t name);
// Takes the object out of its bucket chain; nothing for an unlinked object.
void vtOgl_unlinkTexture(OglTextureObject *object);
bool vtOgl_insertTexture(OglTextureObject *object);
OglTextureObject *vtOgl_lookupTexture(uint32_t name);
OglTextureObject *vtOgl_createTexture(uint32_t target, uint32_t name);
void vtOgl_retainTexture(OglTextureObject *object);
void vtOgl_releaseTexture(OglTextureObject *object);
void vtOgl_bindTexture(uint32_t target, uint32_t name);
void vtOgl_deleteTextureName(uint32_t name);
// The context's copy of each bound object's parameters (textureParams, read
// in place by the device module) taken again from the object, which another
// sharing context may have changed. True when a copy changed.
bool vtOgl_refreshBoundTextureParams(OglContext *ogl);
// The same for the current context, reporting a change to the pipeline.
void vtOgl_refreshCurrentTextureParams(void);
// A fresh device texture id: positive, never reused before 2^31 - 1 others.
int32_t vtOgl_newDeviceTextureId(void);

// Name ranges. Alloc writes n names none of which is in use (true), or
// nothing when they would pass 2^31 - 1 (true, no error) or a range cannot be
// allocated (false, GL_OUT_OF_MEMORY).
bool vtOgl_allocTextureNamesIn(OglTextureNamespace *ns, GLsizei n, GLuint *names);
// Marks a name an object was made for as in use, so that no later
// allocation hands it out while the object lives; its deletion frees it
// like a generated name. False (GL_OUT_OF_MEMORY) when a range cannot be
// allocated.
bool vtOgl_reserveTextureNameIn(OglTextureNamespace *ns, uint32_t name);
void vtOgl_freeTextureNamesIn(OglTextureNamespace *ns, uint32_t first, uint32_t count);
void vtOgl_freeTextureNames(uint32_t first, uint32_t count);

// --- Level storage ----------------------------------------------------------
// Byte sizes are 64-bit: no image size can wrap them.
uint64_t vtOgl_textureLevelSize(uint32_t target, uint32_t width, uint32_t height, uint32_t depth,
                                uint32_t bytesPerTexel, uint32_t frame);
uint64_t vtOgl_textureLevelOffset(uint32_t target, uint32_t width, uint32_t height, uint32_t depth,
                                  uint32_t bytesPerTexel, uint32_t frame, uint32_t level);
uint64_t vtOgl_texturePyramidSize(uint32_t target, uint32_t width, uint32_t height, uint32_t depth, uint32_t frame,
                                  uint32_t bytesPerTexel, uint32_t level, uint16_t *levelCount, uint64_t *offset);
int32_t vtOgl_allocTextureLevel(uint64_t size, uint32_t *sharedMemoryHandle, void **data, uint8_t *sharedMemory,
                                uint32_t target);
bool vtOgl_levelFitsPyramid(GLenum target, int32_t level, const OglTextureLevel *level0, int32_t width,
                            int32_t height, int32_t depth, int32_t border, uint32_t internalFormat);
void vtOgl_defineTextureLevel(GLenum target, int32_t level, uint32_t internalFormat, int32_t type, int32_t width,
                              int32_t height, int32_t depth, int32_t border);
void vtOgl_markTextureLevel(uint32_t count, void *data);
void vtOgl_storeTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void *pixels);
void vtOgl_storeTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                           GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels);
void vtOgl_storeCopyTexImage(GLenum target, GLint level, GLint internalFormat, GLint x, GLint y, GLsizei width,
                             GLsizei height, GLint border);
void vtOgl_ensureDeviceTexture(OglTextureObject *object);
// A borrower of a hidden display-list object takes private copies of the
// storage it uses, so that its image changes never reach the list's; true
// also for an object that does not borrow, false when a copy cannot be had.
bool vtOgl_takePrivateStorage(OglListTextureList *list, OglTextureObject *object);
// The layout fields of a level record.
inline uint32_t vtOgl_levelBytesPerTexel(const OglTextureLevel &l) { return l.layout & OGL_LEVEL_BYTES_PER_TEXEL; }
inline uint32_t vtOgl_levelBorder(const OglTextureLevel &l) {
  return (l.layout & OGL_LEVEL_BORDER_MASK) >> OGL_LEVEL_BORDER_SHIFT;
}
inline bool vtOgl_levelOwnsBuffer(const OglTextureLevel &l) { return l.layout & OGL_LEVEL_OWNS_BUFFER; }

// --- Image commands' checks -------------------------------------------------
// GL_DEPTH_COMPONENT and its sized forms: the internal formats of depth
// textures.
bool vtOgl_isDepthInternalFormat(GLint internalFormat);
// anyFormat: the copy commands' marker, which passes the format test and both
// depth pairings; an application's format never does.
bool vtOgl_checkTexImageArgs(int32_t dimensions, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLsizei depth, GLint border, GLenum format, GLenum type, bool anyFormat = false);
bool vtOgl_checkTexImageSize(GLsizei size, GLint border);
// Whether every size (width, then height, then depth for 2 and 3
// dimensions) without its border is within the device's largest texture
// (GL_MAX_TEXTURE_SIZE; 3-D textures GL_MAX_3D_TEXTURE_SIZE). Records nothing.
bool vtOgl_textureSizeSupported(int32_t dimensions, GLsizei width, GLsizei height, GLsizei depth, GLint border);
OglTextureObject *vtOgl_subImageTexture(uint32_t target, GLint level, GLenum format, GLenum type);
bool vtOgl_checkSubImageRange(GLint offset, GLsizei size, int32_t border, int32_t levelSize);
bool vtOgl_checkListTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLsizei depth, GLint border, GLenum format, GLenum type);

// --- Parameters, environment, generation ------------------------------------
void vtOgl_saveTextureGroup(void);
void vtOgl_applyTexEnv(GLenum target, GLenum pname, const GLfloat *values);
void vtOgl_applyTexGen(GLenum coord, GLenum pname, const GLfloat *values);
void vtOgl_applyTexParameter(GLenum target, GLenum pname, const GLfloat *values);

// --- Display-list textures --------------------------------------------------
OglTextureObject *vtOgl_lookupHiddenTexture(const OglListTextureList *list, uint32_t name);
// Drops one reference of the hidden object of that name; the last frees it
// and its name. Nothing when no such object exists.
void vtOgl_releaseHiddenTexture(OglListTextureList *list, uint32_t name);
// The object stops using a hidden object's storage: its level records and
// device texture are cleared (not freed) and the hidden object released.
void vtOgl_stopBorrowing(OglListTextureList *list, OglTextureObject *object);
void vtOgl_recordListTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                              GLsizei depth, GLint border, GLenum format, GLenum type, void *pixels);
void vtOgl_finishListTextures(void);
void vtOgl_emitListTexImages(void);
void vtOgl_discardListTexImages(void);
void vtOgl_BindDLTexture(GLenum target, GLuint texelID);
void vtOgl_deleteListTexture(GLenum target, GLuint texelID);
int32_t vtOgl_mapComponents(GLenum target);

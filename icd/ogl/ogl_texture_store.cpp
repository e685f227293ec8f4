// Whole-image loads: define the level, then let the device module convert
// the texels into the framed storage (or straight into texture memory).
#include "ogl/ogl_textures.h"

namespace {

// The level can take texels: the pyramid block exists and the level has
// storage (an own buffer that could not be had leaves it without).
bool hasStorage(const OglTextureObject *object, GLint level) {
  return object->levels[0].data && object->levels[level].data;
}

// The flag is only ever set here, never cleared. A zero result leaves it alone, and zero is also
// the fallback the callers pass for an unfilled device slot, so without a device module the
// texture never counts as loaded directly.
void noteDirectLoad(OglTextureObject *object, int32_t result) {
  if (result != 0) object->flags |= TEXF_IMAGE_IN_TEXTURE_MEMORY;
}

// The setting is read from the context's parameter copy for the object's own target, and the
// device's answer is dropped.
void generateMipmapsIfAsked(GlobContextRecord *record, OglTextureObject *object) {
  if (record->oglContext->texture.textureParams[object->target].generateMipmap == 1)
    vtOgl_askDevice(record, &DsmPublicContext::textureImageDefined, int32_t(0), object);
}

} // namespace

// The level is defined first, because the storage tested and filled further down belongs to that
// definition. Its sizes leave the border out while the load passes the full ones: a width of 66
// with border 1 defines 64 texels and loads 66.
void vtOgl_storeTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void *pixels) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  vtOgl_defineTextureLevel(target, level, uint32_t(internalFormat), int32_t(type), width - 2 * border,
                           height - 2 * border, 0, border);
  // Null pixels are a valid request for an undefined image: the level stays defined, but nothing
  // is loaded and no mipmaps are asked for.
  if (!pixels) return;
  OglTextureObject *object = record->oglContext->boundTextures[target == GL_TEXTURE_1D ? OGL_TARGET_1D : OGL_TARGET_2D];
  const DsmPublicContext *dsm = record->dsmPublicContext;
  // This has to come before the load, which can write straight into texture memory only once the
  // device texture is there.
  if (level == 0 && dsm && (dsm->optionBits & DSM_OPTION_FAST_TEXTURE_DOWNLOAD)) vtOgl_ensureDeviceTexture(object);
  if (!hasStorage(object, level)) return;
  if (target == GL_TEXTURE_1D) {
    // Offsets count the border: with border 0 the load starts at 1, past the frame, and with
    // border 1 it starts at 0, so the border texels land on the frame.
    noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::texSubImage1D, int32_t(0), object, level,
                                           GLint(1 - border), width, format, type, pixels));
  } else {
    noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::texSubImage2D, int32_t(0), object, level,
                                           GLint(1 - border), GLint(1 - border), width, height, format, type, pixels));
  }
  // Comes last, so that the device is asked only once the new texels are in place.
  generateMipmapsIfAsked(record, object);
}

// The depth loses its border like the other two sizes. Only the load follows the definition: no
// device texture is prepared before it and no mipmaps are asked for after it.
void vtOgl_storeTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                           GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  vtOgl_defineTextureLevel(target, level, uint32_t(internalFormat), int32_t(type), width - 2 * border,
                           height - 2 * border, depth - 2 * border, border);
  OglTextureObject *object = record->oglContext->boundTextures[OGL_TARGET_3D];
  if (!pixels || !hasStorage(object, level)) return;
  noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::texSubImage3D, int32_t(0), object, level,
                                         GLint(1 - border), GLint(1 - border), GLint(1 - border), width, height,
                                         depth, format, type, pixels));
}

void vtOgl_storeCopyTexImage(GLenum target, GLint level, GLint internalFormat, GLint x, GLint y, GLsizei width,
                             GLsizei height, GLint border) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  // A copy has no client pixel type, so -1 is passed in its place.
  vtOgl_defineTextureLevel(target, level, uint32_t(internalFormat), -1, width - 2 * border, height - 2 * border, 0,
                           border);
  OglTextureObject *object = record->oglContext->boundTextures[target == GL_TEXTURE_1D ? OGL_TARGET_1D : OGL_TARGET_2D];
  // The device copies into the level's storage: a level without any gets
  // nothing copied.
  if (!hasStorage(object, level)) return;
  if (target == GL_TEXTURE_1D) {
    // The offset is the destination in the level, counted as for the loads from client memory; x
    // and y are the source position and are passed on unchanged.
    noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::copyTexSubImage1D, int32_t(0), object, level,
                                           GLint(1 - border), x, y, width));
  } else {
    noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::copyTexSubImage2D, int32_t(0), object, level,
                                           GLint(1 - border), GLint(1 - border), x, y, width, height));
  }
  generateMipmapsIfAsked(record, object);
}

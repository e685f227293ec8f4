// The texture image, copy and sub-image commands: target, shared checks,
// then the store (or the proxy level's description).
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_textures.h"
#include "pcm_services.h"

namespace {

// What the shared checks found: an error (recorded; a real target keeps
// its image), an image the device cannot take (no error), or an image
// accepted.
enum class ImageCheck { Refused, Unsupported, Accepted };

// The image's description without storage, or zeros when it was refused or
// the device cannot take it: a probe that fails any check reads as no
// image, so that a program probing sizes learns it does not fit. A 1-D
// level with texels is one texel high, as a real 1-D level reads.
void updateProxy(uint32_t t, GLint level, ImageCheck check, GLint internalFormat, GLint type, GLsizei width,
                 GLsizei height, GLsizei depth, GLint border) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record || level < 0 || level >= OGL_TEXTURE_LEVELS) return;
  OglTextureLevel &proxy = record->oglContext->proxyTextures[t]->levels[level];
  if (check != ImageCheck::Accepted) {
    proxy.width = proxy.height = proxy.depth = 0;
    proxy.layout = 0;
    proxy.internalFormat = 0;
    proxy.texelFormat = 0;
    return;
  }
  uint32_t texelFormat = proxy.texelFormat, bytesPerTexel = 0;
  vtOgl_callDevice(record, &DsmPublicContext::chooseTexelFormat, GLenum(internalFormat), type, &texelFormat,
                   &bytesPerTexel, static_cast<uint32_t *>(nullptr));
  proxy.width = uint16_t(width - 2 * border);
  proxy.height = uint16_t(t >= OGL_TARGET_2D ? height - 2 * border : width - 2 * border > 0 ? 1 : 0);
  proxy.depth = uint16_t(t == OGL_TARGET_3D ? depth - 2 * border : 0);
  proxy.layout = (bytesPerTexel & OGL_LEVEL_BYTES_PER_TEXEL) |
                 ((uint32_t(border) << OGL_LEVEL_BORDER_SHIFT) & OGL_LEVEL_BORDER_MASK);
  proxy.internalFormat = uint32_t(internalFormat);
  proxy.texelFormat = texelFormat;
}

// The image checks of 1, 2 or 3 dimensions, sizes in order. An image larger
// than the device takes is GL_INVALID_VALUE; for a proxy it is no error, and
// neither is one the device's texture memory cannot hold.
ImageCheck imageChecks(int32_t dimensions, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                       GLsizei depth, GLint border, GLenum format, GLenum type, bool anyFormat, bool proxy) {
  if (!vtOgl_checkTexImageArgs(dimensions, level, internalFormat, width, height, depth, border, format, type,
                               anyFormat) ||
      !vtOgl_checkTexImageSize(width, border) || (dimensions >= 2 && !vtOgl_checkTexImageSize(height, border)) ||
      (dimensions >= 3 && !vtOgl_checkTexImageSize(depth, border)))
    return ImageCheck::Refused;
  if (!vtOgl_textureSizeSupported(dimensions, width, height, depth, border)) {
    if (!proxy) return vtOgl_setError(GL_INVALID_VALUE), ImageCheck::Refused;
    return ImageCheck::Unsupported;
  }
  if (!proxy) return ImageCheck::Accepted;
  // The device counts dimensions from 0 (1-D).
  return vtOgl_askDevice(vtOgl_currentRecord(), &DsmPublicContext::textureFitsProxy, int32_t(1), dimensions - 1,
                         level, GLenum(internalFormat), width, height, depth, border, format, type) != 0
             ? ImageCheck::Accepted
             : ImageCheck::Unsupported;
}

void noteDirectLoad(OglTextureObject *object, int32_t result) {
  if (result != 0) object->flags |= TEXF_IMAGE_IN_TEXTURE_MEMORY;
}

// After the checks: a borrower takes private storage before it takes
// texels, so the display list's images stay as they are.
bool privateStorage(OglTextureObject *object) {
  return vtOgl_takePrivateStorage(vtOgl_currentState()->listTextures, object);
}

// A sub-image or copy command's region: offset and size per dimension.
struct SubImageRegion {
  GLint offset[3];
  GLsizei size[3];
};

// The texture a sub-image or copy command of `dimensions` writes, once its
// target, level, format and ranges have passed and the texture holds
// private storage; null after an error (already set).
OglTextureObject *subImageObject(GLenum target, GLenum wanted, uint32_t slot, int dimensions, GLint level,
                                 GLenum format, GLenum type, const SubImageRegion &region) {
  if (target != wanted) {
    vtOgl_setError(GL_INVALID_ENUM);
    return nullptr;
  }
  OglTextureObject *object = vtOgl_subImageTexture(slot, level, format, type);
  if (!object) return nullptr;
  const OglTextureLevel &l = object->levels[level];
  const int32_t border = int32_t(vtOgl_levelBorder(l));
  const int32_t extent[3] = {l.width, l.height, l.depth};
  for (int d = 0; d < dimensions; ++d)
    if (!vtOgl_checkSubImageRange(region.offset[d], region.size[d], border, extent[d])) return nullptr;
  return privateStorage(object) ? object : nullptr;
}

} // namespace

void vtOcm_glTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format,
                        GLenum type, const GLvoid *pixels) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (target != GL_TEXTURE_1D && target != GL_PROXY_TEXTURE_1D) return vtOgl_setError(GL_INVALID_ENUM);
  const ImageCheck check = imageChecks(1, level, internalFormat, width, 0, 0, border, format, type, false,
                                  target == GL_PROXY_TEXTURE_1D);
  if (target == GL_PROXY_TEXTURE_1D)
    return updateProxy(OGL_TARGET_1D, level, check, internalFormat, GLint(type), width, 0, 0, border);
  if (check != ImageCheck::Accepted) return;
  vtOgl_storeTexImage(GL_TEXTURE_1D, level, internalFormat, width, 0, border, format, type, pixels);
  vtPcm_stateChanged(PCM_STATE_TEXTURE_IMAGE_1D);
}

void vtOcm_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                        GLint border, GLenum format, GLenum type, const GLvoid *pixels) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (target != GL_TEXTURE_2D && target != GL_PROXY_TEXTURE_2D) return vtOgl_setError(GL_INVALID_ENUM);
  const ImageCheck check = imageChecks(2, level, internalFormat, width, height, 0, border, format, type, false,
                                  target == GL_PROXY_TEXTURE_2D);
  if (target == GL_PROXY_TEXTURE_2D)
    return updateProxy(OGL_TARGET_2D, level, check, internalFormat, GLint(type), width, height, 0, border);
  if (check != ImageCheck::Accepted) return;
  vtOgl_storeTexImage(GL_TEXTURE_2D, level, internalFormat, width, height, border, format, type, pixels);
  vtPcm_stateChanged(PCM_STATE_TEXTURE_IMAGE_2D);
}

void vtOcm_glTexImage3DEXT(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                           GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (target != OGL_TEXTURE_3D && target != OGL_PROXY_TEXTURE_3D) return vtOgl_setError(GL_INVALID_ENUM);
  const GLint internalFormat = GLint(internalformat);
  const ImageCheck check = imageChecks(3, level, internalFormat, width, height, depth, border, format, type, false,
                                  target == OGL_PROXY_TEXTURE_3D);
  if (target == OGL_PROXY_TEXTURE_3D)
    return updateProxy(OGL_TARGET_3D, level, check, internalFormat, GLint(type), width, height, depth, border);
  if (check != ImageCheck::Accepted) return;
  vtOgl_storeTexImage3D(OGL_TEXTURE_3D, level, internalFormat, width, height, depth, border, format, type, pixels);
  vtPcm_stateChanged(PCM_STATE_TEXTURE_IMAGE_3D);
}

// The copies take the real targets only: proxies describe images given
// by glTexImage, and a refused call leaves the proxy as it was.
void vtOcm_glCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                            GLint border) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (target != GL_TEXTURE_1D) return vtOgl_setError(GL_INVALID_ENUM);
  const GLint internalFormat = GLint(internalformat);
  if (imageChecks(1, level, internalFormat, width, 0, 0, border, 0, GL_FLOAT, true, false) != ImageCheck::Accepted)
    return;
  vtOgl_storeCopyTexImage(GL_TEXTURE_1D, level, internalFormat, x, y, width, 0, border);
  vtPcm_stateChanged(PCM_STATE_TEXTURE_IMAGE_1D);
}

void vtOcm_glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                            GLsizei height, GLint border) {
  if (!vtOgl_recordOutsideBegin()) return;
  if (target != GL_TEXTURE_2D) return vtOgl_setError(GL_INVALID_ENUM);
  const GLint internalFormat = GLint(internalformat);
  if (imageChecks(2, level, internalFormat, width, height, 0, border, 0, GL_FLOAT, true, false) !=
      ImageCheck::Accepted)
    return;
  vtOgl_storeCopyTexImage(GL_TEXTURE_2D, level, internalFormat, x, y, width, height, border);
  vtPcm_stateChanged(PCM_STATE_TEXTURE_IMAGE_2D);
}

void vtOcm_glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                           const GLvoid *pixels) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglTextureObject *object =
      subImageObject(target, GL_TEXTURE_1D, OGL_TARGET_1D, 1, level, format, type, {{xoffset}, {width}});
  if (!object) return;
  noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::texSubImage1D, int32_t(0), object, level,
                                         GLint(xoffset + 1), width, format, type, pixels));
}

void vtOcm_glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                           GLenum format, GLenum type, const GLvoid *pixels) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglTextureObject *object = subImageObject(target, GL_TEXTURE_2D, OGL_TARGET_2D, 2, level, format, type,
                                            {{xoffset, yoffset}, {width, height}});
  if (!object) return;
  noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::texSubImage2D, int32_t(0), object, level,
                                         GLint(xoffset + 1), GLint(yoffset + 1), width, height, format, type,
                                         pixels));
}

void vtOcm_glCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglTextureObject *object =
      subImageObject(target, GL_TEXTURE_1D, OGL_TARGET_1D, 1, level, GL_RGBA, GL_FLOAT, {{xoffset}, {width}});
  if (!object) return;
  noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::copyTexSubImage1D, int32_t(0), object, level,
                                         GLint(xoffset + 1), x, y, width));
}

void vtOcm_glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                               GLsizei width, GLsizei height) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglTextureObject *object = subImageObject(target, GL_TEXTURE_2D, OGL_TARGET_2D, 2, level, GL_RGBA, GL_FLOAT,
                                            {{xoffset, yoffset}, {width, height}});
  if (!object) return;
  noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::copyTexSubImage2D, int32_t(0), object, level,
                                         GLint(xoffset + 1), GLint(yoffset + 1), x, y, width, height));
}

// The three-dimensional sub-image, checked like the two-dimensional one
// with the depth as a third range (the texture-3D extension is advertised,
// so the call must store its texels).
void vtOcm_glTexSubImage3DEXT(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                              GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                              const void *pixels) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglTextureObject *object = subImageObject(target, OGL_TEXTURE_3D, OGL_TARGET_3D, 3, level, format, type,
                                            {{xoffset, yoffset, zoffset}, {width, height, depth}});
  if (!object) return;
  noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::texSubImage3D, int32_t(0), object, level,
                                         GLint(xoffset + 1), GLint(yoffset + 1), GLint(zoffset + 1), width,
                                         height, depth, format, type, pixels));
}

// The rectangle lands in one slice: zoffset is checked against the level's
// depth like the other offsets, with a size of one slice.
void vtOcm_glCopyTexSubImage3DEXT(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x,
                                  GLint y, GLsizei width, GLsizei height) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglTextureObject *object = subImageObject(target, OGL_TEXTURE_3D, OGL_TARGET_3D, 3, level, GL_RGBA, GL_FLOAT,
                                            {{xoffset, yoffset, zoffset}, {width, height, 1}});
  if (!object) return;
  noteDirectLoad(object, vtOgl_askDevice(record, &DsmPublicContext::copyTexSubImage3D, int32_t(0), object, level,
                                         GLint(xoffset + 1), GLint(yoffset + 1), GLint(zoffset + 1), x, y, width,
                                         height));
}

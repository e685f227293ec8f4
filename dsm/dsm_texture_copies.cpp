// Copies from the frame buffer into a texture level (glCopyTexImage* and
// glCopyTexSubImage*): straight into texture memory when the kernel and the
// board can do it, otherwise the rectangle is read into a span buffer and
// stored into the client's framed level like a sub-image.
#include <cstring>

#include "dsm_current.h"
#include "dsm_pixel_env.h"
#include "dsm_pixel_masks.h"
#include "dsm_pixel_ops.h"
#include "dsm_pixel_paths.h"
#include "dsm_pixel_stages.h"
#include "texel_formats.h"
#include "dsm_texmem_client.h"
#include "dsm_texture_images.h"

namespace {

// Span buffers live as long as one callback.
constexpr int32_t kSpanClass = 2;
constexpr uint32_t kSpanBytesPerPixel = 4;
// Every write mode is set again before the next drawing: the read left the
// access mode of a frame-buffer read behind.
constexpr uint32_t kAccessModeRevalidate = 0x1F00;

bool depthLevel(uint32_t texelFormat) {
  return texelFormat == DSM_TEXEL_DEPTH16 || texelFormat == DSM_TEXEL_DEPTH32;
}

// The software copy: the window rectangle at (fbX, fbY) read with one
// 4-byte pixel each, then stored at framed position (x, y) of slice z of the
// level (slice 0 for one and two dimensions).
// Pixel transfer applies as it does to glCopyPixels; the client's unpack
// modes do not (the span buffer is the module's own).
int32_t copyThroughClient(DsmPrivateContext *c, OglTextureObject *object, GLint level, GLint x, GLint y, GLint z,
                          GLint fbX, GLint fbY, GLsizei width, GLsizei height) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  const size_t bytes = size_t(width) * size_t(height) * kSpanBytesPerPixel;
  void *span = di && di->allocServices.allocService ? di->allocServices.allocService(bytes, kSpanClass) : nullptr;
  if (!span) {
    vtCorvanDSM_recordGlError(GL_OUT_OF_MEMORY);
    return 0;
  }
  // Pixels the read does not reach (outside the window) copy as 0.
  std::memset(span, 0, bytes);
  const uint32_t texelFormat = object->levels[level].texelFormat & 0xF;
  const bool depth = depthLevel(texelFormat);
  DsmPixelBuffer rectangle{nullptr, width, height, 0, 0, 0, 0, fbX, fbY};
  DsmPixelBuffer read{span, width, height, 0, 0, int32_t(kSpanBytesPerPixel), 0, 0, 0};
  vtCorvanDSM_readFramebufferPixels(c, &rectangle, &read, texelFormat);
  di->flags |= kAccessModeRevalidate;

  uint32_t format = GL_DEPTH_COMPONENT, type = GL_UNSIGNED_INT;
  if (!depth) {
    vtCorvanDSM_pixelFormatFromMask(vtCorvanDSM_colorFbFormatMask(c), &format, &type);
    type = GL_UNSIGNED_BYTE;
  }
  DsmPixelBuffer source{span, width, height, format, type, 0, 0, 0, 0};
  DsmPixelBuffer destination = vtCorvanDSM_levelImage(object, level, x, y, z, width, height);
  DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  const OglPixelStoreModes *unpack = env->unpack;
  OglPixelStoreModes plain{};
  plain.alignment = 1;
  env->unpack = &plain;
  vtCorvanDSM_pixelTransferStore(&source, &destination);
  env->unpack = unpack;
  if (di->allocServices.freeService) di->allocServices.freeService(span, kSpanClass);
  return 0;
}

// Only two-dimensional copies have a direct path; the others drop the
// device's copy and go through the client's.
int32_t copyIntoLevel(OglTextureObject *object, GLint level, GLint x, GLint y, GLint z, GLint fbX, GLint fbY,
                      GLsizei width, GLsizei height, bool twoDimensional) {
  if (!object || level < 0 || level >= OGL_TEXTURE_LEVELS || !object->levels[level].data || width <= 0 ||
      height <= 0)
    return 0;
  // The store reads the span buffer as it is: the unpack stage is off.
  DsmPrivateContext *c = vtCorvanDSM_beginTextureImage(0, DSM_STAGE_UNPACK);
  if (!c) return 0;
  if (object->deviceTexture != -1) {
    if (twoDimensional &&
        vtCorvanDSM_directCopyTexSubImage2D(object, level, x, y, fbX, fbY, width, height))
      return 1;
    vtCorvanDSM_dropDeviceTexture(object);
  }
  return copyThroughClient(c, object, level, x, y, z, fbX, fbY, width, height);
}

} // namespace

int32_t vtCorvanDSM_copyTexSubImage1D(OglTextureObject *object, GLint level, GLint x, GLint fbX, GLint fbY,
                                      GLsizei width) {
  return copyIntoLevel(object, level, x, 1, 0, fbX, fbY, width, 1, false);
}

int32_t vtCorvanDSM_copyTexSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint fbX, GLint fbY,
                                      GLsizei width, GLsizei height) {
  return copyIntoLevel(object, level, x, y, 0, fbX, fbY, width, height, true);
}

int32_t vtCorvanDSM_copyTexSubImage3D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint z, GLint fbX,
                                      GLint fbY, GLsizei width, GLsizei height) {
  copyIntoLevel(object, level, x, y, z, fbX, fbY, width, height, false);
  return 0;
}

// The argument checks the texture image commands share, each recording the
// error it finds. Their order decides which error a call with several faults
// raises.
#include "ogl/ogl_textures.h"

namespace {

bool isInternalFormat(GLint f) {
  // OpenGL 1.0 gave a count of components here, and 1 to 4 are still valid.
  if (f >= 1 && f <= 4) return true;
  if (f >= GL_ALPHA && f <= GL_LUMINANCE_ALPHA) return true; // GL_ALPHA, RGB, RGBA, LUMINANCE, LUMINANCE_ALPHA
  if (f == GL_R3_G3_B2) return true;
  if (f >= GL_ALPHA4 && f <= GL_INTENSITY16) return true;
  if (f >= GL_RGB4 && f <= GL_RGBA16) return true; // GL_RGB2_EXT (0x804E) lies just below
  if (f == GLint(GL_BGR_EXT) || f == GLint(GL_BGRA_EXT)) return true;
  return vtOgl_isDepthInternalFormat(f);
}

// Formats of the image and sub-image commands (GL_STENCIL_INDEX never).
bool isImageFormat(GLenum f) {
  // GL_RED to GL_LUMINANCE_ALPHA is an unbroken run of eight formats. Colour index and depth lie
  // below it, with the stencil index between them, so they are named singly.
  return f == GL_COLOR_INDEX || f == GL_DEPTH_COMPONENT || (f >= GL_RED && f <= GL_LUMINANCE_ALPHA) ||
         f == GL_BGR_EXT || f == GL_BGRA_EXT;
}

// GL_BYTE to GL_FLOAT covers the seven plain number types. GL_BITMAP packs one bit per texel and
// is valid for colour indexes alone.
bool isImageType(GLenum type, GLenum format, bool anyFormat) {
  if (type >= GL_BYTE && type <= GL_FLOAT) return true;
  return type == GL_BITMAP && !anyFormat && format == GL_COLOR_INDEX;
}

constexpr int64_t kMax3dTextureSize = 32768;

// Records the error and gives false in one expression. Functions that return a pointer follow it
// with a comma and nullptr.
bool fail(GLenum error) {
  vtOgl_setError(error);
  return false;
}

} // namespace

bool vtOgl_isDepthInternalFormat(GLint f) {
  return f == GL_DEPTH_COMPONENT || (f >= GLint(OGL_DEPTH_COMPONENT16) && f <= GLint(OGL_DEPTH_COMPONENT32));
}

// The dimension count and the sizes are unnamed because they are not checked here; callers pass
// each size to vtOgl_checkTexImageSize afterwards. With anyFormat set, as for the copies, format
// is not looked at.
bool vtOgl_checkTexImageArgs(int32_t, GLint level, GLint internalFormat, GLsizei, GLsizei, GLsizei, GLint border,
                             GLenum format, GLenum type, bool anyFormat) {
  if (level < 0 || level >= OGL_TEXTURE_LEVELS) return fail(GL_INVALID_VALUE);
  if (border != 0 && border != 1) return fail(GL_INVALID_VALUE);
  if (!isImageType(type, format, anyFormat)) return fail(GL_INVALID_ENUM);
  if (!anyFormat && !isImageFormat(format)) return fail(GL_INVALID_ENUM);
  if (!isInternalFormat(internalFormat)) return fail(GL_INVALID_VALUE); // a value, not an enumerant, in GL
  // Depth texels need a depth internal format and the reverse: GL_DEPTH_COMPONENT into GL_RGB is
  // refused, though each is valid alone.
  if (!anyFormat && vtOgl_isDepthInternalFormat(internalFormat) != (format == GL_DEPTH_COMPONENT))
    return fail(GL_INVALID_OPERATION);
  return true;
}

// Without its border the size must be a power of two or 0. 66 with a border of 1 leaves 64 and
// passes, 65 without a border fails, and 1 with a border of 1 leaves -1 and fails.
bool vtOgl_checkTexImageSize(GLsizei size, GLint border) {
  const int64_t n = int64_t(size) - 2 * int64_t(border);
  if (n < 0 || (n & (n - 1)) != 0 || n > kMax3dTextureSize) return fail(GL_INVALID_VALUE);
  return true;
}

// Sets no error, because the answer means different things to its callers: a real target raises
// GL_INVALID_VALUE, a proxy does not.
bool vtOgl_textureSizeSupported(int32_t dimensions, GLsizei width, GLsizei height, GLsizei depth, GLint border) {
  // 3-D textures keep the wider limit GL_MAX_3D_TEXTURE_SIZE answers.
  int64_t limit = kMax3dTextureSize;
  // One and two dimensions use the device's own limit if it gives one that is not 0; otherwise the
  // wider limit stands.
  if (dimensions < 3) {
    const GlobContextRecord *record = vtOgl_currentRecord();
    if (record && record->dsmPublicContext && record->dsmPublicContext->maxTextureSize)
      limit = record->dsmPublicContext->maxTextureSize;
  }
  const GLsizei sizes[3] = {width, height, depth};
  for (int32_t d = 0; d < dimensions; ++d)
    if (int64_t(sizes[d]) - 2 * int64_t(border) > limit) return false;
  return true;
}

// Returns the object bound to the target, or null. Null comes without an error when there is no
// current context.
OglTextureObject *vtOgl_subImageTexture(uint32_t target, GLint level, GLenum format, GLenum type) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return nullptr;
  if (level < 0 || level >= OGL_TEXTURE_LEVELS) return fail(GL_INVALID_VALUE), nullptr;
  OglTextureObject *object = ogl->boundTextures[target];
  // A level without storage has nothing to replace. This is tested before type and format, so it
  // decides the error when several are wrong.
  if (!object->levels[level].data) return fail(GL_INVALID_OPERATION), nullptr;
  if (!isImageType(type, format, false)) return fail(GL_INVALID_ENUM), nullptr;
  if (!isImageFormat(format)) return fail(GL_INVALID_ENUM), nullptr;
  return object;
}

// The range may reach into the border on both sides. For 64 texels and a border of 1, offset -1
// with size 66 ends at 65 and passes; offset 0 with size 66 ends at 66 and fails. The 64-bit sum
// keeps a huge offset from overflowing.
bool vtOgl_checkSubImageRange(GLint offset, GLsizei size, int32_t border, int32_t levelSize) {
  if (size < 0 || offset < -border || int64_t(offset) + size > int64_t(levelSize) + border)
    return fail(GL_INVALID_VALUE);
  return true;
}

// Runs the whole set of image checks in one call, for real and proxy targets. False for a proxy
// that merely does not fit comes without an error; faulty arguments raise one for both.
bool vtOgl_checkListTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLsizei depth, GLint border, GLenum format, GLenum type) {
  int32_t dimensions;
  bool proxy = false;
  switch (target) {
  case GL_PROXY_TEXTURE_1D: proxy = true; [[fallthrough]];
  case GL_TEXTURE_1D: dimensions = 1; break;
  case GL_PROXY_TEXTURE_2D: proxy = true; [[fallthrough]];
  case GL_TEXTURE_2D: dimensions = 2; break;
  case OGL_PROXY_TEXTURE_3D: proxy = true; [[fallthrough]];
  case OGL_TEXTURE_3D: dimensions = 3; break;
  default: return fail(GL_INVALID_ENUM);
  }
  if (!vtOgl_checkTexImageArgs(dimensions, level, internalFormat, width, height, depth, border, format, type))
    return false;
  if (!vtOgl_checkTexImageSize(width, border)) return false;
  if (dimensions >= 2 && !vtOgl_checkTexImageSize(height, border)) return false;
  if (dimensions == 3 && !vtOgl_checkTexImageSize(depth, border)) return false;
  if (!vtOgl_textureSizeSupported(dimensions, width, height, depth, border))
    return proxy ? false : fail(GL_INVALID_VALUE);
  // The device is asked for real targets too, whereas imageChecks asks it for proxies only.
  GlobContextRecord *record = vtOgl_currentRecord();
  // The device counts dimensions from 0 (1-D).
  if (vtOgl_askDevice(record, &DsmPublicContext::textureFitsProxy, int32_t(1), dimensions - 1, level,
                      GLenum(internalFormat), width, height, depth, border, format, type) != 0)
    return true;
  return proxy ? false : fail(GL_INVALID_VALUE);
}

// Sub-images, get image and the proxy fit: the texture callbacks that move
// texels between client memory and the client driver's framed levels
// through the pixel engine.
#include "dsm_texture_images.h"

#include "dsm_texmem_client.h"

#include "dsm_current.h"
#include "dsm_deferred_validation.h"
#include "dsm_dirty_groups.h"
#include "dsm_pixel_env.h"
#include "texel_formats.h"
#include "dsm_texture_handle_table.h"
#include "texture_pages.h"

namespace {

// The layout word holds the texel size together with the border bits. The size is masked out
// without a shift, so the result is a byte count as it stands.
uint32_t bytesPerTexel(const OglTextureLevel &l) { return l.layout & OGL_LEVEL_BYTES_PER_TEXEL; }
bool hasBorder(const OglTextureLevel &l) { return (l.layout & OGL_LEVEL_BORDER_MASK) != 0; }

// Stores client pixels in the client's copy of a level. x, y and z are framed positions, so 0 is
// the frame and 1 the first texel inside it. A depth of 0 selects the two-dimensional transfer; a
// positive depth stores that many slices.
void storeImage(OglTextureObject *object, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                GLsizei depth, GLenum format, GLenum type, const void *pixels) {
  // The level is range-checked before it indexes the array. A level without storage or a null
  // client pointer ends the call silently, before the device's copy is dropped.
  if (!object || level < 0 || level >= OGL_TEXTURE_LEVELS || !object->levels[level].data || !pixels) return;
  if (!vtCorvanDSM_beginTextureImage(DSM_STAGE_UNPACK, 0)) return;
  // This has to come before the store: dropping may first bring newer texels back from texture
  // memory, and done afterwards that would overwrite the pixels just stored.
  vtCorvanDSM_dropDeviceTexture(object);
  DsmPixelBuffer destination = vtCorvanDSM_levelImage(object, level, x, y, z, width, height);
  // The client side is described by GL format and type, with texel size and row stride left 0;
  // vtCorvanDSM_levelImage fills the opposite set, texel size and stride but no type.
  DsmPixelBuffer source{const_cast<void *>(pixels), width, height, format, type, 0, 0, 0, 0};
  if (depth > 0)
    vtCorvanDSM_pixelTransferStore3D(&source, &destination, depth, vtCorvanDSM_levelRowsPerSlice(object, level));
  else vtCorvanDSM_pixelTransferStore(&source, &destination);
}

// A bordered level is read back whole, frame included.
void getImage(OglTextureObject *object, GLint level, GLenum format, GLenum type, void *pixels, int dimensions) {
  if (!object || level < 0 || level >= OGL_TEXTURE_LEVELS || !pixels) return;
  const OglTextureLevel &l = object->levels[level];
  // A texture's texels read back as they are held: no pixel transfer.
  if (!l.data || !vtCorvanDSM_beginTextureImage(DSM_STAGE_PACK, DSM_STAGE_TRANSFER)) return;
  // Texels a surface save wrote into texture memory come back first.
  const DsmTextureHandleNode *node =
      object->deviceTexture == -1 ? nullptr : vtCorvanDSM_findTextureHandle(uint32_t(object->deviceTexture));
  // Only the client's copy is read below, so without this step the caller would get texels older
  // than those the device holds. The device texture itself stays, unlike in
  // vtCorvanDSM_dropDeviceTexture.
  if (node && (node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY)) vtCorvanDSM_hwTextureImageChanged(object);
  // l.width, l.height and l.depth leave the frame out. A bordered 64 x 64 level is therefore read
  // as 66 x 66 from framed (0, 0), a borderless one as 64 x 64 from (1, 1).
  const int32_t frame = hasBorder(l) ? 1 : 0;
  const int32_t width = l.width + 2 * frame;
  const int32_t height = dimensions >= 2 ? l.height + 2 * frame : 1;
  const int32_t depth = l.depth + 2 * frame;
  // A one-dimensional level keeps its image in the middle one of three rows, hence y 1 and height
  // 1 even with a border. Slice 0 is the only slice unless the texture has three dimensions, where
  // it is the front frame.
  DsmPixelBuffer texels = vtCorvanDSM_levelImage(object, level, 1 - frame, dimensions >= 2 ? 1 - frame : 1,
                                                 dimensions == 3 ? 1 - frame : 0, width, height);
  DsmPixelBuffer client{pixels, width, height, format, type, 0, 0, 0, 0};
  if (dimensions == 3)
    vtCorvanDSM_packTexelsToClient3D(&texels, &client, depth, vtCorvanDSM_levelRowsPerSlice(object, level));
  else vtCorvanDSM_packTexelsToClient(&texels, &client);
}

} // namespace

// Call it before writing to the client's copy, since it may itself write there. A texture with no
// device handle (-1) returns at once, so repeated calls cost little.
void vtCorvanDSM_dropDeviceTexture(OglTextureObject *object) {
  if (object->deviceTexture == -1) return;
  // Texels a direct path wrote into texture memory come back into the
  // client's copy first; the kernel's copy is about to go.
  const DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(uint32_t(object->deviceTexture));
  if (node && (node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY)) vtCorvanDSM_hwTextureImageChanged(object);
  if (DiPublicContext *di = vtCorvanDSM_currentDi())
    if (di->contextServices.dropDeviceTexture) di->contextServices.dropDeviceTexture(object);
}

DsmPrivateContext *vtCorvanDSM_beginTextureImage(uint32_t stageBits, uint32_t clearedBits) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  // Nothing has been changed at this point, so a null result leaves dirty groups and pixel engine
  // as they were.
  if (!c || !record || !record->oglContext) return nullptr;
  // The texture bit is taken out before the test, so a context with only texture state pending
  // skips validation. It is set again afterwards even if it was clean on entry, which leaves
  // texture state to be validated later, after the image has changed.
  c->dirtyGroups &= ~DSM_GROUP_TEXTURE;
  if (c->dirtyGroups) vtCorvanDSM_validateDeferredState(c);
  c->dirtyGroups |= DSM_GROUP_TEXTURE;
  vtCorvanDSM_bindPixelEnv(c, record->oglContext, stageBits);
  // Done after the bind, so that it acts on the flags of the environment just bound. getImage
  // clears the transfer stage this way.
  vtCorvanDSM_pixelEnv()->pathFlags &= ~clearedBits;
  return c;
}

// Positions are not checked against the level; callers keep them inside the frame. The buffer has
// a row stride but no slice stride, which is why the 3D transfers are also given
// vtCorvanDSM_levelRowsPerSlice.
DsmPixelBuffer vtCorvanDSM_levelImage(const OglTextureObject *object, GLint level, GLint x, GLint y, GLint z,
                                      GLsizei width, GLsizei height) {
  const OglTextureLevel &l = object->levels[level];
  const int32_t bytes = int32_t(bytesPerTexel(l));
  const int64_t rowTexels = int64_t(l.width) + 2;
  // For a 4 x 4 level of 4-byte texels a row is 6 texels and a slice 6 rows. Framed (1, 1, 0) is
  // texel 7, byte 28; (1, 1, 1) is (6 + 1) * 6 + 1 = 43, byte 172. The sum is 64-bit so that large
  // volumes do not overflow.
  const int64_t position = (int64_t(z) * vtCorvanDSM_levelRowsPerSlice(object, level) + y) * rowTexels + x;
  return DsmPixelBuffer{static_cast<uint8_t *>(l.data) + position * bytes,
                        width,
                        height,
                        l.texelFormat & 0xF,
                        0,
                        bytes,
                        int32_t(rowTexels * bytes),
                        0,
                        0};
}

int32_t vtCorvanDSM_levelRowsPerSlice(const OglTextureObject *object, GLint level) {
  const OglTextureLevel &l = object->levels[level];
  // Target 0 is one-dimensional: a frame row, the image row and another frame row, whatever
  // l.height says. Otherwise a height of 4 gives 6 rows.
  return object->target == 0 ? 3 : int32_t(l.height) + 2;
}

int32_t vtCorvanDSM_texSubImage1D(OglTextureObject *object, GLint level, GLint x, GLsizei width, GLenum format,
                                  GLenum type, const void *pixels) {
  // Row 1 is the image row between the two frame rows.
  storeImage(object, level, x, 1, 0, width, 1, 0, format, type, pixels);
  return 0;
}

// Answers 1 when texture memory took the texels, in which case the client's copy is not written
// here, and 0 when the call went to the client's copy.
int32_t vtCorvanDSM_texSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLsizei width,
                                  GLsizei height, GLenum format, GLenum type, const void *pixels) {
  // A resident texture takes the sub-image straight into texture memory
  // when the kernel can convert it; otherwise the client's copy takes it.
  if (vtCorvanDSM_directTexSubImage2D(object, level, x, y, width, height, format, type, pixels)) return 1;
  storeImage(object, level, x, y, 0, width, height, 0, format, type, pixels);
  return 0;
}

int32_t vtCorvanDSM_texSubImage3D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                                  GLsizei height, GLsizei depth, GLenum format, GLenum type, const void *pixels) {
  // storeImage reads depth 0 as a two-dimensional store and would write one slice, so an empty box
  // has to stop here.
  if (depth <= 0) return 0;
  storeImage(object, level, x, y, z, width, height, depth, format, type, pixels);
  return 0;
}

void vtCorvanDSM_getTexImage1D(OglTextureObject *object, GLint level, GLenum format, GLenum type, void *pixels) {
  getImage(object, level, format, type, pixels, 1);
}
void vtCorvanDSM_getTexImage2D(OglTextureObject *object, GLint level, GLenum format, GLenum type, void *pixels) {
  getImage(object, level, format, type, pixels, 2);
}
void vtCorvanDSM_getTexImage3D(OglTextureObject *object, GLint level, GLenum format, GLenum type, void *pixels) {
  getImage(object, level, format, type, pixels, 3);
}

int32_t vtCorvanDSM_textureFitsProxy(int32_t target, GLint, GLenum internalFormat, GLsizei width, GLsizei height,
                                     GLsizei depth, GLint border, GLenum, GLenum type) {
  // Only targets 0 to 2 are estimated; target + 1 is then the number of dimensions, 1 to 3.
  if (target < 0 || target > 2) return 0;
  uint32_t code = 0, bytes = 0;
  vtCorvanDSM_chooseTexelFormat(internalFormat, GLint(type), &code, &bytes, nullptr);
  const DsmPrivateContext *c = vtCorvanDSM_current();
  uint32_t mode = border ? DSM_PAGES_BORDER : 0;
  // Without a current context the option cannot be read, and the full mipmap chain is counted.
  if (!c || !(c->optionWord & DSM_OPTION_FORCE_BILINEAR)) mode |= DSM_PAGES_ALL_LEVELS;
  // The estimate counts the image without its border; the border adds pages of its own.
  const auto inner = [border](GLsizei n) { return uint32_t(n > 2 * border ? n - 2 * border : 1); };
  // With border 1 a width of 66 counts as 64, and a width of 2 as 1. Sizes never drop below 1, so
  // an unused height or depth of 0 still counts as one texel. Texel size is passed in bits.
  return vtCorvanDSM_textureMemoryPages(uint32_t(target) + 1, inner(width), inner(height), inner(depth), bytes * 8,
                                        mode) <= DSM_PROXY_PAGE_LIMIT;
}

int32_t vtCorvanDSM_stubReturnZero(void) { return 0; }
void vtCorvanDSM_colorTableNop(void) {}

// The direct paths into texture memory: a two-dimensional sub-image, a copy
// from the frame buffer and the generation of mipmap levels, each done by
// the kernel and the board when the texture is resident and the client's
// pixels need no conversion the kernel cannot do.
#include "dsm_texmem_client.h"

#include "dsm_command_page.h"
#include "dsm_current.h"
#include "dsm_kernel_channel.h"
#include "image_layout.h"
#include "texel_formats.h"
#include "dsm_texture_handle_table.h"
#include "dsm_texture_images.h"
#include "ogl_context.h"
#include "ogl_texture.h"

namespace {

// The largest sub-image the kernel takes directly.
constexpr int32_t kDirectLimit = 2048;
// The buffer format code of 32-bit frame buffers (8 bits a channel).
constexpr uint32_t kFrameBuffer8888 = 7;
// The access-mode revalidation bits of the Di public context's flags word.
constexpr uint32_t kAccessModeRevalidate = 0x1F00;

// One client layout the direct path accepts for one level format. pixelBytes is the size of the
// client's pixel, not of the stored texel: GL_RGBA with GL_UNSIGNED_SHORT is 8 bytes a pixel yet
// goes into an RGBA8 level.
struct DirectRow {
  GLenum format, type;
  int32_t code;
  uint32_t levelFormat;
  uint32_t pixelBytes;
};
// Each format and type pair occurs once, so the order of the rows does not matter. No row may use
// code 0, because the lookup returns 0 for no match.
const DirectRow kDirectRows[] = {
    {GL_RGBA, GL_UNSIGNED_BYTE, 1, DSM_TEXEL_RGBA8, 4},
    {GL_RGBA, GL_UNSIGNED_SHORT, -3, DSM_TEXEL_RGBA8, 8},
    {GL_RGB, GL_UNSIGNED_BYTE, 2, DSM_TEXEL_RGB8, 3},
    {GL_RGB, GL_UNSIGNED_SHORT, -2, DSM_TEXEL_RGB8, 6},
    {GL_BGRA_EXT, GL_UNSIGNED_BYTE, -4, DSM_TEXEL_RGBA8, 4},
    {GL_BGR_EXT, GL_UNSIGNED_BYTE, -5, DSM_TEXEL_RGB8, 3},
    {GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 3, DSM_TEXEL_LA16, 4},
    {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 4, DSM_TEXEL_LA8, 2},
    {GL_LUMINANCE, GL_UNSIGNED_SHORT, 5, DSM_TEXEL_L16, 2},
    {GL_LUMINANCE, GL_UNSIGNED_BYTE, 6, DSM_TEXEL_L8, 1},
    {GL_ALPHA, GL_UNSIGNED_SHORT, 7, DSM_TEXEL_A16, 2},
    {GL_ALPHA, GL_UNSIGNED_BYTE, 8, DSM_TEXEL_A8, 1},
    {GL_RED, GL_UNSIGNED_SHORT, 9, DSM_TEXEL_I16, 2},
    {GL_RED, GL_UNSIGNED_BYTE, 10, DSM_TEXEL_I8, 1},
    {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 11, DSM_TEXEL_DEPTH16, 2},
    {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 12, DSM_TEXEL_DEPTH32, 4},
};

// The context when the direct paths may run at all: texture hardware, the
// read-back allowed, and level 0 unless every level is placed.
DsmPrivateContext *directContext(GLint level) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  // Read-back is required because a direct path leaves the client's storage stale; the new texels
  // must be fetched back before the software can draw with them.
  if (!c || !(c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) || (c->optionWord & DSM_OPTION_NO_TEXTURE_READBACK))
    return nullptr;
  // Under this option defineHwTexture asks for one level, so a higher level has no place in
  // texture memory to write to.
  if ((c->optionWord & DSM_OPTION_FORCE_BILINEAR) && level != 0)
    return nullptr;
  return c;
}

// No pixel transfer and neither swap-bytes nor LSB-first unpacking.
bool plainUnpack(const OglContext *gl) {
  // A null context answers false, which sends the caller to the software path.
  return gl && !gl->pixelMode.pixelTransferActive && !gl->pixelStore.unpack.swapBytes &&
         !gl->pixelStore.unpack.lsbFirst;
}

// The node of a resident texture whose slot has been marked modified, or
// null (the slot was given away, or none could be had).
DsmTextureHandleNode *markedNode(DsmPrivateContext *c, OglTextureObject *object) {
  const uint32_t handle = uint32_t(object->deviceTexture);
  DsmTextureHandleNode *node = nullptr;
  // With this option validation may obtain a slot and locks it. Without it, the texture must
  // already have a slot remembered in its node.
  if (c->optionWord & DSM_OPTION_FASTER_DOWNLOAD) {
    node = vtCorvanDSM_validateTextureSlot(handle, c->cachedTextureNode, object);
    // Stored even when null: validation may have unlocked the earlier cached node, so that one
    // must not stay cached as the current texture.
    c->cachedTextureNode = node;
  } else {
    node = vtCorvanDSM_findTextureHandle(handle);
  }
  if (!node || node->slot == -1 ||
      vtCorvanDSM_markTextureModified(node->slot, vtCorvanDSM_textureProcessId(), handle) != 1)
    return nullptr;
  // Makes a later validation that gets no slot send the image-changed request before software
  // drawing. Since the flag claims newer texels, callers make all their other checks before
  // calling markedNode.
  node->flags |= DSM_TEXTURE_NODE_NEWER_IN_MEMORY;
  return node;
}

void revalidateAccessMode() {
  if (DiPublicContext *di = vtCorvanDSM_currentDi())
    di->flags |= kAccessModeRevalidate;
}

} // namespace

// All three values must match, so a client layout that would need converting to another level
// format gives code 0.
DsmDirectSource vtCorvanDSM_directSource(GLenum format, GLenum type, uint32_t texelFormat) {
  for (const DirectRow &row : kDirectRows)
    if (row.format == format && row.type == type && row.levelFormat == texelFormat)
      return {row.code, row.pixelBytes};
  return {0, 0};
}

int32_t vtCorvanDSM_directTexSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLsizei width,
                                        GLsizei height, GLenum format, GLenum type, const void *pixels) {
  DsmPrivateContext *c = directContext(level);
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!c || !record || !object || object->deviceTexture == -1 || object->target != OGL_TARGET_2D || level < 0 ||
      level >= OGL_TEXTURE_LEVELS || width <= 0 || height <= 0 || !pixels)
    return 0;
  // Framed positions count the one-texel border, so the first image texel is 1 and becomes 0 here.
  const int32_t xs = x - 1, ys = y - 1;
  if (xs + width > kDirectLimit || ys + height > kDirectLimit)
    return 0;
  const DsmDirectSource source = vtCorvanDSM_directSource(format, type, object->levels[0].texelFormat & 0xF);
  const OglContext *gl = record->oglContext;
  if (!source.code || !plainUnpack(gl))
    return 0;
  const OglPixelStoreModes &unpack = gl->pixelStore.unpack;
  const int64_t p = source.pixelBytes;
  const int64_t rowBytes =
      int64_t(vtPixels_rowBytes(uint64_t(vtPixels_rowPixels(unpack.rowLength, width)), uint64_t(p), false, unpack.alignment));
  // The command gives the gap between rows in whole pixels. Three-byte pixels with width 5 and
  // alignment 4 make 16-byte rows, which 3 does not divide, so they take the software path; width
  // 4 gives 12 and passes. A row shorter than width would make the unsigned gap wrap.
  if (rowBytes % p || rowBytes / p < width)
    return 0;
  DsmTextureHandleNode *node = markedNode(c, object);
  if (!node)
    return 0;
  // The skipped rows and pixels are added to the pointer here, as the command carries just the
  // first pixel's address and the row gap.
  const auto *first = static_cast<const uint8_t *>(pixels) +
                      vtPixels_imageStart(uint64_t(rowBytes), unpack.skipRows, unpack.skipPixels, uint64_t(p), false).skipBytes;
  revalidateAccessMode();
  vtCorvanDSM_finish();
  OglCmdTextureSubImage fields{};
  fields.textureObject = reinterpret_cast<uintptr_t>(object);
  fields.level = uint32_t(level);
  fields.x = xs;
  fields.y = ys;
  fields.width = uint32_t(width);
  fields.height = uint32_t(height);
  fields.source = reinterpret_cast<uintptr_t>(first);
  fields.handleNode = reinterpret_cast<uintptr_t>(node);
  fields.sourceCode = source.code;
  // Counted in pixels, not bytes: a row length of 10 with width 6 and 4-byte pixels gives 40 / 4 -
  // 6 = 4.
  fields.rowSkip = uint32_t(rowBytes / p - width);
  vtCorvanDSM_textureSubImage(c, fields);
  return 1;
}

// On 0 copyIntoLevel drops the device texture and copies through the client's storage, so each
// refusal comes before the copy command is issued.
int32_t vtCorvanDSM_directCopyTexSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint fbX,
                                            GLint fbY, GLsizei width, GLsizei height) {
  DsmPrivateContext *c = directContext(level);
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!c || !record || !object || object->deviceTexture == -1 || object->target != OGL_TARGET_2D || level < 0 ||
      level >= OGL_TEXTURE_LEVELS || width <= 0 || height <= 0)
    return 0;
  const OglTextureLevel &l = object->levels[level];
  const uint32_t texelFormat = l.texelFormat & 0xF;
  if (texelFormat != DSM_TEXEL_RGBA8 && texelFormat != DSM_TEXEL_DEPTH16 && texelFormat != DSM_TEXEL_DEPTH32)
    return 0;
  // The board copies colour texels from 32-bit RGBA frame buffers only.
  if (texelFormat == DSM_TEXEL_RGBA8 &&
      (c->colourMode == DSM_COLOUR_INDEX || ((c->readBufferWord >> 16) & 0x3F) != kFrameBuffer8888))
    return 0;
  const int32_t xs = x - 1, ys = y - 1;
  // The rectangle must lie inside the image without its frame: in a level 64 wide, xs 60 with
  // width 4 passes and width 5 does not. An active pixel transfer also refuses, leaving it to the
  // software copy to apply.
  if (xs < 0 || ys < 0 || xs + width > l.width || ys + height > l.height || !plainUnpack(record->oglContext))
    return 0;
  DsmTextureHandleNode *node = markedNode(c, object);
  if (!node)
    return 0;
  revalidateAccessMode();
  vtCorvanDSM_finish();
  OglCmdTextureCopySubImage fields{};
  fields.textureObject = reinterpret_cast<uintptr_t>(object);
  fields.level = uint32_t(level);
  fields.x = xs;
  fields.y = ys;
  // Frame-buffer coordinates have no frame and go through unshifted, unlike x and y.
  fields.fbX = fbX;
  fields.fbY = fbY;
  fields.width = uint32_t(width);
  fields.height = uint32_t(height);
  fields.handleNode = reinterpret_cast<uintptr_t>(node);
  vtCorvanDSM_textureCopySubImage(c, fields);
  return 1;
}

// Works from the image already in texture memory, so it looks the node up without validating and
// does not ask for a slot. Level 0 is passed to directContext so that its level test succeeds.
int32_t vtCorvanDSM_directGenerateMipmaps(OglTextureObject *object) {
  DsmPrivateContext *c = directContext(0);
  if (!c || !object || object->deviceTexture == -1 || !(object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY))
    return 0;
  DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(uint32_t(object->deviceTexture));
  if (!node || node->slot == -1 ||
      vtCorvanDSM_markTextureModified(node->slot, vtCorvanDSM_textureProcessId(), node->handle) != 1)
    return 0;
  // Set here by hand, as this path does not go through markedNode.
  node->flags |= DSM_TEXTURE_NODE_NEWER_IN_MEMORY;
  vtCorvanDSM_textureLoad(c, object, node);
  return 1;
}

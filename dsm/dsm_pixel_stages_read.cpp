// The frame-buffer get stages: rectangles read through the kernel module's
// read command into a stage buffer, client memory or texels.
#include "dsm_access_modes.h"
#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_kernel_channel.h"
#include "pixel_engine.h"
#include "dsm_pixel_stages.h"

#include <cstring>

namespace {

void *allocate(size_t bytes) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  return di && di->allocServices.allocService ? di->allocServices.allocService(bytes, 2) : nullptr;
}

void release(void *block) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (block && di && di->allocServices.freeService) di->allocServices.freeService(block, 2);
}

// The bits of a top-aligned channel field repeated down the byte (0xC0 of a
// three-bit field is 0xDB).
uint8_t widenedField(uint32_t byte, int width) {
  const uint32_t bits = byte & (0xFFu << (8 - width)) & 0xFFu;
  uint32_t out = bits;
  for (int shift = width; shift < 8; shift += width) out |= bits >> shift;
  return uint8_t(out);
}

// A copy's source read from a 3-3-2 or 4-4-4 buffer comes in the read form,
// each channel's bits at the top of its byte: as whole bytes (white as 0xFF,
// not 0xE0) the copy puts back the very step it read. The buffer's own bits
// decide, since a texture copy reads before any pixel path set the fragment
// layout up.
void widenReadForm(const DsmPrivateContext *c, uint8_t *bytes, size_t count) {
  if (c->colourMode == DSM_COLOUR_INDEX || c->alphaBits != 0) return;
  const bool threeThreeTwo = c->redBits == 3 && c->greenBits == 3 && c->blueBits == 2;
  const bool fourFourFour = c->redBits == 4 && c->greenBits == 4 && c->blueBits == 4;
  if (!threeThreeTwo && !fourFourFour) return;
  const int widths[3] = {int(c->redBits), int(c->greenBits), int(c->blueBits)};
  for (size_t i = 0; i + 4 <= count; i += 4)
    for (int k = 0; k < 3; ++k) bytes[i + size_t(k)] = widenedField(bytes[i + size_t(k)], widths[k]);
}

// Reads source's rectangle in the given mode into destination's data; the
// bytes read.
size_t getStage(DsmPrivateContext *c, const DsmPixelBuffer *source, DsmPixelBuffer *destination, int32_t mode,
                int32_t drawMode) {
  vtCorvanDSM_setAccessMode(c, mode);
  const int32_t b = destination->bytesPerPixel > 0 ? destination->bytesPerPixel : 1;
  int32_t width = source->width;
  int32_t r = width * b;
  if (r % 4) {
    // Whole words a row: the kernel reads a little more and the rows keep
    // their word alignment.
    r &= ~3;
    width = (b + r + 3) / b;
    r += 4;
  }
  const size_t bytes = size_t(r) * size_t(source->height > 0 ? source->height : 0);
  if (bytes) {
    if (void *buffer = allocate(bytes)) {
      // The kernel writes only the pixels the window owns: the rest of the
      // rectangle reads as 0, not as what the allocator's memory held.
      std::memset(buffer, 0, bytes);
      vtCorvanDSM_readPixelSpan(c, source->sourceX, source->sourceY, uint32_t(width), uint32_t(source->height),
                                uint32_t(bytes / 4), buffer);
      if (destination->data) std::memcpy(destination->data, buffer, bytes);
      release(buffer);
    }
  }
  if (c->fragment.pixelPathFlags & DSM_PATH_COPY) vtCorvanDSM_setAccessMode(c, drawMode);
  return bytes;
}

} // namespace

int vtCorvanDSM_readPixelGetRGBA8888(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return 1;
  const bool stencil = destination->format == GL_STENCIL_INDEX;
  const size_t bytes = getStage(c, source, destination, stencil ? 14 : 12, stencil ? 5 : 3);
  if (!stencil && destination->data && (c->fragment.pixelPathFlags & DSM_PATH_COPY))
    widenReadForm(c, static_cast<uint8_t *>(destination->data), bytes);
  return 1;
}

int vtCorvanDSM_readPixelGetIndex(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return 1;
  const bool depth = destination->format == GL_DEPTH_COMPONENT;
  getStage(c, source, destination, depth ? 13 : 12, depth ? 4 : 3);
  return 1;
}

int vtCorvanDSM_clipReadImage(DsmPrivateContext *c, const DsmPixelBuffer *source, DsmPixelBuffer *client,
                              int32_t b, DsmReadClip *clip) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  OglPixelStoreModes pack{};
  if (gl) pack = gl->pixelStore.pack;
  // In 64 bits: a copy's source corner is the caller's and may lie anywhere.
  const int64_t x = source->sourceX, y = source->sourceY;
  client->bytesPerPixel = b;
  int64_t w = client->width, h = client->height;
  const int32_t stride =
      int32_t(vtPixels_rowBytes(uint64_t(vtPixels_rowPixels(pack.rowLength, client->width)), b, false, pack.alignment));
  if (x + w > c->windowWidth) w = c->windowWidth - x;
  if (y + h > c->windowHeight) h = c->windowHeight - y;
  int64_t skip = int64_t(vtPixels_imageStart(stride, pack.skipRows, pack.skipPixels, b, false).skipBytes);
  if (y < 0) {
    h += y;
    skip -= int64_t(stride) * y;
  }
  if (x < 0) {
    w += x;
    skip -= int64_t(b) * x;
  }
  uint8_t *const image = static_cast<uint8_t *>(client->data);
  if (w <= 0 || h <= 0) {
    *clip = {0, 0, 0, 0, stride, 0, image};
    return 1;
  }
  *clip = {int32_t(x < 0 ? 0 : x), int32_t(y < 0 ? 0 : y), int32_t(w), int32_t(h), stride, 0, image + skip};
  return 0;
}

void vtCorvanDSM_convertRead8888(const uint32_t *words, uint8_t *out, int32_t count) {
  for (int32_t i = 0; i < count; ++i, out += 4) {
    const uint32_t v = words[i];
    // The read delivers red, green, blue from the top byte down.
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = 0xFF;
  }
}

void vtCorvanDSM_convertRead444(const uint32_t *words, uint8_t *out, int32_t count) {
  for (int32_t i = 0; i < count; ++i, out += 4) {
    const uint32_t v = words[i];
    for (int k = 0; k < 3; ++k) {
      const uint32_t n = (v >> (8 - 4 * k)) & 0xF;
      out[k] = uint8_t(n << 4 | n);
    }
    out[3] = 0xFF;
  }
}

void vtCorvanDSM_convertRead332(const uint32_t *words, uint8_t *out, int32_t count) {
  for (int32_t i = 0; i < count; ++i, out += 4) {
    const uint32_t v = words[i];
    const uint32_t r = (v >> 5) & 7, g = (v >> 2) & 7, bl = v & 3;
    out[0] = uint8_t(r << 5 | r << 2 | r >> 1);
    out[1] = uint8_t(g << 5 | g << 2 | g >> 1);
    out[2] = uint8_t(bl << 6 | bl << 4 | bl << 2 | bl);
    out[3] = 0xFF;
  }
}

int vtCorvanDSM_readPixelGetPackRGBA8880(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return 1;
  vtCorvanDSM_setAccessMode(c, 12);
  DsmReadClip clip;
  if (vtCorvanDSM_clipReadImage(c, source, destination, 4, &clip)) return 1;
  const size_t count = size_t(clip.width) * size_t(clip.height);
  auto *words = static_cast<uint32_t *>(allocate(count * 4));
  if (!words) return 1;
  vtCorvanDSM_readPixelSpan(c, clip.x, clip.y, uint32_t(clip.width), uint32_t(clip.height), uint32_t(count), words);
  const uint32_t writer = c->fragment.target.writerClass;
  auto convert = writer == 3 ? vtCorvanDSM_convertRead444 : writer == 4 ? vtCorvanDSM_convertRead332
                                                                        : vtCorvanDSM_convertRead8888;
  for (int32_t row = 0; row < clip.height; ++row)
    convert(words + size_t(row) * size_t(clip.width), clip.start + ptrdiff_t(row) * clip.stride, clip.width);
  release(words);
  return 1;
}

void vtCorvanDSM_readFramebufferPixels(DsmPrivateContext *c, DsmPixelBuffer *rectangle, DsmPixelBuffer *texels,
                                       uint32_t texelFormat) {
  const bool depth = texelFormat == 11 || texelFormat == 12;
  if (!depth) vtCorvanDSM_writeRegister(c, DSM_REG_READ_LANE_SELECT, 0x39393939);
  const int32_t saved = c->fragment.pixelPathFlags;
  const size_t bytes = getStage(c, rectangle, texels, depth ? 13 : 12, 3);
  c->fragment.pixelPathFlags = uint32_t(saved);
  // Texels keep whole bytes: a 3-3-2 white is 0xFF, as it is drawn and read.
  if (!depth && texels->data) widenReadForm(c, static_cast<uint8_t *>(texels->data), bytes);
  if (!depth) vtCorvanDSM_writeRegister(c, DSM_REG_READ_LANE_SELECT, c->readLaneSelect);
  vtCorvanDSM_padCommandStream(c);
}

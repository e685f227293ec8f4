// Tight image copies under the calling context's unpack modes.
#include "dlm/dlm_texture_copy.h"

#include "alloc_tracker.h"
#include "ogl/ogl_call.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Zero marks a format with no known size; vtDlm_copyTightImage then returns null with outOfMemory
// still false.
int componentsOf(GLenum format) {
  switch (format) {
  case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT: case GL_RED: case GL_GREEN: case GL_BLUE:
  case GL_ALPHA: case GL_LUMINANCE: return 1;
  case GL_LUMINANCE_ALPHA: return 2;
  case GL_RGB: case 0x80E0 /* GL_BGR_EXT */: return 3;
  case GL_RGBA: case 0x80E1 /* GL_BGRA_EXT */: return 4;
  default: return 0;
  }
}

int elementBytes(GLenum type) {
  switch (type) {
  case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
  case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
  case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: return 4;
  default: return 0;
  }
}

// Rounds up to a multiple of alignment: 10 bytes at alignment 4 give 13 / 4 * 4 = 12. An alignment
// of zero or less counts as 1, which also keeps the division valid.
uint64_t alignUp(uint64_t bytes, int32_t alignment) {
  const uint64_t a = alignment > 0 ? uint64_t(alignment) : 1;
  return (bytes + a - 1) / a * a;
}

void *allocCopy(uint64_t size, bool *outOfMemory) {
  // Sizes are computed in 64 bits, so one that size_t cannot hold fails here instead of being cut
  // short.
  void *copy = size <= SIZE_MAX ? vtGlob_alloc(size_t(size), ALLOC_CLASS_PROCESS) : nullptr;
  if (!copy) *outOfMemory = true;
  return copy;
}

void *copyBitmap(GLsizei width, GLsizei height, const OglPixelStoreModes &u, const uint8_t *src, bool *oom) {
  const uint64_t rowLength = u.rowLength > 0 ? uint64_t(u.rowLength) : uint64_t(width);
  const uint64_t stride = alignUp((rowLength + 7) / 8, u.alignment);
  const uint64_t outStride = (uint64_t(width) + 7) / 8;
  auto *out = static_cast<uint8_t *>(allocCopy(outStride * uint64_t(height), oom));
  if (!out) return nullptr;
  // The loop only sets bits, so clear pixels and the padding at the end of each row rely on this
  // fill.
  std::memset(out, 0, size_t(outStride * uint64_t(height)));
  for (uint64_t row = 0; row < uint64_t(height); ++row) {
    const uint8_t *line = src + (row + uint64_t(u.skipRows)) * stride;
    for (uint64_t i = 0; i < uint64_t(width); ++i) {
      // skipPixels counts bits here, so a row may start inside a byte. With skipPixels 3 and i 6,
      // bit is 9: byte 1 of the line, shift 6 when the most significant bit comes first, written
      // to output byte 0 as 0x02.
      const uint64_t bit = uint64_t(u.skipPixels) + i;
      const int shift = u.lsbFirst ? int(bit % 8) : 7 - int(bit % 8);
      if ((line[bit / 8] >> shift) & 1) out[row * outStride + i / 8] |= uint8_t(0x80 >> (i % 8));
    }
  }
  return out;
}

} // namespace

void *vtDlm_copyTightImage(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels,
                           bool *outOfMemory) {
  *outOfMemory = false;
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || !pixels || width <= 0 || height <= 0) return nullptr;
  const OglPixelStoreModes &u = ogl->pixelStore.unpack;
  const auto *src = static_cast<const uint8_t *>(pixels);
  if (type == GL_BITMAP) return format == GL_COLOR_INDEX ? copyBitmap(width, height, u, src, outOfMemory) : nullptr;
  const int components = componentsOf(format), element = elementBytes(type);
  if (components == 0 || element == 0) return nullptr;
  const uint64_t group = uint64_t(components) * element;
  const uint64_t rowLength = u.rowLength > 0 ? uint64_t(u.rowLength) : uint64_t(width);
  const uint64_t rowBytes = rowLength * group;
  // Rows are padded only when an element is smaller than the alignment. Three GL_RGB unsigned
  // bytes pixels take 9 bytes, so at alignment 4 the stride is 12.
  const uint64_t stride = element < u.alignment ? alignUp(rowBytes, u.alignment) : rowBytes;
  const uint64_t outRow = uint64_t(width) * group;
  auto *out = static_cast<uint8_t *>(allocCopy(outRow * uint64_t(height), outOfMemory));
  if (!out) return nullptr;
  for (uint64_t row = 0; row < uint64_t(height); ++row) {
    // Skipped rows count in padded source strides, skipped pixels in whole pixel groups.
    const uint8_t *line = src + (row + uint64_t(u.skipRows)) * stride + uint64_t(u.skipPixels) * group;
    uint8_t *dest = out + row * outRow;
    std::memcpy(dest, line, size_t(outRow));
    // Swapping works on the copy, leaving the client's image unchanged. A 4-byte element exchanges
    // bytes 0 and 3, then 1 and 2.
    if (u.swapBytes && element > 1)
      for (uint64_t at = 0; at < outRow; at += uint64_t(element))
        for (int k = 0; k < element / 2; ++k) std::swap(dest[at + k], dest[at + element - 1 - k]);
  }
  return out;
}

// Tight copies of client images under the calling context's unpack modes.
#include "dlm_pixels.h"

#include "glob_process.h"
#include "image_layout.h"
#include "ogl_context.h"
#include "ogl/ogl_textures.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr std::array<uint8_t, 256> makeReversed() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i)
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) table[i] |= uint8_t(0x80 >> b);
  return table;
}
constexpr std::array<uint8_t, 256> kReversed = makeReversed();

// The byte with its top k bits set.
constexpr uint8_t high(int k) { return uint8_t(0xFF00 >> k); }

OglPixelStoreModes unpackModes() {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (record && record->oglContext) return record->oglContext->pixelStore.unpack;
  return {0, 0, 0, 0, 0, 1, 0, 0};
}

} // namespace

uint32_t vtDlm_pixelTypeSize(GLenum type) {
  const int32_t bytes = vtPixels_typeBytes(type);
  return bytes ? uint32_t(bytes) : 4;
}

int32_t vtDlm_formatComponents(GLenum format) {
  const int32_t components = vtPixels_formatComponents(format);
  return components ? components : 1;
}

int64_t vtDlm_imageSize(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type) {
  const int64_t components = vtDlm_formatComponents(format);
  // A bitmap row is rounded up to whole bytes, so a 10 x 3 bitmap of color indexes takes 6 bytes.
  const int64_t first = type == GL_BITMAP ? (int64_t(width) + 7) / 8 : int64_t(vtDlm_pixelTypeSize(type)) * width;
  int64_t bytes = first;
  // Each product is checked; an overflow saturates to INT64_MAX instead of wrapping to a small
  // size that a copy would overrun.
  for (int64_t factor : {components, int64_t(height), int64_t(depth)})
    if (__builtin_mul_overflow(bytes, factor, &bytes)) return INT64_MAX;
  return bytes;
}

// The destination needs room for vtDlm_imageSize bytes. Skips, row length and alignment shape the
// reads, while the writes are back to back.
void vtDlm_unpackImage(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                       const void *source, void *destination, bool volume) {
  if (width <= 0 || height <= 0 || depth <= 0) return;
  const OglPixelStoreModes u = unpackModes();
  const int64_t components = vtDlm_formatComponents(format);
  const uint64_t rowPixels = uint64_t(vtPixels_rowPixels(u.rowLength, width));
  const int64_t imageRows = volume && u.imageHeight > 0 ? u.imageHeight : height;
  const int64_t skipImages = volume ? u.skipImages : 0;
  const auto *src = static_cast<const uint8_t *>(source);
  auto *out = static_cast<uint8_t *>(destination);

  if (type == GL_BITMAP) {
    const int64_t rowBytes = int64_t(vtPixels_rowBytes(rowPixels, uint64_t(components), true, u.alignment));
    const int64_t imageBytes = rowBytes * imageRows;
    const PixelImageStart start =
        vtPixels_imageStart(uint64_t(rowBytes), uint64_t(u.skipRows), uint64_t(u.skipPixels), uint64_t(components), true);
    const int shift = int(start.firstBit);
    const uint8_t *first = src + start.skipBytes + skipImages * imageBytes;
    // Brings both bit orders to high bit first, which the shifts below assume.
    auto read = [&](const uint8_t *p) { return u.lsbFirst ? kReversed[*p] : *p; };
    for (int64_t image = 0; image < depth; ++image) {
      for (int64_t row = 0; row < height; ++row) {
        const uint8_t *p = first + image * imageBytes + row * rowBytes;
        // Bits beyond the row's end are cleared in its last byte: a row of 10 bits has 2 left
        // there and is masked with 0xC0.
        for (int64_t bits = int64_t(width) * components; bits > 0; bits -= 8, ++p) {
          uint8_t value = read(p);
          // Pixels starting inside a byte are pieced together from two. At shift 3 the low 5 bits
          // of the first byte move up by 3 and the top 3 bits of the next fill the gap.
          if (shift > 0) {
            value = uint8_t((value & (0xFF >> shift)) << shift);
            // With no more than 8 - shift bits left the next byte is not needed, and reading it
            // could run past the end of the client's image.
            if (bits > 8 - shift) value |= uint8_t((read(p + 1) & high(shift)) >> (8 - shift));
          }
          *out++ = bits < 8 ? uint8_t(value & high(int(bits))) : value;
        }
      }
    }
    return;
  }

  const int64_t size = vtDlm_pixelTypeSize(type);
  const bool swap = u.swapBytes && size > 1;
  const int64_t rowBytes = int64_t(vtPixels_rowBytes(rowPixels, uint64_t(size * components), false, u.alignment));
  const int64_t imageBytes = rowBytes * imageRows;
  // Three GL_RGB pixels of GL_UNSIGNED_BYTE take 9 bytes here, though at alignment 4 with no row
  // length set their source rows lie 12 bytes apart.
  const int64_t tightRow = int64_t(width) * components * size;
  const uint8_t *first = src +
                         vtPixels_imageStart(uint64_t(rowBytes), uint64_t(u.skipRows), uint64_t(u.skipPixels),
                                             uint64_t(size * components), false)
                             .skipBytes +
                         skipImages * imageBytes;
  for (int64_t image = 0; image < depth; ++image) {
    for (int64_t row = 0; row < height; ++row, out += tightRow) {
      std::memcpy(out, first + image * imageBytes + row * rowBytes, size_t(tightRow));
      // Swapped in the copy, so the client's memory stays as it is; a 4-byte value trades byte 0
      // with 3 and 1 with 2.
      if (swap)
        for (int64_t at = 0; at < tightRow; at += size)
          for (int64_t k = 0; k < size / 2; ++k) std::swap(out[at + k], out[at + size - 1 - k]);
    }
  }
}

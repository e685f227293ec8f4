// How a client image lies in memory: the components and bytes of a pixel of
// a GL format and type, and, under the pixel-store modes, the bytes from one
// row to the next and from the image's address to its first pixel. Every
// reader and writer of client images in both modules and the list compiler
// take these rules from here; they are inline because the pixel paths ask
// them per image on their hot set-up paths.
#pragma once

#include <GL/gl.h>
#include <cstdint>

// Components of one pixel of a client format, 0 for a format no client
// image has.
constexpr int32_t vtPixels_formatComponents(uint32_t format) {
  switch (format) {
  case GL_COLOR_INDEX:
  case GL_STENCIL_INDEX:
  case GL_DEPTH_COMPONENT:
  case GL_RED:
  case GL_GREEN:
  case GL_BLUE:
  case GL_ALPHA:
  case GL_LUMINANCE: return 1;
  case GL_LUMINANCE_ALPHA: return 2;
  case GL_RGB:
  case GL_BGR_EXT: return 3;
  case GL_RGBA:
  case GL_BGRA_EXT: return 4;
  default: return 0;
  }
}

// Bytes of one component of a client type, 0 for GL_BITMAP (eight pixels a
// byte) and for a type no client image has.
constexpr int32_t vtPixels_typeBytes(uint32_t type) {
  switch (type) {
  case GL_BYTE:
  case GL_UNSIGNED_BYTE: return 1;
  case GL_SHORT:
  case GL_UNSIGNED_SHORT: return 2;
  case GL_INT:
  case GL_UNSIGNED_INT:
  case GL_FLOAT: return 4;
  default: return 0;
  }
}

// The pixels of one row: the row-length mode, or the image's width when
// that is 0.
constexpr int64_t vtPixels_rowPixels(int64_t rowLength, int64_t width) { return rowLength > 0 ? rowLength : width; }

// Bytes from one row to the next: rowPixels pixels of pixelSize bytes (of
// pixelSize bits in a bitmap, whose rows are whole bytes), rounded up to the
// alignment (0 or less counts as 1). Unsigned, so that outside input that
// overflows wraps instead of being undefined; callers range-check the result.
constexpr uint64_t vtPixels_rowBytes(uint64_t rowPixels, uint64_t pixelSize, bool bitmap, int64_t alignment) {
  uint64_t bytes = rowPixels * pixelSize;
  if (bitmap) bytes = (bytes + 7) / 8;
  const uint64_t a = alignment > 0 ? uint64_t(alignment) : 1;
  return (bytes + a - 1) / a * a;
}

// Where the first pixel lies: skipRows rows and skipPixels pixels in. A
// bitmap's first pixel starts firstBit bits into that byte (0 the first bit
// the bit order reads).
struct PixelImageStart {
  uint64_t skipBytes;
  uint32_t firstBit;
};
constexpr PixelImageStart vtPixels_imageStart(uint64_t rowBytes, uint64_t skipRows, uint64_t skipPixels,
                                              uint64_t pixelSize, bool bitmap) {
  const uint64_t skipped = skipPixels * pixelSize;
  return bitmap ? PixelImageStart{skipRows * rowBytes + skipped / 8, uint32_t(skipped % 8)}
                : PixelImageStart{skipRows * rowBytes + skipped, 0};
}

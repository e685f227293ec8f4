#include "png_writer.h"

#include <png.h>

#include <cstdio>

namespace {

// Rows of three bytes a pixel, red first, as libpng's RGB format takes them.
std::vector<uint8_t> rgbBytes(uint32_t width, uint32_t height, const uint32_t *pixels) {
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(width) * height * 3);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    bytes.push_back(uint8_t(pixels[i] >> 16));
    bytes.push_back(uint8_t(pixels[i] >> 8));
    bytes.push_back(uint8_t(pixels[i]));
  }
  return bytes;
}

} // namespace

std::vector<uint8_t> png_encodeRgb(uint32_t width, uint32_t height, const uint32_t *pixels) {
  // PNG sizes stay below 2^31, and a row's bytes must fit libpng's stride.
  if (width == 0 || height == 0 || !pixels || width > 0x7FFFFFFFu / 3 || height > 0x7FFFFFFFu ||
      uint64_t(width) * 3u * height > (uint64_t(1) << 31))
    return {};
  const std::vector<uint8_t> rgb = rgbBytes(width, height, pixels);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  out.resize(size);
  return out;
}

bool png_writeRgbFile(const char *path, uint32_t width, uint32_t height, const uint32_t *pixels) {
  const std::vector<uint8_t> bytes = png_encodeRgb(width, height, pixels);
  if (bytes.empty()) return false;
  FILE *file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

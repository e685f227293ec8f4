// The demo's PNG images: 8-bit RGB files written through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A PNG file of width x height pixels given as 0x00RRGGBB words, row by row
// from the top. Empty when a size is 0, pixels is null or the image would
// not fit a PNG.
std::vector<uint8_t> png_encodeRgb(uint32_t width, uint32_t height, const uint32_t *pixels);

// Writes png_encodeRgb's result to path; false when nothing could be written.
bool png_writeRgbFile(const char *path, uint32_t width, uint32_t height, const uint32_t *pixels);

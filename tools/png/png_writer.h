// A small PNG encoder of our own: 8-bit RGB images, zlib data made of stored
// (uncompressed) deflate blocks, with its own CRC-32 and Adler-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// CRC-32 as PNG chunks use it (reflected polynomial 0xEDB88320); pass the
// result of an earlier call as `crc` to continue over more bytes.
uint32_t png_crc32(const uint8_t *data, size_t size, uint32_t crc = 0);
// Adler-32 as the zlib stream ends with it; `adler` continues a sum (1 starts).
uint32_t png_adler32(const uint8_t *data, size_t size, uint32_t adler = 1);

// The zlib stream of stored deflate blocks (at most 65535 bytes each) over
// data, as PNG's IDAT chunks carry it.
std::vector<uint8_t> png_storedZlib(const uint8_t *data, size_t size);

// A PNG file of width x height pixels given as 0x00RRGGBB words, row by row
// from the top. Empty when a size is 0 or the image would not fit a PNG.
std::vector<uint8_t> png_encodeRgb(uint32_t width, uint32_t height, const uint32_t *pixels);

// Writes png_encodeRgb's result to path; false when nothing could be written.
bool png_writeRgbFile(const char *path, uint32_t width, uint32_t height, const uint32_t *pixels);

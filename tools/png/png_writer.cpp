#include "png_writer.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

constexpr size_t kStoredBlockMax = 65535;
constexpr uint32_t kAdlerModulus = 65521;

void putBigEndian(std::vector<uint8_t> &out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// length, type, data, CRC over type and data.
void putChunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
  putBigEndian(out, uint32_t(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian(out, png_crc32(out.data() + typeAt, out.size() - typeAt));
}

} // namespace

uint32_t png_crc32(const uint8_t *data, size_t size, uint32_t crc) {
  uint32_t c = ~crc;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t png_adler32(const uint8_t *data, size_t size, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (size > 0) {
    // 5552 bytes is the most that cannot overflow 32 bits before the modulus.
    size_t run = size < 5552 ? size : 5552;
    size -= run;
    while (run--) {
      a += *data++;
      b += a;
    }
    a %= kAdlerModulus;
    b %= kAdlerModulus;
  }
  return b << 16 | a;
}

std::vector<uint8_t> png_storedZlib(const uint8_t *data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + size / kStoredBlockMax * 5 + 11);
  out.push_back(0x78); // deflate, 32 KB window
  out.push_back(0x01); // no dictionary, fastest; (0x78 << 8 | 0x01) % 31 == 0
  size_t done = 0;
  do {
    const size_t n = size - done < kStoredBlockMax ? size - done : kStoredBlockMax;
    const bool last = done + n == size;
    out.push_back(last ? 1 : 0); // BFINAL, BTYPE 00, padded to the byte
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(~n));
    out.push_back(uint8_t(~n >> 8));
    out.insert(out.end(), data + done, data + done + n);
    done += n;
  } while (done < size);
  putBigEndian(out, png_adler32(data, size));
  return out;
}

std::vector<uint8_t> png_encodeRgb(uint32_t width, uint32_t height, const uint32_t *pixels) {
  // Rows of a filter byte and three bytes a pixel; PNG sizes stay below 2^31.
  if (width == 0 || height == 0 || !pixels || width > 0x7FFFFFFFu / 3 - 1 || height > 0x7FFFFFFFu ||
      uint64_t(width * 3u + 1u) * height > (uint64_t(1) << 31))
    return {};
  std::vector<uint8_t> raw;
  raw.reserve(size_t(width * 3u + 1u) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0); // filter: none
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
    }
  }
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  putBigEndian(header, width);
  putBigEndian(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, truecolour, deflate, no filter set, no interlace
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", png_storedZlib(raw.data(), raw.size()));
  putChunk(out, "IEND", {});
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

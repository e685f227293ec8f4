// A window's image as the monitor shows it (0x00RRGGBB row by row) and the
// comparison rules of the image tests: a per-channel slack, and primitive
// edges, where two ways of drawing may cover a pixel differently.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

struct WindowImage {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

inline int imageChannel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Every channel of a within slack of b's.
inline bool imageClose(uint32_t a, uint32_t b, int slack) {
  for (int shift : {0, 8, 16})
    if (std::abs(imageChannel(a, shift) - imageChannel(b, shift)) > slack) return false;
  return true;
}

// True when the pixel's 3x3 neighbourhood (clipped to the image) holds more
// than one colour.
inline bool imageOnEdge(const WindowImage &image, uint32_t x, uint32_t y) {
  const uint32_t centre = image.at(x, y);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = int(x) + dx, ny = int(y) + dy;
      if (nx < 0 || ny < 0 || nx >= int(image.width) || ny >= int(image.height)) continue;
      if (image.at(uint32_t(nx), uint32_t(ny)) != centre) return true;
    }
  return false;
}

// Sampling texture memory: the level of detail, the choice of levels, the
// wraps and the nearest and linear filters of one, two and three
// dimensions. Coordinates keep OpenGL's bounds: GL_CLAMP [0, 1] (linear
// filtering then blends with the border), GL_CLAMP_TO_EDGE
// [1/(2n), 1 - 1/(2n)], GL_CLAMP_TO_BORDER [-1/(2n), 1 + 1/(2n)].
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board_texture_unit.h"

namespace {

// One axis of a filter: up to two texel indices and the weight of the
// second.
struct Taps {
  int32_t i0, i1;
  double weight;
};

int32_t repeat(int64_t i, uint32_t n) {
  const int64_t m = int64_t(n);
  return int32_t(((i % m) + m) % m);
}

double clampTo(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// The coordinate bounds of a wrap on a level of n texels.
void bounds(uint32_t wrap, uint32_t n, double *lo, double *hi) {
  const double half = 0.5 / double(n);
  *lo = wrap == BOARD_WRAP_CLAMP_TO_EDGE ? half : wrap == BOARD_WRAP_CLAMP_TO_BORDER ? -half : 0.0;
  *hi = 1.0 - *lo;
}

Taps nearest(uint32_t wrap, double s, uint32_t n) {
  if (wrap == BOARD_WRAP_CLAMP || wrap == BOARD_WRAP_CLAMP_TO_EDGE || wrap == BOARD_WRAP_CLAMP_TO_BORDER) {
    double lo, hi;
    bounds(wrap, n, &lo, &hi);
    const int64_t i = int64_t(std::floor(clampTo(s, lo, hi) * n));
    // The upper bound itself falls in the last texel (or the border's).
    const int64_t last = wrap == BOARD_WRAP_CLAMP_TO_BORDER ? int64_t(n) : int64_t(n) - 1;
    const int32_t k = int32_t(std::clamp<int64_t>(i, wrap == BOARD_WRAP_CLAMP_TO_BORDER ? -1 : 0, last));
    return {k, k, 0.0};
  }
  const int32_t k = repeat(int64_t(std::floor(s * n)), n);
  return {k, k, 0.0};
}

Taps linear(uint32_t wrap, double s, uint32_t n) {
  if (wrap == BOARD_WRAP_CLAMP || wrap == BOARD_WRAP_CLAMP_TO_EDGE || wrap == BOARD_WRAP_CLAMP_TO_BORDER) {
    double lo, hi;
    bounds(wrap, n, &lo, &hi);
    const double u = clampTo(s, lo, hi) * n - 0.5;
    const double f = std::floor(u);
    const int64_t i0 = int64_t(f);
    // At the upper bound the second tap has weight 0; keep it in range.
    const int64_t top = wrap == BOARD_WRAP_CLAMP_TO_EDGE ? int64_t(n) - 1 : int64_t(n);
    return {int32_t(i0), int32_t(std::min(i0 + 1, top)), u - f};
  }
  const double u = s * n - 0.5;
  const double f = std::floor(u);
  return {repeat(int64_t(f), n), repeat(int64_t(f) + 1, n), u - f};
}

double component(const uint8_t *texel, uint32_t k, uint32_t bytes) {
  if (bytes == 1) return texel[k] / 255.0;
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, texel + 2 * k, 2);
    return v / 65535.0;
  }
  uint32_t v;
  std::memcpy(&v, texel + 4 * k, 4);
  return v / 4294967295.0;
}

// A texel as red, green, blue, alpha by the unit's layout.
void decode(const BoardTextureUnit &u, const uint8_t *texel, double out[4]) {
  const uint32_t b = u.componentBytes;
  const double c0 = component(texel, 0, b);
  switch (u.layout) {
  case BOARD_TEXELS_ALPHA: out[0] = out[1] = out[2] = 0.0, out[3] = c0; break;
  case BOARD_TEXELS_LUMINANCE: out[0] = out[1] = out[2] = c0, out[3] = 1.0; break;
  case BOARD_TEXELS_LUMINANCE_ALPHA: out[0] = out[1] = out[2] = c0, out[3] = component(texel, 1, b); break;
  case BOARD_TEXELS_RGB:
  case BOARD_TEXELS_RGBA:
    out[0] = c0, out[1] = component(texel, 1, b), out[2] = component(texel, 2, b);
    out[3] = u.layout == BOARD_TEXELS_RGBA ? component(texel, 3, b) : 1.0;
    break;
  default: out[0] = out[1] = out[2] = out[3] = c0; break; // intensity, depth
  }
}

// A depth texel D under comparison is 1 where it passes against the
// reference r, else 0: the operator puts D on its left (less-or-equal
// passes where D <= r, greater-or-equal where D >= r).
void compareDepth(const BoardTextureUnit &u, double r, double out[4]) {
  if (!u.compare) return;
  const double d = out[0];
  const double pass = (u.compareGequal ? d >= r : d <= r) ? 1.0 : 0.0;
  out[0] = out[1] = out[2] = out[3] = pass;
}

struct Level {
  uint32_t index;
  uint32_t size[3];
};

Level levelOf(const BoardTextureUnit &u, uint32_t index) {
  Level l{index, {}};
  for (int a = 0; a < 3; a++) l.size[a] = std::max(1u, u.size[a] >> index);
  return l;
}

// One texel of a level; outside the level without a border of its own the
// border colour.
void fetch(Board *b, const BoardTextureUnit &u, const Level &l, const int32_t at[3], double r, double out[4]) {
  const bool outside = at[0] < 0 || at[0] >= int32_t(l.size[0]) || at[1] < 0 || at[1] >= int32_t(l.size[1]) ||
                       at[2] < 0 || at[2] >= int32_t(l.size[2]);
  uint8_t texel[16] = {};
  if (outside && !u.border) {
    for (int c = 0; c < 4; c++) out[c] = u.borderColour[c];
  } else if (boardTextureTexel(b, u, l.index, at[0], at[1], at[2], texel)) {
    b->rasterizer.texelReads++;
    decode(u, texel, out);
  } else {
    for (int c = 0; c < 4; c++) out[c] = 0.0;
  }
  compareDepth(u, r, out);
}

// The nearest or linear filter on one level, over the unit's dimensions.
void filter(Board *b, const BoardTextureUnit &u, const Level &l, bool linearFilter, const float str[3],
            double out[4]) {
  Taps taps[3];
  for (uint32_t a = 0; a < 3; a++) {
    if (a >= u.dimension) taps[a] = {0, 0, 0.0};
    else taps[a] = linearFilter ? linear(u.wrap[a], str[a], l.size[a]) : nearest(u.wrap[a], str[a], l.size[a]);
  }
  for (int c = 0; c < 4; c++) out[c] = 0.0;
  for (int corner = 0; corner < 8; corner++) {
    double weight = 1.0;
    int32_t at[3];
    for (uint32_t a = 0; a < 3; a++) {
      const bool second = corner >> a & 1;
      weight *= second ? taps[a].weight : 1.0 - taps[a].weight;
      at[a] = second ? taps[a].i1 : taps[a].i0;
    }
    if (weight == 0.0) continue;
    double texel[4];
    fetch(b, u, l, at, str[2], texel);
    for (int c = 0; c < 4; c++) out[c] += weight * texel[c];
  }
}

} // namespace

double boardTextureLambda(const BoardTextureUnit &u, const float t[4], const float dx[4], const float dy[4]) {
  const double q = t[3] != 0.0f ? t[3] : 1.0;
  double rho = 0.0;
  for (const float *d : {dx, dy}) {
    double sum = 0.0;
    for (uint32_t a = 0; a < u.dimension; a++) {
      // The derivative of coordinate / q, in texels of level 0.
      const double v = (d[a] - t[a] / q * d[3]) / q * u.size[a];
      sum += v * v;
    }
    rho = std::max(rho, std::sqrt(sum));
  }
  return rho > 0.0 && std::isfinite(rho) ? std::log2(rho) : -INFINITY;
}

void boardTextureSample(Board *b, const BoardTextureUnit &u, const float str[3], double lambda, float out[4]) {
  const uint32_t top = u.levels - 1;
  const uint32_t min = u.minification;
  // With linear magnification and a nearest-level minification the switch
  // comes at lambda 0.5, so that the two meet without a jump.
  const double c = u.magLinear && (min == 2 || min == 3) ? 0.5 : 0.0;
  double result[4];
  if (!(lambda > c)) {
    filter(b, u, levelOf(u, 0), u.magLinear, str, result);
  } else if (min <= BOARD_MIN_LINEAR) {
    filter(b, u, levelOf(u, 0), min == BOARD_MIN_LINEAR, str, result);
  } else if (min == 2 || min == 3) {
    const double d = lambda <= 0.5 ? 0.0 : std::ceil(lambda + 0.5) - 1.0;
    filter(b, u, levelOf(u, uint32_t(std::min(d, double(top)))), min == 3, str, result);
  } else {
    const bool lin = min == 5;
    if (lambda >= top) {
      filter(b, u, levelOf(u, top), lin, str, result);
    } else {
      const double d = std::floor(lambda), f = lambda - d;
      double first[4], second[4];
      filter(b, u, levelOf(u, uint32_t(d)), lin, str, first);
      filter(b, u, levelOf(u, uint32_t(d) + 1), lin, str, second);
      for (int k = 0; k < 4; k++) result[k] = (1.0 - f) * first[k] + f * second[k];
    }
  }
  for (int k = 0; k < 4; k++) out[k] = float(result[k]);
}

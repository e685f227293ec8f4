// Points: a square of whole pixels of the point size, or with smoothing a
// disc whose edge pixels take their covered share as alpha (as the low index
// bits in a colour-index window).
#include <algorithm>
#include <bit>
#include <cmath>

#include "board_raster.h"
#include "board_raster_registers.h"

namespace {

constexpr float kLargestSize = 1600.0f; // the widest point or line the drivers send

} // namespace

// The size register as the hardware draws it: 1 to 1600 (NaN gives 1).
float boardRasterSize(Board *b, uint32_t address) {
  const float size = std::bit_cast<float>(boardRegister(b, address));
  return size >= 1.0f ? std::min(size, kLargestSize) : 1.0f;
}

void boardRasterPoint(Board *b, const BoardRasterContext &r, const BoardRasterVertex &v, int face, double zOffset) {
  double x, y;
  if (!boardRasterPlace(r, v, &x, &y)) return boardRasterDrop(b);
  const bool smooth = (r.primitiveControl & BOARD_STREAM_PRIMITIVE_CONTROL_POINT_SMOOTH_MASK) != 0;
  const float size = boardRasterSize(b, BOARD_REG_POINT_SIZE);
  const BoardRasterVertex *vs[1] = {&v};
  const double one[1] = {1.0};
  BoardFragment f;
  boardRasterMix(vs, one, 1, face, &f);
  f.z += zOffset;
  f.smoothed = smooth;
  // The square: an odd size centres on the pixel holding the point, an even
  // one on the pixel corner nearest to it.
  int32_t x0, y0, x1, y1;
  const double radius = size * 0.5;
  if (smooth) {
    x0 = int32_t(std::floor(x - radius - 0.5));
    y0 = int32_t(std::floor(y - radius - 0.5));
    x1 = int32_t(std::ceil(x + radius + 0.5));
    y1 = int32_t(std::ceil(y + radius + 0.5));
  } else {
    // Worked in window rows (y upward, as OpenGL states the rule), so a
    // point on a pixel boundary lands where OpenGL puts it.
    const int32_t s = std::max(1, int32_t(size + 0.5f));
    const double up = double(r.originY) + 1.0 - y; // window y of the point
    const int32_t low = (s & 1) ? int32_t(std::floor(up)) - (s - 1) / 2 : int32_t(std::floor(up + 0.5)) - s / 2;
    x0 = (s & 1) ? int32_t(std::floor(x)) - (s - 1) / 2 : int32_t(std::floor(x + 0.5)) - s / 2;
    x1 = x0 + s;
    y1 = r.originY - low + 1; // window rows low .. low + s - 1
    y0 = y1 - s;
  }
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  const float alpha = f.rgba[3];
  for (int32_t py = y0; py < y1; py++) {
    boardClipRow(r.pixel.clip, py, x0, x1, runs);
    for (const BoardRun &run : runs)
      for (int32_t px = run.x0; px < run.x1; px++) {
        if (smooth) {
          const double d = std::hypot(px + 0.5 - x, py + 0.5 - y);
          const double coverage = std::clamp(radius + 0.5 - d, 0.0, 1.0);
          if (coverage <= 0.0) continue;
          f.coverage = float(coverage);
        }
        f.rgba[3] = alpha;
        boardPixelFragment(b, r.pixel, px, py, f);
      }
  }
}

// The window's clip cut into runs: every operation loads the clip registers
// once, then asks for each row's runs, so fills, copies and fragments test
// the clip rectangles and the clip-mask plane once per row, not per pixel.
#include <algorithm>

#include "board_internal.h"

namespace {

enum : uint32_t {
  // Either bank's writes set these (board/register_banks.h).
  kClipRects = BOARD_REG_CLIP_RECTS,          // rectangle k: low corner at + 8k, high corner at + 8k + 4
  kClipEnables = BOARD_REG_CLIP_RECT_ENABLES, // bits 0-7 enable rectangle k, bit 16 + k makes it exclude
  kClipMaskTest = BOARD_REG_CLIP_ENABLE,
  kRectangles = 8,
};

// A clip rectangle's corners: x in the high half, y in the low, unsigned.
BoardRect rectangle(Board *b, uint32_t k) {
  uint32_t low = boardRegister(b, kClipRects + 8 * k), high = boardRegister(b, kClipRects + 8 * k + 4);
  return BoardRect{int32_t(low >> 16), int32_t(low & 0xFFFFu), int32_t(high >> 16), int32_t(high & 0xFFFFu)};
}

// Removes [x0, x1) from the sorted, disjoint runs.
void subtract(std::vector<BoardRun> &runs, int32_t x0, int32_t x1) {
  std::vector<BoardRun> kept;
  for (const BoardRun &r : runs) {
    if (x1 <= r.x0 || x0 >= r.x1) {
      kept.push_back(r);
      continue;
    }
    if (r.x0 < x0) kept.push_back(BoardRun{r.x0, x0});
    if (x1 < r.x1) kept.push_back(BoardRun{x1, r.x1});
  }
  runs.swap(kept);
}

// Splits the runs where the clip-mask row holds 0.
void applyMask(std::vector<BoardRun> &runs, const uint8_t *row) {
  std::vector<BoardRun> kept;
  for (const BoardRun &r : runs) {
    int32_t x = r.x0;
    while (x < r.x1) {
      while (x < r.x1 && row[x] == 0) x++;
      int32_t start = x;
      while (x < r.x1 && row[x] != 0) x++;
      if (x > start) kept.push_back(BoardRun{start, x});
    }
  }
  runs.swap(kept);
}

} // namespace

void boardClipperLoad(Board *b, BoardClipper *clip) {
  BoardRect bounds = boardClipRect(b);
  bounds.x0 = std::max(bounds.x0, 0);
  bounds.y0 = std::max(bounds.y0, 0);
  clip->bounds = bounds;
  clip->includeCount = clip->excludeCount = 0;
  uint32_t enables = boardRegister(b, kClipEnables);
  for (uint32_t k = 0; k < kRectangles; k++) {
    if (!(enables & (1u << k))) continue;
    if (enables & (0x10000u << k))
      clip->exclude[clip->excludeCount++] = rectangle(b, k);
    else
      clip->include[clip->includeCount++] = rectangle(b, k);
  }
  clip->rectangles = (enables & 0xFFu) != 0;
  clip->mask = (boardRegister(b, kClipMaskTest) & 1u) ? b->planes[BOARD_PLANE_CLIP_MASK] : nullptr;
}

size_t boardClipRow(const BoardClipper &clip, int32_t y, int32_t x0, int32_t x1, std::vector<BoardRun> &runs) {
  runs.clear();
  x0 = std::max(x0, clip.bounds.x0);
  x1 = std::min(x1, clip.bounds.x1);
  if (y < clip.bounds.y0 || y >= clip.bounds.y1 || x0 >= x1) return 0;
  if (clip.includeCount == 0) {
    runs.push_back(BoardRun{x0, x1});
  } else {
    for (uint32_t k = 0; k < clip.includeCount; k++) {
      const BoardRect &r = clip.include[k];
      if (y < r.y0 || y >= r.y1) continue;
      int32_t a = std::max(x0, r.x0), e = std::min(x1, r.x1);
      if (a < e) runs.push_back(BoardRun{a, e});
    }
    // Sort and merge overlapping inclusive rectangles.
    std::sort(runs.begin(), runs.end(), [](const BoardRun &p, const BoardRun &q) { return p.x0 < q.x0; });
    size_t n = 0;
    for (const BoardRun &r : runs) {
      if (n && r.x0 <= runs[n - 1].x1)
        runs[n - 1].x1 = std::max(runs[n - 1].x1, r.x1);
      else
        runs[n++] = r;
    }
    runs.resize(n);
  }
  for (uint32_t k = 0; k < clip.excludeCount && !runs.empty(); k++) {
    const BoardRect &r = clip.exclude[k];
    if (y >= r.y0 && y < r.y1) subtract(runs, r.x0, r.x1);
  }
  if (clip.mask && !runs.empty()) applyMask(runs, clip.mask + size_t(y) * BOARD_FRAME_WIDTH);
  return runs.size();
}

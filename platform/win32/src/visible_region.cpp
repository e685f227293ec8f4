// Rectangle arithmetic for visible regions: y-x bands.
#include "window_system.h"

#include <algorithm>
#include <utility>

namespace win32_detail {

namespace {

bool isEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

using Spans = std::vector<std::pair<LONG, LONG>>; // [left, right) pairs, in order

void subtractSpan(Spans &spans, LONG left, LONG right) {
  Spans kept;
  for (auto [l, r] : spans) {
    if (right <= l || left >= r) {
      kept.push_back({l, r});
      continue;
    }
    if (l < left)
      kept.push_back({l, left});
    if (right < r)
      kept.push_back({right, r});
  }
  spans = std::move(kept);
}

} // namespace

std::vector<RECT> subtractRectangles(const RECT &base, const std::vector<RECT> &covers) {
  std::vector<RECT> result;
  if (isEmpty(base))
    return result;
  // Every cover edge inside base starts a new band, so within a band each
  // cover either spans it fully or misses it.
  std::vector<LONG> edges{base.top, base.bottom};
  for (const RECT &c : covers) {
    if (isEmpty(c))
      continue;
    for (LONG y : {c.top, c.bottom})
      if (y > base.top && y < base.bottom)
        edges.push_back(y);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  Spans previous;
  size_t previousStart = 0; // index in result of the previous band's first rectangle
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    LONG top = edges[i], bottom = edges[i + 1];
    Spans spans{{base.left, base.right}};
    for (const RECT &c : covers)
      if (!isEmpty(c) && c.top <= top && c.bottom >= bottom)
        subtractSpan(spans, c.left, c.right);
    bool continues =
        !spans.empty() && spans == previous && result.size() > previousStart && result.back().bottom == top;
    if (continues) {
      for (size_t k = previousStart; k < result.size(); ++k)
        result[k].bottom = bottom;
      continue;
    }
    previousStart = result.size();
    for (auto [l, r] : spans)
      result.push_back({l, top, r, bottom});
    previous = std::move(spans);
  }
  return result;
}

} // namespace win32_detail

#include "region.h"

#include <algorithm>
#include <utility>

namespace eng {

namespace {

using Spans = std::vector<std::pair<LONG, LONG>>; // [left, right), in order, apart

// The tops and bottoms of the rectangles of r, added to edges.
void addEdges(const Region &r, std::vector<LONG> &edges) {
  for (const RECTL &x : r)
    if (!rectEmpty(x)) {
      edges.push_back(x.top);
      edges.push_back(x.bottom);
    }
}

// The columns r covers in the rows [top, bottom), which no edge of r cuts:
// every rectangle either spans the rows or misses them. Overlapping and
// touching rectangles give one span.
Spans spansOf(const Region &r, LONG top, LONG bottom) {
  Spans raw;
  for (const RECTL &x : r)
    if (!rectEmpty(x) && x.top <= top && x.bottom >= bottom)
      raw.push_back({x.left, x.right});
  std::sort(raw.begin(), raw.end());
  Spans out;
  for (const auto &s : raw) {
    if (!out.empty() && s.first <= out.back().second)
      out.back().second = std::max(out.back().second, s.second);
    else
      out.push_back(s);
  }
  return out;
}

// The columns of a outside b.
Spans spansLess(const Spans &a, const Spans &b) {
  Spans out;
  size_t j = 0;
  for (auto [left, right] : a) {
    while (j < b.size() && b[j].second <= left)
      ++j;
    for (size_t k = j; k < b.size() && b[k].first < right; ++k) {
      if (b[k].first > left)
        out.push_back({left, b[k].first});
      left = std::max(left, b[k].second);
    }
    if (left < right)
      out.push_back({left, right});
  }
  return out;
}

// The region in y-x bands whose rows between two neighbouring edges hold
// spansIn(top, bottom): a band where two neighbours hold the same spans.
template <typename SpansIn> Region bands(std::vector<LONG> edges, SpansIn spansIn) {
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  Region out;
  Spans previous;
  size_t previousStart = 0; // index in out of the previous band's first rectangle
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const LONG top = edges[i], bottom = edges[i + 1];
    Spans spans = spansIn(top, bottom);
    if (!spans.empty() && spans == previous && out.back().bottom == top) {
      for (size_t k = previousStart; k < out.size(); ++k)
        out[k].bottom = bottom;
      continue;
    }
    previousStart = out.size();
    for (auto [left, right] : spans)
      out.push_back(RECTL{left, top, right, bottom});
    previous = std::move(spans);
  }
  return out;
}

} // namespace

RECTL rectIntersect(const RECTL &a, const RECTL &b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (rectEmpty(r))
    return RECTL{0, 0, 0, 0};
  return r;
}

Region regionBanded(const Region &r) {
  std::vector<LONG> edges;
  addEdges(r, edges);
  return bands(std::move(edges), [&](LONG top, LONG bottom) { return spansOf(r, top, bottom); });
}

Region regionSubtract(const Region &a, const Region &b) {
  std::vector<LONG> edges;
  addEdges(a, edges);
  addEdges(b, edges);
  return bands(std::move(edges),
               [&](LONG top, LONG bottom) { return spansLess(spansOf(a, top, bottom), spansOf(b, top, bottom)); });
}

Region regionIntersect(const Region &a, const RECTL &limit) {
  Region cut;
  for (const RECTL &r : a) {
    RECTL x = rectIntersect(r, limit);
    if (!rectEmpty(x))
      cut.push_back(x);
  }
  return regionBanded(cut);
}

bool regionEmpty(const Region &r) {
  return std::all_of(r.begin(), r.end(), [](const RECTL &x) { return rectEmpty(x); });
}

bool regionEqual(const Region &a, const Region &b) {
  return regionEmpty(regionSubtract(a, b)) && regionEmpty(regionSubtract(b, a));
}

RECTL regionBounds(const Region &r) {
  RECTL bounds{0, 0, 0, 0};
  bool first = true;
  for (const RECTL &x : r) {
    if (rectEmpty(x))
      continue;
    if (first) {
      bounds = x;
      first = false;
      continue;
    }
    bounds.left = std::min(bounds.left, x.left);
    bounds.top = std::min(bounds.top, x.top);
    bounds.right = std::max(bounds.right, x.right);
    bounds.bottom = std::max(bounds.bottom, x.bottom);
  }
  return bounds;
}

Region regionOrdered(const Region &r, ULONG direction) {
  if (direction > CD_LEFTUP)
    return r;
  const bool leftwards = (direction & CD_LEFTWARDS) != 0;
  const bool upwards = (direction & CD_UPWARDS) != 0;
  // The bands: runs of rectangles with one top.
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < r.size();) {
    size_t end = i;
    while (end < r.size() && r[end].top == r[i].top)
      ++end;
    runs.push_back({i, end});
    i = end;
  }
  if (upwards)
    std::reverse(runs.begin(), runs.end());
  Region out;
  out.reserve(r.size());
  for (auto [begin, end] : runs) {
    if (leftwards)
      out.insert(out.end(), r.rbegin() + std::ptrdiff_t(r.size() - end), r.rbegin() + std::ptrdiff_t(r.size() - begin));
    else
      out.insert(out.end(), r.begin() + std::ptrdiff_t(begin), r.begin() + std::ptrdiff_t(end));
  }
  return out;
}

} // namespace eng

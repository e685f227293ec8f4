#include "region.h"

#include <algorithm>

namespace eng {

RECTL rectIntersect(const RECTL &a, const RECTL &b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (rectEmpty(r))
    return RECTL{0, 0, 0, 0};
  return r;
}

// Pieces of a outside b: a band above, the parts left and right beside b,
// a band below.
static void subtractRect(const RECTL &a, const RECTL &b, Region &out) {
  RECTL overlap = rectIntersect(a, b);
  if (rectEmpty(overlap)) {
    out.push_back(a);
    return;
  }
  if (a.top < overlap.top)
    out.push_back(RECTL{a.left, a.top, a.right, overlap.top});
  if (a.left < overlap.left)
    out.push_back(RECTL{a.left, overlap.top, overlap.left, overlap.bottom});
  if (overlap.right < a.right)
    out.push_back(RECTL{overlap.right, overlap.top, a.right, overlap.bottom});
  if (overlap.bottom < a.bottom)
    out.push_back(RECTL{a.left, overlap.bottom, a.right, a.bottom});
}

Region regionSubtract(const Region &a, const Region &b) {
  Region current;
  for (const RECTL &r : a)
    if (!rectEmpty(r))
      current.push_back(r);
  for (const RECTL &cut : b) {
    if (rectEmpty(cut))
      continue;
    Region next;
    for (const RECTL &r : current)
      subtractRect(r, cut, next);
    current.swap(next);
  }
  return current;
}

Region regionIntersect(const Region &a, const RECTL &limit) {
  Region out;
  for (const RECTL &r : a) {
    RECTL x = rectIntersect(r, limit);
    if (!rectEmpty(x))
      out.push_back(x);
  }
  return out;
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
  Region out = r;
  if (direction > CD_LEFTUP)
    return out;
  bool leftwards = (direction & CD_LEFTWARDS) != 0;
  bool upwards = (direction & CD_UPWARDS) != 0;
  std::stable_sort(out.begin(), out.end(), [=](const RECTL &a, const RECTL &b) {
    if (a.top != b.top)
      return upwards ? a.top > b.top : a.top < b.top;
    return leftwards ? a.left > b.left : a.left < b.left;
  });
  return out;
}

} // namespace eng

// Regions as lists of non-overlapping rectangles (right and bottom
// exclusive): what window objects and clip objects hold.
#pragma once

#include <vector>

#include "engine/ddi.h"

namespace eng {

typedef std::vector<RECTL> Region;

inline bool rectEmpty(const RECTL &r) { return r.left >= r.right || r.top >= r.bottom; }
// The common part of a and b (empty when they do not meet).
RECTL rectIntersect(const RECTL &a, const RECTL &b);
// a less b.
Region regionSubtract(const Region &a, const Region &b);
Region regionIntersect(const Region &a, const RECTL &limit);
bool regionEmpty(const Region &r);
// The same set of pixels.
bool regionEqual(const Region &a, const Region &b);
// The bounding rectangle ({0,0,0,0} for an empty region).
RECTL regionBounds(const Region &r);
// Sorted for enumeration in direction CD_* (CD_ANY keeps the order).
Region regionOrdered(const Region &r, ULONG direction);

} // namespace eng

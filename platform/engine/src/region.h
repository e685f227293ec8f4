// Regions as lists of rectangles (right and bottom exclusive) in y-x bands:
// what window objects and clip objects hold. A band is a run of rectangles
// with the same top and bottom, left to right and apart from each other;
// bands come top to bottom, and two that touch differ in their columns (else
// they are one). An overlapping copy walked band by band, in the band order
// and the order within bands its direction asks for, never reads a pixel an
// earlier rectangle of the walk wrote.
#pragma once

#include <vector>

#include "engine/ddi.h"

namespace eng {

typedef std::vector<RECTL> Region;

inline bool rectEmpty(const RECTL &r) { return r.left >= r.right || r.top >= r.bottom; }
// The common part of a and b (empty when they do not meet).
RECTL rectIntersect(const RECTL &a, const RECTL &b);
// The pixels of any rectangles (overlapping, touching, in any order) as a
// banded region.
Region regionBanded(const Region &r);
// a less b, banded.
Region regionSubtract(const Region &a, const Region &b);
// The part of a inside limit, banded.
Region regionIntersect(const Region &a, const RECTL &limit);
bool regionEmpty(const Region &r);
// The same set of pixels.
bool regionEqual(const Region &a, const Region &b);
// The bounding rectangle ({0,0,0,0} for an empty region).
RECTL regionBounds(const Region &r);
// The banded region r in the order of direction CD_*: its bands top to
// bottom (bottom to top for CD_UPWARDS), each left to right (right to left
// for CD_LEFTWARDS). CD_ANY keeps the order.
Region regionOrdered(const Region &r, ULONG direction);

} // namespace eng

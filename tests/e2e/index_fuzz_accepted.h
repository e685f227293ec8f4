// What the colour-index program comparison keeps its programs clear of.
// The configurations are compared with each other, not with a reference, so
// a difference between them is a fault unless GL 1.1 leaves the result to
// the renderer; each such case is a row here, and the generator avoids it.
#pragma once

namespace fuzz {

enum class IndexOpen {
  // Vertex, lit and fogged indexes stay within the buffer's 8 bits, but for
  // rectangles of one index at one depth.
  IndexesWithinTheBuffer,
  // Dithering is off.
  DitheringOff,
  // Quads, quad strips and polygons take values affine in position.
  AffinePolygonValues,
  // Linear fog's factor stays within [0, 1] over the depths drawn.
  LinearFogUnclamped,
  // Exponential fog meets only primitives at one eye depth.
  ExponentialFogAtOneDepth,
  // No negative index shift and no negative index enters a draw's
  // transfer; a read's own takes them where the result is defined.
  WholeTransferredIndexes,
  // A line's or point's fragments may lie a pixel apart; no copy moves
  // them away from the line.
  LineFragmentsAPixelApart,
};

struct IndexOpenCase {
  IndexOpen id;
  const char *name;
  const char *rule;
};

extern const IndexOpenCase kIndexOpenCases[];
extern const int kIndexOpenCaseCount;

// PENDING: differences between configurations whose mending is under way
// on another branch. While a fault is listed here the generator keeps its
// programs clear of it (see where each is asked); the entry is removed,
// and the generator's avoidance with it, once the mend has landed.
enum class IndexPending {
  // Flat-shaded primitives under fog or lighting take interpolated
  // indexes in device-direct mode.
  FlatShadingUnderFog,
  // Indexes with a fraction are truncated on some paths, rounded on others
  // (lit and fogged indexes among them).
  IndexRounding,
};
bool pending(IndexPending fault);

} // namespace fuzz

/*
 * Holds the two records that decide what random colour-index programs may contain: a permanent
 * table of results GL leaves to the renderer, with the limits that keep programs clear of them,
 * and a temporary list of known differences. The table is descriptive text, while the list steers
 * generation through a lookup the generator makes as it chooses indexes, shading, lighting and
 * fog.
 */
#include "index_fuzz_accepted.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace fuzz {

// The limits are written out as text, so a change to the generator's constants must be repeated
// here. With a largest fog index of 96, vertex indexes stop at 255 - 96 = 159, and full fog (f =
// 0) gives at most 159 + 96 = 255. The eye distances 1.2 and 2.8 are 2 - 0.8 and 2 + 0.8.
const IndexOpenCase kIndexOpenCases[] = {
    {IndexOpen::IndexesWithinTheBuffer, "indexes beyond the buffer's bits before interpolation",
     "GL masks a colour index to the buffer's bits only when it is written; an index beyond them at a vertex (or "
     "after lighting or fog) is interpolated and rounded as the renderer keeps it, so vertex indexes that straddle "
     "the wrap are open. Vertex indexes and the material's colour indexes lie within 0 .. 255 less the program's "
     "largest fog index, fog indexes within 0 .. 96, so I = i + (1 - f) i_f stays within 0 .. 255; only a "
     "rectangle of one index at one depth is fogged with any fog index (every fragment the same sum, masked)."},
    {IndexOpen::DitheringOff, "the rounding of a dithered index",
     "With GL_DITHER on GL lets the renderer pick either neighbouring index; with it off the index is the nearest "
     "integer. Every program disables dithering first."},
    {IndexOpen::AffinePolygonValues, "the interpolation over a polygon of more than three vertices",
     "GL defines smooth interpolation over a triangle; over a quad or polygon the renderer's decomposition decides "
     "the values unless they are affine in the window. Quads, quad strips and polygons are convex and planar, take "
     "indexes affine in position and one normal (lights are directional, so their lit index is one), and lie at one "
     "depth or a plane of depths."},
    {IndexOpen::LinearFogUnclamped, "linear fog clamped inside a primitive",
     "GL lets the renderer compute fog per vertex and interpolate, or per fragment; the two agree for linear fog "
     "under an orthographic view only where the factor needs no clamp to [0, 1]. The fog's start lies before the "
     "nearest eye distance drawn (1.2) and its end beyond the farthest (2.8)."},
    {IndexOpen::ExponentialFogAtOneDepth, "exponential fog across depths",
     "GL_EXP and GL_EXP2 are not linear in the eye distance, so fog interpolated from the vertices and fog computed "
     "per fragment differ inside a primitive whose depth varies. While an exponential mode is set, primitives lie at "
     "one depth, and lists of primitives whose depth varies are not called (nor compiled and executed)."},
    {IndexOpen::WholeTransferredIndexes, "a fraction or a negative index in the pixel transfer",
     "GL treats an index as fixed point with unspecified fraction bits: a negative GL_INDEX_SHIFT leaves a fraction "
     "whose fate is open where a map looks the index up, GL_FLOAT takes it or the frame buffer stores it, and how an "
     "image's negative index reaches the buffer is open too. Draws take an index shift of 0 .. 2 and an offset of "
     "0 .. 40, and image indexes are never negative (GL_BYTE and GL_SHORT data are positive). A read's own shift "
     "and offset (pushed around it) may be anything that leaves the result defined: any offset (a negative index "
     "is masked in two's complement to an integer type's bits and keeps its sign as GL_FLOAT), a negative shift "
     "only into an integer type with the maps off (the mask keeps the floor)."},
};
// The header declares the array without a bound, so std::size works only here, after the
// definition; other files need this count to walk the rows.
const int kIndexOpenCaseCount = int(std::size(kIndexOpenCases));

namespace {
// PENDING: remove each entry once its mend is on main.
constexpr std::array<IndexPending, 0> kPendingFaults{};
} // namespace

// Callers ask before making a random choice, so listing a fault may change the program a seed
// gives: IndexRounding, for one, drops the fractions from vertex indexes.
bool pending(IndexPending fault) {
  // With no entries begin equals end, so the answer is false and the generator holds nothing back.
  return std::find(std::begin(kPendingFaults), std::end(kPendingFaults), fault) != std::end(kPendingFaults);
}

} // namespace fuzz

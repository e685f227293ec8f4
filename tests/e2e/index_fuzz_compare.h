// Two configurations' plays of a colour-index program compared with each
// other away from an edge mask made from the configurations' own plays:
// the pixels whose index, depth or stencil changes when the whole image
// moves by an eighth of a pixel, or jumps under a half-pixel move further
// than a gradient can, widened by one pixel. Frames hold one index a pixel
// in colour (renderIndexes).
#pragma once

#include <string>
#include <vector>

#include "fuzz_compare.h"

namespace fuzz {

// A configuration's play of a program and its shifted plays (kEdgeShifts
// and kWideShifts; empty until the mask is needed). Each read of the window
// keeps the window as the read found it (renderIndexes).
struct IndexPlays {
  Frame frame;
  std::vector<Frame> shifted, shiftedWide;
};

// The differences between ours and theirs, away from the edge mask of the
// plays in masks (each configuration's whose shifted plays were made), one
// line each; empty when they agree.
std::vector<std::string> compareIndexes(const Program &program, const Frame &ours, const Frame &theirs,
                                        const std::vector<const IndexPlays *> &masks, const Target &target,
                                        Coverage *coverage = nullptr);

// The window as text, rows downward: '.' where ours and theirs agree, 'x'
// where their indexes differ, 'e' and 'E' the same on the edge mask; 's' and
// 'S' where the stencil values differ.
std::string indexPicture(const Frame &ours, const Frame &theirs, const std::vector<const IndexPlays *> &masks);

} // namespace fuzz

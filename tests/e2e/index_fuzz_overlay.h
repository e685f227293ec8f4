// Random valid colour-index programs for an overlay layer context (8 index
// bits, no depth or stencil buffer): clears, drawing, images, copies and
// reads of the overlay plane through the index mask, the logic op, the
// index shift, offset and map and the zoom. They keep clear of what GL
// leaves to the renderer (index_fuzz_accepted.h).
#pragma once

#include <cstdint>

#include "fuzz_program.h"

namespace fuzz {

Program generateOverlayIndexProgram(uint32_t seed);

} // namespace fuzz

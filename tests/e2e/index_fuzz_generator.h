// Random valid OpenGL 1.1 colour-index programs for an 8-bit colour-index
// window with depth and stencil, the same for a seed on every standard
// library. They keep clear of what GL leaves to the renderer (the rows of
// index_fuzz_accepted.h), so every configuration of the stack must draw
// them alike.
#pragma once

#include <cstdint>

#include "fuzz_program.h"

namespace fuzz {

// The colour-index window's index bits.
constexpr int kIndexBits = 8;

Program generateIndexProgram(uint32_t seed);

} // namespace fuzz

// Random valid OpenGL 1.1 programs, the same for a seed on every standard
// library: the generator draws every number from std::mt19937's raw output
// through its own arithmetic.
#pragma once

#include <cstdint>

#include "fuzz_program.h"

namespace fuzz {

// The window every program draws in.
constexpr int kWindowWidth = 40, kWindowHeight = 32;

Program generateProgram(uint32_t seed);

} // namespace fuzz

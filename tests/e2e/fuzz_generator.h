// Random valid OpenGL 1.1 programs, the same for a seed on every standard
// library: the generator draws every number from std::mt19937's raw output
// through its own arithmetic.
#pragma once

#include <cstdint>

#include "fuzz_program.h"

namespace fuzz {

// The window every program draws in.
constexpr int kWindowWidth = 40, kWindowHeight = 32;

// What the generator keeps away from for the configuration it plays in.
struct GeneratorOptions {
  // Textured primitives take colours and fog linearly in window
  // coordinates (the software texturing of a board without a texture
  // chip): textured primitives under a frustum lie at one eye depth.
  bool screenLinearTextured = false;
};

Program generateProgram(uint32_t seed, const GeneratorOptions &options);

} // namespace fuzz

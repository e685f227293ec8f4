// The reference's colour buffer held at 3-3-2 between writes: what a
// frame buffer of that depth keeps, so that a later read of the
// destination (blending with destination factors, logic ops, accumulation
// loads, copies, reads) finds the stored steps and not the reference's
// 8-bit values.
#pragma once

#include "reference_gl.h"

namespace fuzz {

// Rounds every pixel's red, green and blue of the current context's window
// (width x height) to the nearest step of 3-3-2 (alpha as it is) and
// leaves every other state as it found it. False, doing nothing, when the
// context cannot be held so now: outside GL_RENDER, or with an attribute
// or matrix stack it needs full.
bool holdThreeThreeTwo(const GlTable &gl, int width, int height);

// A channel's byte (0 red, 1 green, 2 blue) on the nearest 3-3-2 step.
unsigned char threeThreeTwoStep(unsigned char value, int channel);

} // namespace fuzz

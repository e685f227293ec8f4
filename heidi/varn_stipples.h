// The line-stipple table of the host's line patterns 0..8 and the
// polygon-stipple masks expanded from its 8 x 8 face patterns.
#pragma once

#include <cstdint>

#include "heidi/heidi_rendition.h"

struct VarnLineStipple;
void varnFillLineStipples(VarnLineStipple table[9]);
// Mask k row r (0..31) is byte r mod 8 of pattern k in all four bytes.
void varnExpandFacePatterns(const uint8_t *const patterns[HT_FACE_PATTERN_COUNT],
                            uint32_t masks[HT_FACE_PATTERN_COUNT][32]);

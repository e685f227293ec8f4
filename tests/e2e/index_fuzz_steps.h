// The steps and reads both colour-index generators make (the window's in
// index_fuzz_generator.cpp, the overlay's in index_fuzz_overlay.cpp). Those
// that take the generator's numbers draw them in the order the generators
// always have, so a seed gives the same program.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_program.h"

namespace fuzz {

// One of GL's sixteen logic ops.
Enum pickLogicOp(Numbers &numbers);

// glPixelTransferi of the index shift and offset.
Step indexShiftStep(int shift, int offset);
// glPixelZoom(zoom, |zoom|).
Step zoomStep(int zoom);

// A w x h image of type of random indexes up to largest, none negative
// (GL_BYTE's up to 127); of type GL_BITMAP, random bits in rows of whole
// bytes.
std::shared_ptr<std::vector<uint8_t>> randomIndexImage(Numbers &numbers, GLenum type, int w, int h, int largest);
// glDrawPixels of such an image as colour or stencil indexes.
Step drawIndexesStep(int w, int h, bool stencil, Enum type, std::shared_ptr<std::vector<uint8_t>> data);
// glCopyPixels of colour or stencil.
Step copyPixelsStep(int x, int y, int w, int h, bool stencil);

// w x h pixels at (x, y) read in format as type into doubles, and the
// window pixel of each value (components repeat their pixel); GL_BITMAP
// reads one byte a row (w <= 8, alignment 1).
void readValues(Player &p, int x, int y, int w, int h, GLenum format, GLenum type, int components,
                std::vector<double> *values, std::vector<int> *pixels);

// The window's indexes and, with depthAndStencil, its depth and stencil
// (zeros without), read past the pixel transfer: what the edge mask of a
// read is made from.
WindowPixels indexWindowAsItIs(const GlTable &gl, bool depthAndStencil);

} // namespace fuzz

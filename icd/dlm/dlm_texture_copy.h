// Tight copies of client images for the records that replay under the tight
// unpack modes: the current unpack modes (row length, skips, alignment, byte
// swapping, bit order) are applied once, at compile time.
#pragma once

#include <GL/gl.h>

// A class-3 copy of a width x height image of format and type, rows packed
// one after the other (bitmaps most significant bit first, rows of whole
// bytes). Null when the format or type has no size (the caller's checks then
// refuse the image), or with *outOfMemory set when the copy cannot be had.
void *vtDlm_copyTightImage(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels,
                           bool *outOfMemory);

// The pixel helpers of the list compiler: element and component counts, the
// size of a tight image copy and the copy itself, made through the calling
// context's unpack modes so that replay can read it back under the tight
// modes (alignment 1, no skips, no swapping, bitmaps most significant bit
// first).
#pragma once

#include <GL/gl.h>
#include <cstdint>

// Bytes of one element: 1, 2 or 4; 4 for every other type, GL_BITMAP too.
uint32_t vtDlm_pixelTypeSize(GLenum type);
// Components of a pixel: GL_RGB and GL_BGR_EXT 3, GL_RGBA and GL_BGRA_EXT 4,
// GL_LUMINANCE_ALPHA 2, else 1.
int32_t vtDlm_formatComponents(GLenum format);
// Bytes of the tight copy (bitmap rows of whole bytes); computed in 64 bits,
// INT64_MAX for an image larger than that, so that no size wraps.
int64_t vtDlm_imageSize(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type);
// Reads the image at source through the current unpack modes and writes its
// tight copy (vtDlm_imageSize bytes) to destination. The skip-images and
// image-height modes apply to three-dimensional images (volume) only, as the
// immediate calls of two-dimensional images ignore them.
void vtDlm_unpackImage(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                       const void *source, void *destination, bool volume = false);

// The drawable's software buffers: colour buffers and depth, stencil and
// accumulation buffers for what the pixel format asks and the device does
// not provide, created on first need and re-created when the window outgrows
// them. All act on the calling thread's current context; the descriptions
// are those of its DiPublicContext.
#pragma once

#include "sum_context.h"

#include <cstdint>

// Copies the existing records into the descriptions; 0.
int32_t vtGlob_copyDrawableDescription(SumColorBufferRecord *color, SumAncillaryRecord *ancillary);
// Creates the buffers of the given bits that do not exist yet. 0, or -1 with
// GL_OUT_OF_MEMORY (GL_INVALID_OPERATION for more than 32 colour bits); the
// buffers made so far stay.
int32_t vtGlob_allocDrawableBuffers(uint32_t colorBits, uint32_t ancillaryBits, SumColorBufferRecord *color,
                                    SumAncillaryRecord *ancillary);
// The drawable takes a new size: a smaller one keeps the buffers, a larger
// one re-creates exactly the buffers that existed. 0, or -1 as above.
int32_t vtGlob_resizeDrawableBuffers(int32_t width, int32_t height, SumColorBufferRecord *color,
                                     SumAncillaryRecord *ancillary);
// Frees the buffers and both records of a context (class 3).
void vtGlob_freeDrawableBuffers(SumContext *sum);

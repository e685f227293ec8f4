// Software buffers the pixel format asks for and the device lacks are made by
// the first command that needs them. One helper for every such command.
#pragma once

#include "glob_context.h"

#include <cstdint>

// Makes the buffers of colorBits and ancillaryBits (buffer bits) that are
// still pending in the context's OcmContext. Colour buffers are made with no
// ancillary bits and ancillary buffers with no colour bits, so neither kind
// creates a record of the other for nothing. On success the bits leave the
// pending set and the device hears ancillaryBufferReady: 0 once for colour
// buffers, then 3, 1, 2 for accumulation, depth, stencil. On failure
// GL_OUT_OF_MEMORY is recorded, the bits stay pending and false is returned.
bool vtOgl_createPendingBuffers(GlobContextRecord *record, uint32_t colorBits, uint32_t ancillaryBits);

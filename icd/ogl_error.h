// The GL error recorder: every GL error of the client driver and of the device
// module goes through it.
#pragma once

#include <cstdint>

// Keeps the first error of the current context until glGetError reads it; a
// later error while one is pending is dropped. Without a current context
// nothing is recorded.
void vtOgl_setError(uint32_t code);

// The draw and read buffers: each request is resolved against the pixel
// format's buffers, creates a pending software colour buffer it names, and
// notifies the device only when the resolved buffers change.
#pragma once

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glDrawBuffer(GLenum mode);
void vtOcm_glReadBuffer(GLenum mode);

// Without test or deferred save: store the requested mode; store and notify
// the resolved buffer when it changed.
void vtOgl_setDrawBuffer(GLenum resolved, GLenum requested);
void vtOgl_setReadBuffer(GLenum resolved, GLenum requested);

// The framebuffer a request is resolved against.
struct OglFramebufferShape {
  bool doubleBuffer;
  bool stereo;
  uint32_t auxBuffers;
};

// The outcome of a resolution: the resolved buffer and its buffer bits, or
// the GL error (0 when valid).
struct OglResolvedBuffer {
  GLenum error;
  GLenum resolved;
  uint32_t bits;
};
OglResolvedBuffer vtOgl_resolveDrawBuffer(GLenum mode, const OglFramebufferShape &shape);
OglResolvedBuffer vtOgl_resolveReadBuffer(GLenum mode, const OglFramebufferShape &shape);

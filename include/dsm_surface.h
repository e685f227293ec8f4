// The memory surface of the save/restore extension and the buffer regions
// (DsmSurface): a header followed by the planes it names. The kernel module
// reads the rectangle into the planes (OGLCMD_READ_RECT, writing the three
// stride words) and writes it back (OGLCMD_WRITE_RECT), so the header is an
// interface; the plane addresses are pointer-sized.
#pragma once

#include <cstdint>

// Plane bits of the surface calls and of the rectangle escapes.
enum : uint32_t {
  DSM_PLANE_FRONT = 0x1,
  DSM_PLANE_BACK = 0x2,
  DSM_PLANE_DEPTH = 0x4,
  DSM_PLANE_STENCIL = 0x8,
  DSM_PLANE_COLOUR = DSM_PLANE_FRONT | DSM_PLANE_BACK,
};

// Caller flags: the colour and depth planes are textures in texture memory
// (each plane pointer names the texture's handle node). Every caller gives
// the save and restore rectangles in OpenGL's window coordinates (y the
// lowest row); the device module turns them into rows from the window's top
// for the kernel module. A buffer region's surface and the save/restore
// extension's move the same buffers, whichever way the window swaps.
enum : uint32_t { DSM_SURFACE_TEXTURE_MEMORY = 0x1 };

// Pixels a 32-bit word of the stencil plane holds as the kernel module reads
// and writes it: a byte a pixel, the first in the most significant byte (as
// in every plane that packs pixels).
enum : uint32_t { DSM_STENCIL_PIXELS_PER_WORD = 4 };

struct DsmSurface {
  uint32_t callerFlags;
  uint32_t totalBytes;    // header and planes
  uint32_t pixelsPerWord; // colour pixels per 32-bit word: 4, 2 or 1
  int32_t savedX, savedY; // written by the save
  uint32_t stencilStride, colourStride, depthStride; // row strides in words, written by the kernel
  uint32_t *stencilPlane; // a byte a pixel
  uint32_t *backPlane;
  uint32_t *frontPlane;
  uint32_t *depthPlane;   // 32 bits a pixel
  // What the planes were laid out for: a save never reaches beyond it.
  uint32_t reservedWidth;
  uint32_t reservedHeight;
  // The rectangle the last save holds, in window coordinates from the top:
  // the one asked for, clipped to the window and to the planes. savedX is
  // at or left of savedLeft (the planes start on a word). A restore writes
  // nothing outside it.
  int32_t savedLeft;
  uint32_t savedWidth, savedHeight;
};

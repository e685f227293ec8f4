// A pixel-rectangle description the client driver hands to the device
// module's pixel engine (the polygon-stipple store takes a source and a
// destination), and the image that pixel stages hand one another and the
// kernel module's pixel commands.
#pragma once

#include <cstdint>

struct DsmPixelBuffer {
  void *data;
  int32_t width;
  int32_t height;
  uint32_t format; // GL format
  uint32_t type;   // GL type
  int32_t bytesPerPixel;
  int32_t rowBytes;
  int32_t sourceX; // frame-buffer x of a copy's source rectangle
  int32_t sourceY;
  // A bitmap source's origins (float bits); on a GL_BITMAP destination
  // written bit by bit, the float bit position of the next pixel (7.0 the
  // most significant).
  uint32_t xOrigin = 0;
  uint32_t yOrigin = 0;
};

// A pixel-rectangle description the client driver hands to the device
// module's pixel engine (the polygon-stipple store takes a source and a
// destination).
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
  int32_t sourceX;
  int32_t sourceY;
};

// The batch of device-coordinate primitives the draw actions collect on the
// host thread and the render thread draws with client vertex arrays. The
// fields from batchMode to textured form the state key; a primitive joins
// the batch only when its key matches.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "heidi/heidi_rendition.h"

enum : int { kVarnBatchVertices = 600, kVarnBatchPrimitives = 200 };

// A cached colour of "none": no colour is held.
constexpr uint32_t kNoColor = 0xFFFFFFFFu;

// An HT_RGB32 as one word (bytes blue, green, red, alpha from the lowest).
inline uint32_t varnColorWord(const HT_RGB32 &c) {
  return uint32_t(c.blue) | uint32_t(c.green) << 8 | uint32_t(c.red) << 16 | uint32_t(c.alpha) << 24;
}

struct VarnPrimitiveBatch {
  int primLengths[kVarnBatchPrimitives];
  uint8_t batchColors[kVarnBatchVertices][4]; // red, green, blue, unused
  float batchVertices[kVarnBatchVertices][3];
  float batchTexCoords[kVarnBatchVertices][3]; // s, t, unused
  int numPrimitives;
  int numVertices;
  GLenum batchMode;
  GLenum batchShadeModel;
  int batchLinePattern;
  int batchFacePattern;
  int batchLineWeight;
  int oneColor;
  uint32_t batchColor;
  int textured;
};

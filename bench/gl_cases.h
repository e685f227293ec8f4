// The side-by-side cases: one set of OpenGL calls per case, compiled into our
// stack's program and into the reference renderer's program alike, so both
// draw the same vertex counts, primitive types, lights and clip planes.
#pragma once

#include <cstdint>

struct GlCase {
  const char *name;
  bool pipeline;       // our client driver's software pipeline (else device-direct)
  uint32_t vertices;   // per draw() call
  void (*setup)(bool cullAll);
  void (*draw)();
  void (*teardown)();
  // The reference draws the case with GL_RASTERIZER_DISCARD: it transforms,
  // lights and clips every vertex and rasterizes nothing, as our stack does
  // on its sink board, which hands device coordinates to a board that does
  // not draw them.
  bool referenceDiscards = false;
};

// The cases, in table order.
const GlCase *glCases(uint32_t *count);
const GlCase *glCaseNamed(const char *name);

// Warms the case up, then times draws for about millis milliseconds and a
// glFinish; the nanoseconds per vertex.
double glCaseTime(const GlCase &c, double millis);

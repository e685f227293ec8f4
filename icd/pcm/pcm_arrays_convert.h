// The element conversions of the array workers: for each client array, the
// one tight loop its size and type call for, chosen once per call, and the
// set bits it stores. The rules are those of the per-vertex entries
// (pcm_convert.h): positions, texture coordinates and indexes convert
// plainly, normals and colours by the OpenGL integer rules; missing
// components are filled from (0, 0, 0, 1).
#pragma once

#include "pcm_services.h"

#include "ogl_context.h"

#include <GL/gl.h>
#include <cstdint>

namespace pcm_arrays {

// Converts the n elements named by elements[] of one array into the buffer's
// slots from slot on.
using Convert = void (*)(const OglClientArray &array, const uint64_t *elements, uint32_t n, PcmVertexBuffer &buffer,
                         uint32_t slot);

// One enabled array of a call: its record, its conversion (null for a type
// the pointer calls never accept: nothing is stored, its bits still count)
// and its set bits.
struct PlannedArray {
  const OglClientArray *array;
  Convert convert;
  uint32_t bits;
};

// The enabled arrays of a call, vertex first when enabled, the others in the
// order normal, colour, colour index, texture coordinate, edge flag.
struct ArrayPlan {
  bool vertex;    // the vertex array is enabled: plan[0] is it
  uint32_t count; // entries of plan
  PlannedArray plan[6];
  uint32_t mask; // the OR of every enabled array's bits
};

ArrayPlan planArrays(const OglClientVertexArrayAttrib &arrays, uint32_t enables);

} // namespace pcm_arrays

// The evaluation engine the evaluator commands share.
#pragma once

#include "ogl/ogl_evaluators.h"
#include "ogl_attrib.h"

#include <cstdint>

// The current values saved around an evaluator call, and the working copy
// evaluation writes.
struct OglEvalValues {
  float color[4]; // the index in color[0] in colour-index mode
  float texCoord[4];
  float normal[3];
  uint8_t colorIndexMode;
};

// One evaluated vertex kept for replay by the mesh generators.
struct OglEvalVertex {
  uint32_t flags; // EVF_*
  float color[4];
  float normal[3];
  float texCoord[4];
  float vertex[4];
};
inline constexpr uint32_t EVF_COLOR = 0x1;
inline constexpr uint32_t EVF_NORMAL = 0x2;
inline constexpr uint32_t EVF_TEXCOORD = 0x4;
inline constexpr uint32_t EVF_VERTEX3 = 0x8;
inline constexpr uint32_t EVF_VERTEX4 = 0x10;

// The parameter of grid index i: exactly the end at i = segments, else
// i x step + start, beyond either end too.
float vtOgl_gridParameter(const OglGridAxis &axis, int32_t i);
void vtOgl_saveEvalValues(OglEvalValues *out);
void vtOgl_restoreEvalValues(const OglEvalValues *values);
// Evaluate the enabled maps at u (u, v) and issue the results; a 2-D
// evaluation also fills record when one is given.
void vtOgl_evalMaps1(float u, OglEvalValues *work);
void vtOgl_evalMaps2(float u, float v, OglEvalVertex *record, OglEvalValues *work);
void vtOgl_replayEvalVertex(const OglEvalVertex *record, const OglEvalValues *work);

// The lighting stages' helpers shared with their tests: the vector towards a
// point, the specular power table of one material side and the specular
// factors it and the colour-index stage use.
#pragma once

#include "pcm_lighting.h"

#include <cstdint>

// Unnormalised vector from vertex towards point: both w zero or both not
// zero gives point - vertex (w ignored), only point's w zero gives point,
// only vertex's w zero gives -vertex.
void vtPcm_vectorToPoint(const float *point, const float *vertex, float *out);

// Brings table up to shininess s (nothing when it already holds s).
void vtPcm_prepareSpecularTable(PcmSpecularTable *table, float s);
// The RGBA specular factor of x = max(n.h, 0) for shininess s, from table.
float vtPcm_specularFactor(const PcmSpecularTable *table, float s, float x);
// The colour-index specular factor (no table).
float vtPcm_indexSpecularFactor(float s, float x);
// The colour-index specular cut-off 8192^(-1/s), 0 when s is not above 0.
float vtPcm_indexSpecularCutoff(float s);

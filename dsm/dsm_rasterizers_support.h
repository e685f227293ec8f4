// What the software textured rasterizers take from the rasterizer core: the
// constant colour and index, the vertex whose colour a flat-shaded primitive
// takes, and the trivial polygon outcode.
#pragma once

#include "dsm_private_context.h"
#include "pcm_services.h"

// The constant colour, each component clamped to [0, 1] on its bits (-0.0
// passes through).
void vtCorvanDSM_getConstantColor(const DsmPrivateContext *context, float out[4]);
void vtCorvanDSM_getConstantIndex(const DsmPrivateContext *context, float *out);
// The provoking vertex of a primitive by its header flags: a triangle's
// third entry, a quad's fourth, a quad-strip quad's fourth when reversed and
// third otherwise, a line segment's second, and the first entry of
// polygons and points.
PcmVertex *vtCorvanDSM_selectVertexColor(const PcmPrimHeader *prim, uint32_t flags);
// The software polygon rasterizers never reject trivially.
uint32_t vtCorvanDSM_polygonOutcode(void);

// Colour-index runs under fog and flat shading, drawn so that the fog term
// varies across each primitive while its unfogged index is the provoking
// vertex's.
#pragma once

#include "dsm_private_context.h"
#include "pcm_services.h"

// Writes the whole run (start, control, class, vertices, end) and answers
// true when the run is such a run and not of points; false, writing
// nothing, otherwise. flatSource, when not null, is the vertex whose index
// every vertex of the run shows (a polygon outline drawn as line strips);
// otherwise each primitive's provoking vertex by the run's class.
bool vtCorvanDSM_emitFlatFogIndexRun(DsmPrivateContext *context, const OglContext *gl, uint32_t numVertices,
                                     PcmVertexPtrBlock *vertices, uint32_t headerFlags, const PcmVertex *flatSource);

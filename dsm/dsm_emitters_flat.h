// Flat runs whose colours the board's own flat shading would not give:
// colour-index runs under fog, drawn so that the fog term varies across
// each primitive while its unfogged index is the provoking vertex's, and
// pieces of a flat polygon drawn apart from its first vertex.
#pragma once

#include <vector>

#include "dsm_private_context.h"
#include "pcm_services.h"

// Writes the whole run (start, control, class, vertices, end) and answers
// true when the run is such a run and not of points; false, writing
// nothing, otherwise. flatSource, when not null, is the vertex whose index
// every vertex of the run shows (a polygon outline drawn as line strips);
// otherwise each primitive's provoking vertex by the run's class.
bool vtCorvanDSM_emitFlatFogIndexRun(DsmPrivateContext *context, const OglContext *gl, uint32_t numVertices,
                                     PcmVertexPtrBlock *vertices, uint32_t headerFlags, const PcmVertex *flatSource);

// Copies of a run's vertices that carry source's colours, specular colour
// and index: the pieces of a flat polygon that the board would colour by a
// vertex of their own (its outline drawn as line strips, its vertices drawn
// as points apart from the first). Keeps the copies; answers their list.
struct DsmFlatCopies {
  std::vector<PcmVertex> vertices;
  std::vector<PcmVertexPtrBlock> blocks;
};
PcmVertexPtrBlock *vtCorvanDSM_flatCopies(DsmFlatCopies *copies, const PcmVertex *source, uint32_t numVertices,
                                          const PcmVertexPtrBlock *vertices);

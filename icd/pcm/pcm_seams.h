// Where the pipeline meets the stages still to join it: lighting and
// clipping. Each placeholder does the least that keeps the rest working and
// is replaced when its stage lands.
#pragma once

#include "pcm_pipeline.h"

// The stage slots whose bodies have not joined yet (lighting): draw nothing
// of their own and answer 0.
int32_t vtPcm_stageNotBuilt(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                            PcmPrimHeader **cursor);

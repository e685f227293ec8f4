// Where the pipeline meets the stages still to join it: the slots without a
// body. Each placeholder does the least that keeps the rest working and is
// replaced when its stage lands.
#pragma once

#include "pcm_pipeline.h"

// The stage slots without a body of their own: do nothing and answer 0.
int32_t vtPcm_stageNotBuilt(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                            PcmPrimHeader **cursor);

// The placeholders of pcm_seams.h.
#include "pcm_seams.h"
#include "pcm_stages.h"

int32_t vtPcm_stageNotBuilt(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return 0; }

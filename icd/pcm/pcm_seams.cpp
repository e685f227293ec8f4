// The placeholders of pcm_seams.h.
#include "pcm_seams.h"
#include "pcm_stages.h"

int32_t vtPcm_stageNotBuilt(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return 0; }

int32_t vtPcm_clipNotBuilt(uint32_t, PcmVertexPtrBlock *, uint32_t numPrims, PcmPrimHeader **cursor) {
  if (cursor && *cursor) (*cursor)->clipResult = int32_t(numPrims);
  return 0;
}

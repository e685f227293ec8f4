// The vertex store: 256 processed vertices, the three block tables that let
// strips and fans share them, the scratch pool of the clipping stages, and
// the span rule of a run of primitives.
#include "pcm_stages.h"

#include "alloc_tracker.h"
#include "glob_context.h"

namespace {
constexpr uint32_t kScratchBytes = 3528;
}

bool vtPcm_initVertexStore(PcmContext *pcm) {
  PcmVertex *v = pcm->vertices;
  for (uint32_t i = 0; i < PCM_STORE_VERTICES; ++i) pcm->sequentialBlocks[i] = {&v[i], i};
  for (uint32_t k = 0; k <= 253; ++k) {
    pcm->fanBlocks[2 * k] = {&v[k + 1], k + 1};
    pcm->fanBlocks[2 * k + 1] = {&v[0], 0};
  }
  pcm->fanBlocks[PCM_FAN_BLOCKS - 1] = {&v[255], 255};
  for (uint32_t j = 0; j < PCM_STORE_VERTICES / 4; ++j) {
    const uint32_t b = 4 * j;
    pcm->quadStripBlocks[b] = {&v[b], b};
    pcm->quadStripBlocks[b + 1] = {&v[b + 1], b + 1};
    pcm->quadStripBlocks[b + 2] = {&v[b + 3], b + 3};
    pcm->quadStripBlocks[b + 3] = {&v[b + 2], b + 2};
  }
  pcm->scratchBase = static_cast<uint8_t *>(vtGlob_alloc(kScratchBytes, 0));
  pcm->scratchNext = pcm->scratchBase;
  pcm->scratchEnd = pcm->scratchBase ? pcm->scratchBase + kScratchBytes : nullptr;
  pcm->scratchOverflowed = 0;
  return pcm->scratchBase != nullptr;
}

void vtPcm_destroyVertexStore(PcmContext *pcm) {
  if (pcm->scratchBase) vtGlob_free(pcm->scratchBase, 0);
  pcm->scratchBase = pcm->scratchNext = pcm->scratchEnd = nullptr;
}

void *vtPcm_scratchAlloc(uint32_t size, bool zeroed) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return nullptr;
  // Compared as remaining room, so a huge size cannot wrap the pointer.
  if (pcm->scratchNext && size < uint32_t(pcm->scratchEnd - pcm->scratchNext)) {
    void *block = pcm->scratchNext;
    pcm->scratchNext += size;
    if (zeroed) std::memset(block, 0, size);
    return block;
  }
  pcm->scratchOverflowed = 1;
  return zeroed ? vtGlob_calloc(1, size, 1) : vtGlob_alloc(size, 1);
}

void vtPcm_resetScratch(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm) return;
  pcm->scratchNext = pcm->scratchBase;
  if (pcm->scratchOverflowed == 1) {
    if (record->globContext && record->globContext->transientAllocations) vtGlob_freeClass(1);
    pcm->scratchOverflowed = 0;
  }
}

void vtPcm_primitiveSpan(uint32_t n, uint32_t mode, uint32_t *vertexCount, uint32_t *advance) {
  switch (mode) {
  case GL_TRIANGLES:
    *vertexCount = *advance = 3 * n;
    break;
  case GL_TRIANGLE_STRIP:
  case GL_TRIANGLE_FAN:
    *vertexCount = n + 2;
    *advance = n;
    break;
  case GL_QUADS:
    *vertexCount = *advance = 4 * n;
    break;
  case GL_QUAD_STRIP:
    *vertexCount = 2 * n + 2;
    *advance = 2 * n;
    break;
  default: // points, lines, line loop and strip, polygon: the whole list
    *advance = *vertexCount;
    break;
  }
}

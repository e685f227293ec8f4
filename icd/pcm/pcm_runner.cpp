// The runner: group A over the whole batch, then per run of like-facing
// primitives groups B to D, with culling, clip runs and the fan-centre
// substitution, and the hand-off of each run to the device's draw slots or
// to the selection and feedback back ends.
#include "pcm_stages.h"

#include "dsm_public_context.h"

namespace {

struct Runner {
  PcmContext *pcm;
  GlobContextRecord *record;
  PcmStageFn *groups[4];
  uint32_t counts[4];
  uint32_t firstMode;
  PcmVertex *fanCentre;
  PcmVertexPtrBlock *substituted; // the block holding the centre, null when none
  PcmVertex *kept;                // that block's own vertex

  void substitute(PcmVertexPtrBlock *blocks) {
    if (firstMode != GL_TRIANGLE_FAN || substituted) return;
    substituted = blocks;
    kept = blocks[0].vertex;
    blocks[0].vertex = fanCentre;
  }
  void undo() {
    if (!substituted) return;
    substituted->vertex = kept;
    substituted = nullptr;
  }
  // Group g's stages in order; false when one abandoned the batch.
  bool runGroup(int g, uint32_t first, uint32_t n, PcmVertexPtrBlock *list, uint32_t k, PcmPrimHeader *cursor) {
    for (uint32_t i = first; i < counts[g]; ++i) {
      PcmPrimHeader *c = cursor;
      if (groups[g][i](n, list, k, &c) == PCM_STAGE_ABANDON) return false;
    }
    return true;
  }
  void handOff(uint32_t n, PcmVertexPtrBlock *list, uint32_t k, PcmPrimHeader *cursor, bool front) {
    PcmPrimHeader *c = cursor;
    if (pcm->modeFlags & PCM_MODE_RENDER) {
      DsmPublicContext *dsm = record->dsmPublicContext;
      const uint32_t mode = cursor->mode;
      if (!dsm || mode > GL_POLYGON) return;
      dsm->validateBeforeDraw(mode, &pcm->vertexContentMask);
      PcmStageFn draw = front ? dsm->drawFrontPrimitives[mode] : dsm->drawBackPrimitives[mode];
      if (draw) draw(n, list, k, &c);
    } else if (pcm->attributeFlags & PCM_AF_SELECT) {
      pcm->selectBackEnd(n, list, k, &c);
    } else if ((pcm->attributeFlags & PCM_AF_FEEDBACK) && !(pcm->modeFlags & PCM_MODE_RASTER_POS)) {
      pcm->feedbackBackEnd(n, list, k, &c);
    }
  }
};

} // namespace

void vtPcm_runStages(uint32_t numVertices, PcmVertexPtrBlock *blocks, uint32_t numPrims, PcmPrimHeader **cursor) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm || !blocks || !cursor || !*cursor || numPrims == 0) return;
  Runner run{pcm, record, {}, {}, (*cursor)->mode, blocks[0].vertex, nullptr, nullptr};
  PcmStageFn *at = pcm->activeStages;
  for (int g = 0; g < 4; ++g) {
    run.groups[g] = at;
    run.counts[g] = pcm->groupCount[g];
    at += pcm->groupCount[g];
  }
  PcmPrimHeader *cur = *cursor;

  bool clip = false, nothing = false;
  for (uint32_t i = 0; i < run.counts[0] && !nothing; ++i) {
    PcmPrimHeader *c = cur;
    const int32_t r = run.groups[0][i](numVertices, blocks, numPrims, &c);
    if (r == PCM_STAGE_CLIP) clip = true;
    else if (r == PCM_STAGE_ABANDON || r == PCM_STAGE_OUTSIDE) nothing = true;
  }
  if (pcm->modeFlags & PCM_MODE_RELEASE_AFTER_RUN) {
    if (record->dsmPublicContext) record->dsmPublicContext->releaseCurrentState();
    pcm->modeFlags &= ~PCM_MODE_RELEASE_AFTER_RUN;
  }
  if (nothing) {
    if ((pcm->modeFlags & PCM_MODE_RASTER_POS) && record->oglContext)
      record->oglContext->current.currentRasterPositionValid = 0;
    return;
  }

  const bool split = (cur->flags & PCM_PRIM_FILLED) && (pcm->enableFlags & PCM_EF_FACING);
  // With both faces culled every run of filled primitives is dropped
  // whichever way it faces: no need to ask.
  if (split && (pcm->enableFlags & (PCM_EF_CULL_FRONT | PCM_EF_CULL_BACK)) == (PCM_EF_CULL_FRONT | PCM_EF_CULL_BACK))
    return;
  const uint32_t savedContent = pcm->vertexContentMask;
  // The next run's first block gets the centre's attributes copied into its
  // input slot, so the stages read the centre there.
  auto nextRun = [&](uint32_t advance, bool more) {
    run.undo();
    blocks += advance;
    if (more) vtPcm_copyFanCenter(blocks[0].index);
  };

  while (numPrims > 0) {
    run.substitute(blocks);
    uint32_t runVertices, runPrims, advance;
    bool front = true;
    if (!split) {
      runVertices = advance = numVertices;
      runPrims = numPrims;
      numVertices = numPrims = 0;
    } else {
      PcmPrimHeader *c = cur;
      int32_t r = run.counts[1] ? run.groups[1][0](numVertices, blocks, numPrims, &c) : int32_t(numPrims);
      front = r >= 0;
      runPrims = uint32_t(r < 0 ? -int64_t(r) : r);
      if (runPrims == 0 || runPrims > numPrims) runPrims = numPrims; // a run is never empty or longer
      runVertices = numVertices;
      vtPcm_primitiveSpan(runPrims, cur->mode, &runVertices, &advance);
      numVertices -= advance;
      numPrims -= runPrims;
      const uint32_t cull = front ? PCM_EF_CULL_FRONT : PCM_EF_CULL_BACK;
      if (pcm->enableFlags & cull) {
        nextRun(advance, numPrims > 0);
        cur += runPrims;
        continue;
      }
    }
    if (front) pcm->modeFlags |= PCM_MODE_FRONT_RUN;
    else pcm->modeFlags &= ~PCM_MODE_FRONT_RUN;
    if (!run.runGroup(1, 1, runVertices, blocks, runPrims, cur)) return run.undo();

    if (!clip) {
      if (!run.runGroup(3, 0, runVertices, blocks, runPrims, cur)) return run.undo();
      run.handOff(runVertices, blocks, runPrims, cur, front);
      nextRun(advance, numPrims > 0);
      cur += runPrims;
      continue;
    }

    uint32_t done = 0;
    while (done < runPrims) {
      run.substitute(blocks);
      uint32_t k = runPrims - done;
      int32_t result = int32_t(k);
      for (uint32_t i = 0; i < run.counts[2]; ++i) {
        PcmPrimHeader *c = cur;
        if (run.groups[2][i](runVertices, blocks, k, &c) == PCM_STAGE_ABANDON) return run.undo();
        result = cur->clipResult;
        k = result > 0 ? uint32_t(result) : result == 0 ? 1 : uint32_t(-int64_t(result));
      }
      if (k == 0 || k > runPrims - done) k = runPrims - done; // never past the run
      uint32_t spanVertices = runVertices, spanAdvance;
      vtPcm_primitiveSpan(k, run.firstMode, &spanVertices, &spanAdvance);
      if (result >= 0) {
        const bool clipped = result == 0;
        PcmVertexPtrBlock *list = clipped ? cur->vertices : blocks;
        const uint32_t count = clipped ? cur->numVertices : spanVertices;
        if (!run.runGroup(3, 0, count, list, k, cur)) return run.undo();
        run.handOff(count, list, k, cur, front);
      }
      pcm->vertexContentMask = savedContent;
      done += k;
      runVertices -= spanAdvance < runVertices ? spanAdvance : runVertices;
      nextRun(spanAdvance, done < runPrims || numPrims > 0);
      vtPcm_resetScratch();
      cur += k;
    }
  }
}

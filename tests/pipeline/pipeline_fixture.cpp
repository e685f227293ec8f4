/*
 * Gives a pipeline test its context and records what primitive assembly sends to the runner. SetUp
 * calls makeContext, which puts recordBatch into the clip-transform slots; from then on a batch
 * run copies the vertex buffer into the static list behind batches(), which is emptied for the
 * next context.
 */
#include "pipeline_fixture.h"

#include "glob_dispatch.h"
#include "glob_entry_points.h"

namespace {

// Stands in for the clip transform: records the batch primitive assembly
// handed to the runner and draws nothing of it.
int32_t recordBatch(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) {
  const PcmVertexBuffer *buffer = vtPcm_current()->vertexBuffer;
  AssembledBatch batch{buffer->primMode, buffer->vertexCount, buffer->loopVertexSaved, buffer->continued,
                       buffer->anyBits, {}, {}, {}};
  for (uint32_t s = 0; s < buffer->vertexCount; ++s) {
    const float *p = buffer->position[s], *c = buffer->color[s], *n = buffer->normal[s];
    batch.position.push_back({p[0], p[1], p[2], p[3]});
    batch.color.push_back({c[0], c[1], c[2], c[3]});
    batch.normal.push_back({n[0], n[1], n[2]});
  }
  PipelineTest::batches().push_back(std::move(batch));
  // 2 is the verdict the clip stages give for a batch wholly outside, so nothing further is drawn.
  return 2;
}

} // namespace

std::vector<AssembledBatch> &PipelineTest::batches() {
  static std::vector<AssembledBatch> recorded;
  return recorded;
}

void PipelineTest::SetUp() { makeContext(1); }

void PipelineTest::makeContext(uint8_t rgba) {
  ASSERT_TRUE(pipeline_context::make(*this, rgba));
  batches().clear();
  if (recordBatches) {
    // The slots change before the list is built, because the built list holds the function
    // pointers themselves.
    for (uint32_t slot = 0; slot <= PCM_SLOT_vtPcm_toClipProjectiveUserClip; ++slot)
      pcmBlock->stageTable.slot[slot] = recordBatch;
    vtPcm_buildStageList();
  }
  // Counts and errors left by the set-up are dropped, so a test starts from zero.
  runtime_double::resetPublishes();
  takeError();
}

void PipelineTest::TearDown() { pipeline_context::release(*this); }

uint32_t PipelineTest::takeError() {
  const uint32_t error = oglBlock->pendingError;
  oglBlock->pendingError = 0;
  return error;
}

// One context as the pipeline sees it: the records of the context block,
// wired, current on the test thread, with the API table made, identity
// matrices, a recording device module and, unless a test turns it off, a
// recording stage in place of the clip transform that copies every batch
// primitive assembly hands to the runner.
#pragma once

#include "doubles/icd/runtime_double.h"
#include "doubles/pipeline/pipeline_context.h"
#include "doubles/pipeline/recording_device.h"
#include "di_public_context.h"
#include "glob_context.h"
#include "ocm_context.h"
#include "ogl_context.h"
#include "pcm/pcm_immediate_entries.h"
#include "pcm/pcm_stages.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// One batch as primitive assembly received it.
struct AssembledBatch {
  uint32_t primMode;
  uint32_t vertexCount;
  uint32_t loopVertexSaved;
  uint32_t continued;
  uint32_t anyBits;
  std::vector<std::array<float, 4>> position;
  std::vector<std::array<float, 4>> color;
  std::vector<std::array<float, 3>> normal;
};

class PipelineTest : public ::testing::Test, protected pipeline_context::Context {
 public:
  // The batches primitive assembly handed to the runner.
  static std::vector<AssembledBatch> &batches();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes a context of the given kind current; called by SetUp for RGBA.
  void makeContext(uint8_t rgba);

  PcmContext &pcm() { return *pcmBlock; }
  PcmVertexBuffer &buffer() { return *pcmBlock->vertexBuffer; }
  OglContext &ogl() { return *oglBlock; }
  // The first error recorded since the last call, 0 when none.
  uint32_t takeError();
  int publishes() const { return runtime_double::publishes().count; }
  OcmProc liveSlot(int index) const { return glob.procTable.slot[vtOcm_slotOfIndex(index)]; }

  bool recordBatches = true; // set before makeContext
};

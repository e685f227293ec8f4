// Primitive assembly: the headers of one buffered batch over the vertex
// store's block tables, the batch's vertex-content word, then the runner.
#include "pcm_stages.h"

namespace {

struct ModeRule {
  uint32_t minimum;  // fewer vertices draw nothing
  uint32_t multiple; // vertices kept: rounded down to this
  uint32_t flags;
};

constexpr ModeRule kRules[10] = {
    {1, 1, PCM_PRIM_POINTS},         {2, 2, PCM_PRIM_LINES},
    {2, 1, PCM_PRIM_LINE_LOOP},      {2, 1, PCM_PRIM_LINE_STRIP},
    {3, 3, PCM_PRIM_TRIANGLE},       {3, 1, PCM_PRIM_STRIP_TRIANGLE},
    {3, 1, PCM_PRIM_FAN_TRIANGLE | PCM_PRIM_REVERSED}, {4, 4, PCM_PRIM_QUAD},
    {4, 2, PCM_PRIM_QUAD_STRIP_QUAD}, {3, 1, PCM_PRIM_POLYGON},
};

} // namespace

void vtPcm_assemblePrimitives(PcmVertexBuffer *buffer) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm || !buffer || buffer->primMode > GL_POLYGON) return;
  const uint32_t mode = buffer->primMode;
  const ModeRule &rule = kRules[mode];
  const uint32_t c = buffer->vertexCount;
  if (c < rule.minimum || c > PCM_STORE_VERTICES) return;
  const uint32_t kept = c - c % rule.multiple;
  PcmPrimHeader *h = pcm->primHeaders;
  uint32_t count = 0;
  auto add = [&](PcmVertexPtrBlock *vertices, uint32_t n, uint32_t flags) {
    h[count++] = {vertices, n, mode, flags, 0};
  };
  switch (mode) {
  case GL_TRIANGLES:
  case GL_QUADS:
    for (uint32_t k = 0; k < kept / rule.multiple; ++k)
      add(pcm->sequentialBlocks + rule.multiple * k, rule.multiple, rule.flags);
    break;
  case GL_TRIANGLE_STRIP:
    for (uint32_t k = 0; k + 2 < kept; ++k)
      add(pcm->sequentialBlocks + k, 3, rule.flags | ((k & 1) ? PCM_PRIM_REVERSED : 0));
    break;
  case GL_TRIANGLE_FAN:
    for (uint32_t k = 0; k + 2 < kept; ++k) add(pcm->fanBlocks + 2 * k, 3, rule.flags);
    break;
  case GL_QUAD_STRIP:
    for (uint32_t k = 0; k + 1 < kept / 2; ++k)
      add(pcm->quadStripBlocks + 2 * k, 4, rule.flags | ((k & 1) ? PCM_PRIM_REVERSED : 0));
    break;
  default: {
    const bool continues = (mode == GL_LINE_STRIP || mode == GL_POLYGON) && buffer->continued == 1;
    add(pcm->sequentialBlocks, kept, rule.flags | (continues ? PCM_PRIM_CONTINUED : 0));
  }
  }
  if (buffer->loopVertexSaved == 1) h[0].flags |= PCM_PRIM_LOOP_SAVED;

  uint32_t content = pcm->vertexContentBase;
  const uint32_t any = buffer->anyBits;
  if ((any & PCM_ATTR_COLOR) && (pcm->modeFlags & PCM_MODE_RGBA)) content |= VDF_RGBA_PER_VERTEX;
  else if ((any & PCM_ATTR_INDEX) && (pcm->modeFlags & PCM_MODE_COLOR_INDEX)) content |= VDF_INDEX_PER_VERTEX;
  // Each vertex of a flagged mode takes the edge flag current when it was
  // given, also one set before glBegin: the unlit stage writes them.
  if (vtPcm_modeHasEdgeFlags(mode)) {
    const PcmStageEnv env = vtPcm_stageEnv();
    if ((any & PCM_ATTR_EDGE) || (env.ogl && env.ogl->current.edgeFlag == 0)) content |= VDF_EDGE_FLAG_PER_VERTEX;
  }
  // A vertex given with w may leave a clip w other than 1 under any clip
  // transform: the run carries 1 / w then too.
  if (any & PCM_ATTR_W) content |= VDF_W_RECIPROCAL_PER_VERTEX;
  pcm->vertexContentMask = content;
  pcm->vertexContentAdded = content & ~pcm->vertexContentBase;

  PcmPrimHeader *cursor = pcm->primHeaders;
  vtPcm_runStages(kept, pcm->sequentialBlocks, count, &cursor);
}

// The clipping stages of slots 21-24: one walk over the outcodes classifies
// a run of primitives as accepted or rejected whole; a primitive that
// crosses a plane is cut alone, against the user planes and then the view
// volume. The verdict travels in the clipResult of the header at the cursor.
#include "pcm_clip_stages.h"

#include "ogl_error.h"

namespace {

// Running OR and AND of one outcode word over the vertices seen.
struct CodeWords {
  uint32_t any = 0;
  uint32_t all = ~0u;
  void add(uint32_t code) {
    any |= code;
    all &= code;
  }
};

int32_t clipStage(uint32_t numPrims, PcmPrimHeader **cursor, bool user, bool projective) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || !cursor || !*cursor || numPrims == 0) return 0;
  PcmPrimHeader *first = *cursor;
  CodeWords view, planes;
  int32_t r = 0;
  for (uint32_t i = 0; i < numPrims; ++i) {
    const PcmPrimHeader &h = first[i];
    for (uint32_t k = 0; k < h.numVertices; ++k) {
      const PcmVertex *v = h.vertices[k].vertex;
      view.add(v->vClipCodes);
      if (user) planes.add(v->mClipCodes);
    }
    const bool inside = view.any == 0 && (!user || planes.any == 0);
    const bool beyondOne = view.all != 0 || (user && planes.all != 0);
    if (inside && r >= 0) r += 1;
    else if (beyondOne && r <= 0) r -= 1;
    else break;
    first->clipResult = r;
  }
  first->clipResult = r;
  if (r != 0) return 0;

  // The first header alone crosses a plane; the words hold its own codes.
  const uint32_t homogeneous = projective || (env.buffer->anyBits & PCM_ATTR_W) ? 1 : 0;
  int32_t rc = 0;
  if (user) rc = vtPcm_clipUserPlanes(cursor, planes.any, homogeneous);
  if (rc == 0 && first->numVertices != 0) rc = vtPcm_clipViewVolume(cursor, view.any, homogeneous);
  if (rc != 0) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    first->clipResult = -int32_t(numPrims);
  } else {
    first->clipResult = first->numVertices == 0 ? -1 : 0;
  }
  return 0;
}

} // namespace

#define PCM_CLIP_ARGS uint32_t, PcmVertexPtrBlock *, uint32_t numPrims, PcmPrimHeader **cursor

int32_t vtPcm_clipViewProjective(PCM_CLIP_ARGS) { return clipStage(numPrims, cursor, false, true); }
int32_t vtPcm_clipViewAffine(PCM_CLIP_ARGS) { return clipStage(numPrims, cursor, false, false); }
int32_t vtPcm_clipUserProjective(PCM_CLIP_ARGS) { return clipStage(numPrims, cursor, true, true); }
int32_t vtPcm_clipUserAffine(PCM_CLIP_ARGS) { return clipStage(numPrims, cursor, true, false); }

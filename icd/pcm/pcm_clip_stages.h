// The clipping stages and what sits behind them: the run classification of
// the four stage slots, the two clippers (user planes, view volume), the
// node list a polygon or strip is cut in, the edge functions that put a new
// vertex on a plane and the interpolation that fills it.
#pragma once

#include "pcm_stages.h"

// One vertex of a primitive being cut.
struct PcmClipNode {
  PcmVertex *vertex;
  PcmClipNode *prev;
  PcmClipNode *next;
};

// The vertex list of the primitive being cut and the free nodes beside it.
// Both chains end with a null next; the first node's prev names the chain's
// last node.
struct PcmClipList {
  PcmPrimHeader *header;
  PcmClipNode *freeNodes;
  PcmClipNode *head;
  uint32_t count;
};

// Result of a clipper or helper whose allocation failed.
inline constexpr int32_t PCM_CLIP_NO_MEMORY = -2;

// The four stages of slots 21-24.
int32_t vtPcm_clipViewProjective(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                                 PcmPrimHeader **cursor);
int32_t vtPcm_clipViewAffine(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                             PcmPrimHeader **cursor);
int32_t vtPcm_clipUserProjective(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                                 PcmPrimHeader **cursor);
int32_t vtPcm_clipUserAffine(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                             PcmPrimHeader **cursor);

// Cut the header at the cursor against the planes of outsideBits: view bits
// 0x1-0x20 and PCM_CLIP_W_BOUND, or user bits 0x40 << i of enabled planes.
// 0, or PCM_CLIP_NO_MEMORY.
int32_t vtPcm_clipViewVolume(PcmPrimHeader **cursor, uint32_t outsideBits, uint32_t homogeneous);
int32_t vtPcm_clipUserPlanes(PcmPrimHeader **cursor, uint32_t outsideBits, uint32_t homogeneous);

// The point of va->vb on a plane, into *out (taken zeroed from the scratch
// pool when *out is null, else overwritten in place); 0 or
// PCM_CLIP_NO_MEMORY. View planes are named by their outcode bit, user
// planes by their (a, b, c, d).
int32_t vtPcm_clipEdgeView(PcmVertex *va, PcmVertex *vb, PcmVertex **out, uint32_t plane);
int32_t vtPcm_clipEdgeViewAffine(PcmVertex *va, PcmVertex *vb, PcmVertex **out, uint32_t plane);
int32_t vtPcm_clipEdgeUser(PcmVertex *va, PcmVertex *vb, PcmVertex **out, const float *plane);
int32_t vtPcm_clipEdgeUserAffine(PcmVertex *va, PcmVertex *vb, PcmVertex **out, const float *plane);

// va + t (vb - va) for the attributes the run carries and the clip
// coordinates; out may be va or vb. Returns 0.
int32_t vtPcm_interpolateVertex(PcmVertex *va, PcmVertex *vb, PcmVertex *out, float t);

// The clip list of a header, and the header rewritten from it.
int32_t vtPcm_buildClipList(PcmPrimHeader *header, PcmClipList *list);
int32_t vtPcm_storeClipList(PcmPrimHeader *header, PcmClipList *list);
// A free node (the free chain grows from the scratch pool when it runs
// out, so no cut overruns its list); null when that allocation failed.
PcmClipNode *vtPcm_takeClipNode(PcmClipList *list);
// node goes into the vertex list right after prev.
void vtPcm_linkClipNode(PcmClipList *list, PcmClipNode *prev, PcmClipNode *node);
// node leaves the vertex list for the front of the free chain.
void vtPcm_unlinkClipNode(PcmClipList *list, PcmClipNode *node);

// Scratch blocks of the clippers, rounded up to 16 bytes so that every
// block the pool serves stays 16-byte aligned.
void *vtPcm_clipScratch(uint32_t size, bool zeroed);
inline void *vtPcm_scratchCalloc(uint32_t size) { return vtPcm_clipScratch(size, true); }

// View outcodes of clip coordinates: against +-w with the w bound when
// homogeneous, else against the fixed bounds -1 and +1.
uint32_t vtPcm_viewClipCodes(const float *clip, bool homogeneous);

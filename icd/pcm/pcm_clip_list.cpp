// The clip list: the vertices of one primitive as a chain of nodes while it
// is cut, the free nodes beside them, and the header rewritten from the
// chain afterwards. All of it lives in the scratch pool until the runner
// resets it.
#include "pcm_clip_stages.h"

namespace {

// Chains n nodes in address order, with null vertices; the first node's
// prev names the last.
void chainNodes(PcmClipNode *nodes, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    nodes[i].vertex = nullptr;
    nodes[i].next = i + 1 < n ? &nodes[i + 1] : nullptr;
    nodes[i].prev = i > 0 ? &nodes[i - 1] : &nodes[n - 1];
  }
}

PcmClipNode *allocNodes(uint32_t n) {
  const uint64_t bytes = uint64_t(n) * sizeof(PcmClipNode);
  if (bytes > UINT32_MAX) return nullptr;
  return static_cast<PcmClipNode *>(vtPcm_clipScratch(uint32_t(bytes), false));
}

} // namespace

int32_t vtPcm_buildClipList(PcmPrimHeader *header, PcmClipList *list) {
  const uint32_t n = header->numVertices;
  const uint32_t room = 2 * n + 6;
  PcmClipNode *nodes = allocNodes(room);
  if (!nodes) return PCM_CLIP_NO_MEMORY;
  chainNodes(nodes, room);
  list->header = header;
  list->count = n;
  if (n == 0) {
    list->head = nullptr;
    list->freeNodes = nodes;
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) nodes[i].vertex = header->vertices[i].vertex;
  // Split the chain after node n - 1: the vertex list, then the free nodes.
  list->head = &nodes[0];
  nodes[n - 1].next = nullptr;
  nodes[0].prev = &nodes[n - 1];
  list->freeNodes = &nodes[n];
  nodes[n].prev = &nodes[room - 1];
  return 0;
}

PcmClipNode *vtPcm_takeClipNode(PcmClipList *list) {
  if (!list->freeNodes) {
    // A strip, loop or non-convex polygon that crosses the planes many
    // times needs more than the first allocation: the free chain grows.
    const uint32_t more = list->count + 6;
    PcmClipNode *nodes = allocNodes(more);
    if (!nodes) return nullptr;
    chainNodes(nodes, more);
    list->freeNodes = nodes;
  }
  PcmClipNode *node = list->freeNodes;
  list->freeNodes = node->next;
  if (list->freeNodes) list->freeNodes->prev = node->prev;
  node->vertex = nullptr;
  node->prev = node->next = nullptr;
  return node;
}

void vtPcm_linkClipNode(PcmClipList *list, PcmClipNode *prev, PcmClipNode *node) {
  node->prev = prev;
  node->next = prev->next;
  if (prev->next) prev->next->prev = node;
  else list->head->prev = node; // the new last node
  prev->next = node;
  ++list->count;
}

void vtPcm_unlinkClipNode(PcmClipList *list, PcmClipNode *node) {
  if (node == list->head) {
    list->head = node->next;
    if (list->head) list->head->prev = node->prev;
  } else {
    node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    else list->head->prev = node->prev; // the last node went
  }
  --list->count;
  node->vertex = nullptr;
  node->prev = list->freeNodes ? list->freeNodes->prev : node;
  node->next = list->freeNodes;
  list->freeNodes = node;
}

int32_t vtPcm_storeClipList(PcmPrimHeader *header, PcmClipList *list) {
  if (list->count == 0) {
    header->numVertices = 0;
    return 0;
  }
  const uint64_t bytes = uint64_t(list->count) * sizeof(PcmVertexPtrBlock);
  void *block = bytes > UINT32_MAX ? nullptr : vtPcm_clipScratch(uint32_t(bytes), false);
  if (!block) return PCM_CLIP_NO_MEMORY;
  auto *entries = static_cast<PcmVertexPtrBlock *>(block);
  if (header->flags & PCM_PRIM_FILLED) {
    header->mode = GL_POLYGON;
    header->flags = (header->flags & ~0x7FFu) | PCM_PRIM_POLYGON;
  }
  uint32_t i = 0;
  for (PcmClipNode *node = list->head; node && i < list->count; node = node->next) {
    entries[i].vertex = node->vertex;
    entries[i].index = 0; // nothing after clipping reads it
    ++i;
  }
  header->vertices = entries;
  header->numVertices = i;
  return 0;
}

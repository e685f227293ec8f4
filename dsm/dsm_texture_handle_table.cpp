// The process-wide texture-handle table.
#include "dsm_texture_handle_table.h"

#include "win32/win32.h"

#include <new>
#include <vector>

namespace {

struct TextureHandleTable {
  DsmTextureHandleNode *buckets[DSM_TEXTURE_BUCKETS];
  DsmTextureHandleNode *freeList;
  uint32_t processId;
  bool initialised;
};
TextureHandleTable table;
// The carved blocks, kept so that they stay reachable.
std::vector<DsmTextureHandleNode *> *blocks;

constexpr uint32_t kNoHandle = 0xFFFFFFFF;

DsmTextureHandleNode *&bucketOf(uint32_t handle) { return table.buckets[handle & (DSM_TEXTURE_BUCKETS - 1)]; }

bool carveBlock() {
  if (!blocks) blocks = new (std::nothrow) std::vector<DsmTextureHandleNode *>;
  if (!blocks) return false;
  auto *block = new (std::nothrow) DsmTextureHandleNode[DSM_TEXTURE_NODES_PER_BLOCK];
  if (!block) return false;
  try {
    blocks->push_back(block);
  } catch (...) {
    delete[] block;
    return false;
  }
  for (uint32_t i = 0; i < DSM_TEXTURE_NODES_PER_BLOCK; ++i) {
    block[i].next = table.freeList;
    table.freeList = &block[i];
  }
  return true;
}

} // namespace

int32_t vtCorvanDSM_initTextureHandleTable(DsmPrivateContext *c) {
  // Only the process's first context empties the table: later contexts keep
  // the entries of those already running.
  if (!table.initialised || table.processId != GetCurrentProcessId()) {
    for (DsmTextureHandleNode *&bucket : table.buckets) bucket = nullptr;
    table.processId = GetCurrentProcessId();
    table.initialised = true;
  }
  c->cachedTextureNode = nullptr;
  c->secondTextureNode = nullptr;
  return 0;
}

DsmTextureHandleNode *vtCorvanDSM_findTextureHandle(uint32_t handle) {
  if (handle == kNoHandle) return nullptr;
  for (DsmTextureHandleNode *node = bucketOf(handle); node; node = node->next)
    if (node->handle == handle) return node;
  return nullptr;
}

DsmTextureHandleNode *vtCorvanDSM_findOrAddTextureHandle(uint32_t handle) {
  if (handle == kNoHandle) return nullptr;
  if (DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(handle)) return node;
  if (!table.freeList && !carveBlock()) return nullptr;
  DsmTextureHandleNode *node = table.freeList;
  table.freeList = node->next;
  DsmTextureHandleNode *&bucket = bucketOf(handle);
  *node = DsmTextureHandleNode{handle, 0, -1, bucket};
  bucket = node;
  return node;
}

int32_t vtCorvanDSM_removeTextureHandle(uint32_t handle) {
  for (DsmTextureHandleNode **link = &bucketOf(handle); *link; link = &(*link)->next) {
    DsmTextureHandleNode *node = *link;
    if (node->handle != handle) continue;
    *link = node->next;
    node->next = table.freeList;
    table.freeList = node;
    return node->slot;
  }
  return -1;
}

uint32_t vtCorvanDSM_textureProcessId(void) { return table.processId; }

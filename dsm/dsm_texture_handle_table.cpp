// The process-wide texture-handle table. Processes simulated in one
// address space each get a table of their own, as each real process has its
// own copy of the module: a process's requests carry its own id and its
// nodes stay its own while another process starts its first context.
#include "dsm_texture_handle_table.h"

#include "win32/win32.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

struct TextureHandleTable {
  DsmTextureHandleNode *buckets[DSM_TEXTURE_BUCKETS];
  DsmTextureHandleNode *freeList;
  uint32_t processId;
  bool initialised;
};

// Tables by process id, and the carved blocks, kept so that they stay
// reachable. The lock guards the map only: a process's own calls are
// serialised by the client driver's context lock.
std::mutex tablesLock;
std::unordered_map<uint32_t, std::unique_ptr<TextureHandleTable>> *tables;
std::vector<DsmTextureHandleNode *> *blocks;

constexpr uint32_t kNoHandle = 0xFFFFFFFF;

// The calling process's table (an empty one the first time); null when
// none can be had.
TextureHandleTable *processTable() {
  const uint32_t pid = GetCurrentProcessId();
  std::lock_guard<std::mutex> guard(tablesLock);
  if (!tables) tables = new (std::nothrow) std::unordered_map<uint32_t, std::unique_ptr<TextureHandleTable>>;
  if (!tables) return nullptr;
  try {
    std::unique_ptr<TextureHandleTable> &slot = (*tables)[pid];
    if (!slot) slot.reset(new TextureHandleTable{});
    return slot.get();
  } catch (...) {
    return nullptr;
  }
}

DsmTextureHandleNode *&bucketOf(TextureHandleTable &table, uint32_t handle) {
  return table.buckets[handle & (DSM_TEXTURE_BUCKETS - 1)];
}

bool carveBlock(TextureHandleTable &table) {
  auto *block = new (std::nothrow) DsmTextureHandleNode[DSM_TEXTURE_NODES_PER_BLOCK];
  if (!block) return false;
  {
    std::lock_guard<std::mutex> guard(tablesLock);
    if (!blocks) blocks = new (std::nothrow) std::vector<DsmTextureHandleNode *>;
    try {
      if (!blocks) throw std::bad_alloc();
      blocks->push_back(block);
    } catch (...) {
      delete[] block;
      return false;
    }
  }
  for (uint32_t i = 0; i < DSM_TEXTURE_NODES_PER_BLOCK; ++i) {
    block[i].next = table.freeList;
    table.freeList = &block[i];
  }
  return true;
}

} // namespace

int32_t vtCorvanDSM_initTextureHandleTable(DsmPrivateContext *c) {
  TextureHandleTable *t = processTable();
  if (!t) return 0;
  TextureHandleTable &table = *t;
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
  TextureHandleTable *table = handle == kNoHandle ? nullptr : processTable();
  if (!table) return nullptr;
  for (DsmTextureHandleNode *node = bucketOf(*table, handle); node; node = node->next)
    if (node->handle == handle) return node;
  return nullptr;
}

DsmTextureHandleNode *vtCorvanDSM_findOrAddTextureHandle(uint32_t handle) {
  TextureHandleTable *t = handle == kNoHandle ? nullptr : processTable();
  if (!t) return nullptr;
  TextureHandleTable &table = *t;
  if (DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(handle)) return node;
  if (!table.freeList && !carveBlock(table)) return nullptr;
  DsmTextureHandleNode *node = table.freeList;
  table.freeList = node->next;
  DsmTextureHandleNode *&bucket = bucketOf(table, handle);
  *node = DsmTextureHandleNode{handle, 0, -1, bucket};
  bucket = node;
  return node;
}

int32_t vtCorvanDSM_removeTextureHandle(uint32_t handle) {
  TextureHandleTable *t = handle == kNoHandle ? nullptr : processTable();
  if (!t) return -1;
  TextureHandleTable &table = *t;
  for (DsmTextureHandleNode **link = &bucketOf(table, handle); *link; link = &(*link)->next) {
    DsmTextureHandleNode *node = *link;
    if (node->handle != handle) continue;
    *link = node->next;
    node->next = table.freeList;
    table.freeList = node;
    return node->slot;
  }
  return -1;
}

uint32_t vtCorvanDSM_textureProcessId(void) {
  const TextureHandleTable *table = processTable();
  return table ? table->processId : 0;
}

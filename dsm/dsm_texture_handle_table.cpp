// The process-wide texture-handle table, one for each process.
#include "dsm_texture_handle_table.h"

#include "win32/win32.h"

#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct TextureHandleTable {
  DsmTextureHandleNode *buckets[DSM_TEXTURE_BUCKETS];
  DsmTextureHandleNode *freeList;
  uint32_t processId;
  // The carved blocks, kept so that they stay reachable.
  std::vector<DsmTextureHandleNode *> blocks;
};

// Every process has a table of its own, as it has its own copy of the
// module's data. The simulated processes share one loaded module, so the
// tables are kept by process instance (an id served again after its end is
// another process); only finding a process's table is locked,
// its entries are serialised by the process's own context lock as before.
std::mutex tablesLock;
std::map<uint64_t, TextureHandleTable *> *tables;

TextureHandleTable *tableOf(uint64_t instance) {
  std::lock_guard<std::mutex> guard(tablesLock);
  if (!tables) tables = new (std::nothrow) std::map<uint64_t, TextureHandleTable *>;
  if (!tables) return nullptr;
  const auto found = tables->find(instance);
  if (found != tables->end()) return found->second;
  auto *fresh = new (std::nothrow) TextureHandleTable{};
  if (!fresh) return nullptr;
  fresh->processId = uint32_t(instance);
  try {
    tables->emplace(instance, fresh);
  } catch (...) {
    delete fresh;
    return nullptr;
  }
  return fresh;
}

// The calling process's table; null only when memory ran out.
TextureHandleTable *currentTable() { return tableOf(win32_currentProcessInstance()); }

constexpr uint32_t kNoHandle = 0xFFFFFFFF;

DsmTextureHandleNode *&bucketOf(TextureHandleTable &table, uint32_t handle) {
  return table.buckets[handle & (DSM_TEXTURE_BUCKETS - 1)];
}

bool carveBlock(TextureHandleTable &table) {
  auto *block = new (std::nothrow) DsmTextureHandleNode[DSM_TEXTURE_NODES_PER_BLOCK];
  if (!block) return false;
  try {
    table.blocks.push_back(block);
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
  // The process's table is made empty with its first context; later
  // contexts keep the entries of those already running.
  currentTable();
  c->cachedTextureNode = nullptr;
  c->secondTextureNode = nullptr;
  return 0;
}

DsmTextureHandleNode *vtCorvanDSM_findTextureHandle(uint32_t handle) {
  TextureHandleTable *table = currentTable();
  if (handle == kNoHandle || !table) return nullptr;
  for (DsmTextureHandleNode *node = bucketOf(*table, handle); node; node = node->next)
    if (node->handle == handle) return node;
  return nullptr;
}

DsmTextureHandleNode *vtCorvanDSM_findOrAddTextureHandle(uint32_t handle) {
  TextureHandleTable *table = currentTable();
  if (handle == kNoHandle || !table) return nullptr;
  if (DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(handle)) return node;
  if (!table->freeList && !carveBlock(*table)) return nullptr;
  DsmTextureHandleNode *node = table->freeList;
  table->freeList = node->next;
  DsmTextureHandleNode *&bucket = bucketOf(*table, handle);
  *node = DsmTextureHandleNode{handle, 0, -1, bucket};
  bucket = node;
  return node;
}

int32_t vtCorvanDSM_removeTextureHandle(uint32_t handle) {
  TextureHandleTable *table = currentTable();
  if (!table) return -1;
  for (DsmTextureHandleNode **link = &bucketOf(*table, handle); *link; link = &(*link)->next) {
    DsmTextureHandleNode *node = *link;
    if (node->handle != handle) continue;
    *link = node->next;
    node->next = table->freeList;
    table->freeList = node;
    return node->slot;
  }
  return -1;
}

DsmTextureHandleNode *vtCorvanDSM_linkedTextureNode(const void *pointer) {
  TextureHandleTable *table = currentTable();
  if (!table) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  for (DsmTextureHandleNode *block : table->blocks) {
    const auto first = reinterpret_cast<uintptr_t>(block);
    const uintptr_t offset = address - first;
    if (address < first || offset >= sizeof(DsmTextureHandleNode) * DSM_TEXTURE_NODES_PER_BLOCK ||
        offset % sizeof(DsmTextureHandleNode))
      continue;
    DsmTextureHandleNode *node = block + offset / sizeof(DsmTextureHandleNode);
    return vtCorvanDSM_findTextureHandle(node->handle) == node ? node : nullptr;
  }
  return nullptr;
}

uint32_t vtCorvanDSM_textureProcessId(void) { return GetCurrentProcessId(); }

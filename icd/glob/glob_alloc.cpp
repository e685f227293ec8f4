// The tracked allocator: per-context lists for classes 0-2, process-wide lists
// for class 3, nodes taken from 127-node blocks and recycled through a
// free-node list of the same scope.
#include "alloc_tracker.h"
#include "glob/glob_heap.h"
#include "glob_process.h"

#include <cstdlib>
#include <mutex>

// Hands out blocks through a table of four heap functions and records each one in a singly linked
// list chosen by class, so that a whole class can be freed at once. A tracked operation first
// takes the mutex if its class is the process-wide one, then resolves the class to a set of list
// heads and works on those alone. The heads of classes 0-2 hang off the current context, so
// vtGlob_initAllocator must have run for that context, and a block must be released while the same
// context is current.
GlobHeap vtGlob_heap = {
    [](size_t size) { return std::malloc(size); },
    [](size_t count, size_t size) { return std::calloc(count, size); },
    [](void *block, size_t size) { return std::realloc(block, size); },
    [](void *block) { std::free(block); },
};

namespace {

// The lists one operation works on.
struct AllocScope {
  AllocNodeBlock **nodeBlocks;
  AllocNode **freeNodes;
  AllocNode **list;
};

// Class 3 is shared by every thread of the process: each class-3 operation
// runs whole under the mutex.
struct ProcessLists {
  AllocNodeBlock *nodeBlocks = nullptr;
  AllocNode *freeNodes = nullptr;
  AllocNode *blocks = nullptr;
  std::mutex mutex;
};
// Constant initialisation makes the lists and the mutex ready before any static constructor runs,
// so allocation order at start-up does not matter.
constinit ProcessLists processLists;

// The caller keeps the returned lock for its whole scope; for other classes it is an empty lock
// that owns nothing. The mutex is not recursive, so code holding it must not enter another class-3
// operation.
std::unique_lock<std::mutex> serialise(int32_t cls) {
  if (cls == ALLOC_CLASS_PROCESS) return std::unique_lock<std::mutex>(processLists.mutex);
  return {};
}

AllocTracker *currentTracker() {
  GlobContext *glob = vtGlob_currentGlob();
  return glob ? glob->allocTracker : nullptr;
}

// False for a class outside 0-3 and for classes 0-2 without a current context.
bool scopeOf(int32_t cls, AllocScope *scope) {
  if (cls == ALLOC_CLASS_PROCESS) {
    *scope = {&processLists.nodeBlocks, &processLists.freeNodes, &processLists.blocks};
    return true;
  }
  // This range check also guards the classLists index below.
  if (cls < ALLOC_CLASS_CONTEXT || cls > ALLOC_CLASS_OBJECT) return false;
  AllocTracker *tracker = currentTracker();
  if (!tracker) return false;
  *scope = {&tracker->nodeBlocks, &tracker->freeNodes, &tracker->classLists[cls]};
  return true;
}

// Recycled nodes go first, then unused nodes of the newest block, and only then is a new block
// taken from the heap.
AllocNode *takeNode(const AllocScope &scope) {
  if (AllocNode *node = *scope.freeNodes) {
    *scope.freeNodes = node->next;
    return node;
  }
  AllocNodeBlock *nodeBlock = *scope.nodeBlocks;
  // Looking at the head block alone is enough: a new block is pushed only once the head has no
  // nodes left, so the older ones are used up.
  if (!nodeBlock || nodeBlock->nodesLeft == 0) {
    nodeBlock = static_cast<AllocNodeBlock *>(vtGlob_heap.alloc(sizeof(AllocNodeBlock)));
    if (!nodeBlock) return nullptr;
    // The heap does not clear this memory, so the count and the link are set before the block
    // joins the list.
    nodeBlock->nodesLeft = ALLOC_NODES_PER_BLOCK;
    nodeBlock->next = *scope.nodeBlocks;
    *scope.nodeBlocks = nodeBlock;
  }
  // Nodes are given out from the end of the array down; the one at index 0 leaves nodesLeft at 0,
  // which sends the next call to the heap.
  return &nodeBlock->nodes[--nodeBlock->nodesLeft];
}

// Without a node the block stays untracked (and usable).
void track(const AllocScope &scope, void *block) {
  AllocNode *node = takeNode(scope);
  if (!node) return;
  node->block = block;
  node->next = *scope.list;
  *scope.list = node;
}

// The search is linear from the newest block. Because link points at the pointer that leads to the
// node, removing the head needs no special case.
AllocNode *untrack(const AllocScope &scope, void *block) {
  for (AllocNode **link = scope.list; *link; link = &(*link)->next) {
    AllocNode *node = *link;
    if (node->block != block) continue;
    *link = node->next;
    // The node is already up for reuse when it is returned, so the result tells found from not
    // found and its contents last only until the next track in this scope.
    node->next = *scope.freeNodes;
    *scope.freeNodes = node;
    return node;
  }
  return nullptr;
}

void freeList(const AllocScope &scope) {
  AllocNode *node = *scope.list;
  while (node) {
    // The link is saved first because recycling the node overwrites it.
    AllocNode *next = node->next;
    vtGlob_heap.free(node->block);
    node->next = *scope.freeNodes;
    *scope.freeNodes = node;
    node = next;
  }
  *scope.list = nullptr;
}

// The flag goes up with a transient allocation and comes down when the whole class is freed;
// freeing single blocks leaves it set.
void setTransient(int32_t cls, uint8_t value) {
  if (cls != ALLOC_CLASS_TRANSIENT) return;
  if (GlobContext *glob = vtGlob_currentGlob()) glob->transientAllocations = value;
}

void *trackNew(int32_t cls, const AllocScope &scope, void *block) {
  if (!block) return nullptr;
  track(scope, block);
  setTransient(cls, 1);
  return block;
}

} // namespace

int32_t vtGlob_initAllocator(void) {
  GlobContext *glob = vtGlob_currentGlob();
  if (!glob) return -1;
  // Zeroed memory is what makes every list of the new tracker start empty.
  auto *tracker = static_cast<AllocTracker *>(vtGlob_heap.calloc(1, sizeof(AllocTracker)));
  if (!tracker) return -1;
  glob->allocTracker = tracker;
  glob->transientAllocations = 0;
  return 0;
}

void *vtGlob_alloc(size_t size, int32_t cls) {
  auto guard = serialise(cls);
  AllocScope scope;
  if (!scopeOf(cls, &scope)) return nullptr;
  return trackNew(cls, scope, vtGlob_heap.alloc(size));
}

void *vtGlob_calloc(size_t count, size_t size, int32_t cls) {
  size_t bytes;
  // The product serves only as an overflow test; the heap still receives both factors.
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  auto guard = serialise(cls);
  AllocScope scope;
  if (!scopeOf(cls, &scope)) return nullptr;
  return trackNew(cls, scope, vtGlob_heap.calloc(count, size));
}

void *vtGlob_realloc(void *block, size_t size, int32_t cls) {
  auto guard = serialise(cls);
  AllocScope scope;
  if (!scopeOf(cls, &scope)) return nullptr;
  // A block that is not on this class's list is refused and left untouched. Unlinking comes before
  // the heap call because the old address may be gone afterwards. A null block skips this and
  // becomes a plain allocation.
  if (block && !untrack(scope, block)) return nullptr;
  // A size of 0 would let the heap free the block and answer NULL, which reads
  // as a failure that kept it.
  void *moved = vtGlob_heap.realloc(block, size ? size : 1);
  if (!moved) {
    // The node just went to the free list, so tracking again cannot fail.
    if (block) track(scope, block);
    return nullptr;
  }
  return trackNew(cls, scope, moved);
}

void vtGlob_free(void *block, int32_t cls) {
  auto guard = serialise(cls);
  AllocScope scope;
  if (!block || !scopeOf(cls, &scope)) return;
  // Only a block found on the list reaches the heap, so an unknown pointer, or one passed with the
  // wrong class, is ignored.
  if (untrack(scope, block)) vtGlob_heap.free(block);
}

void vtGlob_freeClass(int32_t cls) {
  // This covers classes 0-2 of the current context; the process-wide list is not touched.
  if (cls == ALLOC_CLASS_ALL) {
    GlobContext *glob = vtGlob_currentGlob();
    if (!glob || !glob->allocTracker) return;
    vtGlob_freeClass(ALLOC_CLASS_TRANSIENT);
    vtGlob_freeClass(ALLOC_CLASS_CONTEXT);
    vtGlob_freeClass(ALLOC_CLASS_OBJECT);
    AllocTracker *tracker = glob->allocTracker;
    // The node blocks go last because the lists freed above are made of nodes inside them.
    for (AllocNodeBlock *nodeBlock = tracker->nodeBlocks; nodeBlock;) {
      AllocNodeBlock *next = nodeBlock->next;
      vtGlob_heap.free(nodeBlock);
      nodeBlock = next;
    }
    vtGlob_heap.free(tracker);
    // With the tracker gone, scopeOf fails for classes 0-2, so allocations return null until the
    // allocator is initialised again.
    glob->allocTracker = nullptr;
    return;
  }
  auto guard = serialise(cls);
  AllocScope scope;
  if (!scopeOf(cls, &scope)) return;
  freeList(scope);
  setTransient(cls, 0);
}

// The block must be one that the heap table can free and must not be on the list yet, since no
// search for duplicates is made.
void vtGlob_trackBlock(void *block, int32_t cls) {
  auto guard = serialise(cls);
  AllocScope scope;
  if (!block || !scopeOf(cls, &scope)) return;
  track(scope, block);
}

// Takes the block off its list without freeing it, so the caller becomes responsible for it.
AllocNode *vtGlob_untrackBlock(void *block, int32_t cls) {
  auto guard = serialise(cls);
  AllocScope scope;
  if (!scopeOf(cls, &scope)) return nullptr;
  return untrack(scope, block);
}

// Bypasses the lists: a block that is still tracked must be untracked first, or freeing its class
// would free it again.
void vtGlob_heapFree(void *block) { vtGlob_heap.free(block); }

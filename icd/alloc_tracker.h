// The tracked allocator: every block is listed under a lifetime class, so a
// context's memory can be released class by class and all of it when the
// context is deleted.
#pragma once

#include <cstddef>
#include <cstdint>

// Lifetime classes.
enum : int32_t {
  ALLOC_CLASS_CONTEXT = 0,   // freed only at context deletion or failed creation
  ALLOC_CLASS_TRANSIENT = 1, // freed in bulk by the vertex pipeline
  ALLOC_CLASS_OBJECT = 2,    // objects with an explicit owner, freed one by one
  ALLOC_CLASS_PROCESS = 3,   // shared between contexts, process-wide lists
  ALLOC_CLASS_ALL = -1,      // freeClass only: everything of the context
};

enum : uint32_t { ALLOC_NODES_PER_BLOCK = 127 };

// One tracked block.
struct AllocNode {
  void *block;
  AllocNode *next;
};

// Nodes are taken from blocks of 127, from the last one downwards.
struct AllocNodeBlock {
  AllocNode nodes[ALLOC_NODES_PER_BLOCK];
  uint32_t nodesLeft;
  AllocNodeBlock *next;
};

// The lists of one context (process heap, zero-filled). Lists are singly
// linked, newest first.
struct AllocTracker {
  AllocNodeBlock *nodeBlocks;
  AllocNode *freeNodes;
  AllocNode *classLists[3]; // classes 0, 1 and 2
};

// Classes 0-2 act on the current context; class 3 never looks at a context.
// Sizes are byte counts; a count x size product that does not fit fails.
int32_t vtGlob_initAllocator(void);
void *vtGlob_alloc(size_t size, int32_t cls);
void *vtGlob_calloc(size_t count, size_t size, int32_t cls);
// On failure the old block stays valid and tracked in its class. A block that
// is not tracked in the class is left alone and NULL returned.
void *vtGlob_realloc(void *block, size_t size, int32_t cls);
// Frees the block only when it is tracked in that class.
void vtGlob_free(void *block, int32_t cls);
void vtGlob_freeClass(int32_t cls);
void vtGlob_trackBlock(void *block, int32_t cls);
// The block's node, now at the head of the free-node list, or NULL.
AllocNode *vtGlob_untrackBlock(void *block, int32_t cls);
// Plain process-heap free of an untracked block.
void vtGlob_heapFree(void *block);

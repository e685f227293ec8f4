// Display-list memory: chunks, blocks, the size-sorted free ring, trimming
// and merging. Chunks come from the process heap (vtGlob_heap).
#include "dlm_memory.h"
#include "glob/glob_heap.h"
#include "ogl_error.h"

#include <GL/gl.h>
#include <new>

namespace {

constexpr uint32_t kHeader = sizeof(ListBlock);

uint32_t roundUp8(size_t n) { return uint32_t((n + 7) & ~size_t(7)); }

// Merges block into its address predecessor; block's header disappears.
void mergeIntoPrevious(ListBlock *block) {
  // The caller has already taken block off the free ring, because its ring links are cleared here
  // without mending its neighbours. The header's own bytes become data too: capacities 100 and 40
  // give 140 + kHeader.
  ListBlock *prev = block->addrPrev;
  prev->capacity += block->capacity + kHeader;
  prev->addrNext = block->addrNext;
  block->addrNext->addrPrev = prev;
  block->addrNext = block->addrPrev = block->ringNext = block->ringPrev = nullptr;
  block->writePtr = nullptr;
  block->capacity = 0;
}

// The address ring is circular, so the block after a chunk's last one is the chunk head, which
// does not adjoin it; the head test stops a merge across that wrap.
bool mergeable(ListBlock *block) { return block->isFree() && !block->isChunkHead(); }

} // namespace

ListBlock *ListBlock::construct(void *at, uint32_t capacity) {
  ListBlock *block = static_cast<ListBlock *>(at);
  block->addrNext = block->addrPrev = block;
  block->flags.store(DLM_BLOCK_FREE);
  block->writePtr = block->data();
  block->capacity = capacity;
  block->ringNext = block->ringPrev = block;
  return block;
}

// Atomic bit updates keep the other flags intact: findRoom sets the full flag without the pool
// lock while freeChain in another thread may test the free flag of the same block.
void ListBlock::setFree(bool on) {
  if (on) flags.fetch_or(DLM_BLOCK_FREE);
  else flags.fetch_and(~uint32_t(DLM_BLOCK_FREE));
}

void ListBlock::setFull(bool on) {
  if (on) flags.fetch_or(DLM_BLOCK_FULL);
  else flags.fetch_and(~uint32_t(DLM_BLOCK_FULL));
}

void ListBlock::insertBefore(ListBlock *other) {
  ringNext = other;
  ringPrev = other->ringPrev;
  other->ringPrev->ringNext = this;
  other->ringPrev = this;
}

// Leaves the block linked to itself, which is how the other methods recognise a block that is
// alone.
void ListBlock::unlinkRing() {
  ringPrev->ringNext = ringNext;
  ringNext->ringPrev = ringPrev;
  ringNext = ringPrev = this;
}

BlockPool *BlockPool::create() {
  void *place = vtGlob_heap.alloc(sizeof(BlockPool));
  if (!place) return nullptr;
  BlockPool *pool = new (place) BlockPool;
  pool->freeRing = pool->headerBlock = nullptr;
  pool->chunkRing = nullptr;
  pool->freeHeaders = nullptr;
  pool->headerSize = 0;
  return pool;
}

void BlockPool::destroy() {
  if (PoolChunk *chunk = chunkRing) {
    // Cutting the ring at its last chunk gives the loop a null to stop at. Blocks and headers lie
    // inside the chunks and go with them, in use or not.
    chunk->prev->next = nullptr;
    while (chunk) {
      PoolChunk *next = chunk->next;
      vtGlob_heap.free(chunk);
      chunk = next;
    }
  }
  this->~BlockPool();
  vtGlob_heap.free(this);
}

ListBlock *BlockPool::getBlock(uint32_t n) {
  std::lock_guard<std::mutex> hold(lock);
  ListBlock *block = freeRing;
  // The free ring runs from largest to smallest, so its first block alone decides whether a new
  // chunk is needed. The block is handed out whole; trimBlock later returns what was not used.
  if (block && block->capacity > n) {
    unlinkFree(block);
  } else {
    const uint32_t size = n > DLM_CHUNK_DATA ? roundUp8(n) : uint32_t(DLM_CHUNK_DATA);
    PoolChunk *chunk = static_cast<PoolChunk *>(vtGlob_heap.alloc(sizeof(PoolChunk) + kHeader + size_t(size)));
    if (!chunk) {
      vtOgl_setError(GL_OUT_OF_MEMORY);
      return nullptr;
    }
    block = ListBlock::construct(chunk + 1, size);
    block->flags.fetch_or(DLM_BLOCK_CHUNK_HEAD);
    chunk->first = block;
    if (chunkRing) {
      chunk->next = chunkRing;
      chunk->prev = chunkRing->prev;
      chunkRing->prev->next = chunk;
      chunkRing->prev = chunk;
    } else {
      chunk->next = chunk->prev = chunk;
    }
    chunkRing = chunk;
  }
  // In use from here on, so that no other thread sees its chunk as free.
  block->setFree(false);
  return block;
}

// Returns true when no block has room, and otherwise moves current to the block found. Nearly full
// blocks are marked on the way so that later searches skip them. No lock is taken, so callers must
// serialise use of one ring.
bool BlockPool::findRoom(ListBlock *&current, uint32_t n) {
  ListBlock *block = current;
  if (!block) return true;
  do {
    if (!block->isFull()) {
      const uint32_t room = block->room();
      if (room >= n) {
        current = block;
        return false;
      }
      if (room <= DLM_FULL_ROOM) block->setFull(true);
    }
    block = block->ringNext;
  } while (block != current);
  return true;
}

void *BlockPool::allocRecord(ListBlock *&current, uint32_t n) {
  if (findRoom(current, n)) {
    ListBlock *block = getBlock(n);
    if (!block) return nullptr;
    pushBlock(current, block);
  }
  // The size is added as given, so the alignment of the next record depends on the sizes callers
  // pass.
  void *place = current->writePtr;
  current->writePtr += n;
  return place;
}

void BlockPool::pushBlock(ListBlock *&current, ListBlock *block) {
  if (current) block->insertBefore(current);
  current = block;
  block->setFree(false);
}

void BlockPool::trimBlock(ListBlock *&current, ListBlock *block) {
  // The split-off header must be aligned for a block: a data block may end
  // on a 4-byte word.
  const uint32_t used = roundUp8(block->used());
  // The first test keeps the unsigned subtraction from wrapping. With 20 bytes used and a capacity
  // of 1000, used becomes 24 and slack 976, of which the tail's header takes kHeader.
  if (used > block->capacity || block->capacity - used < DLM_TRIM_MIN) return;
  const uint32_t slack = block->capacity - used;
  ListBlock *freed;
  if (used == 0) {
    // Current must move on before the unlinking, which points the block's ring links back at
    // itself.
    if (block == current) current = block->ringNext == block ? nullptr : block->ringNext;
    block->unlinkRing();
    block->writePtr = block->data();
    freed = block;
  } else {
    std::lock_guard<std::mutex> hold(lock);
    block->capacity = used;
    ListBlock *tail = ListBlock::construct(block->data() + used, slack - kHeader);
    tail->addrPrev = block;
    tail->addrNext = block->addrNext;
    block->addrNext->addrPrev = tail;
    block->addrNext = tail;
    ListBlock *after = tail->addrNext;
    // Merging comes before insertFree, so that the tail is filed under its final size.
    if (after != tail && mergeable(after)) {
      unlinkFree(after);
      mergeIntoPrevious(after);
    }
    insertFree(tail);
    return;
  }
  std::lock_guard<std::mutex> hold(lock);
  insertFree(freed);
}

void BlockPool::trimRing(ListBlock *&current) {
  if (!current) return;
  // Trimming may take blocks off the ring: count it first.
  uint32_t blocks = 0;
  ListBlock *block = current;
  do {
    ++blocks;
    block = block->ringNext;
  } while (block != current);
  block = current;
  for (uint32_t i = 0; i < blocks; ++i) {
    // Read first, since trimBlock may move the block to the free ring.
    ListBlock *next = block->ringNext;
    if (!block->isFull()) trimBlock(current, block);
    block = next;
  }
}

ListBlock *BlockPool::takeCurrentRing(ListBlock *&current) {
  ListBlock *ring = current;
  current = nullptr;
  return ring;
}

// Needs the lock held and a block that is on no ring. With 900, 400 and 100 in the ring, a block
// of 500 goes before 400.
void BlockPool::insertFree(ListBlock *block) {
  block->setFree(true);
  if (!freeRing) {
    freeRing = block;
    return;
  }
  ListBlock *at = freeRing;
  do {
    if (at->capacity <= block->capacity) {
      block->insertBefore(at);
      if (at == freeRing) freeRing = block;
      return;
    }
    at = at->ringNext;
  } while (at != freeRing);
  // Smaller than all the others: before the first block of a circular ring is its end.
  block->insertBefore(freeRing);
}

void BlockPool::unlinkFree(ListBlock *block) {
  if (freeRing == block) freeRing = block->ringNext == block ? nullptr : block->ringNext;
  block->unlinkRing();
}

void BlockPool::freeChain(ListBlock *ring) {
  std::lock_guard<std::mutex> hold(lock);
  ListBlock *block = ring;
  while (block) {
    // The successor is still marked in use, so the merges below cannot swallow it.
    ListBlock *next = block->ringNext == block ? nullptr : block->ringNext;
    block->unlinkRing();
    block->writePtr = block->data();
    block->setFull(false);
    ListBlock *after = block->addrNext;
    if (after != block && mergeable(after)) {
      unlinkFree(after);
      mergeIntoPrevious(after);
    }
    ListBlock *merged = block;
    ListBlock *before = block->addrPrev;
    if (!block->isChunkHead() && before != block && before->isFree()) {
      // A predecessor about to grow leaves the ring and is filed again by its new size.
      if (before != freeRing) unlinkFree(before);
      mergeIntoPrevious(block);
      merged = before;
    }
    // The first free block that only grew stays the largest.
    if (merged != freeRing) insertFree(merged);
    block = next;
  }
  releaseFreeChunks();
}

void BlockPool::releaseFreeChunks() {
  if (!chunkRing) return;
  bool keptOne = false;
  PoolChunk *chunk = chunkRing->next;
  while (chunk != chunkRing) {
    PoolChunk *next = chunk->next;
    ListBlock *first = chunk->first;
    // A first block that is its own address neighbour spans the whole chunk, so nothing in it is
    // in use.
    if (first->isFree() && first->addrNext == first) {
      unlinkFree(first);
      chunk->prev->next = chunk->next;
      chunk->next->prev = chunk->prev;
      vtGlob_heap.free(chunk);
    } else if (!keptOne) {
      // Moving the anchor to the first chunk kept lets the loop reach the old anchor as well. It
      // moves only once, or the end of the loop would keep running ahead. If every other chunk is
      // released, the old anchor stays, even when free.
      chunkRing = chunk;
      keptOne = true;
    }
    chunk = next;
  }
}

void *BlockPool::allocHeader(size_t size) {
  std::lock_guard<std::mutex> hold(lock);
  const uint32_t bytes = roundUp8(size);
  headerSize = bytes;
  // Freed headers are reused without a size check, so all callers must ask for the same size.
  if (void *place = freeHeaders) {
    freeHeaders = *static_cast<void **>(place);
    return place;
  }
  if (!headerBlock || headerBlock->room() < bytes) {
    // getBlock locks the same non-recursive mutex. It is taken again before the null test because
    // hold unlocks it on every return.
    lock.unlock();
    ListBlock *block = getBlock(DLM_CHUNK_DATA);
    lock.lock();
    if (!block) return nullptr;
    if (headerBlock) block->insertBefore(headerBlock);
    headerBlock = block;
  }
  void *place = headerBlock->writePtr;
  headerBlock->writePtr += bytes;
  return place;
}

// The link overwrites the header's first bytes; the memory itself stays with the pool until
// destroy.
void BlockPool::freeHeader(void *place) {
  std::lock_guard<std::mutex> hold(lock);
  *static_cast<void **>(place) = freeHeaders;
  freeHeaders = place;
}

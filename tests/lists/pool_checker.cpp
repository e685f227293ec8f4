/*
 * Walks the rings of a block pool and returns the first inconsistency as text, or an empty string.
 * It first notes for each block which ring it is on, then checks the free ring's order, then walks
 * the chunks by address, and last compares the two sets of blocks. The pool is only read.
 */
#include "pool_checker.h"

#include <map>
#include <set>
#include <sstream>

namespace {

// Adds every block of ring to seen; false when one was there already.
bool collect(ListBlock *ring, std::map<ListBlock *, int> &seen, int tag) {
  // A null ring is an empty one, which is valid.
  if (!ring) return true;
  ListBlock *block = ring;
  do {
    if (block->ringNext->ringPrev != block) return false;
    // The refused insert finds a block on two rings, and also ends the walk if a ring loops back
    // to a block other than its start.
    if (!seen.emplace(block, tag).second) return false;
    block = block->ringNext;
  } while (block != ring);
  return true;
}

} // namespace

int chunkCount(const BlockPool *pool) {
  if (!pool->chunkRing) return 0;
  int n = 0;
  const PoolChunk *chunk = pool->chunkRing;
  do {
    ++n;
    chunk = chunk->next;
  } while (chunk != pool->chunkRing);
  return n;
}

std::string checkPool(BlockPool *pool, const std::vector<ListBlock *> &otherRings, uint32_t chunkData) {
  std::ostringstream problem;
  std::map<ListBlock *, int> onRing; // block -> 0 free, 1 header, 2 other
  if (!collect(pool->freeRing, onRing, 0)) return "free ring broken or a block twice";
  if (!collect(pool->headerBlock, onRing, 1)) return "header ring broken or shared";
  for (ListBlock *ring : otherRings)
    if (!collect(ring, onRing, 2)) return "a list or current ring broken, or a block on two rings";

  // Free ring: descending, flagged free, empty.
  if (ListBlock *block = pool->freeRing) {
    do {
      if (!block->isFree() || block->used() != 0) return "a block on the free ring is not free and empty";
      // The last block is exempt, since its next is the largest one again.
      if (block->ringNext != pool->freeRing && block->ringNext->capacity > block->capacity)
        return "free ring not sorted largest first";
      block = block->ringNext;
    } while (block != pool->freeRing);
  }

  std::set<ListBlock *> inChunks;
  if (PoolChunk *chunk = pool->chunkRing) {
    do {
      if (chunk->next->prev != chunk) return "chunk ring broken";
      ListBlock *first = chunk->first;
      if (first != reinterpret_cast<ListBlock *>(chunk + 1) || !first->isChunkHead()) return "chunk head misplaced";
      uint64_t tiled = 0;
      ListBlock *block = first;
      do {
        inChunks.insert(block);
        if (block != first && block->isChunkHead()) return "a second chunk head in a chunk";
        if (block->addrNext->addrPrev != block) return "address ring broken";
        if (reinterpret_cast<uintptr_t>(block) % alignof(ListBlock) != 0) return "misaligned block header";
        if (block->used() > block->capacity) return "write pointer past the block";
        tiled += block->capacity + sizeof(ListBlock);
        ListBlock *next = block->addrNext;
        // The next block by address must start exactly where this one's data ends. The last
        // block's link wraps to the first, so it is left out.
        if (next != first && reinterpret_cast<uint8_t *>(next) != block->data() + block->capacity)
          return "blocks overlap or leave a gap";
        block = next;
      } while (block != first);
      // Every split spends one header out of the data. With chunkData 1000 and two blocks, the
      // capacities add up to 1000 less one header, and adding both headers gives 1000 plus one.
      if (chunkData != 0 && tiled != uint64_t(chunkData) + sizeof(ListBlock)) {
        problem << "chunk tiles " << tiled << " bytes, not " << chunkData + sizeof(ListBlock);
        return problem.str();
      }
      chunk = chunk->next;
    } while (chunk != pool->chunkRing);
  }
  for (ListBlock *block : inChunks) {
    auto at = onRing.find(block);
    if (at == onRing.end()) return "a block is on no ring";
    if (block->isFree() != (at->second == 0)) return "free flag and free ring disagree";
  }
  // Each chunk block was found on a ring above, so equal sizes mean both sets hold the same
  // blocks.
  if (inChunks.size() != onRing.size()) return "a ring holds a block outside the chunks";
  return "";
}

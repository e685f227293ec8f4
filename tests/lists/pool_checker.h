// Consistency of a block pool: its chunks, the address rings inside them,
// and the rings the blocks are on.
#pragma once

#include "dlm_memory.h"

#include <string>
#include <vector>

// The rings that hold the pool's blocks besides its free and header rings:
// lists' rings and open compilations' current rings. Returns "" when every
// chunk's blocks tile it exactly (capacities plus headers equal the chunk's
// data size plus one header; chunkData 0 skips this), every block is on exactly one ring, free
// blocks are flagged free, empty and sorted largest first; otherwise what
// is wrong.
std::string checkPool(BlockPool *pool, const std::vector<ListBlock *> &otherRings, uint32_t chunkData);
// Number of chunks on the pool's chunk ring.
int chunkCount(const BlockPool *pool);

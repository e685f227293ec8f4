// The two-dimensional allocator of off-screen memory: best fit by a score of
// the spare width and height, guillotine splits into two or three blocks,
// and merging back into the parent when all its pieces are free again.
#include "drv_internal.h"

namespace {
constexpr uint32_t kSliver = 16; // remainders this small stay inside the parent

// Works for alignments that are not powers of two; 0 and 1 both mean no rounding, which also
// avoids a division by zero. A width of 100 with alignment 64 becomes 163 / 64 * 64 = 128.
uint32_t alignUp(uint32_t value, uint8_t alignment) {
  if (alignment <= 1)
    return value;
  return (value + alignment - 1) / alignment * alignment;
}

// Rates the spare size along one axis; the search multiplies the two ratings. A spare width of 3
// and height of 20 give 10 * 2 = 20, and only an exact fit both ways reaches 40 * 40 = 1600.
uint32_t spareScore(uint32_t spare) {
  if (spare == 0)
    return 40;
  if (spare <= 4)
    return 10;
  if (spare <= 16)
    return 4;
  if (spare <= 32)
    return 2;
  return 1;
}

// Rounds the size in place by the alignment of the block's own area, so the result holds only for
// blocks of that area.
void alignedSize(const DrvOffscreenBlock *block, uint32_t &width, uint32_t &height) {
  const DrvOffscreenAreaDesc *desc = block->areaState->desc;
  width = alignUp(width, desc->xAlign);
  height = alignUp(height, desc->yAlign);
}

// Frees the pieces below a block (deepest first) and clears its links.
void freeChildren(DrvOffscreenBlock *block) {
  // A null child0 marks a block that was never split or has been merged again. The free list is
  // not updated here, so the caller must discard it as a whole.
  if (!block->child0)
    return;
  freeChildren(block->child0);
  if (block->child1)
    freeChildren(block->child1);
  if (block->child2)
    freeChildren(block->child2);
  EngFreeMem(block->child0); // the pieces of one split are one allocation, child0 first
  block->child0 = block->child1 = block->child2 = nullptr;
}
} // namespace

void vtDrv_freeListInsert(DrvPdev *device, DrvOffscreenBlock *block) {
  block->prev = nullptr;
  block->next = device->freeList;
  if (device->freeList)
    device->freeList->prev = block;
  device->freeList = block;
}

// A block that is on no list, with both links null, passes through unchanged. Clearing the links
// keeps that true after removal.
void vtDrv_freeListUnlink(DrvPdev *device, DrvOffscreenBlock *block) {
  if (block->prev)
    block->prev->next = block->next;
  else if (device->freeList == block)
    device->freeList = block->next;
  if (block->next)
    block->next->prev = block->prev;
  block->next = block->prev = nullptr;
}

DrvOffscreenBlock *vtDrv_findBestBlock(DrvOffscreenBlock *list, uint32_t width, uint32_t height) {
  DrvOffscreenBlock *best = nullptr;
  uint32_t bestScore = 0;
  for (DrvOffscreenBlock *block = list; block; block = block->next) {
    // Starts again from the requested size for each block, since the rounding differs between
    // areas.
    uint32_t w = width, h = height;
    alignedSize(block, w, h);
    if (w > block->width || h > block->height)
      continue;
    uint32_t score = spareScore(block->width - w) * spareScore(block->height - h);
    // Any block that fits scores at least 1, so the first one sets best and the tie branch below
    // never meets a null pointer. Ties go to the smaller area, which spares the large blocks; the
    // 64-bit products cannot overflow.
    if (score > bestScore) {
      best = block;
      bestScore = score;
      if (score >= 400)
        break;
    } else if (score == bestScore && uint64_t(block->width) * block->height < uint64_t(best->width) * best->height) {
      best = block;
    }
  }
  return best;
}

// Cuts the requested size from the top left corner and hands the rest to one or two free pieces.
// The parent is marked used but not allocated, and stays untouched if the allocation fails. pieces
// must be 2 or 3, matching the children filled in below.
bool vtDrv_splitBlock(DrvOffscreenBlock *block, uint32_t width, uint32_t height, uint32_t pieces,
                      bool lowerFullWidth) {
  auto *children = static_cast<DrvOffscreenBlock *>(
      EngAllocMem(FL_ZERO_MEMORY, pieces * static_cast<ULONG>(sizeof(DrvOffscreenBlock)), DRV_POOL_TAG));
  if (!children)
    return false;
  block->blockFlags |= DRV_BLOCK_USED;
  uint32_t bytes = block->areaState->bytesPerPixel;
  auto piece = [&](DrvOffscreenBlock *child, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t *pixels) {
    child->areaId = block->areaId;
    child->pitch = block->pitch;
    child->areaState = block->areaState;
    child->parent = block;
    child->x = x;
    child->y = y;
    child->width = w;
    child->height = h;
    child->pixels = pixels;
  };
  DrvOffscreenBlock *next = children;
  block->child0 = next++;
  piece(block->child0, block->x, block->y, width, height, block->pixels);
  block->child0->blockFlags = DRV_BLOCK_USED | DRV_BLOCK_ALLOCATED;
  // With two pieces, lowerFullWidth decides which one exists: the lower or the right. With three,
  // it decides which of them takes the corner where they meet.
  bool right = pieces == 3 || !lowerFullWidth;
  bool lower = pieces == 3 || lowerFullWidth;
  if (right) {
    block->child1 = next++;
    piece(block->child1, block->x + width, block->y, block->width - width, lowerFullWidth ? height : block->height,
          block->pixels + width * bytes);
  }
  if (lower) {
    block->child2 = next++;
    piece(block->child2, block->x, block->y + height, lowerFullWidth ? block->width : width, block->height - height,
          block->pixels + size_t(height) * block->pitch);
  }
  return true;
}

DrvOffscreenBlock *vtDrv_allocOffscreen(DrvPdev *device, uint32_t width, uint32_t height) {
  DrvOffscreenBlock *block = vtDrv_findBestBlock(device->freeList, width, height);
  if (!block)
    return nullptr;
  // The search rounded only its own copies, so the size is rounded again for the chosen block.
  alignedSize(block, width, height);
  uint32_t rw = block->width - width, rh = block->height - height;
  // Hands out the block whole, so the caller may get up to 16 more units each way than it asked
  // for.
  if (rw <= kSliver && rh <= kSliver) {
    block->blockFlags |= DRV_BLOCK_USED | DRV_BLOCK_ALLOCATED;
    vtDrv_freeListUnlink(device, block);
    return block;
  }
  bool split;
  // Gives the corner to the larger strip, which keeps one big piece. For 64x40 out of 200x100 the
  // right strip is 136 * 40 = 5440 and the lower one 60 * 64 = 3840, so the right piece becomes
  // 136x100 and the lower one 64x60.
  if (rw > kSliver && rh > kSliver)
    split = vtDrv_splitBlock(block, width, height, 3, uint64_t(rw) * height <= uint64_t(rh) * width);
  else
    split = vtDrv_splitBlock(block, width, height, 2, rh > kSliver);
  if (!split)
    return nullptr;
  // Only now does the parent leave the list, so a failed split leaves it available.
  vtDrv_freeListUnlink(device, block);
  if (block->child1)
    vtDrv_freeListInsert(device, block->child1);
  if (block->child2)
    vtDrv_freeListInsert(device, block->child2);
  return block->child0;
}

// Climbs towards the root, merging while all pieces of a parent are free. A sibling that is itself
// split still carries the used flag and stops the climb. The block may be gone on return, so
// callers must not touch it again.
void vtDrv_freeOffscreen(DrvPdev *device, DrvOffscreenBlock *block) {
  block->blockFlags &= static_cast<uint8_t>(~(DRV_BLOCK_USED | DRV_BLOCK_ALLOCATED));
  vtDrv_freeListInsert(device, block);
  for (DrvOffscreenBlock *parent = block->parent; parent; parent = parent->parent) {
    DrvOffscreenBlock *children[3] = {parent->child0, parent->child1, parent->child2};
    for (DrvOffscreenBlock *child : children)
      if (child && (child->blockFlags & DRV_BLOCK_USED))
        return;
    // The pieces must leave the free list before their shared allocation is released, or the list
    // would point into freed memory.
    for (DrvOffscreenBlock *child : children)
      if (child)
        vtDrv_freeListUnlink(device, child);
    EngFreeMem(parent->child0);
    parent->child0 = parent->child1 = parent->child2 = nullptr;
    parent->blockFlags &= static_cast<uint8_t>(~(DRV_BLOCK_USED | DRV_BLOCK_ALLOCATED));
    vtDrv_freeListInsert(device, parent);
  }
}

// Makes one free block the size of each area in use. On failure the roots made so far stay in
// place, and the caller has to release them.
bool vtDrv_createRootBlocks(DrvPdev *device) {
  for (uint32_t i = 0; i < device->areaCount; ++i) {
    DrvOffscreenAreaState &state = device->areaStates[i];
    if (!state.desc)
      continue;
    auto *root =
        static_cast<DrvOffscreenBlock *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(DrvOffscreenBlock), DRV_POOL_TAG));
    if (!root)
      return false;
    root->areaId = state.desc->id;
    root->pixels = state.areaPixels;
    root->pitch = state.desc->pitch;
    root->areaState = &state;
    root->x = state.desc->x;
    root->y = state.desc->y;
    root->width = state.desc->width;
    root->height = state.desc->height;
    state.root = root;
    vtDrv_freeListInsert(device, root);
  }
  return true;
}

// Every entry of the free list belongs to one of these trees, so the list is simply emptied at the
// end.
void vtDrv_freeRootBlocks(DrvPdev *device) {
  for (uint32_t i = 0; i < device->areaCount; ++i) {
    DrvOffscreenAreaState &state = device->areaStates[i];
    if (!state.root)
      continue;
    freeChildren(state.root);
    EngFreeMem(state.root);
    state.root = nullptr;
  }
  device->freeList = nullptr;
}

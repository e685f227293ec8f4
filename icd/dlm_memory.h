// Display-list memory: block pools that hand out 128 KB heap chunks as
// blocks. A compilation places its records one after another in the blocks
// of its own current ring (a pointer bump); when its list is built the
// blocks are trimmed and the ring becomes the list's, and when the list dies
// the ring goes back to the pool at once, merging with free neighbours.
//
// Pools are shared by the contexts that share a namespace, possibly on
// several threads: everything that touches the free ring, the address rings
// of the chunks, the chunk ring or the header blocks holds the pool's lock.
// A current ring belongs to the one compilation that fills it, so bumping
// and the room check take no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

enum : uint32_t {
  DLM_CHUNK_DATA = 0x20000,  // data bytes of a chunk unless a request is larger
  DLM_FULL_ROOM = 0x200,     // a block with no more room than this is flagged full on a miss
  DLM_TRIM_MIN = 0x100,      // smaller slack stays in its block
  DLM_BLOCK_FREE = 1,
  DLM_BLOCK_FULL = 2,
  DLM_BLOCK_CHUNK_HEAD = 4,
};

// A header followed by capacity data bytes, inside one chunk.
struct ListBlock {
  ListBlock *addrNext; // the blocks of one chunk in address order (a ring)
  ListBlock *addrPrev;
  std::atomic<uint32_t> flags; // DLM_BLOCK_*; read by neighbours' owners under the pool lock
  uint8_t *writePtr;           // next free byte
  uint32_t capacity;
  ListBlock *ringPrev; // the free ring, a current ring, a list's ring or the header ring
  ListBlock *ringNext;

  // A free block of capacity data bytes at at, alone on both rings.
  static ListBlock *construct(void *at, uint32_t capacity);

  uint8_t *data() { return reinterpret_cast<uint8_t *>(this + 1); }
  uint32_t used() { return uint32_t(writePtr - data()); }
  uint32_t room() { return capacity - used(); }
  bool isFree() const { return (flags.load() & DLM_BLOCK_FREE) != 0; }
  bool isFull() const { return (flags.load() & DLM_BLOCK_FULL) != 0; }
  bool isChunkHead() const { return (flags.load() & DLM_BLOCK_CHUNK_HEAD) != 0; }
  void setFree(bool on);
  void setFull(bool on);
  // Links this block into other's ring just ahead of other.
  void insertBefore(ListBlock *other);
  // Takes this block off its ring (it is alone afterwards).
  void unlinkRing();
};
static_assert(sizeof(ListBlock) % alignof(ListBlock) == 0 && alignof(ListBlock) == 8);

// One heap allocation: this header, the first block's header, its data.
struct PoolChunk {
  PoolChunk *next; // the pool's chunk ring
  PoolChunk *prev;
  ListBlock *first;
};

struct BlockPool {
  ListBlock *freeRing;    // largest free block; the ring descends along ringNext
  ListBlock *headerBlock; // where DisplayList objects are placed
  PoolChunk *chunkRing;   // first chunk
  void *freeHeaders;      // DisplayList places given back, each linking to the next
  uint32_t headerSize;    // bytes of one DisplayList place
  std::mutex lock;

  // Made empty on the process heap; null when it cannot be allocated.
  static BlockPool *create();
  // Frees every chunk (with everything placed in them), then the pool.
  void destroy();

  // A block with room for more than n bytes, on no ring and in use (not
  // flagged free); null with GL_OUT_OF_MEMORY recorded.
  ListBlock *getBlock(uint32_t n);
  // True when no block of the ring headed by current has room for n bytes;
  // false after making such a block current. Blocks whose room misses and
  // is at most DLM_FULL_ROOM are flagged full.
  static bool findRoom(ListBlock *&current, uint32_t n);
  // n bytes (a multiple of 8) in the current ring, taking a block when none
  // has room; null with GL_OUT_OF_MEMORY recorded.
  void *allocRecord(ListBlock *&current, uint32_t n);
  // Puts a block from getBlock at the head of the current ring.
  static void pushBlock(ListBlock *&current, ListBlock *block);
  // Gives the unused tail of a block of the current ring back.
  void trimBlock(ListBlock *&current, ListBlock *block);
  // Trims every block of the current ring not flagged full.
  void trimRing(ListBlock *&current);
  // The current ring; the compilation is left with none.
  static ListBlock *takeCurrentRing(ListBlock *&current);
  // Gives a list's ring back and releases chunks that became wholly free.
  void freeChain(ListBlock *ring);

  // A place for one DisplayList of size bytes (all places of a pool have one
  // size), reused once given back; null with GL_OUT_OF_MEMORY recorded.
  void *allocHeader(size_t size);
  void freeHeader(void *place);

  // With the lock held.
  void insertFree(ListBlock *block);
  void unlinkFree(ListBlock *block);
  void releaseFreeChunks();
};

// The texture-memory manager: the texture chips' pages and slot groups, the
// texture objects of every process keyed by (process id, device handle),
// placement, loading and read-back, eviction, and the texel port that the
// loader and the direct transfers share. One manager per loaded module; its
// tables sit behind one module-wide lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdsm.h"

inline constexpr uint32_t KDSM_TEXTURE_PAGES = 128;
inline constexpr uint32_t KDSM_BANK_PAGES = 64;
inline constexpr uint32_t KDSM_SLOT_GROUPS = 256;
inline constexpr uint32_t KDSM_GROUP_MEMBERS = 16;
// The last group is never given to a texture: a texture-unit base naming it
// samples nothing (what the stream check puts in place of a slot the
// submitting process does not hold).
inline constexpr uint32_t KDSM_EMPTY_SLOT_GROUP = KDSM_SLOT_GROUPS - 1;
inline constexpr uint32_t KDSM_HASH_BUCKETS = 256;
inline constexpr uint32_t KDSM_LOAD_ITEMS = 256;
inline constexpr uint32_t KDSM_EXCLUSIVE_CLASS = 0xF;
// Largest side the texture unit addresses (log2 sizes are 4-bit fields).
inline constexpr uint32_t KDSM_TEXTURE_MAX_SIDE = 32768;
// Largest texel storage the manager loads, reads back or copies (all levels
// with their frames): what 128 pages of 256 KB hold, twice over.
inline constexpr uint64_t KDSM_TEXTURE_MAX_BYTES = uint64_t(64) << 20;

// Object flags.
inline constexpr uint32_t KDSM_TEX_BORDER = 0x1;
inline constexpr uint32_t KDSM_TEX_RECORDED = 0x2;
inline constexpr uint32_t KDSM_TEX_COLOR_TABLE = 0x4;
inline constexpr uint32_t KDSM_TEX_LEVEL0_ONLY = 0x8;
// Slot-status member flags.
inline constexpr uint16_t KDSM_SLOT_MODIFIED = 0x1;
inline constexpr uint16_t KDSM_SLOT_IN_USE = 0x2;
inline constexpr uint16_t KDSM_SLOT_PRIORITY_SET = 0x8;
// Request flags.
inline constexpr uint32_t KDSM_REQ_FRAME = 0x1;
inline constexpr uint32_t KDSM_REQ_BORDER = 0x2;
inline constexpr uint32_t KDSM_REQ_RECORDED = 0x4;
inline constexpr uint32_t KDSM_REQ_COLOR_TABLE = 0x10;
inline constexpr uint32_t KDSM_REQ_LEVEL0_ONLY = 0x40;

struct KdsmTextureObject {
  uint32_t processId;
  uint32_t handle;
  int32_t slot;
  uintptr_t level0Data;
  uint32_t flags;
  uint8_t *kernelCopy;
  KdsmTextureObject *next;
  uint16_t width, height, depth;
  uint16_t priority;
  uint8_t frame;
  uint8_t levels;
  uint8_t chipTexelMode;
  uint8_t dimension;
  uint8_t hwTexelFormat;
  uint8_t bytesPerTexel;
  uint8_t log2Size;
};

struct KdsmSlotGroup {
  uint32_t key;
  uint32_t occupancy;
  uint32_t memberMasks[KDSM_GROUP_MEMBERS];
  uint32_t pageCount;
  uint32_t ownedPages[4];
  uint16_t priority;
  KdsmTextureObject *members[KDSM_GROUP_MEMBERS];
  uint32_t lruStamp;
};

struct KdsmSlotMember {
  uint32_t processId;
  uint32_t handle;
  uint16_t priority;
  uint16_t flags;
};
struct KdsmSlotStatus {
  uint8_t inUseCount;
  uint8_t modifiedCount;
  uint8_t prioritySetCount;
  KdsmSlotMember members[KDSM_GROUP_MEMBERS];
};

struct KdsmPageDescriptor {
  uint32_t x, y;
  uint32_t zOrPart;
  uint32_t level;
  uint32_t border;
};

inline constexpr uint32_t KDSM_ITEM_TEXELS = 0, KDSM_ITEM_BORDER = 2;
struct KdsmLoadItem {
  uint32_t level;
  uint32_t member;
  uint32_t kind;
  uint32_t first, last; // z slices or border parts
  uint32_t x0, x1;
  uint32_t y0, y1;
};

struct KdsmTextureMemory {
  uint32_t textureChipCount;
  uint32_t textureChipMask;
  uint32_t textureInitDone;
  uint32_t goodPageMask[4];
  uint32_t goodPageCount;
  uint32_t freePageCount;
  int32_t pageOwner[KDSM_TEXTURE_PAGES];
  uint32_t lruCounter;
  uint32_t bank3dToggle;
  KdsmTextureObject *textureHash[KDSM_HASH_BUCKETS];
  KdsmSlotGroup slotGroups[KDSM_SLOT_GROUPS];
  KdsmSlotStatus slotStatus[KDSM_SLOT_GROUPS];
  KdsmLoadItem loadItems[KDSM_LOAD_ITEMS];
};

// The manager's state (tests read it; the module changes it only under
// vtKdsm_textureTablesLock).
extern KdsmTextureMemory g_kdsmTextures;

// The module-wide lock of the texture tables (recursive).
void vtKdsm_textureTablesLock();
void vtKdsm_textureTablesUnlock();
struct KdsmTextureTablesGuard {
  KdsmTextureTablesGuard() { vtKdsm_textureTablesLock(); }
  ~KdsmTextureTablesGuard() { vtKdsm_textureTablesUnlock(); }
  KdsmTextureTablesGuard(const KdsmTextureTablesGuard &) = delete;
  KdsmTextureTablesGuard &operator=(const KdsmTextureTablesGuard &) = delete;
};

// Start-up (once per module) and the clean-up of a process that ended.
void vtKdsm_initTextureMemory();
void vtKdsm_freeProcessTextures(uint32_t processId);
// Every object freed and the tables emptied (module unload, tests).
void vtKdsm_resetTextureTables();

bool vtKdsm_waitTextureIdle();
void vtKdsm_lockTextureMemory();
void vtKdsm_unlockTextureMemory();

KdsmTextureObject *vtKdsm_findTextureObject(uint32_t processId, uint32_t handle);
void vtKdsm_insertTextureObject(KdsmTextureObject *object);
void vtKdsm_removeTextureObject(KdsmTextureObject *object);
uint32_t vtKdsm_textureBucket(uint32_t processId, uint32_t handle);

void vtKdsm_assignTextureSlot(KdsmTextureObject *object);
int32_t vtKdsm_mapTexturePages(KdsmTextureObject *object, int32_t slot);
uint32_t vtKdsm_buildLoadItems(const KdsmTextureObject *object, int32_t slot);
void vtKdsm_transferTexels(int32_t slot, uint32_t itemCount, uint32_t direction);
void vtKdsm_readBackTexture(KdsmTextureObject *object);
// Whether (group, member) holds a texture of processId.
bool vtKdsm_slotHeldBy(uint32_t group, uint32_t member, uint32_t processId);
void vtKdsm_releaseSlotMembers(uint32_t group, uint32_t memberMask, bool writeBack);
void vtKdsm_evictTextures(uint32_t requestingGroup, uint32_t pagesNeeded);
// The slot operation (0 lock, 1 unlock, 2 mark modified, 3 set priority):
// 1 when the slot still holds (process id, handle).
uint32_t vtKdsm_slotOperation(uint32_t operation, int32_t slot, uint32_t processId, uint32_t handle,
                              uint16_t priority);

// Sizes of the texel storage: texels of all stored levels with their frames
// (64-bit; 0 for sizes the manager refuses), and level i's texel offset.
uint64_t vtKdsm_texelCount(const KdsmTextureObject *object);
uint64_t vtKdsm_levelOffset(const KdsmTextureObject *object, uint32_t level);
void vtKdsm_levelSize(const KdsmTextureObject *object, uint32_t level, uint32_t size[3]);
void vtKdsm_clearWideTextureBits(const KdsmTextureObject *object);
uint32_t vtKdsm_floorLog2(uint32_t n);

// The descriptor word of a page or transfer.
constexpr uint32_t vtKdsm_descriptorWord(uint32_t zOrPart, uint32_t levelLog2, uint32_t textureLog2, uint32_t member,
                                         uint32_t dimension) {
  return (zOrPart & 0x7FFFu) | (levelLog2 & 0xFu) << 16 | (textureLog2 & 0xFu) << 20 | (member & 0xFu) << 24 |
         ((dimension - 1) & 3u) << 28;
}

// ---------------------------------------------------------------------------
// The texel port (texel_download*.cpp).

inline constexpr uint32_t KDSM_TEXEL_BLOCK_MODE = 0x20;
inline constexpr uint32_t KDSM_TEXEL_BORDER_MODE = 0x22;
inline constexpr uint32_t KDSM_SWIZZLE_NORMAL = 0x1B1B1B1Bu;

// A converter: (x, y, texels per row, source step in texels, rows, row skip
// in texels, memory, register base).
typedef void (*KdsmTexelConverter)(uint32_t x, uint32_t y, uint32_t texels, uint32_t step, uint32_t rows,
                                   uint32_t rowSkip, uint8_t *memory, uint8_t *registerBase);

// The chip texel mode and bytes of a hardware texel format (0, 0 outside 1..12).
void vtKdsm_chipTexelMode(uint32_t hwTexelFormat, uint8_t *mode, uint8_t *bytes);
// Bytes of one source pixel of a converter code (0 when none).
uint32_t vtKdsm_sourcePixelBytes(int32_t code);
KdsmTexelConverter vtKdsm_selectDownload(uint32_t x, uint32_t y, int32_t code, uint8_t *registerBase, uint32_t mode,
                                         bool single);
// The packed words of one row as the port converter builds them (the
// number written; words holds ceil(texels / packing)).
uint32_t vtKdsm_packTexelRow(int32_t code, const uint8_t *source, uint32_t texels, uint32_t step, uint32_t *words);
// The DMA converter for a packed download of code: rows through the board
// service's DMA buffers where their byte length allows, the rest through
// `port` (texel_dma.cpp). Remembers code and port until the next selection.
KdsmTexelConverter vtKdsm_texelDmaConverter(int32_t code, KdsmTexelConverter port);
// What a DMA download of one block would do: rows' texels by DMA (0: all
// through the port), whether whole source rows are copied, and the row pitch.
struct KdsmTexelDmaPlan {
  uint32_t dmaTexels;
  bool wholeRows;
  uint32_t rowBytes, pitch;
};
KdsmTexelDmaPlan vtKdsm_planTexelDma(int32_t code, uint32_t texels, uint32_t step, uint32_t rowSkip,
                                     uint32_t chunkBytes);
KdsmTexelConverter vtKdsm_selectReadBack(uint32_t x, uint32_t y, int32_t code, uint8_t *registerBase, uint32_t mode,
                                         bool single);

// The texture a client DsmTextureHandleNode names, when its slot still holds
// that texture of the calling process (its slot in *slot); else null.
KdsmTextureObject *vtKdsm_nodeTexture(uintptr_t node, int32_t *slot);

// FIFO room for `need` words (bounded; false when the board did not drain
// after several resets) and the reset of a stalled FIFO.
bool vtKdsm_waitFifo(uint32_t need);
bool vtKdsm_recoverFifo();

// ---------------------------------------------------------------------------
// The sub-command handlers (texmem_commands.cpp, texel_subimage.cpp,
// texel_copy.cpp, texel_mipmaps.cpp).

uint32_t vtKdsm_textureMemoryBanks();
#define KDSM_TEXTURE_HANDLERS(X)                             \
  X(TEXTURE_INIT, vtKdsm_textureInit)                        \
  X(TEXTURE_DEFINE, vtKdsm_defineTexture)                    \
  X(TEXTURE_GET_SLOT, vtKdsm_getTextureSlot)                 \
  X(TEXTURE_CHANGED, vtKdsm_textureChanged)                  \
  X(TEXTURE_DELETE, vtKdsm_deleteTexture)                    \
  X(TEXTURE_SLOT_OP, vtKdsm_textureSlotOp)                   \
  X(TEXTURE_SUBIMAGE, vtKdsm_textureSubImage)                \
  X(TEXTURE_COPY_SUBIMAGE, vtKdsm_textureCopySubImage)       \
  X(TEXTURE_LOAD, vtKdsm_textureLoad)                        \
  X(TEXTURE_FREE_PROCESS, vtKdsm_freeProcessCommand)         \
  X(GET_TEXTURE_MEMORY, vtKdsm_textureMemoryBanksCommand)    \
  X(TEXTURE_DUMP_TABLES, vtKdsm_dumpTextureTables)
#define KDSM_DECLARE_TEXTURE_HANDLER(name, fn) ULONG fn(KdsmCommand &command);
KDSM_TEXTURE_HANDLERS(KDSM_DECLARE_TEXTURE_HANDLER)
#undef KDSM_DECLARE_TEXTURE_HANDLER

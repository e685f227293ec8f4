// The texture manager's module state: the probe of the texture chips, the
// table lock, waiting for the chips, the object hash, the sizes of a
// texture's texel storage, and the clean-up of a process that ended.
#include <cstring>
#include <mutex>

#include "lark_export.h"
#include "texmem.h"

// Holds the shared tables of the texture manager and the code that sets them up, searches them and
// empties them. vtKdsm_initTextureMemory has to run before textures are placed, since it fills in
// the good pages that placement draws from. Objects live in a hash of linked lists and own their
// kernel copy; removing one first gives up its slot, then unlinks and frees it. Two locks are
// used: the tables lock for the lists and records, and the hardware semaphore around register
// sequences. The size functions at the end describe how the levels follow each other in a
// texture's storage.
KdsmTextureMemory g_kdsmTextures;

namespace {

// Being recursive, the mutex lets a thread that already holds the tables call a function that
// locks them again. The local static is built on first use, so start-up order does not matter.
std::recursive_mutex &tablesMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The board the chips were probed on: a start-up on another board probes
// again (the objects stay, unplaced).
const DrvBoardRecord *g_probedBoard = nullptr;

// Status bits of a texture chip.
constexpr uint32_t kStatusNoMemory = 0x8000u;
constexpr uint32_t kStatusBusy = 1u << 21;
constexpr uint32_t kStatusMemoryField = 7u << 18;   // bits 18 to 20
constexpr uint32_t kStatusMemoryPresent = 4u << 18; // that field reads 4
constexpr uint32_t kAccessIdle = 0;
constexpr uint32_t kAccessTexture = 2;
constexpr uint32_t kAccessReleaseGroup = 0x1E;
// Polls of the chips' busy bits before the wait gives up.
constexpr uint32_t kIdlePollLimit = 1000000;

// Turns a status word into a number of chips, with 0 for anything not recognised. The memory field
// is compared in place, so the values 4 to 7 pass. For example 0x100300 has 4 in that field and 3
// in bits 8 to 10, which gives three chips.
uint32_t chipCountOf(uint32_t status) {
  if (status & kStatusNoMemory)
    return 0;
  if ((status & kStatusMemoryField) < kStatusMemoryPresent)
    return 0;
  switch ((status >> 8) & 7u) {
  case 0: return 1;
  case 1: return 2;
  case 3: return 3;
  default: return 0;
  }
}

// The copy's address is stored in the object, so the copy goes first. The caller must have
// unlinked the object.
void freeObject(KdsmTextureObject *object) {
  EngFreeMem(object->kernelCopy);
  EngFreeMem(object);
}

void processEnded(ULONG pid, PVOID) { vtKdsm_freeProcessTextures(pid); }

// The process-exit procedure lives as long as the module image. The
// registration is made on first use, after the engine's list exists, so
// that it is undone before that list goes at exit.
struct ProcessExitRegistration {
  bool registered;
  ProcessExitRegistration() : registered(EngRegisterProcessExit(processEnded, nullptr)) {}
  ~ProcessExitRegistration() {
    if (registered)
      EngUnregisterProcessExit(processEnded, nullptr);
  }
};
void ensureProcessExitRegistered() { static ProcessExitRegistration registration; }

// Every object loses its slot and the group, status and page tables are
// emptied (the objects themselves stay).
void unplaceAll() {
  KdsmTextureMemory &t = g_kdsmTextures;
  for (KdsmTextureObject *head : t.textureHash)
    for (KdsmTextureObject *o = head; o; o = o->next)
      o->slot = -1;
  std::memset(t.slotGroups, 0, sizeof t.slotGroups);
  std::memset(t.slotStatus, 0, sizeof t.slotStatus);
  std::memset(t.goodPageMask, 0, sizeof t.goodPageMask);
  // Zero would name group 0 as the owner, so the free mark -1 has to be written separately.
  for (int32_t &owner : t.pageOwner)
    owner = -1;
  t.goodPageCount = t.freePageCount = 0;
}

} // namespace

void vtKdsm_textureTablesLock() { tablesMutex().lock(); }
void vtKdsm_textureTablesUnlock() { tablesMutex().unlock(); }

// Does nothing without a board or semaphore. The unlock repeats the same tests, so neither may
// change between the two calls.
void vtKdsm_lockTextureMemory() {
  if (!g_kdsmBoard)
    return;
  if (HSEMAPHORE semaphore = kdsmModule()->hwSemaphore)
    EngAcquireSemaphore(semaphore);
}
void vtKdsm_unlockTextureMemory() {
  if (!g_kdsmBoard)
    return;
  if (HSEMAPHORE semaphore = kdsmModule()->hwSemaphore)
    EngReleaseSemaphore(semaphore);
}

// Probes the chips once per board and starts with empty page tables. A second call on the same
// board returns at once and keeps all placements.
void vtKdsm_initTextureMemory() {
  KdsmTextureTablesGuard guard;
  KdsmTextureMemory &t = g_kdsmTextures;
  ensureProcessExitRegistered();
  if (t.textureInitDone && g_probedBoard == g_kdsmBoard)
    return;
  if (t.textureInitDone)
    unplaceAll();
  // Set before the probe, so a board on which it fails is not probed again until the board changes
  // or the tables are reset.
  t.textureInitDone = 1;
  g_probedBoard = g_kdsmBoard;
  if (!g_kdsmBoard || !vtKdsm_acquireHardware()) {
    // With no chips and no good pages, mapTexturePages refuses each request.
    t.textureChipCount = 0;
    unplaceAll();
    return;
  }
  vtKdsm_lockTextureMemory();
  vtKdsm_writeReg(BOARD_REG_TEX_CHIP_SELECT, 0);
  t.textureChipCount = chipCountOf(vtKdsm_readReg(BOARD_REG_TEX_CHIP_STATUS));
  // Three chips give the mask 7. Count and mask must be set before the wait below, which polls as
  // many chips as the count says.
  t.textureChipMask = (1u << t.textureChipCount) - 1;
  vtKdsm_waitTextureIdle();
  // This clears the page mask and counts, so it has to come before they are filled in.
  unplaceAll();
  if (t.textureChipCount) {
    vtKdsm_writeReg(BOARD_REG_TEX_CHIP_MASK, t.textureChipMask);
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessTexture);
    uint32_t bad[4] = {};
    for (uint32_t chip = 0; chip < t.textureChipCount; ++chip) {
      vtKdsm_writeReg(BOARD_REG_TEX_CHIP_SELECT, chip);
      // The words of all chips are combined, so a page that is bad on one chip is not used on any.
      for (uint32_t w = 0; w < 4; ++w)
        bad[w] |= vtKdsm_readReg(BOARD_REG_TEX_BAD_PAGES + 4 * w);
    }
    uint32_t badCount = 0;
    for (uint32_t w = 0; w < 4; ++w) {
      t.goodPageMask[w] = ~bad[w];
      badCount += uint32_t(__builtin_popcount(bad[w]));
    }
    // The tables now say that each group is empty, and releasing every group makes the chips
    // agree.
    for (uint32_t group = 0; group < KDSM_SLOT_GROUPS; ++group) {
      vtKdsm_writeReg(BOARD_REG_TEX_GROUP, group << 8);
      vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessReleaseGroup);
    }
    t.freePageCount = t.goodPageCount = KDSM_TEXTURE_PAGES - badCount;
    for (uint32_t w = 0; w < 4; ++w)
      vtKdsm_writeReg(BOARD_REG_TEX_CLEARED + 4 * w, 0);
    vtKdsm_writeReg(BOARD_REG_TEX_CHIP_MASK, t.textureChipMask);
    vtKdsm_writeReg(BOARD_REG_TEX_CHIP_SELECT, 0);
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessIdle);
  }
  vtKdsm_unlockTextureMemory();
  vtKdsm_fifoDone();
}

// True when no chip is busy, which includes having no chips at all. False means that there is no
// usable hardware or that the polls ran out.
bool vtKdsm_waitTextureIdle() {
  if (!g_kdsmBoard || !vtKdsm_acquireHardware())
    return false;
  const uint32_t chips = g_kdsmTextures.textureChipCount;
  bool idle = chips == 0;
  for (uint32_t poll = 0; !idle && poll < kIdlePollLimit; ++poll) {
    // All chips must be idle within the same pass; a single busy one starts another.
    idle = true;
    for (uint32_t chip = 0; chip < chips; ++chip) {
      vtKdsm_writeReg(BOARD_REG_TEX_CHIP_SELECT, chip);
      if (vtKdsm_readReg(BOARD_REG_TEX_CHIP_STATUS) & kStatusBusy)
        idle = false;
    }
  }
  vtKdsm_writeReg(BOARD_REG_TEX_CHIP_SELECT, 0);
  vtKdsm_fifoDone();
  return idle;
}

// Folds the four bytes of the key into one. Process 0x1234 and handle 1 give the key 0x1235 and
// the bucket 0x12 ^ 0x35 = 0x27. Different pairs can share a bucket, so the search compares both
// numbers.
uint32_t vtKdsm_textureBucket(uint32_t processId, uint32_t handle) {
  const uint32_t key = processId ^ handle;
  return (key ^ key >> 8 ^ key >> 16 ^ key >> 24) & 0xFFu;
}

KdsmTextureObject *vtKdsm_findTextureObject(uint32_t processId, uint32_t handle) {
  for (KdsmTextureObject *o = g_kdsmTextures.textureHash[vtKdsm_textureBucket(processId, handle)]; o; o = o->next)
    if (o->processId == processId && o->handle == handle)
      return o;
  return nullptr;
}

// The list takes over the object, which is freed on removal. Duplicates are not looked for; a
// newer object goes to the front and would be found first.
void vtKdsm_insertTextureObject(KdsmTextureObject *object) {
  KdsmTextureObject *&head = g_kdsmTextures.textureHash[vtKdsm_textureBucket(object->processId, object->handle)];
  object->next = head;
  head = object;
}

// Frees the object, so the caller's pointer is dead afterwards. Changed texels are not read back,
// since their owner is going away.
void vtKdsm_removeTextureObject(KdsmTextureObject *object) {
  if (object->slot != -1) {
    const uint32_t group = uint32_t(object->slot) >> 4 & 0xFFu, member = uint32_t(object->slot) & 0xFu;
    // The mask covers the positions of this texture alone, so other members of the group stay.
    vtKdsm_releaseSlotMembers(group, g_kdsmTextures.slotGroups[group].memberMasks[member], false);
  }
  // Walking the links rather than the objects makes removal of the first object no special case.
  KdsmTextureObject **link = &g_kdsmTextures.textureHash[vtKdsm_textureBucket(object->processId, object->handle)];
  while (*link && *link != object)
    link = &(*link)->next;
  if (*link)
    *link = object->next;
  freeObject(object);
}

void vtKdsm_freeProcessTextures(uint32_t processId) {
  KdsmTextureTablesGuard guard;
  for (KdsmTextureObject *&head : g_kdsmTextures.textureHash) {
    KdsmTextureObject *o = head;
    while (o) {
      // Fetched before the removal, which frees o.
      KdsmTextureObject *next = o->next;
      if (o->processId == processId)
        vtKdsm_removeTextureObject(o);
      o = next;
    }
  }
}

// Frees all objects and returns the module to its state before the first probe, without writing to
// the chips. Clearing textureInitDone makes the next initialisation probe again.
void vtKdsm_resetTextureTables() {
  KdsmTextureTablesGuard guard;
  KdsmTextureMemory &t = g_kdsmTextures;
  for (KdsmTextureObject *&head : t.textureHash) {
    while (head) {
      KdsmTextureObject *next = head->next;
      freeObject(head);
      head = next;
    }
  }
  std::memset(&t, 0, sizeof t);
  for (int32_t &owner : t.pageOwner)
    owner = -1;
  g_probedBoard = nullptr;
}

// Rounds down, so 5 gives 2; both 0 and 1 give 0.
uint32_t vtKdsm_floorLog2(uint32_t n) {
  uint32_t log = 0;
  while (n > 1) {
    n >>= 1;
    ++log;
  }
  return log;
}

// Halves with rounding up, as the layout functions do: 5 becomes 3, then 2, then 1, where it
// stays. Sizes beyond the texture's dimension are 1.
void vtKdsm_levelSize(const KdsmTextureObject *object, uint32_t level, uint32_t size[3]) {
  size[0] = object->width;
  size[1] = object->dimension >= 2 ? object->height : 1;
  size[2] = object->dimension == 3 ? object->depth : 1;
  for (uint32_t i = 0; i < level; ++i)
    for (uint32_t k = 0; k < 3; ++k)
      size[k] = size[k] > 1 ? (size[k] + 1) >> 1 : 1;
}

// The frame lies on both sides of each direction, and a one-dimensional level gets it in height
// too: width 8 with frame 1 takes 10 x 3 = 30 texels.
static uint64_t framedTexels(const KdsmTextureObject *object, uint32_t level) {
  uint32_t size[3];
  vtKdsm_levelSize(object, level, size);
  const uint64_t f2 = 2u * object->frame;
  uint64_t texels = (size[0] + f2) * (size[1] + f2);
  if (object->dimension == 3)
    texels *= size[2] + f2;
  return texels;
}

// Adds up the levels stored before this one, in texels and not bytes. For an 8 by 8 texture
// without frame, level 2 starts at 64 + 16 = 80. A level past the end gives the total size, which
// vtKdsm_texelCount uses.
uint64_t vtKdsm_levelOffset(const KdsmTextureObject *object, uint32_t level) {
  uint64_t offset = 0;
  for (uint32_t i = 0; i < level && i < object->levels; ++i)
    offset += framedTexels(object, i);
  return offset;
}

uint64_t vtKdsm_texelCount(const KdsmTextureObject *object) { return vtKdsm_levelOffset(object, object->levels); }

// Texels at x = 3840 .. 3955 of every sixteenth row from row 9 lose bit 0 of
// their last byte, on the levels wider than 4096 texels.
void vtKdsm_clearWideTextureBits(const KdsmTextureObject *object) {
  constexpr uint32_t kFirstX = 3840, kCount = 116, kFirstRow = 9, kRowStep = 16;
  const uint64_t bytes = vtKdsm_texelCount(object) * object->bytesPerTexel;
  if (!object->level0Data || !bytes || bytes > KDSM_TEXTURE_MAX_BYTES)
    return;
  void *const client = reinterpret_cast<void *>(object->level0Data);
  HANDLE secured = EngSecureMem(client, ULONG(bytes));
  if (!secured)
    return;
  auto *storage = static_cast<uint8_t *>(EngSecurePointer(secured, client, ULONG(bytes), ENG_SECURE_WRITE));
  // A width of 8192 gives two levels. A width of 16384 gives four, of which the last is 2048 wide;
  // there the test against rowTexels ends the loop at once.
  uint32_t levels = uint32_t(object->width) >> 12;
  if (uint32_t(object->height) >> 3 < levels)
    levels = object->height >> 3;
  if (object->levels < levels)
    levels = object->levels;
  // A null storage pointer skips the loop but still reaches the release of the secured memory.
  for (uint32_t level = 0; storage && level < levels; ++level) {
    uint32_t size[3];
    vtKdsm_levelSize(object, level, size);
    if (size[1] <= 9)
      continue;
    const uint64_t rowTexels = size[0] + 2u * object->frame;
    const uint64_t sliceTexels = rowTexels * (size[1] + 2u * object->frame);
    const uint32_t slices = object->dimension == 3 ? size[2] + 2u * object->frame : 1;
    // Counts the rows 9, 25, 41 and so on that lie inside the level: height 25 gives one, height
    // 26 gives two.
    const uint32_t rows = (size[1] + 6) >> 4;
    for (uint32_t z = 0; z < slices; ++z)
      for (uint32_t k = 0; k < rows; ++k)
        for (uint32_t x = kFirstX; x < kFirstX + kCount && x < rowTexels; ++x) {
          const uint64_t texel = vtKdsm_levelOffset(object, level) + z * sliceTexels +
                                 uint64_t(kFirstRow + kRowStep * k) * rowTexels + x;
          // The byte before the next texel is the last one of this texel: texel 10 with 2 bytes
          // ends at byte 21.
          storage[(texel + 1) * object->bytesPerTexel - 1] &= 0xFEu;
        }
  }
  EngUnsecureMem(secured);
}

// The objects the manager holds, by owning process: the main program's
// clean-up table reads them through this export. Fills up to capacity
// (process id, count) pairs and returns how many it filled, or capacity + 1
// when more processes own objects than that.
LARK_EXPORT_C uint32_t vtKdsm_textureObjectCounts(uint32_t *processIds, uint32_t *counts, uint32_t capacity) {
  KdsmTextureTablesGuard guard;
  uint32_t stored = 0;
  bool overflow = false;
  for (const KdsmTextureObject *head : g_kdsmTextures.textureHash)
    for (const KdsmTextureObject *o = head; o; o = o->next) {
      uint32_t k = 0;
      while (k < stored && processIds[k] != o->processId)
        ++k;
      if (k < stored) {
        ++counts[k];
      } else if (stored < capacity) {
        processIds[stored] = o->processId;
        counts[stored++] = 1;
      } else {
        // The walk goes on after an overflow, so the counts of the processes already listed are
        // still complete.
        overflow = true;
      }
    }
  return overflow ? capacity + 1 : stored;
}

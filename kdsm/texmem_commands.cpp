// The texture sub-commands of OPENGL_CMD: define, get-slot, changed, delete,
// the slot operation, free-process, the bank count and the table dump. A
// request acts only for the process that sent the escape: the engine names
// it, and a record naming any other process is refused as if nothing
// matched.
#include <cstring>

#include "texmem.h"
#include "texture_dump_records.h"

namespace {

constexpr uint32_t kAccessIdle = 0;
constexpr uint32_t kAccessTexture = 2;
constexpr uint32_t kBankBits = 3u << 19; // board status bits 19 and 20
// kDefineNoMemory answers every refusal, including a foreign process id and unacceptable sizes,
// not just a failed allocation.
constexpr uint32_t kDefineDone = 0, kDefineNoMemory = 1;

// Copies the record out instead of casting the pointer, so its alignment does not matter. T must
// be trivially copyable.
template <typename T> T recordAs(const KdsmCommand &command) {
  T record;
  std::memcpy(&record, command.record, sizeof record);
  return record;
}

// A missing or too small output buffer is passed over silently; a larger one gets just its first
// four bytes written.
void answer(KdsmCommand &command, uint32_t value) {
  if (command.output && command.outputBytes >= sizeof value)
    std::memcpy(command.output, &value, sizeof value);
}

uint32_t caller() { return EngGetCurrentProcessId(); }

// The client's TextureRequest, secured for the command.
struct ClientRequest {
  // Call read first: writeSlot uses the handle it leaves behind and needs write access to have
  // been asked for. The handlers work on the copy in request, so their checks and their actions
  // see the same values. The destructor releases the memory even when the read failed, so an
  // instance must not be copied.
  HANDLE secured = nullptr;
  void *address = nullptr;
  TextureRequest request{};
  bool read(uintptr_t at, ULONG access) {
    address = reinterpret_cast<void *>(at);
    secured = EngSecureMemAccess(address, sizeof request, access);
    return secured && EngSecureRead(secured, address, &request, sizeof request);
  }
  // Writes the slot field alone and leaves the rest of the client's request as it was.
  void writeSlot(int32_t slot) {
    EngSecureWrite(secured, static_cast<uint8_t *>(address) + offsetof(TextureRequest, slot), &slot, sizeof slot);
  }
  ~ClientRequest() {
    if (secured)
      EngUnsecureMem(secured);
  }
};

// The object a request names, or null when it names another process.
KdsmTextureObject *requestedObject(const TextureRequest &request) {
  if (request.processId != caller())
    return nullptr;
  return vtKdsm_findTextureObject(caller(), request.handle);
}

// Whether a defined texture is one the manager can hold: sizes within what
// the texture unit addresses, levels that exist, and storage that fits.
bool acceptable(const KdsmTextureObject &o) {
  const uint32_t sides[3] = {o.width, o.height, o.depth};
  for (uint32_t side : sides)
    if (side > KDSM_TEXTURE_MAX_SIDE)
      return false;
  // A largest side of 256 has log2Size 8 and so allows 1 to 9 levels, from 256 down to 1. Both
  // fields must be filled in before this check.
  if (o.dimension < 1 || o.dimension > 3 || o.levels < 1 || o.levels > o.log2Size + 1u)
    return false;
  return vtKdsm_texelCount(&o) * o.bytesPerTexel <= KDSM_TEXTURE_MAX_BYTES;
}

// Builds the object in full, checks it, and enters it in the hash last, so a refused one is simply
// freed. No slot or texture memory is taken here; that waits for the get-slot command.
uint32_t define(const TextureRequest &r) {
  const uint32_t pid = caller();
  if (r.processId != pid)
    return kDefineNoMemory;
  // A redefinition removes the old object before the new one is allocated or checked, so if the
  // new one is refused the handle names nothing afterwards.
  if (KdsmTextureObject *old = vtKdsm_findTextureObject(pid, r.handle)) {
    vtKdsm_waitTextureIdle();
    vtKdsm_removeTextureObject(old);
  }
  // Zeroed memory leaves kernelCopy and next null.
  auto *o = static_cast<KdsmTextureObject *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(KdsmTextureObject), DRV_POOL_TAG));
  if (!o)
    return kDefineNoMemory;
  o->processId = pid;
  o->handle = r.handle;
  o->level0Data = r.level0Data;
  o->priority = r.priority;
  o->levels = uint8_t(r.levels);
  o->dimension = uint8_t(r.dimension);
  o->width = r.width;
  // Sides beyond the texture's dimension become 0 whatever the client sent, so they cannot affect
  // the largest side below.
  o->height = o->dimension == 2 || o->dimension == 3 ? r.height : 0;
  o->depth = o->dimension == 3 ? r.depth : 0;
  o->hwTexelFormat = uint8_t(r.hwTexelFormat);
  o->frame = r.flags & KDSM_REQ_FRAME;
  // Request bits and object bits have different positions: a request with 0x42 (border and level 0
  // only) becomes object flags 0x9.
  o->flags = (r.flags & KDSM_REQ_BORDER ? KDSM_TEX_BORDER : 0) | (r.flags & KDSM_REQ_RECORDED ? KDSM_TEX_RECORDED : 0) |
             (r.flags & KDSM_REQ_COLOR_TABLE ? KDSM_TEX_COLOR_TABLE : 0) |
             (r.flags & KDSM_REQ_LEVEL0_ONLY ? KDSM_TEX_LEVEL0_ONLY : 0);
  // 0 is a real slot, group 0 member 0, so -1 stands for none.
  o->slot = -1;
  vtKdsm_chipTexelMode(o->hwTexelFormat, &o->chipTexelMode, &o->bytesPerTexel);
  uint32_t largest = o->width;
  if (o->height > largest)
    largest = o->height;
  if (o->depth > largest)
    largest = o->depth;
  // The log2 is rounded down: a 640 x 480 texture gets 9.
  o->log2Size = uint8_t(vtKdsm_floorLog2(largest));
  if (!acceptable(*o)) {
    EngFreeMem(o);
    return kDefineNoMemory;
  }
  if (o->width > 2048 && o->height > 8)
    vtKdsm_clearWideTextureBits(o);
  vtKdsm_insertTextureObject(o);
  return kDefineDone;
}

// Makes the texture resident in steps that depend on each other: a slot, then pages for it, then
// the list of pieces to load, then the transfer. A result of -1 means that the texture has no
// slot. The caller holds the tables lock throughout.
int32_t getSlot(const TextureRequest &r) {
  vtKdsm_waitTextureIdle();
  KdsmTextureObject *o = requestedObject(r);
  // Colour tables are recorded only: their entries never go to texture memory.
  if (!o || (o->flags & KDSM_TEX_COLOR_TABLE))
    return -1;
  vtKdsm_assignTextureSlot(o);
  if (o->slot == -1)
    return -1;
  if (vtKdsm_mapTexturePages(o, o->slot) == -1) {
    // Nothing stays assigned: the member goes, and with it the group and
    // its pages when no other member holds them.
    const uint32_t group = uint32_t(o->slot) >> 4, member = uint32_t(o->slot) & 0xFu;
    // The last argument is false because no texels have been loaded into the slot by this request,
    // so there is nothing to write back.
    vtKdsm_releaseSlotMembers(group, 1u << member, false);
    return -1;
  }
  const uint32_t items = vtKdsm_buildLoadItems(o, o->slot);
  if (vtKdsm_acquireHardware()) {
    vtKdsm_lockTextureMemory();
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessTexture);
    vtKdsm_transferTexels(o->slot, items, 1);
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessIdle);
    vtKdsm_unlockTextureMemory();
    vtKdsm_fifoDone();
  }
  // Stamps the whole group as just used, which covers the other members that share it.
  g_kdsmTextures.slotGroups[uint32_t(o->slot) >> 4].lruStamp = g_kdsmTextures.lruCounter;
  return o->slot;
}

// Brings the client's copy up to date in two stages: texels modified on the board are read back,
// then the kernel copy is written to the client.
void changed(const TextureRequest &r) {
  vtKdsm_waitTextureIdle();
  KdsmTextureObject *o = requestedObject(r);
  if (!o)
    return;
  if (o->slot != -1) {
    const uint32_t group = uint32_t(o->slot) >> 4, member = uint32_t(o->slot) & 0xFu;
    KdsmSlotStatus &status = g_kdsmTextures.slotStatus[group];
    // The flag is tested first, so an unmodified texture does not touch the hardware. If the
    // hardware cannot be had, the flag stays set and a later request can still read the texels
    // back.
    if ((status.members[member].flags & KDSM_SLOT_MODIFIED) && vtKdsm_acquireHardware()) {
      vtKdsm_lockTextureMemory();
      vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessTexture);
      vtKdsm_readBackTexture(o);
      vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessIdle);
      vtKdsm_unlockTextureMemory();
      vtKdsm_fifoDone();
      status.members[member].flags &= uint16_t(~KDSM_SLOT_MODIFIED);
      // The count follows the flag just cleared; the test keeps the 8-bit counter from wrapping
      // below 0.
      if (status.modifiedCount)
        --status.modifiedCount;
    }
  }
  // Also without a slot: an eviction may have read newer texels back into
  // the kernel copy, and they are the texture's content now.
  if (!o->kernelCopy)
    return;
  const uint64_t bytes = vtKdsm_texelCount(o) * o->bytesPerTexel;
  void *const client = reinterpret_cast<void *>(r.level0Data);
  // The destination is the address in this request, not the one stored at definition. A null
  // address or a size of 0 copies nothing.
  HANDLE secured = r.level0Data && bytes ? EngSecureMemAccess(client, ULONG(bytes), ENG_SECURE_WRITE) : nullptr;
  if (!secured)
    return;
  EngSecureWrite(secured, client, o->kernelCopy, ULONG(bytes));
  EngUnsecureMem(secured);
}

// Common path of the four request commands. It returns 1 in every case; the outcome travels in the
// output value for a define and in the request's slot field for a get-slot. An unreadable request
// ends here with neither written.
ULONG requestCommand(KdsmCommand &command, OglCmdNumber which) {
  const uintptr_t at = recordAs<OglCmdTextureRequest>(command).request;
  // Declared before the client request, so the request's memory is released before the lock is.
  KdsmTextureTablesGuard guard;
  ClientRequest client;
  // Just the get-slot command writes into the request, so the others do not need it to be
  // writable.
  const ULONG access = which == OGLCMD_TEXTURE_GET_SLOT ? ENG_SECURE_READ | ENG_SECURE_WRITE : ENG_SECURE_READ;
  if (!client.read(at, access))
    return 1;
  const TextureRequest &r = client.request;
  switch (which) {
  case OGLCMD_TEXTURE_DEFINE:
    answer(command, define(r));
    break;
  case OGLCMD_TEXTURE_GET_SLOT:
    client.writeSlot(getSlot(r));
    break;
  case OGLCMD_TEXTURE_CHANGED:
    changed(r);
    break;
  case OGLCMD_TEXTURE_DELETE:
    // The wait comes before the removal so that the texture is not taken away while the board may
    // still be using it.
    vtKdsm_waitTextureIdle();
    if (KdsmTextureObject *o = requestedObject(r))
      vtKdsm_removeTextureObject(o);
    break;
  default:
    break;
  }
  return 1;
}

using DumpGroup = TextureDumpGroup;
using DumpObject = TextureDumpObject;
// The dump copies member masks by index, so both sides must have the same member count.
static_assert(TEXTURE_DUMP_GROUP_MEMBERS == KDSM_GROUP_MEMBERS);

// The initialisers are positional and must follow the field order of the dump record. The client
// address is cut to 32 bits, and the kernel pointers kernelCopy and next are left out.
DumpObject dumpOf(const KdsmTextureObject &o) {
  return {o.processId, o.handle, o.slot, uint32_t(o.level0Data), o.flags, 0, 0, 0, o.width, o.height, o.depth,
          o.priority, o.frame, o.levels, o.chipTexelMode, o.dimension, o.hwTexelFormat, o.bytesPerTexel,
          o.log2Size, 0};
}

} // namespace

ULONG vtKdsm_textureInit(KdsmCommand &) { return 1; }
ULONG vtKdsm_defineTexture(KdsmCommand &command) { return requestCommand(command, OGLCMD_TEXTURE_DEFINE); }
ULONG vtKdsm_getTextureSlot(KdsmCommand &command) { return requestCommand(command, OGLCMD_TEXTURE_GET_SLOT); }
ULONG vtKdsm_textureChanged(KdsmCommand &command) { return requestCommand(command, OGLCMD_TEXTURE_CHANGED); }
ULONG vtKdsm_deleteTexture(KdsmCommand &command) { return requestCommand(command, OGLCMD_TEXTURE_DELETE); }

ULONG vtKdsm_textureSlotOp(KdsmCommand &command) {
  const OglCmdTextureSlotOp r = recordAs<OglCmdTextureSlotOp>(command);
  KdsmTextureTablesGuard guard;
  // A foreign process id answers 0, the same as a slot that no longer holds the texture.
  const uint32_t held =
      r.processId == caller() ? vtKdsm_slotOperation(r.operation, r.slot, r.processId, r.handle, r.priority) : 0;
  answer(command, held);
  return 1;
}

ULONG vtKdsm_freeProcessCommand(KdsmCommand &command) {
  const OglCmdTextureFreeProcess r = recordAs<OglCmdTextureFreeProcess>(command);
  if (r.processId == caller())
    vtKdsm_freeProcessTextures(r.processId);
  return 1;
}

// Counts the set bank bits: a status of 0x180000 gives 2 and 0x080000 gives 1. The result is also
// 0 when the hardware cannot be acquired.
uint32_t vtKdsm_textureMemoryBanks() {
  if (!vtKdsm_acquireHardware())
    return 0;
  const uint32_t status = vtKdsm_readReg(BOARD_REG_BOARD_STATUS) & kBankBits;
  vtKdsm_fifoDone();
  return uint32_t(__builtin_popcount(status));
}

ULONG vtKdsm_textureMemoryBanksCommand(KdsmCommand &command) {
  answer(command, vtKdsm_textureMemoryBanks());
  return 1;
}

ULONG vtKdsm_dumpTextureTables(KdsmCommand &command) {
  const OglCmdTextureDumpTables r = recordAs<OglCmdTextureDumpTables>(command);
  // The client must supply full-size buffers: 256 groups, 256 * 16 = 4096 objects and 128 page
  // owners.
  constexpr ULONG groupBytes = sizeof(DumpGroup) * KDSM_SLOT_GROUPS;
  constexpr ULONG objectBytes = sizeof(DumpObject) * KDSM_SLOT_GROUPS * KDSM_GROUP_MEMBERS;
  constexpr ULONG ownerBytes = sizeof(int32_t) * KDSM_TEXTURE_PAGES;
  void *const groups = reinterpret_cast<void *>(r.slotGroups);
  void *const objects = reinterpret_cast<void *>(r.objects);
  void *const owners = reinterpret_cast<void *>(r.pageOwner);
  HANDLE g = EngSecureMemAccess(groups, groupBytes, ENG_SECURE_WRITE);
  HANDLE o = EngSecureMemAccess(objects, objectBytes, ENG_SECURE_WRITE);
  HANDLE p = EngSecureMemAccess(owners, ownerBytes, ENG_SECURE_WRITE);
  // Unless all three buffers could be secured, nothing is written. The lock is held just for the
  // copying.
  if (g && o && p) {
    KdsmTextureTablesGuard guard;
    const KdsmTextureMemory &t = g_kdsmTextures;
    const uint32_t pid = caller();
    // Only the caller's own members, their groups and those groups' pages
    // are shown; everything of other processes reads as free.
    bool ownGroup[KDSM_SLOT_GROUPS] = {};
    for (uint32_t i = 0; i < KDSM_SLOT_GROUPS; ++i) {
      const KdsmSlotGroup &s = t.slotGroups[i];
      DumpGroup d{};
      for (uint32_t m = 0; m < KDSM_GROUP_MEMBERS; ++m) {
        const KdsmTextureObject *object = s.members[m];
        if (!object || object->processId != pid)
          continue;
        ownGroup[i] = true;
        // Occupancy is rebuilt from the caller's own masks, so space held by other processes in a
        // shared group does not show.
        d.occupancy |= s.memberMasks[m];
        d.memberMasks[m] = s.memberMasks[m];
        const DumpObject record = dumpOf(*object);
        // Records sit at fixed places: group 2, member 3 is entry 35. Entries without a texture of
        // the caller are not written, so the client's buffer keeps its earlier contents there.
        EngSecureWrite(o, static_cast<DumpObject *>(objects) + (i * KDSM_GROUP_MEMBERS + m), &record, sizeof record);
      }
      if (ownGroup[i]) {
        d.key = s.key;
        d.pageCount = s.pageCount;
        std::memcpy(d.ownedPages, s.ownedPages, sizeof d.ownedPages);
        d.priority = s.priority;
        d.lruStamp = s.lruStamp;
      }
      // Written for every group; one without a member of the caller goes out as zeros.
      EngSecureWrite(g, static_cast<DumpGroup *>(groups) + i, &d, sizeof d);
    }
    int32_t shownOwners[KDSM_TEXTURE_PAGES];
    for (uint32_t page = 0; page < KDSM_TEXTURE_PAGES; ++page) {
      const int32_t owner = t.pageOwner[page];
      // An owner is a slot number, so owner 0x35 belongs to group 3. This needs ownGroup complete,
      // hence a second pass after the groups.
      shownOwners[page] = owner < 0 || ownGroup[uint32_t(owner) >> 4 & 0xFFu] ? owner : -1;
    }
    EngSecureWrite(p, owners, shownOwners, ownerBytes);
  }
  // Also reached when securing failed part-way, so each handle is tested before its release.
  for (HANDLE h : {g, o, p})
    if (h)
      EngUnsecureMem(h);
  return 1;
}

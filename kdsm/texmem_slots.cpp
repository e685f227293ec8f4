// Slot groups: which group and member a texture takes (its sharing class),
// the release of members and groups, eviction by priority and age, and the
// slot operations the device module sends before drawing.
#include <cstring>

#include "texmem.h"

namespace {

// Decides which textures share a slot group and keeps the record of who sits where. A group has 16
// positions; a texture takes a pattern of them that depends on its size, and only textures with an
// equal key may join. vtKdsm_assignTextureSlot fills positions, vtKdsm_slotOperation marks use,
// change and priority, and vtKdsm_evictTextures reads those marks to choose groups for
// vtKdsm_releaseSlotMembers to empty. Group table, status table and the object's slot field
// describe the same placement and have to change together.
constexpr uint32_t kAccessIdle = 0;
constexpr uint32_t kAccessTexture = 2;
constexpr uint32_t kAccessReleaseMember = 0x1A;
constexpr uint32_t kAccessReleaseGroup = 0x1E;
constexpr uint32_t kLruLimit = 0x7FFFFFFF;
constexpr uint32_t kLruRestart = 0x3FFFFFFF;
constexpr uint16_t kUnsetPriority = 0xFFFF;

// Bit m of candidates allows a texture to start at member m. The pattern holds the further
// positions it covers, counted from its start; the start itself is added by the caller as bit 0.
struct SharingClass {
  bool exclusive;
  uint32_t cls;
  uint32_t candidates;
  uint32_t pattern;
};

// The sharing-class row of a texture by dimension, bytes per texel and log2
// size.
SharingClass sharingClassOf(uint32_t dimension, uint32_t bytes, uint32_t l) {
  const uint32_t column = bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
  switch (dimension) {
  case 1: {
    static const uint32_t threshold[3] = {14, 13, 12};
    const uint32_t t = threshold[column];
    if (l < t) return {false, 0, 0xFFFF, 0};
    if (l == t) return {false, 1, 0xFFFF, 0};
    if (l == t + 1) return {false, 2, 0x5555, 0x2};
    // The pattern with its start is 0xF, and starts at 0, 4, 8 and 12 let four such textures fill
    // a group.
    if (l == t + 2) return {false, 3, 0x1111, 0xE};
    if (l == t + 3) return {false, 4, 0x0101, 0xFE};
    return {true, KDSM_EXCLUSIVE_CLASS, 0, 0};
  }
  case 2: {
    static const uint32_t threshold[3] = {7, 7, 6};
    const uint32_t t = threshold[column];
    if (l <= t) return {false, 0, 0xFFFF, 0};
    // Both sizes have class 1 and can therefore mix. The larger one covers 0xCC7F, which leaves
    // room for one smaller texture at member 8, covering 0x2300.
    if (l == t + 1) return {false, 1, 0x0505, 0x22};
    if (l == t + 2) return {false, 1, 0x0001, 0xCC7E};
    return {true, KDSM_EXCLUSIVE_CLASS, 0, 0};
  }
  default: {
    const uint32_t t = 5;
    if (l <= t) return {false, 1, 0x5555, 0};
    // This size covers 0x1445, so smaller textures of the same class can still start at members 4,
    // 8 and 14.
    if (l == t + 1) return {false, 1, 0x0001, 0x1444};
    return {true, KDSM_EXCLUSIVE_CLASS, 0, 0};
  }
  }
}

// The caller must have set the group's key and checked that the positions are free. The object is
// stored under its starting member only; its other positions show up just in occupancy and
// memberMasks.
void takeMember(uint32_t group, uint32_t member, uint32_t positions, KdsmTextureObject *object) {
  KdsmSlotGroup &g = g_kdsmTextures.slotGroups[group];
  g.occupancy |= positions;
  g.memberMasks[member] = positions;
  g.members[member] = object;
  if (object->priority > g.priority)
    g.priority = object->priority;
  g_kdsmTextures.slotStatus[group].members[member] = {object->processId, object->handle, kUnsetPriority, 0};
  object->slot = int32_t(group << 4 | member);
}

// The tests for zero keep a count from wrapping around to a huge value, which would make the group
// look in use for good.
void countFlagsOff(KdsmSlotStatus &status, uint16_t flags) {
  if ((flags & KDSM_SLOT_IN_USE) && status.inUseCount)
    --status.inUseCount;
  if ((flags & KDSM_SLOT_MODIFIED) && status.modifiedCount)
    --status.modifiedCount;
  if ((flags & KDSM_SLOT_PRIORITY_SET) && status.prioritySetCount)
    --status.prioritySetCount;
}

bool pageOwned(const KdsmSlotGroup &g, uint32_t page) { return (g.ownedPages[page >> 5] >> (page & 31)) & 1u; }

} // namespace

// When no group has room the slot stays -1, which is how the caller learns of the failure. The
// search takes the first group that is empty or fits, so an empty group is used before a matching
// one with a higher number.
void vtKdsm_assignTextureSlot(KdsmTextureObject *object) {
  if (object->slot != -1)
    return;
  KdsmTextureMemory &t = g_kdsmTextures;
  const SharingClass c = sharingClassOf(object->dimension, object->bytesPerTexel, object->log2Size);
  if (c.exclusive) {
    for (uint32_t group = 0; group < KDSM_EMPTY_SLOT_GROUP; ++group) {
      if (t.slotGroups[group].occupancy)
        continue;
      t.slotGroups[group].key = KDSM_EXCLUSIVE_CLASS;
      // Claiming all 16 positions leaves no room for a second texture, whatever its key.
      takeMember(group, 0, 0xFFFF, object);
      return;
    }
    return;
  }
  // The class sits in the low four bits, where mapTexturePages looks for the exclusive class.
  // Dimension 2, format 1 and class 0 give 0x210.
  const uint32_t key = ((uint32_t(object->hwTexelFormat) | uint32_t(object->dimension) << 4) << 4) | c.cls;
  for (uint32_t group = 0; group < KDSM_EMPTY_SLOT_GROUP; ++group) {
    KdsmSlotGroup &g = t.slotGroups[group];
    if (!g.occupancy) {
      g.key = key;
      takeMember(group, 0, c.pattern | 1, object);
      return;
    }
    if (g.key != key)
      continue;
    for (uint32_t m = 0; m < KDSM_GROUP_MEMBERS; ++m) {
      // A pattern that would run past position 15 loses bits in the mask, differs from the
      // unmasked value and is refused.
      const uint32_t positions = ((c.pattern | 1) << m) & 0xFFFF;
      if (!((c.candidates >> m) & 1u) || (positions != (c.pattern | 1) << m) || (g.occupancy & positions))
        continue;
      takeMember(group, m, positions, object);
      return;
    }
  }
}

bool vtKdsm_slotHeldBy(uint32_t group, uint32_t member, uint32_t processId) {
  if (group >= KDSM_SLOT_GROUPS || member >= KDSM_GROUP_MEMBERS)
    return false;
  const KdsmTextureObject *object = g_kdsmTextures.slotGroups[group].members[member];
  return object && object->processId == processId;
}

// Takes the members named in the mask out of the group and, once the group is empty, frees its
// pages. The mask is tested at each member's starting bit, so callers may pass a texture's whole
// position mask or the group's occupancy. Without hardware only the tables change.
void vtKdsm_releaseSlotMembers(uint32_t group, uint32_t memberMask, bool writeBack) {
  KdsmTextureMemory &t = g_kdsmTextures;
  KdsmSlotGroup &g = t.slotGroups[group];
  KdsmSlotStatus &status = t.slotStatus[group];
  // A process that ends while no board is current loses its objects from
  // the tables only.
  const bool hardware = g_kdsmBoard && vtKdsm_acquireHardware();
  vtKdsm_lockTextureMemory();
  if (hardware)
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessTexture);
  for (uint32_t m = 0; m < KDSM_GROUP_MEMBERS; ++m) {
    KdsmTextureObject *object = g.members[m];
    if (!((memberMask >> m) & 1u) || !object)
      continue;
    KdsmSlotMember &record = status.members[m];
    // The texels are read back while the object still has its slot, which is cleared further down.
    // Clearing the flag here also keeps countFlagsOff from counting the same change twice.
    if (writeBack && (record.flags & KDSM_SLOT_MODIFIED)) {
      if (hardware)
        vtKdsm_readBackTexture(object);
      record.flags &= uint16_t(~KDSM_SLOT_MODIFIED);
      if (status.modifiedCount)
        --status.modifiedCount;
    }
    object->slot = -1;
    g.occupancy &= ~g.memberMasks[m];
    g.memberMasks[m] = 0;
    g.members[m] = nullptr;
    countFlagsOff(status, record.flags);
    // The whole record goes, so that no later slot operation can name it.
    record = {};
    if (hardware) {
      vtKdsm_writeReg(BOARD_REG_TEX_GROUP, group << 8);
      vtKdsm_writeReg(BOARD_REG_TEX_DESCRIPTOR, m << 24);
      vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessReleaseMember);
    }
  }
  if (!g.occupancy) {
    if (hardware) {
      vtKdsm_writeReg(BOARD_REG_TEX_GROUP, group << 8);
      vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessReleaseGroup);
    }
    std::memset(&status, 0, sizeof status);
    // Pages are shared by the members, so they become free only when the last one has left.
    for (uint32_t page = 0; page < KDSM_TEXTURE_PAGES; ++page) {
      if (!pageOwned(g, page))
        continue;
      t.pageOwner[page] = -1;
      ++t.freePageCount;
    }
    std::memset(g.ownedPages, 0, sizeof g.ownedPages);
    g.pageCount = 0;
  }
  // takeMember only ever raises the group's priority, so it is worked out again from the records
  // that remain, with 0 for an empty group.
  uint16_t priority = 0;
  for (uint32_t m = 0; m < KDSM_GROUP_MEMBERS; ++m) {
    if (g.members[m] && status.members[m].priority > priority)
      priority = status.members[m].priority;
    status.members[m].flags &= uint16_t(~KDSM_SLOT_PRIORITY_SET);
  }
  g.priority = priority;
  status.prioritySetCount = 0;
  if (hardware) {
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessIdle);
    vtKdsm_fifoDone();
  }
  vtKdsm_unlockTextureMemory();
}

// Releases whole groups until enough pages are free or no candidate is left, so the caller has to
// check the free count afterwards. Each round ends with progress, because a chosen group owns at
// least one page and gives up all of them.
void vtKdsm_evictTextures(uint32_t requestingGroup, uint32_t needed) {
  KdsmTextureMemory &t = g_kdsmTextures;
  while (needed > t.freePageCount) {
    int32_t chosen = -1;
    // A mapped texture needs at least two pages, so the search goes only as far as half the good
    // pages: 64 of them mean groups 0 to 32.
    const uint32_t last = t.goodPageCount / 2;
    for (uint32_t group = 0; group <= last && group < KDSM_SLOT_GROUPS; ++group) {
      const KdsmSlotGroup &g = t.slotGroups[group];
      if (group == requestingGroup || !g.pageCount || t.slotStatus[group].inUseCount)
        continue;
      if (chosen < 0) {
        chosen = int32_t(group);
        continue;
      }
      const KdsmSlotGroup &best = t.slotGroups[chosen];
      // Lower priority first, then the older stamp; among equals the
      // higher-numbered group.
      if (g.priority < best.priority || (g.priority == best.priority && g.lruStamp <= best.lruStamp))
        chosen = int32_t(group);
    }
    if (chosen < 0)
      return;
    vtKdsm_releaseSlotMembers(uint32_t(chosen), t.slotGroups[chosen].occupancy, true);
  }
}

// Returns 1 when the operation was applied and 0 when it was refused.
uint32_t vtKdsm_slotOperation(uint32_t operation, int32_t slot, uint32_t processId, uint32_t handle,
                              uint16_t priority) {
  KdsmTextureMemory &t = g_kdsmTextures;
  const uint32_t group = uint32_t(slot) >> 4 & 0xFFu, member = uint32_t(slot) & 0xFu;
  if (slot < 0 || !t.slotGroups[group].members[member])
    return 0;
  KdsmSlotStatus &status = t.slotStatus[group];
  KdsmSlotMember &record = status.members[member];
  // A slot may have passed to another texture since the sender learned its number, so process and
  // handle must both match.
  if (record.processId != processId || record.handle != handle)
    return 0;
  switch (operation) {
  case 0:
    if (!(record.flags & KDSM_SLOT_IN_USE)) {
      record.flags |= KDSM_SLOT_IN_USE;
      ++status.inUseCount;
      // The stamp is renewed when use begins, not on repeated calls while the texture is already
      // in use.
      t.slotGroups[group].lruStamp = t.lruCounter++;
      if (t.lruCounter >= kLruLimit) {
        // Halving all stamps keeps their order, though neighbours such as 10 and 11 both become 5.
        // The newest possible stamp, 0x7FFFFFFE, becomes 0x3FFFFFFF, so no old stamp lies above
        // the restarted counter.
        t.lruCounter = kLruRestart;
        for (KdsmSlotGroup &g : t.slotGroups)
          g.lruStamp >>= 1;
      }
    }
    break;
  case 1:
    if (record.flags & KDSM_SLOT_IN_USE) {
      record.flags &= uint16_t(~KDSM_SLOT_IN_USE);
      --status.inUseCount;
    }
    break;
  case 2:
    if (!(record.flags & KDSM_SLOT_MODIFIED)) {
      record.flags |= KDSM_SLOT_MODIFIED;
      ++status.modifiedCount;
    }
    break;
  case 3:
    record.priority = priority;
    record.flags |= KDSM_SLOT_PRIORITY_SET;
    ++status.prioritySetCount;
    break;
  default:
    return 0;
  }
  return 1;
}

// The texture-memory manager on the board model: requests sent through the
// escape as the device module sends them, texel storages in the test's
// memory, and a check of the manager's table invariants.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "board/texture_memory.h"
#include "kdsm_fixture.h"
#include "texmem.h"
#include "win32/win32.h"

// A texture as the device module describes it, with its texel storage.
struct TestTexture {
  uint32_t handle = 1;
  uint32_t flags = 1; // one-texel frame
  uint16_t dimension = 2, width = 64, height = 64, depth = 0, levels = 1, format = 9, priority = 0;
  // Left empty, the request carries a level-0 address of 0, which is enough for tests that look
  // only at placement.
  std::vector<uint8_t> storage;
};

// Helpers build a request from a TestTexture, send it through the escape and return the answer.
// Tests then read the global tables directly and finish with invariantFailure(). A request names a
// process id of its own, apart from the current one, so a test that acts as kProcessB must first
// call win32_setCurrentProcessId or the request finds nothing.
class TexmemFixture : public KdsmFixture {
public:
  static constexpr uint32_t kProcessA = 0x1234, kProcessB = 0x5678;

protected:

  void SetUp() override {
    KdsmFixture::SetUp();
    win32_setCurrentProcessId(kProcessA);
    vtKdsm_resetTextureTables();
    bindModule(1280, 1024, 32);
  }
  void TearDown() override {
    // The tables are global, so they are emptied here lest one test's textures reach the next.
    vtKdsm_resetTextureTables();
    KdsmFixture::TearDown();
  }

  static KdsmTextureMemory &tables() { return g_kdsmTextures; }

  // Bytes of one texel of a hardware format.
  static uint32_t texelBytes(uint32_t format) {
    uint8_t mode, bytes;
    vtKdsm_chipTexelMode(format, &mode, &bytes);
    return bytes;
  }
  // The storage of a texture: every level framed; filled with a pattern
  // that differs for every byte.
  static void fillStorage(TestTexture &t, uint32_t seed = 1) {
    // A temporary object that exists only so the manager's own texel count sizes the storage.
    // Height is zeroed for 1D and depth for anything but 3D, so leftover values in t do not count.
    KdsmTextureObject o{};
    o.width = t.width;
    o.height = t.dimension >= 2 ? t.height : 0;
    o.depth = t.dimension == 3 ? t.depth : 0;
    o.dimension = uint8_t(t.dimension);
    o.levels = uint8_t(t.levels);
    o.frame = t.flags & 1;
    t.storage.resize(vtKdsm_texelCount(&o) * texelBytes(t.format));
    // The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 131
    // and byte 256 is 134.
    for (size_t i = 0; i < t.storage.size(); ++i)
      t.storage[i] = uint8_t((i * 7 + seed * 131 + (i >> 8) * 3) & 0xFF);
  }

  TextureRequest request(const TestTexture &t, uint32_t command, uint32_t processId) const {
    TextureRequest r{};
    r.magic = TEXTURE_REQUEST_MAGIC;
    r.command = command;
    r.flags = t.flags;
    r.processId = processId;
    r.handle = t.handle;
    // A get-slot that writes nothing back therefore reads as -1, the same as no slot.
    r.slot = -1;
    // This is the address of t's own buffer, so a copy of a TestTexture sends a different address.
    r.level0Data = t.storage.empty() ? 0 : reinterpret_cast<uintptr_t>(t.storage.data());
    r.priority = t.priority;
    r.levels = t.levels;
    r.dimension = t.dimension;
    r.width = t.width;
    r.height = t.height;
    r.depth = t.depth;
    r.hwTexelFormat = t.format;
    return r;
  }

public:
  // One request escape; answers the output word (define) or the slot written
  // back (get-slot).
  uint32_t send(OglCmdNumber s, TextureRequest &r) {
    OglCmdTextureRequest record{};
    record.header.subCommand = s;
    record.request = reinterpret_cast<uintptr_t>(&r);
    // The filler differs from the answers 0 and 1, so an output word that was not written shows up
    // in the caller's comparison.
    OglResultWord out{0xCCCCCCCCu};
    EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record, &out, sizeof out), 1u);
    return s == OGLCMD_TEXTURE_GET_SLOT ? uint32_t(r.slot) : out.value;
  }
  // Answers 0 when the texture is recorded and 1 when it is refused.
  uint32_t define(const TestTexture &t, uint32_t pid = kProcessA) {
    TextureRequest r = request(t, 3, pid);
    return send(OGLCMD_TEXTURE_DEFINE, r);
  }
  int32_t getSlot(const TestTexture &t, uint32_t pid = kProcessA) {
    TextureRequest r = request(t, 4, pid);
    return int32_t(send(OGLCMD_TEXTURE_GET_SLOT, r));
  }
  void changed(TestTexture &t, uint32_t pid = kProcessA) {
    TextureRequest r = request(t, 5, pid);
    send(OGLCMD_TEXTURE_CHANGED, r);
  }
  // The answer word is dropped, so a delete that finds nothing looks like one that worked; callers
  // check object() afterwards.
  void remove(const TestTexture &t, uint32_t pid = kProcessA) {
    TextureRequest r = request(t, 6, pid);
    send(OGLCMD_TEXTURE_DELETE, r);
  }
  // Operation 0 locks, 1 unlocks, 2 marks the member modified and 3 sets its priority. The answer
  // is 1 when the slot holds this process's handle, and 0 for a mismatch or another operation
  // number.
  uint32_t slotOp(uint32_t op, int32_t slot, uint32_t handle, uint16_t priority = 0, uint32_t pid = kProcessA) {
    OglCmdTextureSlotOp record{};
    record.header.subCommand = OGLCMD_TEXTURE_SLOT_OP;
    record.operation = op;
    record.slot = slot;
    record.processId = pid;
    record.handle = handle;
    record.priority = priority;
    OglResultWord out{0xCCCCCCCCu};
    EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record, &out, sizeof out), 1u);
    return out.value;
  }
  void freeProcess(uint32_t pid) {
    OglCmdTextureFreeProcess record{};
    record.header.subCommand = OGLCMD_TEXTURE_FREE_PROCESS;
    record.processId = pid;
    EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  }

  KdsmTextureObject *object(uint32_t handle, uint32_t pid = kProcessA) {
    // The guard covers only the lookup. The returned pointer outlives it and must not be used
    // after a delete, a new define or a process clean-up removes the object.
    KdsmTextureTablesGuard guard;
    return vtKdsm_findTextureObject(pid, handle);
  }

  // The texel the board holds for texel (x, y) of level `level` (0 the
  // largest) of a placed texture.
  uint32_t boardTexel(const KdsmTextureObject *o, uint32_t level, uint32_t x, uint32_t y, bool *found = nullptr) {
    BoardTexelKey key{};
    // A slot is the group number times 16 plus the member, so slot 0x21 is member 1 of group 2.
    // The object must be placed, because -1 would give a meaningless group.
    key.group = uint32_t(o->slot) >> 4;
    key.member = uint32_t(o->slot) & 0xF;
    key.dimension = o->dimension;
    key.textureLog2 = o->log2Size;
    // Levels count down from the largest: with log2Size 9, level 2 gives 7, a side of 128 texels.
    // The level must not exceed log2Size.
    key.levelLog2 = o->log2Size - level;
    key.texelBytes = o->bytesPerTexel;
    key.x = x;
    key.y = y;
    bool ignored;
    return boardTextureTexelRead(board_, 0, &key, found ? found : &ignored);
  }

  // Every table invariant of the manager; an empty text when they hold.
  static std::string invariantFailure();
};

// Walks pages, then groups, then hash chains, and returns the first mismatch. The page pass counts
// free pages and pages per group from the owners, and these counts are then compared with the
// stored ones.
inline std::string TexmemFixture::invariantFailure() {
  const KdsmTextureMemory &t = g_kdsmTextures;
  uint32_t free = 0, owned[KDSM_SLOT_GROUPS] = {};
  for (uint32_t page = 0; page < KDSM_TEXTURE_PAGES; ++page) {
    // One bit per page, 32 to a word: page 37 is bit 5 of word 1.
    const bool good = (t.goodPageMask[page >> 5] >> (page & 31)) & 1u;
    const int32_t owner = t.pageOwner[page];
    if (!good && owner != -1)
      return "bad page " + std::to_string(page) + " owned";
    if (good && owner == -1)
      ++free;
    if (owner != -1) {
      // The owner is a slot number, of which only the group matters here, since the members of a
      // group share its pages.
      const uint32_t group = uint32_t(owner) >> 4;
      if (!((t.slotGroups[group].ownedPages[page >> 5] >> (page & 31)) & 1u))
        return "page " + std::to_string(page) + " not in its group's mask";
      ++owned[group];
    }
  }
  if (free != t.freePageCount)
    return "free page count " + std::to_string(t.freePageCount) + ", counted " + std::to_string(free);
  for (uint32_t g = 0; g < KDSM_SLOT_GROUPS; ++g) {
    const KdsmSlotGroup &group = t.slotGroups[g];
    const KdsmSlotStatus &status = t.slotStatus[g];
    if (group.pageCount != owned[g])
      return "group " + std::to_string(g) + " page count";
    if (!group.occupancy && group.pageCount)
      return "free group " + std::to_string(g) + " owns pages";
    uint32_t occupancy = 0, inUse = 0, modified = 0;
    for (uint32_t m = 0; m < KDSM_GROUP_MEMBERS; ++m) {
      const KdsmTextureObject *o = group.members[m];
      // Masks are added one member at a time, so any bit already present means two textures claim
      // the same position.
      if ((occupancy & group.memberMasks[m]) != 0)
        return "members overlap in group " + std::to_string(g);
      occupancy |= group.memberMasks[m];
      if (!o) {
        if (group.memberMasks[m] || status.members[m].flags)
          return "empty member with positions or flags";
        continue;
      }
      // Placement is linked both ways: here each member must point back to its slot, and the hash
      // pass below checks that each placed object is held by the slot it names.
      if (o->slot != int32_t(g << 4 | m))
        return "member's object names another slot";
      if (status.members[m].processId != o->processId || status.members[m].handle != o->handle)
        return "status record names another texture";
      inUse += (status.members[m].flags & KDSM_SLOT_IN_USE) ? 1 : 0;
      modified += (status.members[m].flags & KDSM_SLOT_MODIFIED) ? 1 : 0;
    }
    // The stored occupancy must be exactly the union of the member masks, with no position left
    // behind by a texture that has gone.
    if (occupancy != group.occupancy)
      return "occupancy of group " + std::to_string(g);
    if (inUse != status.inUseCount || modified != status.modifiedCount)
      return "status counts of group " + std::to_string(g);
  }
  for (uint32_t b = 0; b < KDSM_HASH_BUCKETS; ++b)
    for (const KdsmTextureObject *o = t.textureHash[b]; o; o = o->next) {
      if (vtKdsm_textureBucket(o->processId, o->handle) != b)
        return "object in the wrong bucket";
      if (o->slot != -1 && t.slotGroups[uint32_t(o->slot) >> 4].members[o->slot & 0xF] != o)
        return "object's slot does not hold it";
    }
  return {};
}

// The records of the texture-table dump escape, as the kernel module writes
// them into the caller's buffers (every pointer written as 0).
#pragma once

#include <cstdint>

inline constexpr uint32_t TEXTURE_DUMP_GROUP_MEMBERS = 16;

struct TextureDumpGroup {
  uint32_t key, occupancy, memberMasks[TEXTURE_DUMP_GROUP_MEMBERS], pageCount, ownedPages[4];
  uint16_t priority, zero;
  uint32_t members[TEXTURE_DUMP_GROUP_MEMBERS];
  uint32_t lruStamp;
};
static_assert(sizeof(TextureDumpGroup) == 164);

struct TextureDumpObject {
  uint32_t processId, handle;
  int32_t slot;
  uint32_t level0Data, flags, kernelCopy, next, zero;
  uint16_t width, height, depth, priority;
  uint8_t frame, levels, chipTexelMode, dimension, hwTexelFormat, bytesPerTexel, log2Size, end;
};
static_assert(sizeof(TextureDumpObject) == 48);

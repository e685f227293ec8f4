// One entry of the device module's process-wide texture-handle table
// (DsmTextureHandleNode). The kernel module reads nodes by address in the
// direct texel transfers, so the field order is an interface; the chain
// word holds an address and is pointer-sized.
#pragma once

#include <cstdint>

enum : uint32_t {
  DSM_TEXTURE_NODE_LOCKED = 0x1,  // locked for drawing by this context
  DSM_TEXTURE_NODE_NO_SLOT = 0x8, // no slot could be had at a get-slot attempt
};

struct DsmTextureHandleNode {
  uint32_t handle;
  uint32_t flags;
  int32_t slot; // texture-memory slot, -1 when none is known
  DsmTextureHandleNode *next;
};

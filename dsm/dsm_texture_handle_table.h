// The process-wide table of the device texture handles announced to the
// kernel's texture-memory manager: 4096 buckets (handle & 0xFFF), nodes
// carved 256 at a time from 4096-byte blocks that are never given back, and
// the process id every request carries. Unlocked: the client driver's
// context lock serialises its users.
#pragma once

#include "dsm_private_context.h"
#include "dsm_texture_handles.h"

#include <cstdint>

enum : uint32_t { DSM_TEXTURE_BUCKETS = 4096, DSM_TEXTURE_NODES_PER_BLOCK = 256 };

// Makes the calling process's table (empty) at its first context and clears
// the context's two cached nodes. Always 0.
int32_t vtCorvanDSM_initTextureHandleTable(DsmPrivateContext *context);
// The node of handle, or null (also for handle -1).
DsmTextureHandleNode *vtCorvanDSM_findTextureHandle(uint32_t handle);
// The node of handle, added {handle, 0, slot -1} when absent; null for handle
// -1 or when no block can be had.
DsmTextureHandleNode *vtCorvanDSM_findOrAddTextureHandle(uint32_t handle);
// Unlinks the node of handle and returns its slot, or -1 when absent.
int32_t vtCorvanDSM_removeTextureHandle(uint32_t handle);
// The node at pointer when it is one of the calling process's nodes in use
// (the pointer is compared, not read, before that), else null.
DsmTextureHandleNode *vtCorvanDSM_linkedTextureNode(const void *pointer);
// The calling process's id, which every request carries.
uint32_t vtCorvanDSM_textureProcessId(void);

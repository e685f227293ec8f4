// Texture requests and slot operations of the device module: a texture is
// defined when its image is specified, placed on demand, told that its
// image changed, given a priority, deleted, and locked for drawing.
#include "dsm_texmem_client.h"

#include "dsm_command_page.h"
#include "dsm_current.h"
#include "dsm_kernel_channel.h"
#include "texel_formats.h"
#include "dsm_texture_handle_table.h"
#include "ogl_texture.h"

namespace {

constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
constexpr uint32_t kDefine = 3, kGetSlot = 4, kChanged = 5, kDelete = 6;
// Request flags.
constexpr uint32_t kFramed = 0x1, kBorder = 0x2, kRecorded = 0x4, kLevel0Only = 0x40;
enum : uint32_t { kLock = 0, kUnlock = 1, kMarkModified = 2, kSetPriority = 3 };

DsmPrivateContext *textureContext() {
  DsmPrivateContext *c = vtCorvanDSM_current();
  return c && (c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) ? c : nullptr;
}

uint32_t handleOf(const OglTextureObject *object) { return uint32_t(object->deviceTexture); }

TextureRequest requestFor(uint32_t command, uint32_t handle) { return vtCorvanDSM_textureRequest(command, handle); }

uint32_t slotOp(uint32_t op, int32_t slot, uint32_t processId, uint32_t handle, uint16_t priority = 0) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  return c ? vtCorvanDSM_textureSlotOp(c, op, slot, processId, handle, priority) : 0;
}

uint16_t priorityWord(float priority) {
  if (!(priority > 0))
    return 0;
  if (priority >= 1)
    return 0xFFFF;
  return uint16_t(priority * 65535.0f);
}

// Asks the kernel for a slot and stores the answer in the node.
int32_t fetchSlot(DsmPrivateContext *c, DsmTextureHandleNode *node) {
  TextureRequest r = requestFor(kGetSlot, node->handle);
  vtCorvanDSM_textureGetSlot(c, &r);
  node->slot = r.slot;
  return r.slot;
}

void sendChanged(DsmPrivateContext *c, OglTextureObject *object) {
  TextureRequest r = requestFor(kChanged, handleOf(object));
  r.level0Data = reinterpret_cast<uintptr_t>(object->levels[0].data);
  vtCorvanDSM_textureChanged(c, &r);
  if (DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(handleOf(object)))
    node->flags &= ~DSM_TEXTURE_NODE_NEWER_IN_MEMORY;
}

} // namespace

TextureRequest vtCorvanDSM_textureRequest(uint32_t command, uint32_t handle) {
  TextureRequest r{};
  r.magic = TEXTURE_REQUEST_MAGIC;
  r.command = command;
  r.processId = vtCorvanDSM_textureProcessId();
  r.handle = handle;
  r.slot = -1;
  return r;
}

void vtCorvanDSM_deleteTextureHandle(DsmPrivateContext *c, uint32_t handle) {
  // The board must be done with the texture before its memory goes.
  if (vtCorvanDSM_removeTextureHandle(handle) != -1)
    vtCorvanDSM_finish();
  if (c->cachedTextureNode && c->cachedTextureNode->handle == handle)
    c->cachedTextureNode = nullptr;
  TextureRequest r = requestFor(kDelete, handle);
  vtCorvanDSM_textureDelete(c, &r);
}

uint32_t vtCorvanDSM_lockTextureSlot(int32_t slot, uint32_t pid, uint32_t handle) {
  return slotOp(kLock, slot, pid, handle);
}
uint32_t vtCorvanDSM_unlockTextureSlot(int32_t slot, uint32_t pid, uint32_t handle) {
  return slotOp(kUnlock, slot, pid, handle);
}
uint32_t vtCorvanDSM_markTextureModified(int32_t slot, uint32_t pid, uint32_t handle) {
  return slotOp(kMarkModified, slot, pid, handle);
}
uint32_t vtCorvanDSM_setSlotPriority(int32_t slot, uint32_t pid, uint32_t handle, uint16_t priority) {
  return slotOp(kSetPriority, slot, pid, handle, priority);
}

void vtCorvanDSM_defineHwTexture(OglTextureObject *object) {
  DsmPrivateContext *c = textureContext();
  if (!c || !object)
    return;
  DsmTextureHandleNode *node = vtCorvanDSM_findOrAddTextureHandle(handleOf(object));
  if (!node) {
    vtCorvanDSM_recordGlError(GL_OUT_OF_MEMORY);
    return;
  }
  const OglTextureLevel &level0 = object->levels[0];
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(level0.texelFormat & 0xF);
  TextureRequest r = requestFor(kDefine, node->handle);
  r.flags = kFramed | (object->flags & TEXF_SHARED_MEMORY ? kRecorded : 0) |
            (level0.layout & OGL_LEVEL_BORDER_MASK ? kBorder : 0);
  r.level0Data = reinterpret_cast<uintptr_t>(level0.data);
  r.priority = priorityWord(object->params.texturePriority);
  r.levels = object->levelCount;
  if (c->optionWord & DSM_OPTION_FORCE_BILINEAR) {
    r.levels = 1;
    r.flags |= kLevel0Only;
  }
  r.dimension = uint16_t(object->target + 1);
  r.width = level0.width;
  r.height = level0.height;
  r.depth = level0.depth;
  r.hwTexelFormat = uint16_t(info ? info->hwFormat : 0);
  if (vtCorvanDSM_textureDefine(c, &r) != 0)
    vtCorvanDSM_removeTextureHandle(node->handle);
}

void vtCorvanDSM_deleteHwTexture(OglTextureObject *object) {
  DsmPrivateContext *c = textureContext();
  if (!c || !object || handleOf(object) == kNoHandle)
    return;
  vtCorvanDSM_deleteTextureHandle(c, handleOf(object));
}

void vtCorvanDSM_hwTextureImageChanged(OglTextureObject *object) {
  DsmPrivateContext *c = textureContext();
  if (!c || !object || handleOf(object) == kNoHandle)
    return;
  sendChanged(c, object);
}

// Resident means placed in texture memory now: the question places nothing
// (placing one texture may push out another) and a slot remembered from an
// earlier placement counts only while the kernel still gives it to the
// texture.
int32_t vtCorvanDSM_isHandleResident(DsmPrivateContext *, uint32_t handle) {
  DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(handle);
  if (!node || node->slot == -1)
    return 0;
  if (node->flags & DSM_TEXTURE_NODE_LOCKED)
    return 1; // held for drawing, so not given away
  // Unlocking a slot the process does not hold changes nothing: the kernel
  // answers whether the slot still holds the texture.
  return vtCorvanDSM_unlockTextureSlot(node->slot, vtCorvanDSM_textureProcessId(), handle) == 1;
}

int32_t vtCorvanDSM_isTextureResident(OglTextureObject *object) {
  DsmPrivateContext *c = textureContext();
  if (!c)
    return 1;
  if (!object || handleOf(object) == kNoHandle)
    return 0;
  return vtCorvanDSM_isHandleResident(c, handleOf(object));
}

void vtCorvanDSM_setTexturePriority(OglTextureObject *object, GLfloat priority) {
  DsmPrivateContext *c = textureContext();
  if (!c || !object || handleOf(object) == kNoHandle)
    return;
  DsmTextureHandleNode *node = vtCorvanDSM_validateTextureSlot(handleOf(object), nullptr, object);
  if (node && node->slot != -1)
    vtCorvanDSM_setSlotPriority(node->slot, vtCorvanDSM_textureProcessId(), node->handle, priorityWord(priority));
}

DsmTextureHandleNode *vtCorvanDSM_validateTextureSlot(uint32_t handle, DsmTextureHandleNode *cached,
                                                      OglTextureObject *object) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c)
    return nullptr;
  const uint32_t pid = vtCorvanDSM_textureProcessId();
  if (cached && (cached->flags & DSM_TEXTURE_NODE_LOCKED)) {
    if (cached->handle == handle && cached->slot != -1 && vtCorvanDSM_lockTextureSlot(cached->slot, pid, handle) == 1)
      return cached;
    if (cached->slot != -1)
      vtCorvanDSM_unlockTextureSlot(cached->slot, pid, cached->handle);
    cached->flags &= ~DSM_TEXTURE_NODE_LOCKED;
  }
  DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(handle);
  if (!node)
    return nullptr;
  if (node->slot == -1 || vtCorvanDSM_lockTextureSlot(node->slot, pid, handle) == 0) {
    if (fetchSlot(c, node) == -1) {
      node->flags |= DSM_TEXTURE_NODE_NO_SLOT;
      // Drawn in software from the client's storage: it must hold the
      // texels that texture memory held.
      if (object && ((node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY) || (object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY)))
        sendChanged(c, object);
      return node;
    }
    if (vtCorvanDSM_lockTextureSlot(node->slot, pid, handle) == 0)
      return nullptr;
  }
  node->flags |= DSM_TEXTURE_NODE_LOCKED;
  return node;
}

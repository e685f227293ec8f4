// The device module's side of the kernel's texture-memory manager: texture
// requests (define, delete, changed, get-slot), slot operations, residency,
// priorities, the validation of a texture for drawing, colour tables, and
// the direct paths that write texture memory through the kernel.
#pragma once

#include <GL/gl.h>
#include <cstdint>

#include "dsm_private_context.h"
#include "dsm_texture_handles.h"

struct OglTextureObject;
struct OglColorTable;
struct TextureRequest;

// Node flag: texels in texture memory are newer than the client's storage
// (a direct path wrote them); cleared by the image-changed request.
inline constexpr uint32_t DSM_TEXTURE_NODE_NEWER_IN_MEMORY = 0x10;

// The public-context slots.
void vtCorvanDSM_setTexturePriority(OglTextureObject *object, GLfloat priority);
void vtCorvanDSM_deleteHwTexture(OglTextureObject *object);
void vtCorvanDSM_hwTextureImageChanged(OglTextureObject *object);
int32_t vtCorvanDSM_isTextureResident(OglTextureObject *object);
void vtCorvanDSM_defineHwTexture(OglTextureObject *object);

// Colour tables: define answers the kernel's output word (0 done, 1 no
// memory); both do nothing for handle -1 or without a texture chip.
uint32_t vtCorvanDSM_downloadColorTable(OglColorTable *table);
void vtCorvanDSM_deleteColorTable(OglColorTable *table);

// A request {magic, command, process id, handle, slot -1}, and the delete of
// a handle (its node removed, the board finished first when it had a slot).
TextureRequest vtCorvanDSM_textureRequest(uint32_t command, uint32_t handle);
void vtCorvanDSM_deleteTextureHandle(DsmPrivateContext *context, uint32_t handle);

// The handle table's residency and the validation for drawing: the node of
// a texture the board can sample (flag 1 set), a node with flag 8 when no
// slot could be had (drawn in software; with `object` given, its texels are
// brought back first when texture memory held newer ones), or null.
int32_t vtCorvanDSM_isHandleResident(DsmPrivateContext *context, uint32_t handle);
DsmTextureHandleNode *vtCorvanDSM_validateTextureSlot(uint32_t handle, DsmTextureHandleNode *cached,
                                                      OglTextureObject *object = nullptr);

// Slot operations 0 to 3: the kernel's answer (1: the slot still holds the
// texture).
uint32_t vtCorvanDSM_lockTextureSlot(int32_t slot, uint32_t processId, uint32_t handle);
uint32_t vtCorvanDSM_unlockTextureSlot(int32_t slot, uint32_t processId, uint32_t handle);
uint32_t vtCorvanDSM_markTextureModified(int32_t slot, uint32_t processId, uint32_t handle);
uint32_t vtCorvanDSM_setSlotPriority(int32_t slot, uint32_t processId, uint32_t handle, uint16_t priority);

// Direct paths (x and y in the framed level storage): 1 when done in
// texture memory, 0 when the caller takes the software path.
int32_t vtCorvanDSM_directTexSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLsizei width,
                                        GLsizei height, GLenum format, GLenum type, const void *pixels);
int32_t vtCorvanDSM_directCopyTexSubImage2D(OglTextureObject *object, GLint level, GLint x, GLint y, GLint fbX,
                                            GLint fbY, GLsizei width, GLsizei height);
int32_t vtCorvanDSM_directGenerateMipmaps(OglTextureObject *object);

// The source code and bytes of one pixel of a direct sub-image of
// (format, type) into a level of texelFormat; 0 when not sent directly.
struct DsmDirectSource {
  int32_t code;
  uint32_t pixelBytes;
};
DsmDirectSource vtCorvanDSM_directSource(GLenum format, GLenum type, uint32_t texelFormat);

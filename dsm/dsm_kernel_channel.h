// The escape client: one wrapper per OPENGL_CMD sub-command the device module
// sends, all sharing one path (flush first where the wrapper's rule says so,
// repeat while the kernel answers busy, fall back once on a fresh device
// context of the window), and the configuration values read by name.
#pragma once

#include "dsm_private_context.h"
#include "dsm_surface.h"
#include "ogl_escape.h"

#include <cstddef>
#include <cstdint>

struct DsmPixelBuffer;
struct KdsmStateSnapshot;

// Sends the record (its header's sub-command set) for the context and
// answers the escape's outcome: the result when it was positive, else the
// result of the one fall-back on a fresh device context of the window, else
// 0. out, when given, receives the reply.
int vtCorvanDSM_sendCommand(DsmPrivateContext *context, OglCmdHeader *record, size_t recordBytes, void *out,
                            size_t outBytes);

void vtCorvanDSM_createKernelContext(DsmPrivateContext *context);
void vtCorvanDSM_deleteKernelContext(DsmPrivateContext *context);
void vtCorvanDSM_bindKernelContext(DsmPrivateContext *context);
void vtCorvanDSM_attachKernelWindow(DsmPrivateContext *context);
int vtCorvanDSM_setScissorEnable(DsmPrivateContext *context, uint32_t enable);
int vtCorvanDSM_setScissorBox(DsmPrivateContext *context, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t vtCorvanDSM_queryOcclusion(DsmPrivateContext *context);
void vtCorvanDSM_readRect(DsmPrivateContext *context, uint32_t length, DsmSurface *surface, int32_t x, int32_t y,
                          uint32_t width, uint32_t height, uint32_t planes);
void vtCorvanDSM_writeRect(DsmPrivateContext *context, uint32_t length, DsmSurface *surface, int32_t x, int32_t y,
                           uint32_t width, uint32_t height, uint32_t planes);
void vtCorvanDSM_submitCommandBuffer(DsmPrivateContext *context);
void vtCorvanDSM_clearBuffers(DsmPrivateContext *context, uint32_t mask, int32_t x, int32_t y, int32_t width,
                              int32_t height);
// clearColour (red, green, blue, alpha) only for the accumulation clear.
void vtCorvanDSM_kernelAccum(DsmPrivateContext *context, uint32_t op, float value, const int32_t rectangle[4],
                             const float *clearColour);
uint32_t vtCorvanDSM_readRegister(DsmPrivateContext *context, uint32_t offset);
int vtDSM_drawPixelRasterizer(DsmPrivateContext *context, DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_fastDrawPixelsRGBA(DsmPrivateContext *context, DsmPixelBuffer *source,
                                   DsmPixelBuffer *destination);
int vtCorvanDSM_fastDrawPixelsRGB(DsmPrivateContext *context, DsmPixelBuffer *source, DsmPixelBuffer *destination);
void vtCorvanDSM_getStateRegisters(DsmPrivateContext *context, KdsmStateSnapshot *snapshot);
int vtCorvanDSM_addDamageRect(DsmPrivateContext *context, int32_t x, int32_t y, int32_t width, int32_t height);
void vtCorvanDSM_getCommandBuffers(DsmPrivateContext *context, uint32_t **buffer0, uint32_t **buffer1);
uint32_t vtCorvanDSM_readSetting(DsmPrivateContext *context, const char *name, char *buffer, uint32_t size);
// Reads a rectangle into a span buffer: words 32-bit words for width x height
// pixels, 1 pixel a word (depth) or 4 (colour index); other ratios send
// nothing.
void vtCorvanDSM_readPixelSpan(DsmPrivateContext *context, int32_t x, int32_t y, uint32_t width, uint32_t height,
                               uint32_t words, void *pixels);
void vtCorvanDSM_readPixelsPacked(DsmPrivateContext *context, int32_t x, int32_t y, uint32_t width,
                                  uint32_t height, uint32_t format, uint32_t type, void *pixels);
void vtCorvanDSM_textureInit(DsmPrivateContext *context);
uint32_t vtCorvanDSM_textureDefine(DsmPrivateContext *context, TextureRequest *request);
void vtCorvanDSM_textureGetSlot(DsmPrivateContext *context, TextureRequest *request);
void vtCorvanDSM_textureChanged(DsmPrivateContext *context, TextureRequest *request);
void vtCorvanDSM_textureDelete(DsmPrivateContext *context, TextureRequest *request);
uint32_t vtCorvanDSM_textureSlotOp(DsmPrivateContext *context, uint32_t op, int32_t slot, uint32_t processId,
                                   uint32_t handle, uint16_t priority);
void vtCorvanDSM_textureSubImage(DsmPrivateContext *context, const OglCmdTextureSubImage &fields);
void vtCorvanDSM_textureCopySubImage(DsmPrivateContext *context, const OglCmdTextureCopySubImage &fields);
void vtCorvanDSM_textureLoad(DsmPrivateContext *context, const void *textureObject, const void *handleNode);
// Sent without a context, on a device context of the desktop window.
void vtCorvanDSM_textureFreeProcess(uint32_t processId);

// The configuration buffer holding the value text of name, or null when the
// kernel module reports it absent. Each lookup overwrites the previous text.
const char *vtCorvanDSM_lookupConfigValue(DsmPrivateContext *context, const char *name);
// The value text when it is exactly "TRUE", else null.
const char *vtCorvanDSM_isConfigTrue(DsmPrivateContext *context, const char *name);

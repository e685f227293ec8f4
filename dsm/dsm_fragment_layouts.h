// The colour-buffer layouts of the writer classes: one table that the
// specialised blend, logic-operation and write members take their masks,
// shifts and sizes from, and the generic members' layout from the context.
#pragma once

#include "dsm_private_context.h"

#include <cstdint>

inline constexpr uint32_t DSM_NO_ALPHA_SHIFT = 33;

struct DsmColourLayoutDesc {
  uint32_t bytes;    // 1, 2 or 4
  uint32_t shift[4]; // red, green, blue, alpha; DSM_NO_ALPHA_SHIFT without alpha
  uint32_t max[4];
  bool index;        // the index in channel 0
};

// Writer classes 0 to 7.
inline constexpr DsmColourLayoutDesc kDsmLayouts[8] = {
    {4, {16, 8, 0, 24}, {255, 255, 255, 255}, false},             // ARGB 8888
    {2, {8, 4, 0, 12}, {15, 15, 15, 15}, false},                  // ARGB 4444
    {4, {16, 8, 0, DSM_NO_ALPHA_SHIFT}, {255, 255, 255, 0}, false}, // RGB 888
    {2, {8, 4, 0, DSM_NO_ALPHA_SHIFT}, {15, 15, 15, 0}, false},   // RGB 444
    {1, {5, 2, 0, DSM_NO_ALPHA_SHIFT}, {7, 7, 3, 0}, false},      // RGB 332
    {4, {0, 0, 0, DSM_NO_ALPHA_SHIFT}, {0xFFF, 0, 0, 0}, true},   // 12-bit index
    {1, {0, 0, 0, DSM_NO_ALPHA_SHIFT}, {0xFF, 0, 0, 0}, true},    // 8-bit index
    {4, {0, 0, 0, DSM_NO_ALPHA_SHIFT}, {0xF, 0, 0, 0}, true},     // 4-bit index
};

// The context's own layout (writer class 8).
DsmColourLayoutDesc vtCorvanDSM_contextLayout(const DsmPrivateContext *context);

inline bool dsmHasAlpha(const DsmColourLayoutDesc &l) { return l.shift[3] < 32; }
inline uint32_t dsmChannel(const DsmColourLayoutDesc &l, uint32_t pixel, int k) {
  return l.shift[k] < 32 ? (pixel >> l.shift[k]) & l.max[k] : 0;
}

// The pixel at address, by bytes (1, 2 or 4); stores go through mask.
uint32_t vtCorvanDSM_loadPixel(uintptr_t address, uint32_t bytes);
void vtCorvanDSM_storePixel(uintptr_t address, uint32_t bytes, uint32_t value, uint32_t mask);

// The members over a layout.
void vtCorvanDSM_blendLayout(DsmPrivateContext *context, DsmSpanContext *span, const DsmColourLayoutDesc &layout);
void vtCorvanDSM_logicOpLayout(DsmPrivateContext *context, DsmSpanContext *span, const DsmColourLayoutDesc &layout);
// colorInt packed into the layout, through the colour write mask.
void vtCorvanDSM_writeLayout(DsmPrivateContext *context, DsmSpanContext *span, const DsmColourLayoutDesc &layout);

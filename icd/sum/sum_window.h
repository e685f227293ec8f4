// The window side of a context: the pixel format read at creation, the
// window bind and the resize check.
#pragma once

#include "sum_context.h"

#include <cstdint>

// Reads the pixel format of dc: the main plane's descriptor for layer plane
// 0, the layer plane's otherwise. Nothing is reported; a format the window
// system cannot describe reads as zeros.
void vtSum_describePixelFormat(HDC dc, SumFormatDescription *description, int32_t layerPlane, uint8_t *swapCopy);
void vtSum_copyPixelFormat(SumPixelFormat *format, const SumFormatDescription *description);
// What the current display mode describes of the main-plane format index
// (nothing described when the mode offers no such index).
SumModeFormat vtSum_modeFormat(HDC dc, int32_t index);
// Whether the current display mode still describes the context's format by
// its index: a context drawing after a change to a mode of another depth
// would draw with frame-buffer words made for another frame buffer.
bool vtSum_formatInMode(HDC dc, const SumContext *sum);
// A mask of bits ones shifted left by shift; safe for any byte values.
uint32_t vtSum_channelMask(uint32_t bits, uint32_t shift);

// On the calling thread's current context.
// Selects device entry 0, initialises the device state once, creates the
// missing colour buffers and tells the device module the window. 0, or -1
// (the next bind tries again).
int32_t vtSum_bindWindow(HWND window, uint8_t setExported);
// DiContextServices resizeWindow: follows the bound window's client size.
void vtSum_resizeWindow(void);
// The client size of a window; 0 x 0 when the window system has none.
void vtSum_clientSize(HWND window, int32_t *width, int32_t *height);

void vtSum_destroyContext(SumContext *sum);

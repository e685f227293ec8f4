// The window binding of one context (SumContext) and the pixel-format records
// it keeps.
#pragma once

#include "win32/win32.h"

#include <cstdint>

struct GlobContextRecord;

// Buffer bits: the pixel format's requested buffers, the device's provided
// buffers and the buffer sets of OcmContext.
inline constexpr uint32_t SUM_BUFFER_FRONT_LEFT = 0x1;
inline constexpr uint32_t SUM_BUFFER_BACK_LEFT = 0x2;
inline constexpr uint32_t SUM_BUFFER_FRONT_RIGHT = 0x4;
inline constexpr uint32_t SUM_BUFFER_BACK_RIGHT = 0x8;
inline constexpr uint32_t SUM_BUFFER_DEPTH = 0x10;
inline constexpr uint32_t SUM_BUFFER_STENCIL = 0x20;
inline constexpr uint32_t SUM_BUFFER_ACCUM = 0x40;
inline constexpr uint32_t SUM_BUFFER_AUX0 = 0x100; // aux buffer i: 0x100 << i
inline constexpr uint32_t SUM_BUFFER_COLOR = 0xF0F;
inline constexpr uint32_t SUM_BUFFER_ANCILLARY = 0x70;

enum : int { SUM_COLOR_BUFFERS = 8 };

// The drawable's software colour buffers (class 3, made on first need); the
// DiPublicContext carries a copy as its colour description.
struct SumColorBufferRecord {
  void *buffers[SUM_COLOR_BUFFERS]; // front left, front right, back left, back right, aux 0-3
  uint32_t bytesPerPixel;
  uint32_t rowStride;  // drawableWidth x bytesPerPixel
  uint32_t bufferSize; // bytes of one buffer
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

// The drawable's software depth, stencil and accumulation buffers (class 3,
// made on first need); the DiPublicContext carries a copy as its ancillary
// description.
struct SumAncillaryRecord {
  void *depthBuffer;
  void *stencilBuffer; // the depth buffer itself with 12-bit colour
  void *accumBuffer;
  uint32_t depthBytes, stencilBytes, accumBytes;    // bytes per element
  uint32_t depthStride, stencilStride, accumStride; // row strides in bytes
};

// The pixel format of a context as the GL state and the device module see it;
// the device module's state initialisation may lower the alpha,
// accumulation-alpha and depth fields.
struct SumPixelFormat {
  uint8_t rgba; // 1 RGBA, 0 colour index
  uint8_t doubleBuffer;
  uint8_t stereo;
  uint8_t reserved;
  uint32_t colorBits;
  uint32_t redBits, greenBits, blueBits, alphaBits;
  uint32_t accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  uint32_t depthBits;
  uint32_t stencilBits;
  uint32_t auxBuffers;
  uint32_t layerPlane;
};
static_assert(sizeof(SumPixelFormat) == 56);

// A pixel format as read from the window system at context creation.
struct SumFormatDescription {
  uint32_t pixelFormat;
  uint8_t rgba;
  uint32_t redBits, greenBits, blueBits, alphaBits;
  uint32_t accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint8_t doubleBuffer;
  uint8_t stereo;
  uint32_t colorBits;
  uint32_t depthBits;
  uint32_t stencilBits;
  uint8_t twelveBitColor;
  uint32_t depthMask;   // (1 << depth bits) - 1
  uint32_t stencilMask; // (1 << stencil bits) - 1
  uint32_t auxBuffers;
  uint32_t layerPlane;
};
static_assert(sizeof(SumFormatDescription) == 92);

// What of a main-plane pixel format the display mode decides: the same index
// describes another format in a mode of another depth (or width), and a
// context draws only while its index describes the format it was made for.
// The swap method and the registry's depth and alpha patches are not part
// of it.
struct SumModeFormat {
  int32_t index;     // the window's format index
  uint8_t described; // 0 when the index described nothing
  uint8_t pixelType;
  uint8_t colorBits;
  uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift;
  uint32_t kindFlags; // PFD_DOUBLEBUFFER, PFD_STEREO, PFD_SUPPORT_GDI, PFD_NEED_PALETTE
  bool operator==(const SumModeFormat &) const = default;
};

struct SumContext {
  uint8_t firstBindDone;
  uint8_t reserved1;
  uint8_t reserved2;
  uint8_t reserved3;
  uint8_t reserved4;
  uint8_t swapCopy; // main-plane format with PFD_SWAP_COPY; 0 for a layer plane
  uint32_t ownerThread; // thread the context is current on, 0 when none
  uint32_t reserved8;
  int32_t allocWidth, allocHeight;
  int32_t drawableWidth, drawableHeight;
  SumColorBufferRecord *colorBufferRecord;
  SumAncillaryRecord *ancillaryRecord;
  uint32_t redMask, greenMask, blueMask, alphaMask; // ((1 << bits) - 1) << shift
  uint8_t twelveBitColor;
  HDC hdc;
  HWND boundWindow;
  int32_t windowX, windowY;
  int32_t windowRect[4]; // x0, y0, x1, y1
  int32_t boundWidth, boundHeight;
  SumPixelFormat pixelFormat;
  GlobContextRecord *record;
  SumModeFormat modeFormat; // the main plane's, as described at creation
};

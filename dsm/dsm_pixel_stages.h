// The pixel stages the descriptor rows name, and what they need: the board's
// bitmap, copy and depth-point packets, frame-buffer reads through the
// kernel module, and the software bitmap and read passes. Every stage takes
// an input and an output image, returns 1, and runs on the calling thread's
// context with the stage bits of its row in pixelPathFlags.
#pragma once

#include "board_registers.h"
#include "dsm_pixel_buffer.h"
#include "dsm_private_context.h"

#include <cstdint>

// Board registers of the pixel operations (names from the register table).
enum : uint32_t {
  DSM_REG_BITMAP_POSITION = BOARD_REG_HOST_ROW_START, // x bits 0-15, y bits 16-31, window y upwards
  DSM_REG_BITMAP_DATA = BOARD_REG_HOST_DATA,          // 32 pixels, the first in bit 31
  DSM_REG_COPY_SET_UP = BOARD_REG_ENGINE_WORD0,       // 5 words: destination x, y, width, height, source x
  DSM_REG_COPY_CONTROL = BOARD_REG_COPY_CONTROL,
  DSM_REG_COPY_SOURCE_Y = BOARD_REG_COPY_SOURCE_Y,    // completes the copy
  DSM_REG_POINT_COLOR = BOARD_REG_POINT_COLOUR,       // 4 float words
  DSM_REG_POINT_INDEX = BOARD_REG_POINT_COLOUR + 8,
  DSM_REG_POINT_FOG = BOARD_REG_POINT_FOG,
  DSM_REG_RASTER_DEPTH = BOARD_REG_RASTER_DEPTH,
  DSM_REG_BITMAP_COLOR = BOARD_REG_FOREGROUND,
  DSM_REG_TEXTURE_COLOR = BOARD_REG_RASTER_TEXTURE_COLOUR,
  DSM_REG_FOG_FACTOR = BOARD_REG_RASTER_FOG_FACTOR,
  DSM_REG_WRITE_LANE_SELECT = BOARD_REG_BYTE_ORDER,
  DSM_REG_READ_LANE_SELECT = BOARD_REG_READ_BYTE_ORDER,
};

inline constexpr uint32_t DSM_COPY_CONTROL_WORD = 0xFF00FF00;
inline constexpr uint32_t DSM_DEPTH_POINT_FORMAT = 0x40000000; // vertex format of depth points
inline constexpr uint32_t DSM_DEPTH_POINT_TAG = 6;             // third word of a depth point

// The window pixel of a raster coordinate: ceil(v + 0.5) - 1, within the
// pixel-number limit (vtPixels_clampedPixel).
int32_t vtCorvanDSM_rasterPixel(float v);
// The window pixel of a bitmap's lower-left corner, floor(raster - origin),
// taken on a 1/256-pixel grid: a raster position that the transform left a
// few float steps below a whole pixel (glRasterPos2i under an exact
// orthographic view) still places the bitmap on that pixel, not the one
// left of or below it.
int32_t vtCorvanDSM_bitmapCorner(float raster, float origin);

// Stage functions.
int vtCorvanDSM_fastBitmap(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_drawDepth(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_copyBLT(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_readPixelGetRGBA8888(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_readPixelGetIndex(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_readPixelGetPackRGBA8880(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtDSM_bitmapRasterizer(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtDSM_bitmapSimpleRasterizer(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtDSM_readPixelRasterizer(DsmPixelBuffer *source, DsmPixelBuffer *destination);
// The kernel module's pixel drawing (stage forms of the escape wrappers).
int vtDSM_drawPixelRasterizerStage(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_fastDrawPixelsRGBAStage(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_fastDrawPixelsRGBStage(DsmPixelBuffer *source, DsmPixelBuffer *destination);

// Bitmap rows: rows rows of the same count bits, each a position packet and
// one data packet per 32 bits. The last word of bits is masked in place to
// its first count mod 32 pixels; bits holds at least ceil(count / 32) words.
void vtCorvanDSM_writeBitmapSpan(DsmPrivateContext *context, uint32_t *bits, int32_t count, int32_t rows, int32_t x,
                                 int32_t y);

// The read-image clip against the window under the pack modes. clip
// receives x, y, width, height, client row stride, 0 and the start address;
// the answer is 1 when nothing is left to read.
struct DsmReadClip {
  int32_t x, y, width, height, stride, reserved;
  uint8_t *start;
};
int vtCorvanDSM_clipReadImage(DsmPrivateContext *context, const DsmPixelBuffer *source, DsmPixelBuffer *client,
                              int32_t bytesPerPixel, DsmReadClip *clip);
// Frame-buffer words into client pixels by writer class.
void vtCorvanDSM_convertRead8888(const uint32_t *words, uint8_t *out, int32_t count);
void vtCorvanDSM_convertRead444(const uint32_t *words, uint8_t *out, int32_t count);
void vtCorvanDSM_convertRead332(const uint32_t *words, uint8_t *out, int32_t count);

// A frame-buffer rectangle into a texture level's texels (copy to texture).
void vtCorvanDSM_readFramebufferPixels(DsmPrivateContext *context, DsmPixelBuffer *rectangle,
                                       DsmPixelBuffer *texels, uint32_t texelFormat);

// The span's colour as one pixel of an image, by its format and bytes per
// pixel; formats outside the table write nothing.
void vtCorvanDSM_storeImagePixel(DsmSpanContext *span, DsmPixelBuffer *image);
// 1 when the bitmap bit under the span is set; the span's colour becomes
// the raster colour (or index) in channel units.
int vtCorvanDSM_bitmapPixelColor(DsmPrivateContext *context, DsmSpanContext *span);
// The extent of a software pass: count and rows from the span's position;
// with update the damage box grows. Answers 0 (nothing rejected).
int vtCorvanDSM_setSpanExtent(DsmPrivateContext *context, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              DsmSpanContext *span, int update);

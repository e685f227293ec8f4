// The pixel engine: reads one pixel at a time from client memory, a stage
// buffer or a frame-buffer layout, applies pixel transfer and maps, and writes
// it into texel storage or client memory under the pack modes.
//
// The device module and the kernel module each link an archive of it. Each
// module supplies the engine's environment through its own
// vtCorvanDSM_pixelEnv(); the kernel archive (LARK_KERNEL_PIXEL_ENGINE)
// checks every store against the client range the running command secured.
#pragma once

#include "dsm_pixel_buffer.h"
#include "image_layout.h"
#include "dsm_private_context.h"
#include "ogl_attrib.h"
#include "ogl_context.h"

#include <GL/gl.h>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Module pixel codes beside the GL formats and types.
inline constexpr uint32_t DSM_FORMAT_RGBX = 0x1A00;
inline constexpr uint32_t DSM_FORMAT_BGR_PACKED = 0x8057; // blue, green, red(, alpha)
inline constexpr uint32_t DSM_FORMAT_DEPTH32 = 0x81A7; // a 32-bit frame-buffer depth word
inline constexpr uint32_t DSM_TYPE_332 = 0x2A10;       // one byte, red 3, green 3, blue 2
inline constexpr uint32_t DSM_TYPE_4444 = 0x8056;      // two bytes, four nibbles

// A window raster coordinate as images and copies are placed from it: on a
// grid of 1/65536 pixel, so that a position the transform leaves a few
// float steps off a pixel edge or centre (5 may come out as 5.0000005)
// places its pixels, zoomed or not, as the exact value does, on both axes
// alike.
inline double vtCorvanDSM_rasterGrid(double v) {
  constexpr double kSteps = 65536.0, kLimit = 1073741824.0;
  return std::isfinite(v) && std::fabs(v) < kLimit ? std::round(v * kSteps) / kSteps : v;
}

// Pixel numbers the pixel set-ups form from float coordinates stay within
// +-2^30: far beyond the board's 16-bit coordinates and any window, so a
// position past the limit draws what one at the limit does (nothing), and
// an image's extent added to one in 64 bits stays exact.
inline constexpr double DSM_PIXEL_NUMBER_LIMIT = 1073741824.0;

// A whole number of pixels (a value ceil or floor already made whole) as an
// integer: values beyond the limit, infinities included, become the limit
// on their side; not a number becomes the lower limit.
inline int32_t vtPixels_clampedPixel(double v) {
  if (!(v > -DSM_PIXEL_NUMBER_LIMIT))
    return -int32_t(DSM_PIXEL_NUMBER_LIMIT);
  return v < DSM_PIXEL_NUMBER_LIMIT ? int32_t(v) : int32_t(DSM_PIXEL_NUMBER_LIMIT);
}

// Frame-buffer layout codes (the colour writer classes).
enum : uint32_t {
  DSM_FB_ARGB8888 = 0,
  DSM_FB_ARGB4444 = 1,
  DSM_FB_RGB888 = 2,
  DSM_FB_RGB444 = 3,
  DSM_FB_RGB332 = 4,
  DSM_FB_INDEX12 = 5,
  DSM_FB_INDEX8 = 6,
  DSM_FB_INDEX4 = 7,
  DSM_FB_GENERIC = 8,
};

// pixelPathFlags bits beside the stage bits.
inline constexpr uint32_t DSM_PATH_STIPPLE_IMAGE = 0x02000000;
inline constexpr uint32_t DSM_PATH_COPY = 0x04000000;
inline constexpr uint32_t DSM_PATH_INDEX_FOG = 0x08000000; // colour-index fragments fogged in software
inline constexpr uint32_t DSM_PATH_MAP_STENCIL = 0x10000000;
inline constexpr uint32_t DSM_PATH_MAP_COLOR = 0x20000000;

// Cursor flags.
inline constexpr uint32_t DSM_SPAN_IMAGE = 0x10000;
inline constexpr uint32_t DSM_SPAN_BITMAP = 0x20000;
inline constexpr uint32_t DSM_SPAN_DEPTH = 0x40000;

// The pixel maps, in the order the client driver keeps them.
enum : int {
  DSM_MAP_I_TO_I = 0,
  DSM_MAP_S_TO_S,
  DSM_MAP_I_TO_R,
  DSM_MAP_I_TO_G,
  DSM_MAP_I_TO_B,
  DSM_MAP_I_TO_A,
  DSM_MAP_R_TO_R,
  DSM_MAP_G_TO_G,
  DSM_MAP_B_TO_B,
  DSM_MAP_A_TO_A,
};

// What the engine reads of the GL state and the device.
struct DsmPixelEnv {
  const OglPixelStoreModes *pack;
  const OglPixelStoreModes *unpack;
  const OglPixelModeAttrib *transfer;
  const OglPixelMap *maps;
  uint32_t pathFlags;   // the running stage bits and the path bits above
  uint32_t rgbaMode;    // non-zero in an RGBA context
  float channelInverse[4];
  float depthScale, depthInverse;
  // The kernel build stores only inside [storeLow, storeHigh).
  uintptr_t storeLow, storeHigh;
};

// Each library's accessor (dsm/dsm_pixel_env.cpp, kdsm/pixel_env.cpp).
DsmPixelEnv *vtCorvanDSM_pixelEnv(void);

// The store-address check: always true in the device module; in the kernel
// module only inside the secured client range.
bool vtCorvanDSM_storeAllowed(const void *address, size_t bytes);

// Layout and set-up.
int32_t vtCorvanDSM_pixelElementLayout(DsmSpanContext *cursor, const DsmPixelBuffer *buffer);
int32_t vtCorvanDSM_unpackRowBytes(const DsmPixelBuffer *buffer, int32_t bytesPerPixel, int bitmap);
int32_t vtCorvanDSM_packRowBytes(const DsmPixelBuffer *buffer, int32_t bytesPerPixel, int bitmap);
void vtCorvanDSM_setupImageSpan(DsmSpanContext *cursor, const DsmPixelBuffer *client, const DsmPixelBuffer *texels,
                                int unpack);
void vtCorvanDSM_setupImageSpan3D(DsmSpanContext *cursor, DsmPixelBuffer *client, const DsmPixelBuffer *texels,
                                  int32_t sliceHeight, int unpack);

// Fetch.
void vtCorvanDSM_fetchPixel(DsmSpanContext *cursor, const DsmPixelBuffer *buffer);
double vtCorvanDSM_fetchComponent(const uint8_t *address, uint32_t type, int component);
float vtCorvanDSM_fetchIndex(const uint8_t *address, uint32_t type, int component, int32_t bitIndex);
typedef void (*DsmFbFetchFn)(DsmSpanContext *cursor);
extern const DsmFbFetchFn vtCorvanDSM_fbFetchers[DSM_FB_GENERIC];

// Transfer and maps.
void vtCorvanDSM_applyPixelTransfer(DsmSpanContext *cursor, const DsmPixelBuffer *buffer);
void vtCorvanDSM_applyPixelMaps(DsmSpanContext *cursor, const DsmPixelBuffer *buffer);
float vtCorvanDSM_lookupColorMap(int map, float value);
float vtCorvanDSM_lookupIndexToColorMap(int map, float value);
float vtCorvanDSM_lookupIndexMap(int map, float value);
double vtCorvanDSM_transferDepth(double depth);

// Texel store.
void vtCorvanDSM_storeTexel(DsmSpanContext *cursor, DsmPixelBuffer *destination);
int vtCorvanDSM_copyTexelsDirect(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height,
                                 int32_t sourceGap, int32_t destinationGap, uint32_t texelFormat, uint32_t format,
                                 uint32_t type, int swap);
int vtCorvanDSM_pixelTransferStore(DsmPixelBuffer *source, DsmPixelBuffer *destination);
int vtCorvanDSM_pixelTransferStore3D(DsmPixelBuffer *source, DsmPixelBuffer *destination, int32_t depth,
                                     int32_t destinationRowsPerSlice);

// Pack.
void vtCorvanDSM_packPixel(DsmSpanContext *cursor, const DsmPixelBuffer *client);
void vtCorvanDSM_storeComponent(double value, uint8_t *address, const DsmPixelBuffer *buffer, int component);
void vtCorvanDSM_storeBitmapBit(DsmSpanContext *cursor);
void vtCorvanDSM_readTexel(DsmSpanContext *cursor, const uint8_t *texel, uint32_t texelFormat);
int vtCorvanDSM_packTexelsToClient(DsmPixelBuffer *texels, DsmPixelBuffer *client);
int vtCorvanDSM_packTexelsToClient3D(DsmPixelBuffer *texels, DsmPixelBuffer *client, int32_t depth,
                                     int32_t texelRowsPerSlice);

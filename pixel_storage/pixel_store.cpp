// The pixel engine's texel side: one texel of a device format, the
// whole-image fast path, and the store loops over 2-D and 3-D images.
#include "pixel_engine.h"
#include "pixel_texel_value.h"
#include "texel_formats.h"

#include <cstring>

namespace {

// NaN fails the first comparison and becomes 0, so it doesn't reach the integer conversion.
float clamp01(float v) { return v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }

bool isRgba(const DsmPixelEnv *env) { return env->rgbaMode != 0; }

// The channels of a GL format's components, in memory order (4: depth).
struct SourceOrder {
  uint32_t format;
  // The first -1 ends the list, because copyTexelsDirect counts components up to it.
  int8_t channel[4];
};
// Every format that fits() can accept needs a row here: copyTexelsDirect uses the row it finds
// without a null check.
constexpr SourceOrder kSourceOrders[] = {
    {GL_RGB, {0, 1, 2, -1}},       {GL_BGR_EXT, {2, 1, 0, -1}},  {GL_RGBA, {0, 1, 2, 3}},
    {GL_BGRA_EXT, {2, 1, 0, 3}}, {GL_LUMINANCE, {0, -1, -1, -1}}, {GL_LUMINANCE_ALPHA, {0, 3, -1, -1}},
    {GL_ALPHA, {3, -1, -1, -1}},   {GL_RED, {0, -1, -1, -1}},        {GL_INTENSITY, {0, -1, -1, -1}},
    {GL_DEPTH_COMPONENT, {4, -1, -1, -1}},
};

// The GL formats each texel format takes straight.
bool fits(uint32_t texelFormat, uint32_t format) {
  // Formats such as GL_GREEN or GL_COLOR_INDEX end in the default and so take the per-pixel path.
  switch (format) {
  case GL_DEPTH_COMPONENT: return texelFormat == DSM_TEXEL_DEPTH16 || texelFormat == DSM_TEXEL_DEPTH32;
  case GL_RED:
  case GL_INTENSITY: return texelFormat == DSM_TEXEL_I16 || texelFormat == DSM_TEXEL_I8;
  case GL_ALPHA: return texelFormat == DSM_TEXEL_A16 || texelFormat == DSM_TEXEL_A8;
  case GL_RGB:
  case GL_BGR_EXT:
  case GL_RGBA:
  case GL_BGRA_EXT: return texelFormat == DSM_TEXEL_RGBA8 || texelFormat == DSM_TEXEL_RGB8;
  case GL_LUMINANCE: return texelFormat == DSM_TEXEL_L16 || texelFormat == DSM_TEXEL_L8;
  case GL_LUMINANCE_ALPHA: return texelFormat == DSM_TEXEL_LA16 || texelFormat == DSM_TEXEL_LA8;
  default: return false;
  }
}

int typeBytes(uint32_t type) {
  switch (type) {
  case GL_UNSIGNED_BYTE: return 1;
  case GL_UNSIGNED_SHORT: return 2;
  case GL_UNSIGNED_INT: return 4;
  // A size of 0 marks types the direct copy doesn't take, among them signed integers and floats;
  // they go through the per-pixel path.
  default: return 0;
  }
}

} // namespace

// Writes the cursor's value as one texel at destination->data. For a bit image cursor->bitIndex
// must hold the destination's bit, which the store loop swaps in around the call.
void vtCorvanDSM_storeTexel(DsmSpanContext *cursor, DsmPixelBuffer *destination) {
  uint8_t *texel = static_cast<uint8_t *>(destination->data);
  if (destination->format == GL_COLOR_INDEX) {
    // A bit image (the polygon stipple): one fixed order, first column in
    // the most significant bit, whatever the pixel-store modes say.
    if (!vtCorvanDSM_storeAllowed(texel, 1)) return;
    const uint8_t bit = uint8_t(1u << (cursor->bitIndex & 7));
    // Any non-zero value sets the bit, and the other seven columns in the byte are kept.
    texel[0] = cursor->color[0] != 0.0f ? uint8_t(texel[0] | bit) : uint8_t(texel[0] & ~bit);
    return;
  }
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(destination->format);
  // The check covers the whole texel, so a refused texel is left entirely as it was.
  if (!info || !vtCorvanDSM_storeAllowed(texel, info->bytes)) return;
  for (int k = 0; k < info->componentCount; ++k) {
    const int channel = info->channel[k];
    // Channel 4 marks depth, which is passed on unclamped; colours are limited to 0..1 before
    // conversion.
    const uint32_t v = channel == 4 ? vtCorvanDSM_texelComponent(cursor->attributes[0], info->componentBytes)
                                    : vtCorvanDSM_texelComponent(clamp01(cursor->color[channel]), info->componentBytes);
    vtCorvanDSM_putTexelComponent(texel + k * info->componentBytes, v, info->componentBytes);
  }
  // The fourth byte of an RGB texel is never read; both paths fill it alike.
  if (destination->format == DSM_TEXEL_RGB8) texel[3] = 0xFF;
}

// Returns 0, with nothing written, when the format or type can't be taken straight, so the caller
// can run its per-pixel loop. Returning 1 means the caller must not store again.
int vtCorvanDSM_copyTexelsDirect(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height,
                                 int32_t sourceGap, int32_t destinationGap, uint32_t texelFormat, uint32_t format,
                                 uint32_t type, int swap) {
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(texelFormat);
  const int sourceBytes = typeBytes(type);
  if (!info || !sourceBytes || !fits(texelFormat, format)) return 0;
  const SourceOrder *order = nullptr;
  for (const SourceOrder &o : kSourceOrders)
    if (o.format == format) order = &o;
  int sourceComponents = 0;
  while (sourceComponents < 4 && order->channel[sourceComponents] >= 0) ++sourceComponents;
  // Which source component feeds each stored component (-1: filled).
  int from[4] = {-1, -1, -1, -1};
  // Matches stored components to source components by channel. With a GL_BGR_EXT source, the
  // component that stores red gets from = 2, the third in memory.
  for (int k = 0; k < info->componentCount; ++k)
    for (int i = 0; i < sourceComponents; ++i)
      if (order->channel[i] == info->channel[k]) from[k] = i;
  const int pixelBytes = sourceComponents * sourceBytes;
  const bool depth = texelFormat == DSM_TEXEL_DEPTH16 || texelFormat == DSM_TEXEL_DEPTH32;
  const int64_t rowBytes = int64_t(width) * info->bytes;
  for (int32_t row = 0; row < height; ++row) {
    // Checked per row, without the gap, which is not written. A refused row ends the copy and
    // still returns 1, so rows already written stay and the caller doesn't try again.
    if (!vtCorvanDSM_storeAllowed(destination, size_t(rowBytes))) return 1;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t *s = source + int64_t(x) * pixelBytes;
      uint8_t *d = destination + int64_t(x) * info->bytes;
      for (int k = 0; k < info->componentCount; ++k) {
        uint8_t *out = d + k * info->componentBytes;
        if (from[k] < 0) {
          // All bits set is the full value at any component size, so GL_RGB stored as RGBA8 gets
          // alpha 255.
          std::memset(out, 0xFF, info->componentBytes);
          continue;
        }
        uint8_t component[4];
        const uint8_t *in = s + from[k] * sourceBytes;
        // Swapping into a local array leaves the source unchanged and gives both branches below
        // the same byte order.
        for (int b = 0; b < sourceBytes; ++b) component[b] = swap ? in[sourceBytes - 1 - b] : in[b];
        if (sourceBytes == info->componentBytes) {
          // Equal sizes need no conversion: both sides are unsigned, low byte first.
          std::memcpy(out, component, size_t(sourceBytes));
          continue;
        }
        // Narrowing or widening converts as the per-pixel path does, so the
        // two paths store the same texels.
        const double v = vtCorvanDSM_fetchComponent(component, type, 0);
        // Colour passes through float because the cursor's colour is float, so it rounds as in
        // storeTexel; depth keeps its double precision.
        vtCorvanDSM_putTexelComponent(
            out, vtCorvanDSM_texelComponent(depth ? v : double(float(v)), info->componentBytes), info->componentBytes);
      }
      if (texelFormat == DSM_TEXEL_RGB8) d[3] = 0xFF;
    }
    // The gap is the row stride minus the packed pixels: three GL_RGB byte pixels take 9 bytes, so
    // a stride of 12 leaves a gap of 3.
    source += int64_t(width) * pixelBytes + sourceGap;
    destination += rowBytes + destinationGap;
  }
  return 1;
}

// Stores a 2-D image as texels. Returns 1 if the direct copy handled it and 0 after the per-pixel
// loop; 0 is not a failure.
int vtCorvanDSM_pixelTransferStore(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan(&cursor, source, destination, 1);
  // A bit image (the stipple) is a pattern, not colour: neither transfer
  // nor maps touch it.
  const bool stipple = env->pathFlags & DSM_PATH_STIPPLE_IMAGE;
  // In RGBA mode an index is not yet a colour, so such a source runs both transfer and maps even
  // when their flags are off.
  const bool indexInRgba = source->format == GL_COLOR_INDEX && isRgba(env);
  const bool transfer = !stipple && ((env->pathFlags & DSM_STAGE_TRANSFER) || indexInRgba);
  const bool maps = !stipple && ((env->pathFlags & (DSM_PATH_MAP_COLOR | DSM_PATH_MAP_STENCIL)) || indexInRgba);
  // The direct copy bypasses the cursor's colour, so it is allowed only when no step would change
  // the values.
  if (!transfer && !maps) {
    const int32_t packedRow = cursor.count * cursor.xStep;
    const int32_t destinationRow = cursor.count * destination->bytesPerPixel;
    // Bitmaps stay out because the direct copy addresses whole bytes and can't start or step at a
    // bit.
    if (source->type != GL_BITMAP &&
        vtCorvanDSM_copyTexelsDirect(cursor.source, static_cast<uint8_t *>(destination->data), cursor.count,
                                     cursor.rows, cursor.sourceRowBytes - packedRow,
                                     destination->rowBytes - destinationRow, destination->format, source->format,
                                     source->type, env->unpack->swapBytes))
      return 1;
  }
  const bool bitmapSource = source->type == GL_BITMAP;
  const bool bitmapDestination = destination->format == GL_COLOR_INDEX;
  uint8_t *sourceRow = cursor.source;
  uint8_t *destinationRow = static_cast<uint8_t *>(destination->data);
  // A copy of the descriptor, so that moving out.data from texel to texel leaves the caller's
  // destination pointing at its first row.
  DsmPixelBuffer out = *destination;
  for (int32_t row = 0; row < cursor.rows; ++row) {
    cursor.source = sourceRow;
    out.data = destinationRow;
    cursor.bitIndex = cursor.bitReset;
    int32_t destinationBit = 7;
    for (int32_t x = 0; x < cursor.count; ++x) {
      vtCorvanDSM_fetchPixel(&cursor, source);
      if (transfer) {
        if (cursor.flags & DSM_SPAN_DEPTH) cursor.attributes[0] = vtCorvanDSM_transferDepth(cursor.attributes[0]);
        else vtCorvanDSM_applyPixelTransfer(&cursor, source);
      }
      if (maps) vtCorvanDSM_applyPixelMaps(&cursor, source);
      const int32_t sourceBit = cursor.bitIndex;
      // storeTexel reads bitIndex as the destination's bit, while fetchPixel needs the source's.
      // They differ after a skip: with skipPixels 3 the source starts at bit 4 and the destination
      // at 7, so the source bit is put back after the store.
      cursor.bitIndex = destinationBit;
      vtCorvanDSM_storeTexel(&cursor, &out);
      cursor.bitIndex = sourceBit;
      if (!bitmapSource || cursor.bitIndex == 0) cursor.source += cursor.xStep;
      // A bit image packs eight columns in a byte, so the address advances only once bit 0 is
      // written.
      if (!bitmapDestination || destinationBit == 0)
        out.data = static_cast<uint8_t *>(out.data) + destination->bytesPerPixel;
      cursor.bitIndex = cursor.bitIndex == 0 ? 7 : cursor.bitIndex - 1;
      destinationBit = destinationBit == 0 ? 7 : destinationBit - 1;
    }
    // The source stride may be negative, walking a frame buffer towards lower addresses while the
    // destination moves by its own row size.
    sourceRow += cursor.sourceRowBytes;
    destinationRow += destination->rowBytes;
  }
  return 0;
}

int vtCorvanDSM_pixelTransferStore3D(DsmPixelBuffer *source, DsmPixelBuffer *destination, int32_t depth,
                                     int32_t destinationRowsPerSlice) {
  DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  // Without an image height, slices follow each other at the source's own height.
  const int32_t sliceHeight = env->unpack->imageHeight > 0 ? env->unpack->imageHeight : source->height;
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan3D(&cursor, source, destination, sliceHeight, 1);
  // Each slice runs as a 2-D store of an image already past its skips.
  DsmPixelBuffer slice = *source, out = *destination;
  slice.data = cursor.source;
  const OglPixelStoreModes *saved = env->unpack;
  OglPixelStoreModes sliceModes = *saved;
  // Rows and pixels were skipped by the 3-D set-up; left in place, the skips would be added again
  // by each 2-D store's own set-up.
  sliceModes.skipRows = sliceModes.skipPixels = 0;
  env->unpack = &sliceModes;
  for (int32_t z = 0; z < depth; ++z) {
    // The result is ignored, since 0 and 1 only tell which path stored the slice.
    vtCorvanDSM_pixelTransferStore(&slice, &out);
    slice.data = static_cast<uint8_t *>(slice.data) + int64_t(sliceHeight) * cursor.sourceRowBytes;
    // Destination slices are spaced by destinationRowsPerSlice, which may differ from the number
    // of rows stored in each.
    out.data = static_cast<uint8_t *>(out.data) + int64_t(destinationRowsPerSlice) * destination->rowBytes;
  }
  // The caller's modes must be back before sliceModes goes out of scope, or env->unpack would be
  // left dangling.
  env->unpack = saved;
  return 0;
}

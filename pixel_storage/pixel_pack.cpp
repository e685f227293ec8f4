// The pixel engine's pack side: texels read into the cursor, and the
// cursor's pixel written into client memory under the pack modes.
#include "pixel_engine.h"
#include "texel_formats.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

uint32_t readUnsigned(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The permission check covers the whole component, so it is written completely or not at all. Only
// the low bytes are kept, so a negative value cast to uint64_t lands in two's complement: -1 in
// two bytes is FF FF.
void writeBytes(uint8_t *p, uint64_t v, int bytes) {
  if (!vtCorvanDSM_storeAllowed(p, size_t(bytes))) return;
  for (int b = 0; b < bytes; ++b) p[b] = uint8_t(v >> (8 * b));
}

// A double saturated into [lo, hi] and truncated; NaN gives 0. Every
// float-to-integer conversion of the pack goes through here.
int64_t saturate(double v, double lo, double hi) {
  // Only NaN differs from itself. It must leave here, as it would fail both range tests and reach
  // an undefined conversion.
  if (!(v == v)) return 0;
  // The bounds are tested before the cast because converting an out-of-range double to an integer
  // is undefined. The final cast drops the fraction, so callers that want rounding add 0.5 first.
  if (v <= lo) return int64_t(lo);
  if (v >= hi) return int64_t(hi);
  return int64_t(v);
}

bool isIndex(uint32_t format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX; }

int typeBytes(uint32_t type) {
  switch (type) {
  case GL_BYTE:
  case GL_UNSIGNED_BYTE: return 1;
  case GL_SHORT:
  case GL_UNSIGNED_SHORT: return 2;
  default: return 4;
  }
}

} // namespace

// Loads one texel into the cursor as fractions of the component maximum. Defaults are set first,
// so an unknown format leaves black with alpha 1.
void vtCorvanDSM_readTexel(DsmSpanContext *c, const uint8_t *texel, uint32_t texelFormat) {
  float *rgba = c->color;
  rgba[0] = rgba[1] = rgba[2] = 0.0f;
  rgba[3] = 1.0f; // a texture without alpha reports alpha 1
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(texelFormat);
  if (!info) return;
  for (int k = 0; k < info->componentCount; ++k) {
    const int bytes = info->componentBytes;
    const uint32_t raw = readUnsigned(texel + k * bytes, bytes);
    // Double holds the 32-bit maximum exactly, which float can't; the colour is narrowed only
    // after the division.
    const double max = bytes == 1 ? 255.0 : bytes == 2 ? 65535.0 : 4294967295.0;
    const int channel = info->channel[k];
    if (channel == 4) c->attributes[0] = raw / max; // depth: packed from the component it is fetched into
    else rgba[channel] = float(raw / max);
  }
}

// Writes component i of a pixel in the client's type. Bytes go out low byte first; packPixel swaps
// them afterwards if asked.
void vtCorvanDSM_storeComponent(double v, uint8_t *address, const DsmPixelBuffer *buffer, int i) {
  const uint32_t type = buffer->type;
  uint8_t *p = address + int64_t(i) * typeBytes(type);
  if (type == GL_FLOAT) {
    // Floats skip scaling and saturation, so values outside 0..1 reach the client unchanged.
    const float f = float(v);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    writeBytes(p, bits, 4);
    return;
  }
  // Indices are truncated without scaling; colours are scaled. Both
  // saturate to the type, computed in double.
  const bool index = isIndex(buffer->format);
  switch (type) {
  // Adding 0.5 turns the truncation into rounding: 0.5 gives 127.5 + 0.5 = 128.
  case GL_UNSIGNED_BYTE: writeBytes(p, uint64_t(saturate(index ? v : v * 255.0 + 0.5, 0, 255)), 1); break;
  // The reverse of fetchComponent's (2c + 1) / 255. 1.0 gives 127.5 and floors to 127; -1.0 gives
  // -127.5 and floors to -128, where truncation would give -127.
  case GL_BYTE: writeBytes(p, uint64_t(saturate(index ? v : std::floor(v * 255.0 * 0.5), -128, 127)), 1); break;
  case GL_UNSIGNED_SHORT: writeBytes(p, uint64_t(saturate(index ? v : v * 65535.0 + 0.5, 0, 65535)), 2); break;
  case GL_SHORT: writeBytes(p, uint64_t(saturate(index ? v : std::floor(v * 65535.0 * 0.5), -32768, 32767)), 2); break;
  case GL_UNSIGNED_INT:
    writeBytes(p, uint64_t(saturate(index ? v : v * 4294967295.0 + 0.5, 0, 4294967295.0)), 4);
    break;
  case GL_INT:
    writeBytes(p, uint64_t(saturate(index ? v : std::floor(v * 4294967295.0 * 0.5), -2147483648.0, 2147483647.0)), 4);
    break;
  default: break;
  }
}

void vtCorvanDSM_storeBitmapBit(DsmSpanContext *c) {
  if (!vtCorvanDSM_storeAllowed(c->source, 1)) return;
  // The first column is bitIndex 7; lsbFirst mirrors it to bit 0, as fetchIndex does on the read
  // side.
  const int bit = vtCorvanDSM_pixelEnv()->pack->lsbFirst ? 7 - (c->bitIndex & 7) : (c->bitIndex & 7);
  // The index is truncated before the test, so 0.5 clears the bit while 1.0 or 255.0 sets it.
  const bool set = std::trunc(double(c->color[0])) != 0.0;
  // The byte's other seven bits are preserved, since neighbouring pixels or skipped columns share
  // it.
  c->source[0] = set ? uint8_t(c->source[0] | (1u << bit)) : uint8_t(c->source[0] & ~(1u << bit));
}

// Writes the cursor's colour or depth at c->source in the client's component order. It doesn't
// move the cursor, and c must have been set up for this client, as the swap uses its component
// count and size.
void vtCorvanDSM_packPixel(DsmSpanContext *c, const DsmPixelBuffer *client) {
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  const float *rgba = c->color;
  uint8_t *p = c->source;
  auto put = [&](int i, double v) { vtCorvanDSM_storeComponent(v, p, client, i); };
  switch (client->format) {
  case GL_COLOR_INDEX:
  case GL_STENCIL_INDEX:
    // Returns at once, so a bitmap byte doesn't reach the swap step.
    if (client->type == GL_BITMAP) return vtCorvanDSM_storeBitmapBit(c);
    put(0, rgba[0]);
    break;
  case GL_RED: put(0, rgba[0]); break;
  case GL_GREEN: put(0, rgba[1]); break;
  case GL_BLUE: put(0, rgba[2]); break;
  case GL_ALPHA: put(0, rgba[3]); break;
  // Depth is scaled by depthInverse first; storeComponent then scales the result to the client's
  // type.
  case GL_DEPTH_COMPONENT: put(0, c->attributes[0] * env->depthInverse); break;
  case GL_LUMINANCE:
  case GL_LUMINANCE_ALPHA: {
    double l = double(rgba[0]) + rgba[1] + rgba[2];
    // Luminance is the sum of the three colours, clamped: 0.5 + 0.25 + 0.5 = 1.25 is stored as 1.
    // A NaN sum fails both comparisons and gives 0.
    l = l > 1.0 ? 1.0 : (l > 0.0 ? l : 0.0);
    put(0, l);
    if (client->format == GL_LUMINANCE_ALPHA) put(1, rgba[3]);
    break;
  }
  case GL_RGBA:
  case DSM_FORMAT_RGBX:
    for (int i = 0; i < 4; ++i) put(i, rgba[i]);
    break;
  case GL_BGRA_EXT:
  case DSM_FORMAT_BGR_PACKED:
    put(0, rgba[2]), put(1, rgba[1]), put(2, rgba[0]), put(3, rgba[3]);
    break;
  case GL_RGB: put(0, rgba[0]), put(1, rgba[1]), put(2, rgba[2]); break;
  case GL_BGR_EXT: put(0, rgba[2]), put(1, rgba[1]), put(2, rgba[0]); break;
  // An unlisted format must return here, or the swap below would reverse client bytes that were
  // not written.
  default: return;
  }
  // Swap after pack: each component's bytes reversed in place.
  if ((env->pathFlags & DSM_PATH_COPY) || !env->pack->swapBytes || c->sourceComponentBytes <= 1.0f) return;
  const int bytes = int(c->sourceComponentBytes);
  if (!vtCorvanDSM_storeAllowed(p, size_t(bytes * c->sourceComponents))) return;
  // Each component is reversed on its own, keeping component order: two shorts 01 02 03 04 become
  // 02 01 04 03.
  for (int k = 0; k < c->sourceComponents; ++k)
    for (int b = 0; b < bytes / 2; ++b) std::swap(p[k * bytes + b], p[k * bytes + bytes - 1 - b]);
}

// Reads texels row by row, applies transfer and maps, and packs into the client. The cursor
// describes the client side, so cursor.source is the address being written.
int vtCorvanDSM_packTexelsToClient(DsmPixelBuffer *texels, DsmPixelBuffer *client) {
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan(&cursor, client, texels, 0);
  const bool transfer = env->pathFlags & DSM_STAGE_TRANSFER;
  // Maps run only along with the transfer stage; a map flag alone has no effect here.
  const bool maps = transfer && (env->pathFlags & (DSM_PATH_MAP_COLOR | DSM_PATH_MAP_STENCIL));
  const bool bitmapClient = client->type == GL_BITMAP;
  const bool bitTexels = texels->format == GL_COLOR_INDEX;
  const uint8_t *texelRow = static_cast<const uint8_t *>(texels->data);
  uint8_t *clientRow = cursor.source;
  for (int32_t row = 0; row < cursor.rows; ++row) {
    const uint8_t *texel = texelRow;
    cursor.source = clientRow;
    cursor.bitIndex = cursor.bitReset;
    // The texel bit is counted apart from the client's bit, which may start inside a byte: with
    // skipPixels 3 the client begins at bit 4 and the texel at bit 7.
    int32_t texelBit = 7;
    for (int32_t x = 0; x < cursor.count; ++x) {
      if (bitTexels) {
        // The bit image's fixed order: first column in the most significant bit.
        cursor.color[0] = (texel[0] >> texelBit) & 1 ? 255.0f : 0.0f;
      } else {
        vtCorvanDSM_readTexel(&cursor, texel, texels->format);
      }
      if (transfer) vtCorvanDSM_applyPixelTransfer(&cursor, client);
      if (maps) vtCorvanDSM_applyPixelMaps(&cursor, client);
      vtCorvanDSM_packPixel(&cursor, client);
      // Eight bit texels share a byte, so the pointer moves only after bit 0 has been used.
      if (!bitTexels || texelBit == 0) texel += texels->bytesPerPixel;
      // This test needs the bit just written, so it must come before bitIndex is wrapped or
      // decremented below.
      if (!bitmapClient || cursor.bitIndex == 0) cursor.source += cursor.xStep;
      cursor.bitIndex = cursor.bitIndex == 0 ? 7 : cursor.bitIndex - 1;
      texelBit = texelBit == 0 ? 7 : texelBit - 1;
    }
    texelRow += texels->rowBytes;
    clientRow += cursor.sourceRowBytes;
  }
  return 1;
}

int vtCorvanDSM_packTexelsToClient3D(DsmPixelBuffer *texels, DsmPixelBuffer *client, int32_t depth,
                                     int32_t texelRowsPerSlice) {
  DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  // An image height of 0 means the slices lie directly one after another, each as tall as the
  // texel image.
  const int32_t sliceHeight = env->pack->imageHeight > 0 ? env->pack->imageHeight : texels->height;
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan3D(&cursor, client, texels, sliceHeight, 0);
  // Each slice packs as a 2-D image already past its skips.
  DsmPixelBuffer slice = *client, in = *texels;
  slice.data = cursor.source;
  const OglPixelStoreModes *saved = env->pack;
  OglPixelStoreModes sliceModes = *saved;
  // The 3-D set-up has already applied the skips. The 2-D call runs its own set-up and would add
  // them again for every slice.
  sliceModes.skipRows = sliceModes.skipPixels = 0;
  // env->pack points to a local from here on, so it must be restored before the function returns.
  env->pack = &sliceModes;
  for (int32_t z = 0; z < depth; ++z) {
    vtCorvanDSM_packTexelsToClient(&in, &slice);
    // Steps by the full slice height, not just the rows packed, and keeps the stride's sign. The
    // outer cursor stays fixed, as the 2-D call uses its own.
    slice.data = static_cast<uint8_t *>(slice.data) + int64_t(sliceHeight) * cursor.sourceRowBytes;
    in.data = static_cast<uint8_t *>(in.data) + int64_t(texelRowsPerSlice) * texels->rowBytes;
  }
  env->pack = saved;
  return 1;
}

// The pixel engine's read side: element layouts, row strides, the cursor
// set-up over a client image, and the per-pixel fetch of every GL format and
// type and every frame-buffer layout.
#include "pixel_engine.h"

#include <cstring>

namespace {

// Component counts of the formats the engine reads and writes: the client
// formats and the module's four-component codes; 1 for any other.
int componentsOf(uint32_t format) {
  // Both codes count four components although the fourth carries no colour when read: their
  // kPlacements rows end in -1 and fill alpha with 1.
  if (format == DSM_FORMAT_RGBX || format == DSM_FORMAT_BGR_PACKED) return 4;
  const int32_t n = vtPixels_formatComponents(format);
  // A zero count becomes 1, so pixelElementLayout doesn't return a zero pixel size for such a
  // format.
  return n ? n : 1;
}

// Little-endian, unaligned.
uint32_t readUnsigned(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  // Starting at the highest byte leaves p[0] in the low bits: 34 12 reads as 0x1234. Byte-wise
  // access is what makes unaligned addresses work.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Frame-buffer layouts: components and bytes per component, and the
// (negative) bytes per pixel that tells the set-up rows run downwards.
struct FbLayout {
  int components;
  // Fractional because packed layouts share bytes: four components of 0.5 make a 2-byte pixel,
  // three of 1/3 make the 1-byte 332 pixel.
  float componentBytes;
  int32_t result;
};
// Indexed by the buffer's format code, so the rows must keep the same order as
// vtCorvanDSM_fbFetchers.
constexpr FbLayout kFbLayouts[DSM_FB_GENERIC] = {
    {4, 1.0f, -4},        {4, 0.5f, -2}, {4, 1.0f, -4}, {4, 0.5f, -2},
    {3, 1.0f / 3.0f, -1}, {1, 2.0f, -2}, {1, 1.0f, -1}, {1, 1.0f, -1},
};

// For a copy the store modes are ignored: 5 pixels of 2 bytes take 10 bytes and are padded to 12.
// Otherwise row length and alignment come from the modes passed in.
int32_t rowBytes(const OglPixelStoreModes &modes, const DsmPixelBuffer *buffer, int32_t bytesPerPixel, int bitmap) {
  // A copy's rows lie in a stage buffer, each padded to whole words.
  if (vtCorvanDSM_pixelEnv()->pathFlags & DSM_PATH_COPY) return (buffer->width * bytesPerPixel + 3) & ~3;
  const int64_t n = vtPixels_rowPixels(modes.rowLength, buffer->width);
  return int32_t(vtPixels_rowBytes(uint64_t(n), uint64_t(bytesPerPixel), bitmap, modes.alignment));
}

// Frame-buffer fetchers: channel value times the colour buffer's inverse
// maxima; a layout without alpha gives alpha 1.
void setChannels(DsmSpanContext *c, uint32_t r, uint32_t g, uint32_t b, float a) {
  const float *inv = vtCorvanDSM_pixelEnv()->channelInverse;
  c->color[0] = float(r) * inv[0];
  c->color[1] = float(g) * inv[1];
  c->color[2] = float(b) * inv[2];
  c->color[3] = a;
}
// The word is alpha, red, green, blue from the top byte down: 0x80FF4020 gives alpha 0x80, red
// 0xFF, green 0x40, blue 0x20.
void fetchFb8888(DsmSpanContext *c) {
  const uint32_t w = readUnsigned(c->source, 4);
  setChannels(c, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF, float(w >> 24) * vtCorvanDSM_pixelEnv()->channelInverse[3]);
}
// Same channel order in nibbles: 0xF842 gives alpha 15, red 8, green 4, blue 2. Two bytes were
// read, so w >> 12 needs no mask.
void fetchFb4444(DsmSpanContext *c) {
  const uint32_t w = readUnsigned(c->source, 2);
  setChannels(c, (w >> 8) & 0xF, (w >> 4) & 0xF, w & 0xF, float(w >> 12) * vtCorvanDSM_pixelEnv()->channelInverse[3]);
}
void fetchFb0888(DsmSpanContext *c) {
  const uint32_t w = readUnsigned(c->source, 4);
  setChannels(c, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF, 1.0f);
}
void fetchFb0444(DsmSpanContext *c) {
  const uint32_t w = readUnsigned(c->source, 2);
  setChannels(c, (w >> 8) & 0xF, (w >> 4) & 0xF, w & 0xF, 1.0f);
}
// Three bits red, three green, two blue: 0xE5 gives red 7, green 1, blue 1, before scaling.
void fetchFb0332(DsmSpanContext *c) {
  const uint32_t w = c->source[0];
  setChannels(c, w >> 5, (w >> 2) & 7, w & 3, 1.0f);
}
// The index fetchers store the raw index, without channelInverse, and leave color[1] to color[3]
// as they were.
void fetchFbIndex12(DsmSpanContext *c) { c->color[0] = float(readUnsigned(c->source, 4) & 0xFFF); }
void fetchFbIndex8(DsmSpanContext *c) { c->color[0] = float(c->source[0]); }
void fetchFbIndex4(DsmSpanContext *c) { c->color[0] = float(readUnsigned(c->source, 4) & 0xF); }

// Where each GL format puts components 0..3: channel numbers (0 red .. 3
// alpha), -1 for none; the channels a format lacks get `fill`.
struct Placement {
  uint32_t format;
  // The position is the component's place in memory, the value its channel: {2, 1, 0, -1} sends
  // the first component to blue. Reading stops at the first -1, so -1 may only trail.
  int8_t channel[4];
  float fill[4]; // red, green, blue, alpha before the components land
};
// Luminance formats are not listed because one component feeds three channels, which a row can't
// express; fetchPixel handles them itself.
constexpr Placement kPlacements[] = {
    {GL_RED, {0, -1, -1, -1}, {0, 0, 0, 1}},
    {GL_INTENSITY, {0, -1, -1, -1}, {0, 0, 0, 1}},
    {GL_GREEN, {1, -1, -1, -1}, {0, 0, 0, 1}},
    {GL_BLUE, {2, -1, -1, -1}, {0, 0, 0, 1}},
    {GL_ALPHA, {3, -1, -1, -1}, {0, 0, 0, 0}},
    {GL_RGB, {0, 1, 2, -1}, {0, 0, 0, 1}},
    {DSM_FORMAT_RGBX, {0, 1, 2, -1}, {0, 0, 0, 1}},
    {GL_RGBA, {0, 1, 2, 3}, {0, 0, 0, 0}},
    {GL_BGR_EXT, {2, 1, 0, -1}, {0, 0, 0, 1}},
    {DSM_FORMAT_BGR_PACKED, {2, 1, 0, -1}, {0, 0, 0, 1}},
    {GL_BGRA_EXT, {2, 1, 0, 3}, {0, 0, 0, 0}},
};

} // namespace

const DsmFbFetchFn vtCorvanDSM_fbFetchers[DSM_FB_GENERIC] = {
    fetchFb8888, fetchFb4444, fetchFb0888, fetchFb0444, fetchFb0332, fetchFbIndex12, fetchFbIndex8, fetchFbIndex4,
};

// Sets the cursor's component count and size and returns the pixel size, negative where rows run
// downwards. For GL_BITMAP the returned 1 counts bits, not bytes.
int32_t vtCorvanDSM_pixelElementLayout(DsmSpanContext *cursor, const DsmPixelBuffer *buffer) {
  if (buffer->format < DSM_FB_GENERIC) {
    const FbLayout &l = kFbLayouts[buffer->format];
    cursor->sourceComponents = l.components;
    cursor->sourceComponentBytes = l.componentBytes;
    return l.result;
  }
  // Returns before touching the cursor: component count and size keep their earlier values, and
  // set-up gets a pixel step of 0.
  if (buffer->format == DSM_FB_GENERIC) return 0;
  if (buffer->format == DSM_FORMAT_DEPTH32) {
    cursor->sourceComponents = 1;
    cursor->sourceComponentBytes = 4.0f;
    return -4;
  }
  const int n = componentsOf(buffer->format);
  cursor->sourceComponents = n;
  switch (buffer->type) {
  case GL_BYTE:
  case GL_UNSIGNED_BYTE: cursor->sourceComponentBytes = 1.0f; return n;
  case GL_SHORT:
  case GL_UNSIGNED_SHORT: cursor->sourceComponentBytes = 2.0f; return 2 * n;
  case GL_BITMAP: cursor->sourceComponentBytes = 0.125f; return 1;
  // The whole packed byte counts as one component whatever the format says, so the byte-swap
  // tests, which need more than one byte, pass it by.
  case DSM_TYPE_332:
    cursor->sourceComponents = 1;
    cursor->sourceComponentBytes = 1.0f;
    return 1;
  case DSM_TYPE_4444:
    cursor->sourceComponents = 4;
    cursor->sourceComponentBytes = 0.5f;
    return 2;
  // Takes the 32-bit integers and floats, and also any type not named above: GL_RGBA with GL_FLOAT
  // gives 16.
  default: cursor->sourceComponentBytes = 4.0f; return 4 * n;
  }
}

int32_t vtCorvanDSM_unpackRowBytes(const DsmPixelBuffer *buffer, int32_t bytesPerPixel, int bitmap) {
  return rowBytes(*vtCorvanDSM_pixelEnv()->unpack, buffer, bytesPerPixel, bitmap);
}

int32_t vtCorvanDSM_packRowBytes(const DsmPixelBuffer *buffer, int32_t bytesPerPixel, int bitmap) {
  return rowBytes(*vtCorvanDSM_pixelEnv()->pack, buffer, bytesPerPixel, bitmap);
}

// Places the cursor on the first pixel after the skips. Memory layout comes from client, but the
// number of columns and rows to visit comes from texels.
void vtCorvanDSM_setupImageSpan(DsmSpanContext *cursor, const DsmPixelBuffer *client, const DsmPixelBuffer *texels,
                                int unpack) {
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  const OglPixelStoreModes &modes = unpack ? *env->unpack : *env->pack;
  const bool copying = env->pathFlags & DSM_PATH_COPY;
  cursor->flags = 0;
  const int32_t bytes = vtCorvanDSM_pixelElementLayout(cursor, client);
  // The sign moves from the pixel step to the row stride: columns advance to the right in either
  // case, while a negative layout walks rows towards lower addresses.
  cursor->xStep = bytes < 0 ? -bytes : bytes;
  const int32_t sign = bytes < 0 ? -1 : 1;
  uint8_t *data = static_cast<uint8_t *>(client->data);
  // Skips are dropped for a copy, matching rowBytes, which ignores the modes there too. The 64-bit
  // type keeps the offset products below from overflowing 32 bits.
  const int64_t skipRows = copying ? 0 : modes.skipRows;
  const int64_t skipPixels = copying ? 0 : modes.skipPixels;
  int32_t stride;
  if (client->type == GL_BITMAP) {
    stride = sign * (unpack ? vtCorvanDSM_unpackRowBytes(client, cursor->xStep, 1)
                            : vtCorvanDSM_packRowBytes(client, cursor->xStep, 1));
    // xStep is in bits here, hence the division by 8. With skipPixels 10 the source moves on 1
    // byte and bitIndex starts at 7 - 2 = 5, the third bit from the top.
    cursor->source = data + stride * skipRows + cursor->xStep * skipPixels / 8;
    // bitReset keeps the starting bit, because the row loops reload bitIndex from it at the start
    // of each row.
    cursor->bitIndex = cursor->bitReset = 7 - int32_t((skipPixels * cursor->xStep) & 7);
    cursor->flags = DSM_SPAN_BITMAP;
  } else {
    stride = sign * (unpack ? vtCorvanDSM_unpackRowBytes(client, cursor->xStep, 0)
                            : vtCorvanDSM_packRowBytes(client, cursor->xStep, 0));
    cursor->source = data + stride * skipRows + skipPixels * cursor->xStep;
    cursor->bitIndex = cursor->bitReset = 7;
    cursor->flags = DSM_SPAN_IMAGE;
  }
  // The store loop checks this flag to send the value through the depth transfer instead of the
  // colour transfer.
  if (client->format == GL_DEPTH_COMPONENT || client->format == DSM_FORMAT_DEPTH32) cursor->flags |= DSM_SPAN_DEPTH;
  cursor->sourceRowBytes = stride;
  cursor->x = texels->sourceX;
  cursor->y = texels->sourceY;
  cursor->count = texels->width;
  cursor->rows = texels->height;
}

// Adds the skipped images to the 2-D set-up, whose signed stride it needs, so the call must come
// first. With 2 images of 16 rows and a stride of 64 the source moves 2048 bytes.
void vtCorvanDSM_setupImageSpan3D(DsmSpanContext *cursor, DsmPixelBuffer *client, const DsmPixelBuffer *texels,
                                  int32_t sliceHeight, int unpack) {
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  const OglPixelStoreModes &modes = unpack ? *env->unpack : *env->pack;
  vtCorvanDSM_setupImageSpan(cursor, client, texels, unpack);
  const int64_t skip = int64_t(modes.skipImages) * sliceHeight * cursor->sourceRowBytes;
  cursor->source += skip;
}

double vtCorvanDSM_fetchComponent(const uint8_t *address, uint32_t type, int i) {
  switch (type) {
  case GL_UNSIGNED_BYTE: return address[i] / 255.0;
  // Signed values map as (2c + 1) / 255, so -128 gives exactly -1 and 127 exactly 1; 0 gives
  // 1/255, not 0.
  case GL_BYTE: return (2.0 * int8_t(address[i]) + 1.0) / 255.0;
  case GL_UNSIGNED_SHORT: return readUnsigned(address + 2 * i, 2) / 65535.0;
  case GL_SHORT: return (2.0 * int16_t(readUnsigned(address + 2 * i, 2)) + 1.0) / 65535.0;
  case GL_UNSIGNED_INT: return readUnsigned(address + 4 * i, 4) / 4294967295.0;
  // Computed in double: 2c + 1 leaves the 32-bit range.
  case GL_INT: return (2.0 * int32_t(readUnsigned(address + 4 * i, 4)) + 1.0) / 4294967295.0;
  case GL_FLOAT: {
    const uint32_t bits = readUnsigned(address + 4 * i, 4);
    float f;
    // Copying the bits avoids reading a float through a possibly misaligned pointer.
    std::memcpy(&f, &bits, 4);
    return f;
  }
  case DSM_TYPE_332: {
    const uint8_t b = address[0];
    // The components share one byte, so i picks a bit field instead of an address; any i from 2 up
    // gives blue.
    return i == 0 ? (b >> 5) / 7.0 : i == 1 ? ((b >> 2) & 7) / 7.0 : (b & 3) / 3.0;
  }
  case DSM_TYPE_4444: {
    const uint8_t b = address[i / 2];
    // The even component is the high nibble: byte 0xF8 holds 15/15 and then 8/15.
    return ((i & 1) ? (b & 0xF) : (b >> 4)) / 15.0;
  }
  default: return 0.0;
  }
}

// Unlike fetchComponent, values come back unscaled. Integers above 2^24 may be rounded, as the
// result is a float.
float vtCorvanDSM_fetchIndex(const uint8_t *address, uint32_t type, int i, int32_t bitIndex) {
  switch (type) {
  case GL_UNSIGNED_BYTE: return float(address[i]);
  case GL_BYTE: return float(int8_t(address[i]));
  case GL_UNSIGNED_SHORT: return float(readUnsigned(address + 2 * i, 2));
  case GL_SHORT: return float(int16_t(readUnsigned(address + 2 * i, 2)));
  case GL_UNSIGNED_INT: return float(readUnsigned(address + 4 * i, 4));
  case GL_INT: return float(int32_t(readUnsigned(address + 4 * i, 4)));
  case GL_FLOAT: return float(vtCorvanDSM_fetchComponent(address, GL_FLOAT, i));
  case GL_BITMAP: {
    // bitIndex 7 means the first column of a byte. With lsbFirst it becomes bit 0, so byte 0x01
    // has its first column set.
    const int bit = vtCorvanDSM_pixelEnv()->unpack->lsbFirst ? 7 - bitIndex : bitIndex;
    return (address[0] >> (bit & 7)) & 1 ? 1.0f : 0.0f;
  }
  default: return 0.0f;
  }
}

// Decodes the pixel under the cursor into color, or attributes[0] for depth, without moving the
// cursor; stepping is the caller's job.
void vtCorvanDSM_fetchPixel(DsmSpanContext *cursor, const DsmPixelBuffer *buffer) {
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  const uint8_t *address = cursor->source;
  // Room for four components of four bytes, the largest pixel the swap loop copies.
  uint8_t swapped[16];
  if ((env->pathFlags & DSM_STAGE_UNPACK) && !(env->pathFlags & DSM_PATH_COPY) && env->unpack->swapBytes &&
      cursor->sourceComponentBytes > 1.0f) {
    const int bytes = int(cursor->sourceComponentBytes);
    // Bytes are reversed within each component into the scratch array, so the client's memory
    // stays unchanged: 12 34 is decoded as 34 12.
    for (int c = 0; c < cursor->sourceComponents && c < 4; ++c)
      for (int b = 0; b < bytes; ++b) swapped[c * bytes + b] = address[c * bytes + bytes - 1 - b];
    address = swapped;
  }
  const uint32_t format = buffer->format;
  const uint32_t type = buffer->type;
  if (format < DSM_FB_GENERIC) {
    // These fetchers read cursor->source directly, so the swapped copy has no effect on them.
    vtCorvanDSM_fbFetchers[format](cursor);
    return;
  }
  switch (format) {
  case GL_COLOR_INDEX:
  case GL_STENCIL_INDEX: cursor->color[0] = vtCorvanDSM_fetchIndex(address, type, 0, cursor->bitIndex); return;
  case GL_DEPTH_COMPONENT:
  case DSM_FORMAT_DEPTH32: cursor->attributes[0] = vtCorvanDSM_fetchComponent(address, type, 0); return;
  case GL_LUMINANCE:
  case GL_LUMINANCE_ALPHA: {
    const float l = float(vtCorvanDSM_fetchComponent(address, type, 0));
    cursor->color[0] = cursor->color[1] = cursor->color[2] = l;
    cursor->color[3] = format == GL_LUMINANCE ? 1.0f : float(vtCorvanDSM_fetchComponent(address, type, 1));
    return;
  }
  default: break;
  }
  // A format without a row leaves the cursor's colour as it was.
  for (const Placement &p : kPlacements) {
    if (p.format != format) continue;
    // The fill has to land first, since the components then overwrite their own channels: GL_ALPHA
    // ends as 0, 0, 0 and the fetched alpha.
    for (int c = 0; c < 4; ++c) cursor->color[c] = p.fill[c];
    for (int i = 0; i < 4 && p.channel[i] >= 0; ++i)
      cursor->color[p.channel[i]] = float(vtCorvanDSM_fetchComponent(address, type, i));
    return;
  }
}

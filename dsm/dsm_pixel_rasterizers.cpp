// The software pixel passes: the bitmap rasterizers (per-fragment operations
// on each set bit, or rows re-packed for the board) and the read rasterizer
// (get, transfer and pack per pixel), with the image store they write
// through.
#include "dsm_current.h"
#include "dsm_fragment_ops.h"
#include "pixel_engine.h"
#include "dsm_pixel_env.h"
#include "dsm_pixel_stages.h"
#include "dsm_selection_flags.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Null when the thread has no current record, so callers test the result before they touch GL
// state.
OglContext *currentGl() {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  return record ? record->oglContext : nullptr;
}

// Adds a half and truncates towards zero: 254.6 gives 255 and -0.4 gives 0. Going through int64_t
// keeps the full unsigned 32-bit range convertible; nothing is clamped, so a value of -2 wraps to
// a huge number.
uint32_t round(float v) { return uint32_t(int64_t(v + 0.5f)); }

// The copy through memcpy lets p have any alignment; the bytes land in host order.
void write16(uint8_t *p, uint32_t v) {
  const uint16_t h = uint16_t(v);
  std::memcpy(p, &h, 2);
}
void write32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Steps the fragment's addresses one pixel right.
void stepAddresses(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentTarget &t = c->fragment.target;
  // The simple-write path keeps a direct colour address and the other path an offset, so just the
  // one in use moves.
  if (c->rmmf & RMMF_FB_SIMPLE_WRITE) span->colorAddress += t.bytesPerPixel;
  else span->colorOffset += int32_t(t.bytesPerPixel);
  // The depth stride is in bytes and may be negative, hence the integer arithmetic instead of
  // stepping a uint32_t pointer.
  span->depthAddress = reinterpret_cast<uint32_t *>(reinterpret_cast<uintptr_t>(span->depthAddress) +
                                                    uintptr_t(intptr_t(t.depthStrideX)));
  span->stencilAddress += t.stencilStrideX;
}

// Walks the bitmap bit by bit from the raster position. With the fragment stage in the path flags,
// each set bit becomes a fragment in the raster colour; without it, each row is re-packed into
// destination's memory and sent to the board as a 1-bit span. The answer is 1 even when there is
// nothing to draw.
int bitmapPass(DsmPixelBuffer *source, DsmPixelBuffer *destination, bool simple) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  OglContext *gl = currentGl();
  if (!c || !gl || !source->data) return 1;
  DsmSpanContext *span = &c->span;
  const uint32_t pathFlags = c->fragment.pixelPathFlags;
  // Must come before the loop: bitmapPixelColor takes the bit order from the environment bound
  // here.
  vtCorvanDSM_bindPixelEnv(c, gl, pathFlags & DSM_STAGE_BITS);
  DsmPixelBuffer placement{};
  // The origin fields are integers that carry float bits, so they are cast back, not converted.
  placement.sourceX = vtCorvanDSM_bitmapCorner(gl->current.currentRasterPosition[0], std::bit_cast<float>(source->xOrigin));
  placement.sourceY = vtCorvanDSM_bitmapCorner(gl->current.currentRasterPosition[1], std::bit_cast<float>(source->yOrigin));
  placement.width = source->width;
  placement.height = source->height;
  vtCorvanDSM_setupImageSpan(span, source, &placement, 1);
  if (!simple && (c->remf & REMF_FOG)) {
    DiPublicContext *di = vtCorvanDSM_currentDi();
    span->attributes[DSM_ATTR_FOG] =
        di && di->contextServices.rasterPosFogValue ? di->contextServices.rasterPosFogValue() : 0.0f;
    vtCorvanDSM_computeFog(c, span);
  }
  // Every fragment of a bitmap has the raster position's depth.
  span->attributes[DSM_ATTR_DEPTH] = double(gl->current.currentRasterPosition[2]) * c->fragment.target.depthScale;
  // The loops take their bounds from this copy, so later writes to the live span cannot change
  // them, and its cursor fields are put back at the end.
  const DsmSpanContext saved = *span;
  vtCorvanDSM_setSpanExtent(c, span->x, span->y, span->x + source->width - 1, span->y + source->height - 1, span, 0);
  const bool fragments = pathFlags & DSM_STAGE_FRAGMENT;
  uint8_t *const scratch = static_cast<uint8_t *>(destination->data);
  // Fragments are written straight into the buffers: without buffers the
  // core made addressable there is nothing to write into.
  const DsmFragmentTarget &t = c->fragment.target;
  if (fragments && (!t.colorBufferBases[0] || !t.depthBase || !t.stencilBase)) return 1;

  for (int32_t row = 0; row < saved.rows; ++row) {
    // One row of scratch serves the whole bitmap, since each row is sent before the next is
    // packed. The origin field is the bit cursor of storeImagePixel, and 7 is the leftmost pixel
    // of a byte.
    destination->data = scratch;
    destination->xOrigin = std::bit_cast<uint32_t>(7.0f);
    vtCorvanDSM_beginSpanFragment(c, span);
    uint8_t *rowSource = span->source;
    for (int32_t i = 0; i < saved.count; ++i) {
      const int set = vtCorvanDSM_bitmapPixelColor(c, span);
      if (!fragments) {
        // Replaces the raster colour by the bare bit. Clear bits are stored too, because scratch
        // still holds the previous row.
        span->color[0] = float(set);
        vtCorvanDSM_storeImagePixel(span, destination);
      } else if (set) {
        // Set afresh for each fragment, so no test result carries over from the one before.
        span->flags |= DSM_SPAN_STENCIL_PASS | DSM_SPAN_DEPTH_PASS | DSM_SPAN_ALPHA_PASS;
        vtCorvanDSM_runFragment(c, span, simple);
      }
      // Clear bits step as well; otherwise later fragments would land too far left.
      stepAddresses(c, span);
      // The source byte changes after bit 0. A row that starts at bit 5 takes six pixels from its
      // first byte, then goes on at bit 7 of the next.
      if (span->bitIndex == 0) span->source += span->xStep;
      span->bitIndex = span->bitIndex == 0 ? 7 : span->bitIndex - 1;
    }
    span->source = rowSource + span->sourceRowBytes;
    // The span writer works in whole 32-bit words and masks the tail in place: 40 pixels fill 5
    // bytes here, but scratch must hold 8.
    if (!fragments && scratch)
      vtCorvanDSM_writeBitmapSpan(c, reinterpret_cast<uint32_t *>(scratch), saved.count, 1, saved.x, span->y);
    span->y += 1;
    span->bitIndex = span->bitReset;
  }
  // storeImagePixel moved the data pointer along, so the caller gets its own back.
  destination->data = scratch;
  span->x = saved.x;
  span->y = saved.y;
  span->count = saved.count;
  span->rows = saved.rows;
  span->source = saved.source;
  span->bitReset = saved.bitReset;
  return 1;
}

} // namespace

// The far corner is inclusive: a span at x 10 with x1 17 gets a count of 8. A corner before the
// span's position gives a count or row number of zero or less, so position the span first.
int vtCorvanDSM_setSpanExtent(DsmPrivateContext *, int32_t, int32_t, int32_t x1, int32_t y1, DsmSpanContext *span,
                              int) {
  span->count = x1 - span->x + 1;
  span->rows = y1 - span->y + 1;
  return 0;
}

int vtCorvanDSM_bitmapPixelColor(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  // bitIndex counts down from 7 in either bit order; for least-significant-first data it is
  // mirrored, so index 7 reads bit 0. Without unpack modes the most significant bit comes first.
  const int bit = env->unpack && env->unpack->lsbFirst ? 7 - span->bitIndex : span->bitIndex;
  // A clear bit leaves the span's colour as it was.
  if (!((span->source[0] >> bit) & 1)) return 0;
  OglContext *gl = currentGl();
  if (!gl) return 1;
  if (c->rmmf & RMMF_COLOR_RGBA) {
    for (int k = 0; k < 3; ++k) span->color[k] = gl->current.currentRasterColor[k] * c->fragment.colourMax[k];
    span->color[3] = gl->current.currentRasterColor[3] * c->fragment.colourMax[3];
  } else {
    span->color[0] = gl->current.currentRasterIndex;
  }
  return 1;
}

// Writes at image->data and moves that pointer past the pixel, so successive calls fill a row;
// callers keep the start themselves. Channels are shifted in without masking, so the colour must
// already be scaled to the field widths, or it spills into its neighbour.
void vtCorvanDSM_storeImagePixel(DsmSpanContext *span, DsmPixelBuffer *image) {
  const uint32_t r = round(span->color[0]), g = round(span->color[1]), b = round(span->color[2]),
                 a = round(span->color[3]);
  uint8_t *p = static_cast<uint8_t *>(image->data);
  const int32_t bytes = image->bytesPerPixel;
  auto advance = [&](int32_t n) { image->data = p + n; };
  switch (image->format) {
  case GL_COLOR_INDEX:
    if (image->type == GL_BITMAP) {
      // Bits fill from 7 down to 0, and the pointer moves on after bit 0 alone. The other bits of
      // the byte are kept.
      const int bit = int(std::bit_cast<float>(image->xOrigin));
      p[0] = r ? uint8_t(p[0] | (1u << bit)) : uint8_t(p[0] & ~(1u << bit));
      if (bit == 0) {
        image->xOrigin = std::bit_cast<uint32_t>(7.0f);
        advance(1);
      } else {
        image->xOrigin = std::bit_cast<uint32_t>(float(bit - 1));
      }
      return;
    }
    if (bytes == 1) p[0] = uint8_t(r);
    else if (bytes == 2) write16(p, r);
    else if (bytes == 4) write32(p, r);
    else return;
    // Sizes not handled above have returned already, with neither a write nor a step.
    break;
  case GL_STENCIL_INDEX:
    if (bytes != 1) return;
    p[0] = uint8_t(r);
    break;
  case GL_DEPTH_COMPONENT:
    if (bytes != 4) return;
    // Depth comes from the attribute, not the colour, and is truncated, not rounded.
    write32(p, uint32_t(span->attributes[DSM_ATTR_DEPTH]));
    break;
  case GL_RGB:
    // With no alpha to store, the alpha field is filled with ones: 4-bit channels 15, 8, 0 give
    // 0xF80F. The one-byte form is 3-3-2, so 7, 7, 3 give 0xFF.
    if (bytes == 2) write16(p, r << 12 | g << 8 | b << 4 | 0xF);
    else if (bytes == 3) p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
    else if (bytes == 4) write32(p, r << 24 | g << 16 | b << 8 | 0xFF);
    else p[0] = uint8_t(r << 5 | g << 2 | b);
    break;
  case GL_RGBA:
  case DSM_FORMAT_RGBX:
    if (bytes == 4) write32(p, r << 24 | g << 16 | b << 8 | a);
    else write16(p, r << 12 | g << 8 | b << 4 | a);
    break;
  case GL_BGRA_EXT:
  case DSM_FORMAT_BGR_PACKED:
    // Same layout as RGBA with red and blue exchanged.
    if (bytes == 4) write32(p, b << 24 | g << 16 | r << 8 | a);
    else write16(p, b << 12 | g << 8 | r << 4 | a);
    break;
  case GL_BGR_EXT:
    if (bytes == 4) write32(p, b << 24 | g << 16 | r << 8 | 0xFF);
    else if (bytes == 2) write16(p, b << 12 | g << 8 | r << 4 | 0xF);
    else p[0] = uint8_t(b << 5 | g << 2 | r);
    break;
  default: return; // formats outside the table write nothing
  }
  advance(bytes);
}

int vtDSM_bitmapRasterizer(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  return bitmapPass(source, destination, false);
}

// Differs from the full pass in leaving out the raster position's fog and in the simple flag
// passed to runFragment.
int vtDSM_bitmapSimpleRasterizer(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  return bitmapPass(source, destination, true);
}

// Takes each pixel from the source image if it has data, else from the read buffer, then runs
// transfer, maps, and pack or store in that order.
int vtDSM_readPixelRasterizer(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  OglContext *gl = currentGl();
  if (!c || !gl) return 1;
  const uint32_t pathFlags = c->fragment.pixelPathFlags;
  vtCorvanDSM_bindPixelEnv(c, gl, pathFlags & DSM_STAGE_BITS);
  // The rectangle must be copied before the span is set up, because destination then serves as
  // both image and placement.
  destination->sourceX = source->sourceX;
  destination->sourceY = source->sourceY;
  destination->width = source->width;
  destination->height = source->height;
  DsmSpanContext *span = &c->span;
  void *const start = destination->data;
  const bool pack = pathFlags & DSM_STAGE_PACK;
  // With the pack stage the cursor walks client memory under the pack modes;
  // otherwise it writes the destination image as it lies.
  if (pack) vtCorvanDSM_setupImageSpan(span, destination, destination, 0);
  else {
    span->x = source->sourceX;
    span->y = source->sourceY;
    span->count = source->width;
    span->rows = source->height;
    span->flags = DSM_SPAN_IMAGE;
  }
  const bool rgba = c->colourMode != DSM_COLOUR_INDEX;
  const uint32_t f = destination->format;
  const bool indexLike = f == GL_COLOR_INDEX || f == GL_STENCIL_INDEX || f == GL_DEPTH_COMPONENT;
  // Even without the transfer stage, a colour-index context read into a colour format goes through
  // transfer, since its pixels are indices and not channels.
  const bool transfer = (pathFlags & DSM_STAGE_TRANSFER) ? true : (!rgba && !indexLike);
  const bool maps = transfer && (pathFlags & (DSM_PATH_MAP_COLOR | DSM_PATH_MAP_STENCIL));
  // These formats are stored as channel levels and need scaling first; index, stencil and depth
  // values are stored as they are.
  const bool scale = f == GL_RGB || f == GL_RGBA || f == DSM_FORMAT_RGBX || f == DSM_FORMAT_BGR_PACKED ||
                     f == GL_BGR_EXT || f == GL_BGRA_EXT;
  vtCorvanDSM_setSpanExtent(c, span->x, span->y, span->x + source->width - 1, span->y + source->height - 1, span, 0);
  const DsmFragmentTarget &t = c->fragment.target;
  const uint8_t *image = static_cast<const uint8_t *>(source->data);
  const int32_t x0 = span->x;
  for (int32_t row = 0; row < source->height; ++row) {
    span->x = x0;
    vtCorvanDSM_beginSpanFragment(c, span);
    // Set after beginSpanFragment so that reading starts in the read buffer. At x 10, y 2, with
    // 4-byte pixels and 4096-byte rows, the offset is 40 + 8192 = 8232.
    span->colorAddress = t.readBufferBase + uintptr_t(intptr_t(span->x) * t.bytesPerPixel + intptr_t(span->y) * t.rowBytes);
    uint8_t *rowCursor = span->source;
    const uint8_t *pixel = image;
    for (int32_t i = 0; i < source->width; ++i) {
      if (pixel) {
        uint32_t w;
        std::memcpy(&w, pixel, 4);
        switch (source->format) {
        // An index is the low 12 bits of the word; depth below keeps the upper 24 bits in place,
        // so 0x12345678 becomes 0x12345600.
        case GL_COLOR_INDEX: span->color[0] = float(w & 0xFFF); break;
        case GL_STENCIL_INDEX: span->color[0] = float(pixel[0]); break;
        case GL_DEPTH_COMPONENT: span->attributes[DSM_ATTR_DEPTH] = double(w & ~0xFFu); break;
        default:
          // Red is in the top byte: 0x80402010 yields 128, 64 and 32 before scaling, and 16 for
          // alpha. Formats other than RGBA and BGRA get an alpha of 1.
          for (int k = 0; k < 3; ++k) span->color[k] = float((w >> (24 - 8 * k)) & 0xFF) * c->fragment.colourInverse[k];
          span->color[3] = source->format == GL_RGBA || source->format == GL_BGRA_EXT
                               ? float(w & 0xFF) * c->fragment.colourInverse[3]
                               : 1.0f;
          break;
        }
        // The class test also keeps the index within the fetchers this path uses.
        pixel += source->bytesPerPixel;
      } else if (t.writerClass < DSM_FB_GENERIC && !indexLike && t.readBufferBase) {
        // The fetcher reads through span->source, which is the client cursor when packing, so the
        // cursor is set aside and put back.
        uint8_t *keep = span->source;
        span->source = reinterpret_cast<uint8_t *>(span->colorAddress);
        vtCorvanDSM_fbFetchers[t.writerClass](span);
        span->source = keep;
      }
      if (transfer) vtCorvanDSM_applyPixelTransfer(span, destination);
      if (maps) vtCorvanDSM_applyPixelMaps(span, destination);
      if (pack) {
        vtCorvanDSM_packPixel(span, destination);
      } else {
        if (scale) {
          for (int k = 0; k < 3; ++k) span->color[k] *= c->fragment.colourMax[k];
          span->color[3] *= c->fragment.colourMax[3];
        }
        // The store moves its own pointer, so unpacked rows lie end to end; only the pack cursor
        // is stepped below.
        vtCorvanDSM_storeImagePixel(span, destination);
      }
      span->colorAddress += t.bytesPerPixel;
      if (pack) {
        // Packed bitmaps move a byte on after bit 0, other types once a pixel.
        if (span->flags & DSM_SPAN_BITMAP) {
          if (span->bitIndex == 0) span->source += span->xStep;
          span->bitIndex = span->bitIndex == 0 ? 7 : span->bitIndex - 1;
        } else {
          span->source += span->xStep;
        }
      }
    }
    // The next row is measured from this row's start, which skips any padding between client rows.
    if (pack) span->source = rowCursor + span->sourceRowBytes;
    if (image) image += source->rowBytes;
    span->y += 1;
    span->bitIndex = span->bitReset;
  }
  destination->data = start;
  return 1;
}

// The drawable's software buffers. Byte counts are size_t products checked
// for overflow, and must fit the 32-bit fields of the records; a count that
// does not is treated as memory that cannot be had.
#include "glob/glob_drawable.h"

#include "alloc_tracker.h"
#include "glob/glob_binding.h"
#include "glob_process.h"
#include "ogl_error.h"

#include <GL/gl.h>
#include <cstddef>
#include <limits>

namespace {

// The buffer bit of each colour slot, in record order.
constexpr uint32_t kColorSlotBits[SUM_COLOR_BUFFERS] = {
    SUM_BUFFER_FRONT_LEFT, SUM_BUFFER_FRONT_RIGHT, SUM_BUFFER_BACK_LEFT, SUM_BUFFER_BACK_RIGHT,
    SUM_BUFFER_AUX0,       SUM_BUFFER_AUX0 << 1,   SUM_BUFFER_AUX0 << 2, SUM_BUFFER_AUX0 << 3,
};

// a x b, false when it overflows or leaves 32 bits.
bool product32(size_t a, size_t b, uint32_t *out) {
  size_t bytes;
  // Both tests are needed: where size_t has 64 bits, 65536 x 65536 does not overflow it, yet
  // 4294967296 is one more than a 32-bit field can hold. The output is left unwritten on failure.
  if (__builtin_mul_overflow(a, b, &bytes) || bytes > std::numeric_limits<uint32_t>::max()) return false;
  *out = uint32_t(bytes);
  return true;
}

// Negative sizes count as 0, so they cannot turn into huge unsigned values in the products.
size_t nonNegative(int32_t value) { return value > 0 ? size_t(value) : 0; }

// 606 becomes 608. The caller must keep bytes at least 7 below the 32-bit maximum, or the sum
// wraps to a tiny value.
uint32_t roundUp8(uint32_t bytes) { return (bytes + 7) & ~7u; }

// Bytes per element of each buffer kind.
uint32_t colorBytes(uint32_t bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : 4; }
// With 12-bit colour stencil shares the 4-byte depth elements. Otherwise the bits are rounded up
// to whole bytes: 8 give 1, and 0 give 0.
uint32_t stencilBytes(const SumContext *sum) {
  return sum->twelveBitColor ? 4 : (sum->pixelFormat.stencilBits + 7) / 8;
}
// Each component is rounded up by itself, so 5, 5, 5 and 0 bits take 3 bytes, not 2.
uint32_t accumBytes(const SumPixelFormat &format) {
  return (format.accumRedBits + 7) / 8 + (format.accumGreenBits + 7) / 8 + (format.accumBlueBits + 7) / 8 +
         (format.accumAlphaBits + 7) / 8;
}

// A zero-filled class-3 buffer of bytes (at least one byte, so an empty
// drawable still has a buffer).
void *newBuffer(uint32_t bytes) { return vtGlob_calloc(1, bytes ? bytes : 1, ALLOC_CLASS_PROCESS); }

// Returns the failure code so that callers can record the error and leave in one statement.
int32_t outOfMemory() {
  vtOgl_setError(GL_OUT_OF_MEMORY);
  return -1;
}

// Holds the context lock until the scope ends, which covers the many early returns below. Holds
// may nest, as when resizing calls the allocation function.
struct LockedContext {
  explicit LockedContext(GlobContextRecord *record) : record(record) {
    if (record) vtGlob_lockContext(record);
  }
  ~LockedContext() {
    if (record) vtGlob_unlockContext(record);
  }
  GlobContextRecord *record;
};

// A failure part way keeps the buffers already made in the context's record, and a later call
// skips those slots.
int32_t allocColor(SumContext *sum, uint32_t bits, size_t pixels, SumColorBufferRecord *color) {
  if (!sum->colorBufferRecord) {
    sum->colorBufferRecord =
        static_cast<SumColorBufferRecord *>(vtGlob_calloc(1, sizeof(SumColorBufferRecord), ALLOC_CLASS_PROCESS));
    if (!sum->colorBufferRecord) return outOfMemory();
  }
  SumColorBufferRecord *record = sum->colorBufferRecord;
  // Colour-index formats count as 8 bits, one byte per pixel, whatever colorBits says.
  const uint32_t bitsPerPixel = sum->pixelFormat.rgba ? sum->pixelFormat.colorBits : 8;
  if (bitsPerPixel > 32) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return -1;
  }
  const uint32_t bpp = colorBytes(bitsPerPixel);
  uint32_t stride, size;
  // The stride follows the drawable's width but the size follows the allocation. At 4 bytes per
  // pixel, a 640-wide drawable in an 800 x 600 allocation has rows of 2560 bytes and buffers of
  // 1920000.
  if (!product32(nonNegative(sum->drawableWidth), bpp, &stride) || !product32(pixels, bpp, &size))
    return outOfMemory();
  // The context's own record and the caller's copy get the same description.
  for (SumColorBufferRecord *to : {record, color}) {
    to->bytesPerPixel = bpp;
    to->rowStride = stride;
    to->redMask = sum->redMask;
    to->greenMask = sum->greenMask;
    to->blueMask = sum->blueMask;
    to->alphaMask = sum->alphaMask;
  }
  for (int slot = 0; slot < SUM_COLOR_BUFFERS; ++slot) {
    // A slot that already has a buffer keeps it, and the caller's copy of that slot is not written
    // here.
    if (!(bits & kColorSlotBits[slot]) || record->buffers[slot]) continue;
    void *buffer = newBuffer(size);
    if (!buffer) return outOfMemory();
    record->buffers[slot] = color->buffers[slot] = buffer;
  }
  record->bufferSize = color->bufferSize = size;
  return 0;
}

// Element sizes and strides of the ancillary buffers at the drawable width;
// pad is what each accumulation row gains to reach a multiple of 8 bytes.
struct AncillaryLayout {
  uint32_t depthStride, stencilBytes, stencilStride, accumBytes, accumStride, accumPad;
};
bool ancillaryLayout(const SumContext *sum, AncillaryLayout *layout) {
  const size_t width = nonNegative(sum->drawableWidth);
  layout->stencilBytes = stencilBytes(sum);
  layout->accumBytes = accumBytes(sum->pixelFormat);
  uint32_t accumRow;
  // The last test leaves room for the rounding below, which could otherwise wrap.
  if (!product32(width, 4, &layout->depthStride) || !product32(width, layout->stencilBytes, &layout->stencilStride) ||
      !product32(width, layout->accumBytes, &accumRow) || accumRow > std::numeric_limits<uint32_t>::max() - 7)
    return false;
  layout->accumStride = roundUp8(accumRow);
  // For a width of 101 and 6 bytes per element, a row of 606 bytes gets a stride of 608 and a pad
  // of 2.
  layout->accumPad = layout->accumStride - accumRow;
  return true;
}

// Works like allocColor: the record is created on first use, and only buffers that are both
// requested and absent are made.
int32_t allocAncillary(SumContext *sum, uint32_t bits, size_t pixels, SumAncillaryRecord *ancillary) {
  if (!sum->ancillaryRecord) {
    sum->ancillaryRecord =
        static_cast<SumAncillaryRecord *>(vtGlob_calloc(1, sizeof(SumAncillaryRecord), ALLOC_CLASS_PROCESS));
    if (!sum->ancillaryRecord) return outOfMemory();
  }
  SumAncillaryRecord *record = sum->ancillaryRecord;
  AncillaryLayout layout;
  if (!ancillaryLayout(sum, &layout)) return outOfMemory();
  for (SumAncillaryRecord *to : {record, ancillary}) {
    to->depthBytes = 4;
    to->depthStride = layout.depthStride;
    to->stencilBytes = layout.stencilBytes;
    to->stencilStride = layout.stencilStride;
    to->accumBytes = layout.accumBytes;
    to->accumStride = layout.accumStride;
  }

  // With 12-bit colour, asking for either depth or stencil yields one buffer that serves as both.
  // Code that frees them must therefore compare the two pointers.
  const bool shared = sum->twelveBitColor && (bits & (SUM_BUFFER_DEPTH | SUM_BUFFER_STENCIL));
  if (shared && !record->depthBuffer && !record->stencilBuffer) {
    uint32_t bytes;
    void *buffer = product32(pixels, 4, &bytes) ? newBuffer(bytes) : nullptr;
    if (!buffer) return outOfMemory();
    record->depthBuffer = record->stencilBuffer = ancillary->depthBuffer = ancillary->stencilBuffer = buffer;
  }
  if (!shared && (bits & SUM_BUFFER_DEPTH) && !record->depthBuffer) {
    uint32_t bytes;
    void *buffer = product32(pixels, 4, &bytes) ? newBuffer(bytes) : nullptr;
    if (!buffer) return outOfMemory();
    record->depthBuffer = ancillary->depthBuffer = buffer;
  }
  if (!shared && (bits & SUM_BUFFER_STENCIL) && !record->stencilBuffer) {
    uint32_t bytes;
    void *buffer = product32(pixels, layout.stencilBytes, &bytes) ? newBuffer(bytes) : nullptr;
    if (!buffer) return outOfMemory();
    record->stencilBuffer = ancillary->stencilBuffer = buffer;
  }
  if ((bits & SUM_BUFFER_ACCUM) && !record->accumBuffer) {
    // The padding is added per allocated row. For 101 x 100 pixels at 6 bytes, 60600 plus 100 x 2
    // gives 60800, which is 100 rows of 608.
    uint32_t body, padding, bytes;
    const bool fits = product32(pixels, layout.accumBytes, &body) &&
                      product32(nonNegative(sum->allocHeight), layout.accumPad, &padding) &&
                      !__builtin_add_overflow(body, padding, &bytes);
    void *buffer = fits ? newBuffer(bytes) : nullptr;
    if (!buffer) return outOfMemory();
    record->accumBuffer = ancillary->accumBuffer = buffer;
  }
  return 0;
}

} // namespace

// Without a current context, or without one of the records, the matching output is left as the
// caller passed it, and the result is still 0. The buffer pointers are copied, not the buffers, so
// they stay the property of the context.
int32_t vtGlob_copyDrawableDescription(SumColorBufferRecord *color, SumAncillaryRecord *ancillary) {
  GlobContextRecord *current = vtGlob_currentRecord();
  if (!current) return 0;
  const SumContext *sum = current->sumContext;
  if (const SumColorBufferRecord *record = sum->colorBufferRecord) {
    for (int slot = 0; slot < SUM_COLOR_BUFFERS; ++slot) color->buffers[slot] = record->buffers[slot];
    color->bytesPerPixel = record->bytesPerPixel;
    color->rowStride = record->rowStride;
    color->bufferSize = record->bufferSize;
    color->redMask = sum->redMask;
    color->greenMask = sum->greenMask;
    color->blueMask = sum->blueMask;
    color->alphaMask = sum->alphaMask;
  }
  if (const SumAncillaryRecord *record = sum->ancillaryRecord) *ancillary = *record;
  return 0;
}

int32_t vtGlob_allocDrawableBuffers(uint32_t colorBits, uint32_t ancillaryBits, SumColorBufferRecord *color,
                                    SumAncillaryRecord *ancillary) {
  GlobContextRecord *current = vtGlob_currentRecord();
  if (!current) return -1;
  LockedContext lock(current);
  SumContext *sum = current->sumContext;
  size_t pixels;
  if (__builtin_mul_overflow(nonNegative(sum->allocWidth), nonNegative(sum->allocHeight), &pixels))
    return outOfMemory();
  // Colour comes first, and a failure in the ancillary step does not take the new colour buffers
  // back.
  if (colorBits && allocColor(sum, colorBits, pixels, color) != 0) return -1;
  if (ancillaryBits && allocAncillary(sum, ancillaryBits, pixels, ancillary) != 0) return -1;
  return 0;
}

// Buffers are kept while the allocation still covers the new size; otherwise they are replaced by
// zero-filled ones and their contents are lost.
int32_t vtGlob_resizeDrawableBuffers(int32_t width, int32_t height, SumColorBufferRecord *color,
                                     SumAncillaryRecord *ancillary) {
  GlobContextRecord *current = vtGlob_currentRecord();
  if (!current) return -1;
  LockedContext lock(current);
  SumContext *sum = current->sumContext;
  SumColorBufferRecord *colorRecord = sum->colorBufferRecord;
  SumAncillaryRecord *ancillaryRecord = sum->ancillaryRecord;

  // 1. A new row length changes every stride; the accumulation buffer must
  // grow when its padded rows no longer fit.
  bool accumGrows = false;
  if (width != sum->drawableWidth) {
    // Must be stored before ancillaryLayout runs, which reads the width from the context.
    sum->drawableWidth = width;
    AncillaryLayout layout;
    if (!ancillaryLayout(sum, &layout)) return outOfMemory();
    if (colorRecord) {
      uint32_t stride;
      if (!product32(nonNegative(width), colorRecord->bytesPerPixel, &stride)) return outOfMemory();
      colorRecord->rowStride = color->rowStride = stride;
    }
    if (ancillaryRecord) {
      for (SumAncillaryRecord *to : {ancillaryRecord, ancillary}) {
        to->depthStride = layout.depthStride;
        to->stencilStride = layout.stencilStride;
        to->accumStride = layout.accumStride;
      }
      if (ancillaryRecord->accumBuffer) {
        // Padding can make the buffer too small even when the pixel count fits. At 3 bytes per
        // element an 8 x 10 allocation has 240 bytes; 1 x 80 is also 80 pixels, but each row pads
        // to 8 bytes and needs 640.
        size_t oldRow = 0, oldBytes = 0, newBytes = 0;
        const bool sized = !__builtin_mul_overflow(nonNegative(sum->allocWidth), size_t(layout.accumBytes), &oldRow) &&
                           !__builtin_mul_overflow(nonNegative(sum->allocHeight), (oldRow + 7) & ~size_t(7), &oldBytes) &&
                           !__builtin_mul_overflow(nonNegative(height), size_t(layout.accumStride), &newBytes);
        // A size that overflows counts as growth, which leads to re-creation and its own checks.
        accumGrows = !sized || oldBytes < newBytes;
      }
    }
  }
  // 2.
  sum->drawableWidth = width;
  sum->drawableHeight = height;

  // 3. The allocation is large enough: keep every buffer.
  size_t allocated, needed;
  // Both products are set only if this succeeds, so sized must be tested before they are compared.
  const bool sized = !__builtin_mul_overflow(nonNegative(sum->allocWidth), nonNegative(sum->allocHeight), &allocated) &&
                     !__builtin_mul_overflow(nonNegative(width), nonNegative(height), &needed);
  // Pixel counts are compared, not sides: an 800 x 600 allocation also serves 600 x 800. The
  // recorded allocation size then stays as it was.
  if (sized && !accumGrows && allocated >= needed) return 0;

  // 4. Re-create exactly the buffers that existed, at the new size.
  sum->allocWidth = width;
  sum->allocHeight = height;
  // These masks remember which buffers existed, since their pointers are cleared before the new
  // ones are made.
  uint32_t colorBits = 0, ancillaryBits = 0;
  if (colorRecord) {
    for (int slot = 0; slot < SUM_COLOR_BUFFERS; ++slot) {
      if (!colorRecord->buffers[slot]) continue;
      vtGlob_free(colorRecord->buffers[slot], ALLOC_CLASS_PROCESS);
      // The slot must be null, both to drop the freed address and because allocColor skips slots
      // that are filled.
      colorRecord->buffers[slot] = color->buffers[slot] = nullptr;
      colorBits |= kColorSlotBits[slot];
    }
    colorRecord->bufferSize = color->bufferSize = 0;
  }
  if (ancillaryRecord) {
    if (ancillaryRecord->depthBuffer) {
      vtGlob_free(ancillaryRecord->depthBuffer, ALLOC_CLASS_PROCESS);
      ancillaryBits |= SUM_BUFFER_DEPTH;
    }
    if (ancillaryRecord->stencilBuffer) {
      // With 12-bit colour the stencil buffer is the depth buffer.
      if (ancillaryRecord->stencilBuffer != ancillaryRecord->depthBuffer)
        vtGlob_free(ancillaryRecord->stencilBuffer, ALLOC_CLASS_PROCESS);
      ancillaryBits |= SUM_BUFFER_STENCIL;
    }
    if (ancillaryRecord->accumBuffer) {
      vtGlob_free(ancillaryRecord->accumBuffer, ALLOC_CLASS_PROCESS);
      ancillaryBits |= SUM_BUFFER_ACCUM;
    }
    // Cleared only now because the stencil test above still needs the old depth pointer to
    // recognise a shared buffer.
    for (SumAncillaryRecord *to : {ancillaryRecord, ancillary})
      to->depthBuffer = to->stencilBuffer = to->accumBuffer = nullptr;
  }
  // Takes the context lock a second time, nested, and reads the allocation size stored above. If
  // it fails, the old buffers are already gone, but no record still points at them.
  return vtGlob_allocDrawableBuffers(colorBits, ancillaryBits, color, ancillary);
}

// Works on the context it is given, not the current one. Clearing both record pointers makes a
// second call do nothing.
void vtGlob_freeDrawableBuffers(SumContext *sum) {
  if (SumColorBufferRecord *record = sum->colorBufferRecord) {
    // Empty slots need no test, as vtGlob_free ignores null.
    for (void *buffer : record->buffers) vtGlob_free(buffer, ALLOC_CLASS_PROCESS);
    vtGlob_free(record, ALLOC_CLASS_PROCESS);
    sum->colorBufferRecord = nullptr;
  }
  if (SumAncillaryRecord *record = sum->ancillaryRecord) {
    vtGlob_free(record->depthBuffer, ALLOC_CLASS_PROCESS);
    // A buffer shared by depth and stencil must be released once only.
    if (record->stencilBuffer != record->depthBuffer) vtGlob_free(record->stencilBuffer, ALLOC_CLASS_PROCESS);
    vtGlob_free(record->accumBuffer, ALLOC_CLASS_PROCESS);
    vtGlob_free(record, ALLOC_CLASS_PROCESS);
    sum->ancillaryRecord = nullptr;
  }
}

// The drawable's software buffers: made at the window bind for the colour
// buffers the device lacks, on request for the ancillary ones, kept when the
// window shrinks, re-created when it grows, and freed with the context.
#include "contexts/contexts_fixture.h"
#include "di_public_context.h"
#include "doubles/icd/test_heap.h"
#include "glob/glob_drawable.h"
#include "glob_entry_points.h"
#include "ocm_context.h"
#include "ogl_context.h"
#include "support/client_window.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <cstring>

namespace contexts_test {
namespace {

// The tests share one setup path: bound() scripts the pixel format and the device's buffer mask,
// makes a window and a context, and binds them, so a test body starts with the drawable's colour
// buffers already settled. The DC of the last window made this way stays in the fixture for tests
// that need the window again.
class IcdDrawableBuffers : public ContextsTest {
 protected:
  // A context of the pixel format on a width x height window, bound, with a
  // device that provides the given buffers.
  GlobContextRecord *bound(const PIXELFORMATDESCRIPTOR &format, uint32_t deviceBuffers, int width = 640,
                           int height = 480) {
    // The format and the device mask must be in place before the create and the bind, since the
    // bind makes the colour buffers that the format asks for and the mask leaves out.
    kernel().format = format;
    recdsm()->settings.deviceBuffers = deviceBuffers;
    window = windowDc(width, height);
    GlobContextRecord *record = create(window);
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value; the check
    // below then keeps a failed create from reaching the bind.
    EXPECT_NE(record, nullptr);
    if (record) {
      EXPECT_NE(bind(record, window), nullptr);
    }
    return record;
  }
  static bool allZero(const void *buffer, size_t bytes) {
    auto *at = static_cast<const unsigned char *>(buffer);
    return std::all_of(at, at + bytes, [](unsigned char b) { return b == 0; });
  }
  HDC window = nullptr;
};

TEST_F(IcdDrawableBuffers, TheWindowBindMakesTheColourBuffersTheDeviceLacks) {
  // The mark is taken before the context exists, so the log read below covers the create as well
  // as the bind.
  const uint32_t mark = recdsm()->callCount;
  GlobContextRecord *record = bound(pixelFormat(32, 24, 8, 0, true), 0);
  const SumColorBufferRecord *colors = record->sumContext->colorBufferRecord;
  ASSERT_NE(colors, nullptr);
  // Front left and back left (record slots 0 and 2), 4 bytes a pixel.
  for (int slot = 0; slot < SUM_COLOR_BUFFERS; ++slot)
    EXPECT_EQ(colors->buffers[slot] != nullptr, slot == 0 || slot == 2) << slot;
  EXPECT_EQ(colors->bytesPerPixel, 4u);
  EXPECT_EQ(colors->rowStride, 640u * 4);
  EXPECT_EQ(colors->bufferSize, 640u * 480 * 4);
  EXPECT_EQ(colors->redMask, 0xFF0000u);
  EXPECT_EQ(colors->alphaMask, 0xFF000000u);
  EXPECT_TRUE(allZero(colors->buffers[2], colors->bufferSize));
  // The public context holds a byte-for-byte copy of the record, so pointers, stride and masks
  // have to agree there too.
  EXPECT_EQ(std::memcmp(&record->diPublicContext->colorDescription, colors, sizeof *colors), 0);
  // Depth and stencil stay pending; the device hears of the colour buffers
  // before it is made current.
  EXPECT_EQ(record->ocmContext->pendingBuffers, uint32_t(SUM_BUFFER_DEPTH | SUM_BUFFER_STENCIL));
  EXPECT_EQ(record->sumContext->ancillaryRecord, nullptr);
  // Other device calls are dropped and these three are compared as one list, which checks both
  // their order and that none of them came twice.
  std::vector<int> slots;
  for (const RecDsmCall &call : loggedCalls(mark))
    if (call.slot == 145 || call.slot == 160 || call.slot == 147) slots.push_back(call.slot);
  EXPECT_EQ(slots, (std::vector<int>{145, 160, 147}));
  EXPECT_EQ(loggedCallsOf(160, mark)[0].args[0], 0u);
}

TEST_F(IcdDrawableBuffers, ADeviceWithEveryBufferNeedsNoSoftwareBuffer) {
  const uint32_t mark = recdsm()->callCount;
  // A stereo, double-buffered format has four colour buffers; depth, stencil and accumulation
  // bring it to seven, as many as the bits set in 0x7F.
  GlobContextRecord *record = bound(pixelFormat(32, 24, 8, 64, true, true), 0x7F);
  EXPECT_EQ(record->ocmContext->pendingBuffers, 0u);
  EXPECT_EQ(record->sumContext->colorBufferRecord, nullptr);
  EXPECT_TRUE(loggedCallsOf(160, mark).empty());
}

TEST_F(IcdDrawableBuffers, BytesPerColourPixelFollowTheFormat) {
  struct Case {
    PIXELFORMATDESCRIPTOR format;
    uint32_t bytesPerPixel;
  } cases[] = {
      {pixelFormat(8, 0, 0, 0, false), 1},        {pixelFormat(16, 0, 0, 0, false), 2},
      {pixelFormat(24, 0, 0, 0, false), 4},       {pixelFormat(32, 0, 0, 0, false), 4},
      {pixelFormat(16, 0, 0, 0, false, false, true), 1}, // colour index: 8 bits whatever the format says
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format.cColorBits) << " bits, type " << int(c.format.iPixelType));
    // A 100 x 10 window has 1000 pixels, so the expected size is 1000 times the pixel size. 24-bit
    // colour takes 4 bytes a pixel, not 3, and so gives 4000 bytes.
    GlobContextRecord *record = bound(c.format, 0, 100, 10);
    ASSERT_NE(record->sumContext->colorBufferRecord, nullptr);
    EXPECT_EQ(record->sumContext->colorBufferRecord->bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(record->sumContext->colorBufferRecord->bufferSize, 1000u * c.bytesPerPixel);
    // Each case makes its own window and context, so the current one is released before the next
    // is bound.
    DrvReleaseContext(record);
  }
}

TEST_F(IcdDrawableBuffers, MoreThan32ColourBitsFailTheBindWithInvalidOperation) {
  PIXELFORMATDESCRIPTOR format = pixelFormat(32, 0, 0, 0, false);
  format.cColorBits = 48;
  // bound() expects its bind to succeed, so the setup is spelled out here. The context is still
  // created; it is the bind that fails and leaves the error on it.
  kernel().format = format;
  recdsm()->settings.deviceBuffers = 0;
  GlobContextRecord *record = create(dc);
  EXPECT_EQ(bind(record, dc), nullptr);
  EXPECT_EQ(record->oglContext->pendingError, uint32_t(GL_INVALID_OPERATION));
  // The refused front left buffer stays marked as pending.
  EXPECT_EQ(record->ocmContext->pendingBuffers & SUM_BUFFER_COLOR, uint32_t(SUM_BUFFER_FRONT_LEFT));
}

TEST_F(IcdDrawableBuffers, ShrinkingKeepsTheBuffersAndGrowingRecreatesExactlyThem) {
  GlobContextRecord *record = bound(pixelFormat(32, 24, 8, 32, false), 0, 400, 300);
  DiPublicContext *di = record->diPublicContext;
  // The first mask names colour buffers and the second ancillary ones; 0 means success. The format
  // has stencil bits, but stencil is not requested, so the growth below can be seen to leave it
  // out.
  ASSERT_EQ(vtGlob_allocDrawableBuffers(0, SUM_BUFFER_DEPTH | SUM_BUFFER_ACCUM, &di->colorDescription,
                                        &di->ancillaryDescription),
            0);
  SumContext *sum = record->sumContext;
  void *front = sum->colorBufferRecord->buffers[0];
  void *depth = sum->ancillaryRecord->depthBuffer;
  void *accum = sum->ancillaryRecord->accumBuffer;
  // The pattern marks the old contents: the zero check after the growth would fail if they were
  // carried over.
  std::memset(front, 0xAB, sum->colorBufferRecord->bufferSize);

  // Smaller: same buffers, new row length.
  ASSERT_NE(bind(record, windowDc(200, 100)), nullptr);
  EXPECT_EQ(sum->colorBufferRecord->buffers[0], front);
  EXPECT_EQ(sum->ancillaryRecord->depthBuffer, depth);
  EXPECT_EQ(sum->ancillaryRecord->accumBuffer, accum);
  EXPECT_EQ(sum->drawableWidth, 200);
  EXPECT_EQ(sum->drawableHeight, 100);
  // The allocated width stays 400 as the capacity, while the drawable size and the strides follow
  // the window: a row goes from 1600 bytes to 800 within the same block.
  EXPECT_EQ(sum->allocWidth, 400);
  EXPECT_EQ(sum->colorBufferRecord->rowStride, 200u * 4);
  EXPECT_EQ(di->colorDescription.rowStride, 200u * 4);
  EXPECT_EQ(sum->ancillaryRecord->depthStride, 200u * 4);
  EXPECT_EQ(sum->ancillaryRecord->stencilBuffer, nullptr);

  // Larger: the same set of buffers again, new and zero-filled.
  TestHeap heap;
  ASSERT_NE(bind(record, windowDc(500, 400)), nullptr);
  // The old blocks are looked up among the heap's frees instead of comparing old and new
  // addresses, because an allocator may hand the same address out again.
  EXPECT_TRUE(heap.wasFreed(front));
  EXPECT_TRUE(heap.wasFreed(depth));
  EXPECT_TRUE(heap.wasFreed(accum));
  EXPECT_EQ(sum->allocWidth, 500);
  EXPECT_EQ(sum->allocHeight, 400);
  EXPECT_NE(sum->colorBufferRecord->buffers[0], nullptr);
  EXPECT_EQ(sum->colorBufferRecord->buffers[2], nullptr);
  EXPECT_EQ(sum->colorBufferRecord->bufferSize, 500u * 400 * 4);
  EXPECT_TRUE(allZero(sum->colorBufferRecord->buffers[0], sum->colorBufferRecord->bufferSize));
  EXPECT_NE(sum->ancillaryRecord->depthBuffer, nullptr);
  EXPECT_NE(sum->ancillaryRecord->accumBuffer, nullptr);
  EXPECT_EQ(sum->ancillaryRecord->stencilBuffer, nullptr);
  EXPECT_EQ(di->ancillaryDescription.depthBuffer, sum->ancillaryRecord->depthBuffer);
  // The three live blocks are the new front, depth and accumulation buffers; an old block left
  // behind or a stencil buffer made unasked would raise the count.
  EXPECT_EQ(heap.live.size(), 3u);
}

TEST_F(IcdDrawableBuffers, AccumulationRowsArePaddedToMultiplesOf8Bytes) {
  // 24 accumulation bits: one byte a channel, 4 bytes an element; 641
  // elements make 2564 bytes, padded to 2568.
  GlobContextRecord *record = bound(pixelFormat(32, 0, 0, 24, false), 0x1, 641, 10);
  DiPublicContext *di = record->diPublicContext;
  TestHeap heap;
  ASSERT_EQ(vtGlob_allocDrawableBuffers(0, SUM_BUFFER_ACCUM, &di->colorDescription, &di->ancillaryDescription), 0);
  const SumAncillaryRecord *ancillary = record->sumContext->ancillaryRecord;
  EXPECT_EQ(ancillary->accumBytes, 4u);
  EXPECT_EQ(ancillary->accumStride, 2568u);
  ASSERT_FALSE(heap.allocSizes.empty());
  // 641 * 10 * 4 is 25640 bytes, and 4 bytes of padding for each of 10 rows make 25680, which is
  // 10 * 2568. The buffer is the last block allocated, so back() finds it whatever was allocated
  // before it.
  EXPECT_EQ(heap.allocSizes.back(), 641u * 10 * 4 + 10 * 4) << "allocHeight rows of the padded length";
}

TEST_F(IcdDrawableBuffers, TwelveBitColourSharesOneDepthAndStencilBufferFreedOnce) {
  GlobContextRecord *record = bound(pixelFormat(12, 16, 4, 0, false), 0x1, 64, 32);
  ASSERT_EQ(record->sumContext->twelveBitColor, 1);
  DiPublicContext *di = record->diPublicContext;
  TestHeap heap;
  ASSERT_EQ(vtGlob_allocDrawableBuffers(0, SUM_BUFFER_DEPTH, &di->colorDescription, &di->ancillaryDescription), 0);
  // Depth and stencil are requested in separate calls, so the second has to find the depth buffer
  // and share it. The last allocation is still checked as 64 * 32 * 4, or 8192 bytes, below.
  ASSERT_EQ(vtGlob_allocDrawableBuffers(0, SUM_BUFFER_STENCIL, &di->colorDescription, &di->ancillaryDescription), 0);
  const SumAncillaryRecord *ancillary = record->sumContext->ancillaryRecord;
  void *shared = ancillary->depthBuffer;
  EXPECT_EQ(ancillary->stencilBuffer, shared);
  EXPECT_EQ(ancillary->stencilBytes, 4u);
  EXPECT_EQ(heap.allocSizes.back(), 64u * 32 * 4);

  // Frees are counted only from the moment the block was seen: the heap may
  // hand an address out again, so an earlier block freed there is another.
  const auto freesSince = [&heap](size_t mark, const void *block) {
    return std::count(heap.freed.begin() + long(mark), heap.freed.end(), block);
  };
  const size_t sharedSeen = heap.freed.size();
  // Growing from 64 x 32 to 128 x 64 forces a re-creation. Two fields hold the same address, so
  // freeing both without noticing would count 2 here.
  ASSERT_NE(bind(record, windowDc(128, 64)), nullptr);
  EXPECT_EQ(freesSince(sharedSeen, shared), 1);
  EXPECT_EQ(ancillary->stencilBuffer, ancillary->depthBuffer);
  // The address is copied before the context is deleted, because the ancillary record that holds
  // it belongs to that context.
  void *again = ancillary->depthBuffer;
  const size_t againSeen = heap.freed.size();
  EXPECT_TRUE(DrvDeleteContext(record));
  forget(record);
  EXPECT_EQ(freesSince(againSeen, again), 1);
  EXPECT_TRUE(heap.live.empty()) << "the drawable's blocks go with the context";
}

TEST_F(IcdDrawableBuffers, ByteCountsThatDoNotFitAreRefusedWithoutAllocating) {
  GlobContextRecord *record = bound(pixelFormat(32, 24, 8, 64, false), 0x1, 16, 16);
  DiPublicContext *di = record->diPublicContext;
  SumContext *sum = record->sumContext;
  // The sizes are written straight into the record, so no window this large is needed. 70000 *
  // 70000 is 4,900,000,000 pixels, already more than 32 bits hold, before any multiplication by
  // the bytes of an element.
  sum->allocWidth = sum->drawableWidth = 70000;
  sum->allocHeight = 70000;
  TestHeap heap;
  for (uint32_t bits : {uint32_t(SUM_BUFFER_DEPTH), uint32_t(SUM_BUFFER_ACCUM)}) {
    // The error is cleared on each pass, so the second request has to raise its own.
    record->oglContext->pendingError = 0;
    EXPECT_EQ(vtGlob_allocDrawableBuffers(0, bits, &di->colorDescription, &di->ancillaryDescription), -1);
    EXPECT_EQ(record->oglContext->pendingError, uint32_t(GL_OUT_OF_MEMORY));
  }
  EXPECT_EQ(vtGlob_allocDrawableBuffers(SUM_BUFFER_BACK_LEFT, 0, &di->colorDescription, &di->ancillaryDescription),
            -1);
  // Small allocations are allowed, but none of 1 MiB or more. A size wrapped to 32 bits would be
  // caught as well: 4 bytes a pixel would wrap to 2,420,130,816.
  for (size_t size : heap.allocSizes) EXPECT_LT(size, size_t(1) << 20) << "no buffer was asked for";
}

TEST_F(IcdDrawableBuffers, TheResizeServiceFollowsTheWindow) {
  GlobContextRecord *record = bound(pixelFormat(32, 0, 0, 0, false), 0, 100, 100);
  HWND hwnd = WindowFromDC(window);
  DiPublicContext *di = record->diPublicContext;
  struct Case {
    int width, height;
    bool failAllocation;
    int32_t flag; // of the three rectangles
  } cases[] = {{100, 100, false, -1}, {300, 200, false, 1}, {600, 400, true, 0}};
  // The cases build on one another: the first keeps the bound 100 x 100, the second grows it, and
  // the third grows it again from 300 x 200 with allocation failing.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    lark_test::moveClientWindow(hwnd, 10, 10, c.width, c.height);
    TestHeap heap;
    heap.failAllocs = c.failAllocation;
    const uint32_t mark = recdsm()->callCount;
    // The service takes no arguments, so it has to find the current context and read the window's
    // new size by itself.
    di->contextServices.resizeWindow();
    const std::vector<RecDsmCall> rects = loggedCallsOf(150, mark);
    if (c.flag < 0) {
      EXPECT_TRUE(rects.empty()) << "same size: nothing to do";
      continue;
    }
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].args[2], uint64_t(c.width));
    EXPECT_EQ(rects[0].args[3], uint64_t(c.height));
    EXPECT_EQ(rects[0].args[4], uint64_t(c.flag));
    EXPECT_EQ(record->sumContext->boundWidth, c.width);
    // When the allocation fails, the bound width still becomes 600, but the stored rectangle keeps
    // the 300 of the case before.
    EXPECT_EQ(record->sumContext->windowRect[2], c.failAllocation ? 300 : c.width);
  }
}

} // namespace
} // namespace contexts_test

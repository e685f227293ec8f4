// A private context and a small frame buffer in memory for the fragment
// operations: colour buffers, a depth buffer and a stencil buffer of
// kWidth x kHeight pixels, and the span of one fragment.
#pragma once

#include "dsm_fragment_layouts.h"
#include "dsm_fragment_ops.h"
#include "pixel_engine.h"
#include "dsm_private_context.h"
#include "dsm_selection_flags.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace fragment_test {

inline constexpr int32_t kWidth = 8, kHeight = 4;

union StencilWord {
  uint32_t word;
  uint8_t bytes[4];
};

class FragmentOps : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<DsmPrivateContext>();
    c = context_.get();
    *c = DsmPrivateContext{};
    colour[0].assign(kWidth * kHeight, 0);
    colour[1].assign(kWidth * kHeight, 0);
    depth.assign(kWidth * kHeight, 0);
    stencil.assign(kWidth * kHeight, StencilWord{});
    useLayout(DSM_FB_ARGB8888);
    DsmFragmentTarget &t = c->fragment.target;
    t.depthBase = reinterpret_cast<uintptr_t>(depth.data());
    t.depthStrideX = 4;
    t.depthStrideY = 4 * kWidth;
    t.stencilBase = reinterpret_cast<uintptr_t>(stencil.data());
    t.stencilStrideX = 4;
    t.stencilStrideY = 4 * kWidth;
    t.depthScale = 4294967040.0f;
    c->fragment.stencilMax = 0xFF;
    c->fragment.colourMax[0] = c->fragment.colourMax[1] = c->fragment.colourMax[2] = c->fragment.colourMax[3] = 255.0f;
    c->rmmf = RMMF_COLOR_RGBA;
    const uint8_t dither[16] = {10, 2, 8, 0, 6, 14, 4, 12, 9, 1, 11, 3, 5, 13, 7, 15};
    std::copy(dither, dither + 16, c->fragment.ditherMatrix);
    span = DsmSpanContext{};
  }

  // Writer class `layout`; its pixels in the colour buffers (one or two).
  void useLayout(uint32_t layout, uint32_t buffers = 1) {
    DsmFragmentTarget &t = c->fragment.target;
    t.writerClass = layout;
    const DsmColourLayoutDesc &l = kDsmLayouts[layout < 8 ? layout : 0];
    t.bytesPerPixel = l.bytes;
    t.rowBytes = int32_t(l.bytes) * kWidth;
    for (int k = 0; k < 4; ++k) {
      t.channelShift[k] = l.shift[k];
      t.channelMax[k] = l.max[k];
    }
    t.colorWriteMask = 0xFFFFFFFF;
    t.colorBufferCount = buffers;
    for (uint32_t n = 0; n < 2; ++n) t.colorBufferBases[n] = reinterpret_cast<uintptr_t>(colour[n].data());
    t.readBufferBase = t.colorBufferBases[0];
  }

  // The span at pixel (x, y) with its addresses set up.
  void at(int32_t x, int32_t y) {
    span.x = x;
    span.y = y;
    span.flags |= 0x10000; // an image's span: depth and stencil addresses too
    vtCorvanDSM_beginSpanFragment(c, &span);
    // Without the simple write the writer names each buffer; the members
    // called alone see buffer 0.
    if (!(c->rmmf & RMMF_FB_SIMPLE_WRITE)) span.colorAddress = c->fragment.target.colorBufferBases[0];
  }

  // Pixel (x, y) of buffer n as the layout stores it.
  uint32_t pixel(int32_t x, int32_t y, int n = 0) const {
    const DsmFragmentTarget &t = c->fragment.target;
    return vtCorvanDSM_loadPixel(reinterpret_cast<uintptr_t>(colour[n].data()) + uintptr_t(y * t.rowBytes) +
                                     uintptr_t(x) * t.bytesPerPixel,
                                 t.bytesPerPixel);
  }
  void setPixel(int32_t x, int32_t y, uint32_t value, int n = 0) {
    const DsmFragmentTarget &t = c->fragment.target;
    vtCorvanDSM_storePixel(reinterpret_cast<uintptr_t>(colour[n].data()) + uintptr_t(y * t.rowBytes) +
                               uintptr_t(x) * t.bytesPerPixel,
                           t.bytesPerPixel, value, 0xFFFFFFFF);
  }
  uint8_t &stencilAt(int32_t x, int32_t y) { return stencil[size_t(y * kWidth + x)].bytes[3]; }

  DsmPrivateContext *c = nullptr;
  DsmSpanContext span{};
  std::vector<uint32_t> colour[2]; // 4 bytes a pixel at most
  std::vector<uint32_t> depth;
  std::vector<StencilWord> stencil;

 private:
  std::unique_ptr<DsmPrivateContext> context_;
};

} // namespace fragment_test

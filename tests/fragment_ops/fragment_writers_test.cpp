// The fragment writers of each layout, the generic read and write, and the
// image store of the software pixel passes.
#include "fragment_ops/fragment_fixture.h"
#include "dsm_pixel_stages.h"

#include <bit>
#include <cstring>

namespace fragment_test {
namespace {

// Checks the last step of a fragment, where colours are packed into pixels, and the separate path
// that stores pixels into a client image. The layout writers are reached through a table indexed
// by layout and do blending or logical operations themselves before packing; the generic functions
// take shifts and maxima from the target instead. The buffer tests set up layout, mask and mode
// flags first, then the old pixel, then the span's address through at(), and the colour last. The
// image store needs just a span and an image description.
class FragmentWriters : public FragmentOps {};

TEST_F(FragmentWriters, EachLayoutPacksItsChannelsThroughTheWriteMask) {
  // The result is the packed colour where the mask has ones and the old pixel elsewhere. With mask
  // 0x00FF00FF, 0x78123456 gives 0x00120056 and the old 0xAABBCCDD keeps 0xAA00CC00, together
  // 0xAA12CC56. For 3-3-2 the pixel is 5 << 5 | 6 << 2 | 2 = 0xBA.
  const struct {
    uint32_t layout;
    float colour[4];
    uint32_t before, writeMask, after;
  } cases[] = {
      {DSM_FB_ARGB8888, {0x12, 0x34, 0x56, 0x78}, 0, 0xFFFFFFFF, 0x78123456},
      {DSM_FB_ARGB8888, {0x12, 0x34, 0x56, 0x78}, 0xAABBCCDD, 0x00FF00FF, 0xAA12CC56},
      {DSM_FB_RGB888, {0x12, 0x34, 0x56, 0x78}, 0xFF000000, 0x00FFFFFF, 0xFF123456},
      {DSM_FB_ARGB4444, {1, 2, 3, 4}, 0, 0xFFFF, 0x4123},
      {DSM_FB_RGB444, {1, 2, 3, 4}, 0xF000, 0x0F0F, 0xF103},
      {DSM_FB_RGB332, {5, 6, 2, 0}, 0, 0xFF, 0xBA},
      {DSM_FB_INDEX12, {0x567, 0, 0, 0}, 0xFFFFF000, 0xFFF, 0xFFFFF567},
      {DSM_FB_INDEX8, {0x99, 0, 0, 0}, 0, 0xF0, 0x90},
      {DSM_FB_INDEX4, {0x6, 0, 0, 0}, 0x10, 0xF, 0x16},
  };
  c->rmmf |= RMMF_FB_SIMPLE_WRITE;
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << k.layout << " mask " << std::hex << k.writeMask);
    useLayout(k.layout);
    // This has to follow useLayout(), which resets the mask to all ones.
    c->fragment.target.colorWriteMask = k.writeMask;
    c->rmmf = (kDsmLayouts[k.layout].index ? 0u : uint32_t(RMMF_COLOR_RGBA)) | RMMF_FB_SIMPLE_WRITE;
    setPixel(3, 2, k.before);
    // at() looks at RMMF_FB_SIMPLE_WRITE to decide on the colour address, so the mode flags must
    // be in place by now.
    at(3, 2);
    std::memcpy(span.color, k.colour, sizeof span.color);
    vtCorvanDSM_fragmentWriters[k.layout](c, &span, RMMF_FB_SIMPLE_WRITE);
    EXPECT_EQ(pixel(3, 2), k.after);
  }
}

TEST_F(FragmentWriters, TwoBuffersBlendTheSameSourceAgainstTheirOwnPixels) {
  for (uint32_t layout : {uint32_t(DSM_FB_ARGB8888), uint32_t(DSM_FB_GENERIC)}) {
    SCOPED_TRACE(layout);
    useLayout(DSM_FB_ARGB8888, 2);
    c->fragment.target.writerClass = layout; // the generic writer reads the same layout
    c->remf = REMF_BLEND;
    c->fragment.blendSrc = GL_ONE;
    c->fragment.blendDst = GL_ONE;
    // Different old pixels show whether the source survives the first blend: 0x20 + 5 is 0x25,
    // while blending the first result again would give 0x15 + 0x20 = 0x35.
    setPixel(0, 0, 0x00100000, 0);
    setPixel(0, 0, 0x00200000, 1);
    at(0, 0);
    span.color[0] = 5.0f;
    vtCorvanDSM_fragmentWriters[layout](c, &span, 0);
    EXPECT_EQ(pixel(0, 0, 0), 0x00150000u);
    EXPECT_EQ(pixel(0, 0, 1), 0x00250000u);
  }
}

TEST_F(FragmentWriters, IndexWritersApplyTheIndexLogicOperation) {
  useLayout(DSM_FB_INDEX8);
  c->rmmf = 0;
  // Blending and the colour logical operation are on as well, and an index writer must pass over
  // them. Applying the XOR a second time would bring back 0xFF instead of 0xF0.
  c->remf = REMF_INDEX_LOGIC_OP | REMF_COLOR_LOGIC_OP | REMF_BLEND;
  c->fragment.logicOp = GL_XOR;
  setPixel(5, 3, 0x0F);
  at(5, 3);
  span.color[0] = 0xFF;
  vtCorvanDSM_fragmentWriters[DSM_FB_INDEX8](c, &span, 0);
  EXPECT_EQ(pixel(5, 3), 0xF0u);
}

TEST_F(FragmentWriters, GenericWriteAndReadServeOneTwoAndFourByteLayouts) {
  // A 5-6-5 layout in 16 bits and a 2-3-3 layout in a byte, besides 8888.
  const struct {
    uint32_t bytes;
    uint32_t shift[4], max[4];
    int32_t colour[4];
    uint32_t pixel;
  } cases[] = {
      {2, {11, 5, 0, DSM_NO_ALPHA_SHIFT}, {31, 63, 31, 0}, {31, 1, 2, 9}, 0xF822},
      {1, {0, 2, 5, DSM_NO_ALPHA_SHIFT}, {3, 7, 7, 0}, {2, 7, 1, 0}, 0x3E},
      {4, {16, 8, 0, 24}, {255, 255, 255, 255}, {1, 2, 3, 4}, 0x04010203},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.bytes);
    useLayout(DSM_FB_ARGB8888);
    DsmFragmentTarget &t = c->fragment.target;
    t.writerClass = DSM_FB_GENERIC;
    t.bytesPerPixel = k.bytes;
    // The row size has to follow the pixel size, since pixel() and the writer both find the pixel
    // through it. The cases share an uncleared buffer but land at bytes 18, 9 and 36.
    t.rowBytes = int32_t(k.bytes) * kWidth;
    std::memcpy(t.channelShift, k.shift, sizeof k.shift);
    std::memcpy(t.channelMax, k.max, sizeof k.max);
    c->rmmf = RMMF_COLOR_RGBA | RMMF_FB_SIMPLE_WRITE;
    at(1, 1);
    std::memcpy(span.colorInt, k.colour, sizeof span.colorInt);
    vtCorvanDSM_writeColorGeneric(c, &span);
    EXPECT_EQ(pixel(1, 1), k.pixel);
    vtCorvanDSM_readColorGeneric(c, &span);
    for (int i = 0; i < 4; ++i) {
      // Reading gives fractions of the channel maximum, not channel units, and a layout without
      // alpha reads as opaque.
      const float expected = k.shift[i] < 32 ? float(k.colour[i]) / float(k.max[i]) : 1.0f;
      EXPECT_NEAR(span.color[i], expected, 1e-6f) << i;
    }
    EXPECT_EQ(pixel(2, 1), 0u) << "the neighbour is untouched";
  }
}

TEST_F(FragmentWriters, ImageStoreWritesEachFormatsPixel) {
  // The floats are rounded, so 3.4 and 3.6 become 3 and 4. Packed pixels are listed low byte
  // first: the two-byte GL_RGB word is 0x234F, with red cut to its low four bits and the unused
  // alpha bits set.
  const struct {
    uint32_t format;
    int32_t bytes;
    std::vector<uint8_t> stored;
  } cases[] = {
      {GL_COLOR_INDEX, 1, {0x12}},
      {GL_COLOR_INDEX, 2, {0x12, 0}},
      {GL_STENCIL_INDEX, 1, {0x12}},
      {GL_RGB, 3, {0x12, 0x3, 0x4}},
      {GL_RGB, 4, {0xFF, 0x04, 0x03, 0x12}},
      {GL_RGB, 2, {0x4F, 0x23}},
      {GL_RGB, 1, {uint8_t(0x12 << 5 | 0x3 << 2 | 0x4)}},
      {GL_RGBA, 4, {0x05, 0x04, 0x03, 0x12}},
      {DSM_FORMAT_RGBX, 2, {0x45, 0x23}},
      {GL_BGRA_EXT, 4, {0x05, 0x12, 0x03, 0x04}},
      {GL_BGR_EXT, 4, {0xFF, 0x12, 0x03, 0x04}},
      {GL_BGR_EXT, 2, {0x2F, 0x43}},
      {GL_LUMINANCE, 4, {0xEE, 0xEE, 0xEE, 0xEE}}, // outside the table: nothing
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.format << " in " << k.bytes);
    // The filler makes untouched bytes visible, which is how the format outside the table is shown
    // to write nothing.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    DsmPixelBuffer image{out, 1, 1, k.format, GL_UNSIGNED_BYTE, k.bytes, 4, 0, 0};
    span.color[0] = 0x12, span.color[1] = 3.4f, span.color[2] = 3.6f, span.color[3] = 5.0f;
    vtCorvanDSM_storeImagePixel(&span, &image);
    EXPECT_EQ(std::vector<uint8_t>(out, out + k.stored.size()), k.stored);
  }
  // Depth words and bitmap bits.
  uint32_t word = 0;
  DsmPixelBuffer depthImage{&word, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 4, 0, 0};
  // The fraction is cut off here, unlike in the depth test, which rounds to the nearest step.
  span.attributes[DSM_ATTR_DEPTH] = 123456.9;
  vtCorvanDSM_storeImagePixel(&span, &depthImage);
  EXPECT_EQ(word, 123456u);
  // The first byte starts as the exact opposite of the expected 0xAA, so both setting and clearing
  // a bit are tested.
  uint8_t bits[2] = {0x55, 0x00};
  // The last field carries the bit position as the bits of a float, starting at bit 7, the
  // leftmost pixel.
  DsmPixelBuffer bitmap{bits, 9, 1, GL_COLOR_INDEX, GL_BITMAP, 1, 2, 0, 0, std::bit_cast<uint32_t>(7.0f)};
  for (int i = 0; i < 9; ++i) {
    span.color[0] = float(i % 2 == 0); // set, clear, set, ...
    vtCorvanDSM_storeImagePixel(&span, &bitmap);
  }
  EXPECT_EQ(bits[0], 0xAA);
  EXPECT_EQ(bits[1], 0x80) << "the ninth pixel, set, is bit 7 of the second byte";
  // The store moves the description along by itself: after eight pixels its data pointer has gone
  // on to the next byte, so a caller must not reuse it as the start of the image.
  EXPECT_EQ(bitmap.data, &bits[1]);
}

} // namespace
} // namespace fragment_test

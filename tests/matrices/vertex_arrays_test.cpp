// The client array pointers and glInterleavedArrays: check order, the
// pointer-only path, and every interleaved format's layout.
#include "matrices/state_fixture.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_transform.h"

#include <gmock/gmock.h>

#include <cstring>

namespace matrices_test {
namespace {

using ::testing::ElementsAre;
using VertexArrayTest = StateTest;

// Serves as a source of distinct addresses; the tests compare pointers into it, not its contents.
const char kData[256] = {};
const void *at(int offset) { return kData + offset; }

// A change of size, type or effective stride goes to the pipeline, while a moved pointer alone
// goes to the device slot. A call that changes neither is silent.
TEST_F(VertexArrayTest, FormatChangeNotifiesPipelinePointerMoveOnlyDevice) {
  vtOcm_glVertexPointer(3, GL_FLOAT, 0, at(0));
  const OglClientArray &v = ogl->vertexArrays.vertexPointer;
  // Stride 0 means tightly packed: three 4-byte floats give byteStride 12, while stride keeps the
  // 0 the caller passed.
  EXPECT_EQ(v.byteStride, 12);
  EXPECT_EQ(v.stride, 0);
  vtOcm_glVertexPointer(3, GL_FLOAT, 0, at(16));
  vtOcm_glVertexPointer(3, GL_FLOAT, 0, at(16));
  vtOcm_glVertexPointer(3, GL_FLOAT, 12, at(16)); // same effective stride: no format change
  // The caller's stride is stored even though the effective one was already 12 and nobody is
  // notified.
  EXPECT_EQ(v.stride, 12);
  EXPECT_THAT(taken(), ElementsAre(pipeline(73), device(SLOT_ARRAY_POINTER_CHANGED, 0x100)));

  struct Case {
    void (*call)();
    uint32_t id;
    int32_t byteStride;
  } cases[] = {
      {[] { vtOcm_glNormalPointer(GL_SHORT, 0, at(0)); }, 74, 6},
      {[] { vtOcm_glColorPointer(4, GL_UNSIGNED_BYTE, 0, at(0)); }, 75, 4},
      {[] { vtOcm_glIndexPointer(GL_DOUBLE, 0, at(0)); }, 76, 8},
      {[] { vtOcm_glTexCoordPointer(1, GL_INT, 0, at(0)); }, 77, 4},
      {[] { vtOcm_glEdgeFlagPointer(0, at(0)); }, 78, 1},
  };
  // Must stay in the same order as cases, because the loop pairs the two by index.
  const OglClientArray *records[] = {&ogl->vertexArrays.normalPointer, &ogl->vertexArrays.colorPointer,
                                     &ogl->vertexArrays.indexPointer, &ogl->vertexArrays.texCoordPointer,
                                     &ogl->vertexArrays.edgeFlagPointer};
  for (int i = 0; i < 5; ++i) {
    cases[i].call();
    // Packed strides are component count times type size: three shorts give 6, four unsigned bytes
    // 4 and one double 8.
    EXPECT_EQ(records[i]->byteStride, cases[i].byteStride) << i;
    EXPECT_THAT(taken(), ElementsAre(pipeline(cases[i].id))) << i;
  }
}

// A wrong type or format is reported only once the stride has passed. GL_BYTE with stride -4
// therefore gives GL_INVALID_VALUE, and so does the unknown interleaved format 0x1234 with stride
// -1.
TEST_F(VertexArrayTest, ChecksSizeThenStrideThenType) {
  struct Case {
    void (*call)();
    uint32_t error;
  } cases[] = {
      {[] { vtOcm_glVertexPointer(3, GL_UNSIGNED_BYTE, 0, at(0)); }, GL_INVALID_ENUM},
      {[] { vtOcm_glVertexPointer(1, GL_BYTE, -4, at(0)); }, GL_INVALID_VALUE},
      {[] { vtOcm_glVertexPointer(3, GL_BYTE, -4, at(0)); }, GL_INVALID_VALUE},
      {[] { vtOcm_glColorPointer(2, GL_FLOAT, 0, at(0)); }, GL_INVALID_VALUE},
      {[] { vtOcm_glTexCoordPointer(5, GL_FLOAT, 0, at(0)); }, GL_INVALID_VALUE},
      {[] { vtOcm_glNormalPointer(GL_UNSIGNED_BYTE, 0, at(0)); }, GL_INVALID_ENUM},
      {[] { vtOcm_glIndexPointer(GL_BYTE, 0, at(0)); }, GL_INVALID_ENUM},
      {[] { vtOcm_glEdgeFlagPointer(-1, at(0)); }, GL_INVALID_VALUE},
      {[] { vtOcm_glInterleavedArrays(GL_V2F - 1, 0, at(0)); }, GL_INVALID_ENUM},
      {[] { vtOcm_glInterleavedArrays(0x1234, -1, at(0)); }, GL_INVALID_VALUE},
  };
  // Copies the whole array group, so the comparison after the loop catches a refused call that
  // stored part of its arguments in any record.
  const OglClientVertexArrayAttrib before = ogl->vertexArrays;
  for (const Case &k : cases) {
    k.call();
    EXPECT_EQ(takeError(), k.error);
  }
  EXPECT_EQ(std::memcmp(&before, &ogl->vertexArrays, sizeof before), 0);
  EXPECT_TRUE(taken().empty());
}

TEST_F(VertexArrayTest, InterleavedFormatsLayout) {
  // Offsets -1: the format has no such array.
  struct Case {
    // Offsets are in bytes and size is the whole element. For GL_T2F_C4F_N3F_V3F, 8 bytes of
    // texture coordinates put the colour at 8, its 16 bytes put the normal at 24, the next 12 put
    // the vertex at 36, and the last 12 end at 48.
    GLenum format;
    int32_t size;
    // Bits 0x01, 0x02, 0x04 and 0x10 stand for the vertex, normal, colour and texture coordinate
    // arrays, so 0x17 is all four.
    uint32_t enables;
    int colorAt, normalAt, vertexAt, texSize, colorSize, vertexSize;
    GLenum colorType = GL_FLOAT;
  } cases[] = {
      {GL_V2F, 8, 0x01, -1, -1, 0, 0, 0, 2},
      {GL_V3F, 12, 0x01, -1, -1, 0, 0, 0, 3},
      {GL_C4UB_V2F, 12, 0x05, 0, -1, 4, 0, 4, 2, GL_UNSIGNED_BYTE},
      {GL_C4UB_V3F, 16, 0x05, 0, -1, 4, 0, 4, 3, GL_UNSIGNED_BYTE},
      {GL_C3F_V3F, 24, 0x05, 0, -1, 12, 0, 3, 3},
      {GL_N3F_V3F, 24, 0x03, -1, 0, 12, 0, 0, 3},
      {GL_C4F_N3F_V3F, 40, 0x07, 0, 16, 28, 0, 4, 3},
      {GL_T2F_V3F, 20, 0x11, -1, -1, 8, 2, 0, 3},
      {GL_T4F_V4F, 32, 0x11, -1, -1, 16, 4, 0, 4},
      {GL_T2F_C4UB_V3F, 24, 0x15, 8, -1, 12, 2, 4, 3, GL_UNSIGNED_BYTE},
      {GL_T2F_C3F_V3F, 32, 0x15, 8, -1, 20, 2, 3, 3},
      {GL_T2F_N3F_V3F, 32, 0x13, -1, 8, 20, 2, 0, 3},
      {GL_T2F_C4F_N3F_V3F, 48, 0x17, 8, 24, 36, 2, 4, 3},
      {GL_T4F_C4F_N3F_V4F, 60, 0x17, 16, 32, 44, 4, 4, 4},
  };
  const OglClientVertexArrayAttrib &a = ogl->vertexArrays;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.format);
    // Starts with all six low bits set, so the check also proves that arrays missing from the
    // format are switched off: GL_V3F takes 0x3F down to 0x01.
    ogl->enableWords[0] = 0x3F;
    vtOcm_glInterleavedArrays(k.format, 0, at(100));
    EXPECT_THAT(taken(), ElementsAre(pipeline(79)));
    EXPECT_EQ(ogl->enableWords[0], k.enables);
    EXPECT_EQ(a.interleavedElementSize, k.size);
    EXPECT_EQ(a.vertexPointer.pointer, at(100 + k.vertexAt));
    EXPECT_EQ(a.vertexPointer.size, k.vertexSize);
    EXPECT_EQ(a.vertexPointer.byteStride, k.size);
    // Unlike glVertexPointer, which keeps a caller's 0, the interleaved call stores the computed
    // element size as the stride.
    EXPECT_EQ(a.vertexPointer.stride, k.size);
    if (k.colorAt >= 0) {
      EXPECT_EQ(a.colorPointer.pointer, at(100 + k.colorAt));
      EXPECT_EQ(a.colorPointer.size, k.colorSize);
      EXPECT_EQ(a.colorPointer.type, k.colorType);
    }
    if (k.normalAt >= 0) {
      EXPECT_EQ(a.normalPointer.pointer, at(100 + k.normalAt));
    }
    if (k.texSize) {
      // Texture coordinates come first in every format that has them, so their pointer is the base
      // address itself.
      EXPECT_EQ(a.texCoordPointer.pointer, at(100));
      EXPECT_EQ(a.texCoordPointer.size, k.texSize);
    }
  }
}

// Repeating the active format is silent, and a new base address only moves the pointers, until
// another call touches the client arrays.
TEST_F(VertexArrayTest, InterleavedRepeatMovesPointersOnly) {
  vtOcm_glInterleavedArrays(GL_C4UB_V3F, 0, at(0));
  vtOcm_glInterleavedArrays(GL_C4UB_V3F, 0, at(0));
  vtOcm_glInterleavedArrays(GL_C4UB_V3F, 0, at(32));
  EXPECT_THAT(taken(), ElementsAre(pipeline(79), device(SLOT_ARRAY_POINTER_CHANGED, 0x20000)));
  EXPECT_EQ(ogl->vertexArrays.colorPointer.pointer, at(32));
  // The four colour bytes come first, so the vertices start at 32 + 4 = 36.
  EXPECT_EQ(ogl->vertexArrays.vertexPointer.pointer, at(36));

  // A client-state switch makes the next identical call a full one again.
  vtOcm_glDisableClientState(GL_COLOR_ARRAY);
  vtOcm_glInterleavedArrays(GL_C4UB_V3F, 0, at(32));
  // Id 72 is the disable and 79 the full call, which switches the colour array back on and
  // restores 0x05.
  EXPECT_THAT(taken(), ElementsAre(pipeline(72), pipeline(79)));
  EXPECT_EQ(ogl->enableWords[0], 0x05u);

  // So does an array pointer call, even with the same values.
  vtOcm_glVertexPointer(3, GL_FLOAT, 16, at(36));
  // Clearing this flag is a change in itself, so the pointer call notifies although its size,
  // type, stride and address match what is stored.
  EXPECT_EQ(ogl->vertexArrays.interleavedActive, 0);
  EXPECT_THAT(taken(), ElementsAre(pipeline(73)));

  vtOcm_glInterleavedArrays(GL_V3F, 20, at(0));
  // The skip is the gap between elements: a stride of 20 less the 12 bytes of a GL_V3F vertex
  // leaves 8.
  EXPECT_EQ(ogl->vertexArrays.interleavedSkip, 8);
  EXPECT_EQ(ogl->vertexArrays.vertexPointer.byteStride, 20);
}

} // namespace
} // namespace matrices_test

// Pixel maps, pixel store, pixel transfer with its active bits, zoom, and
// the unpack modes of display-list replay.
#include "alloc_tracker.h"
#include "doubles/icd/test_heap.h"
#include "fragment/fragment_fixture.h"
#include "ogl/ogl_pixel_state.h"

#include <gmock/gmock.h>

#include <GL/glext.h>
#include <cmath>
#include <cstring>
#include <functional>

namespace fragment_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using PixelStateTest = FragmentTest;

// The entries pointer is untyped, so the caller must pick the view that fits the map. These tests
// read maps 0 and 1 as integers and maps 6 to 8 as floats, counting from GL_PIXEL_MAP_I_TO_I.
const uint32_t *integerEntries(const OglPixelMap &map) { return static_cast<const uint32_t *>(map.entries); }
const float *floatEntries(const OglPixelMap &map) { return static_cast<const float *>(map.entries); }

TEST_F(PixelStateTest, MapSizeIsTestedBeforeTheMap) {
  const GLfloat values[4] = {};
  struct Case {
    GLenum map;
    GLsizei size;
    uint32_t error;
  } cases[] = {
      {GL_PIXEL_MAP_I_TO_I, 3, GL_INVALID_VALUE},       // index maps need a power of two
      {GL_PIXEL_MAP_I_TO_A, 3, GL_INVALID_VALUE},
      {GL_PIXEL_MAP_R_TO_R, 3, 0},
      {GL_PIXEL_MAP_A_TO_A, 65536, 0},
      {GL_PIXEL_MAP_I_TO_I, 65536, 0},
      {GL_PIXEL_MAP_R_TO_R, 65537, GL_INVALID_VALUE},
      {GL_PIXEL_MAP_R_TO_R, 0, GL_INVALID_VALUE},
      {GL_PIXEL_MAP_A_TO_A + 1, 0, GL_INVALID_VALUE},  // bad map and bad size: the size decides
      {GL_PIXEL_MAP_A_TO_A + 1, 4, GL_INVALID_ENUM},
      {GL_PIXEL_MAP_I_TO_I - 1, 4, GL_INVALID_ENUM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.map << " size " << std::dec << c.size);
    // A fresh context for each row puts every map back to its initial size of 1, which the refused
    // rows rely on below.
    bind(defaultFormat());
    // Sizes above 4 need a source array of full length, since an accepted call reads all of it. At
    // least one element is kept so that size 0 still has a vector to build.
    std::vector<GLfloat> big(size_t(c.size > 0 ? c.size : 1));
    vtOcm_glPixelMapfv(c.map, c.size, c.size <= 4 ? values : big.data());
    EXPECT_EQ(takeError(), c.error);
    // Unsigned on purpose: the name below the first map wraps to 0xFFFFFFFF and the one past the
    // last gives 10, so the single test against 10 keeps both out of the array.
    const uint32_t index = c.map - GL_PIXEL_MAP_I_TO_I;
    if (!c.error) {
      EXPECT_EQ(ogl->pixelMaps[index].size, uint32_t(c.size));
      EXPECT_THAT(taken(), ElementsAre(device(SLOT_PIXEL, 2), pipeline(71)));
    } else {
      EXPECT_THAT(taken(), IsEmpty());
      if (index < 10) {
        EXPECT_EQ(ogl->pixelMaps[index].size, 1u);
      }
    }
  }
}

TEST_F(PixelStateTest, MapValuesConvertByTheMapKind) {
  const GLfloat fv[2] = {1.5f, -1.2f};
  vtOcm_glPixelMapfv(GL_PIXEL_MAP_I_TO_I, 2, fv);
  // The index map rounds, so 1.5 becomes 2. -1.2 must end as 0, because a negative value stored
  // unsigned would turn into a huge index.
  EXPECT_THAT(std::vector<uint32_t>(integerEntries(ogl->pixelMaps[0]), integerEntries(ogl->pixelMaps[0]) + 2),
              ElementsAre(2u, 0u));
  vtOcm_glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 2, fv); // floats unchanged, not clamped
  EXPECT_EQ(floatEntries(ogl->pixelMaps[7])[0], 1.5f);
  EXPECT_EQ(floatEntries(ogl->pixelMaps[7])[1], -1.2f);

  const GLushort usv[2] = {65535, 0};
  // Colour maps scale integers by the largest value of their type, 65535 / 65535 = 1.0, whereas
  // the stencil map below keeps the raw 65535.
  vtOcm_glPixelMapusv(GL_PIXEL_MAP_R_TO_R, 1, usv);
  EXPECT_EQ(floatEntries(ogl->pixelMaps[6])[0], 1.0f);
  vtOcm_glPixelMapusv(GL_PIXEL_MAP_S_TO_S, 2, usv);
  EXPECT_EQ(integerEntries(ogl->pixelMaps[1])[0], 65535u);

  const GLuint uiv[2] = {0xFFFFFFFFu, 7};
  vtOcm_glPixelMapuiv(GL_PIXEL_MAP_B_TO_B, 1, uiv);
  EXPECT_EQ(floatEntries(ogl->pixelMaps[8])[0], 1.0f);
  // An integer map must not pass through float on the way: 0xFFFFFFFF has no exact float and would
  // round up to 2^32.
  vtOcm_glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 2, uiv);
  EXPECT_EQ(integerEntries(ogl->pixelMaps[0])[0], 0xFFFFFFFFu);
  EXPECT_EQ(integerEntries(ogl->pixelMaps[0])[1], 7u);
}

// The new array comes first: when it cannot be had, the old map stays and
// nothing is notified.
TEST_F(PixelStateTest, FailedAllocationKeepsTheOldMap) {
  const GLfloat first[2] = {0.25f, 0.5f};
  vtOcm_glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, first);
  const void *kept = ogl->pixelMaps[6].entries;
  // Drops the notifications of the first upload, so that the empty list at the end speaks for the
  // failed one alone.
  taken();
  {
    // Allocation fails only while this heap is in scope, and it must be asked about the old array
    // before the block ends.
    TestHeap heap;
    heap.failAllocs = true;
    const GLfloat second[4] = {1, 1, 1, 1};
    vtOcm_glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, second);
    EXPECT_FALSE(heap.wasFreed(kept));
  }
  EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
  // Pointer, size and contents are checked together, because replacing any one of them before the
  // allocation succeeded would leave a map whose size and array disagree.
  EXPECT_EQ(ogl->pixelMaps[6].entries, kept);
  EXPECT_EQ(ogl->pixelMaps[6].size, 2u);
  EXPECT_EQ(floatEntries(ogl->pixelMaps[6])[1], 0.5f);
  EXPECT_THAT(taken(), IsEmpty());
}

TEST_F(PixelStateTest, PixelStoreValidatesRoundsAndNotifiesKindZero) {
  struct Case {
    const char *what;
    std::function<void()> call;
    uint32_t error;
    // Picks the field that the row is about, which lets one loop check them all. For a refused
    // call the stored value is the initial one, 4 for alignments and 0 for the others.
    std::function<int32_t(const OglPixelStoreAttrib &)> field;
    int32_t stored;
  } cases[] = {
      {"alignment 3", [] { vtOcm_glPixelStorei(GL_UNPACK_ALIGNMENT, 3); }, GL_INVALID_VALUE,
       [](const OglPixelStoreAttrib &s) { return s.unpack.alignment; }, 4},
      {"alignment 1.6 rounds to 2", [] { vtOcm_glPixelStoref(GL_UNPACK_ALIGNMENT, 1.6f); }, 0,
       [](const OglPixelStoreAttrib &s) { return s.unpack.alignment; }, 2},
      {"alignment 8", [] { vtOcm_glPixelStorei(GL_PACK_ALIGNMENT, 8); }, 0,
       [](const OglPixelStoreAttrib &s) { return s.pack.alignment; }, 8},
      {"row length -0.4 rounds to 0", [] { vtOcm_glPixelStoref(GL_PACK_ROW_LENGTH, -0.4f); }, 0,
       [](const OglPixelStoreAttrib &s) { return s.pack.rowLength; }, 0},
      {"skip rows 2.5 rounds away from zero", [] { vtOcm_glPixelStoref(GL_UNPACK_SKIP_ROWS, 2.5f); }, 0,
       [](const OglPixelStoreAttrib &s) { return s.unpack.skipRows; }, 3},
      {"skip pixels -2.5 is -3", [] { vtOcm_glPixelStoref(GL_UNPACK_SKIP_PIXELS, -2.5f); }, GL_INVALID_VALUE,
       [](const OglPixelStoreAttrib &s) { return s.unpack.skipPixels; }, 0},
      {"image height negative", [] { vtOcm_glPixelStorei(GL_PACK_IMAGE_HEIGHT_EXT, -1); }, GL_INVALID_VALUE,
       [](const OglPixelStoreAttrib &s) { return s.pack.imageHeight; }, 0},
      {"skip images", [] { vtOcm_glPixelStorei(GL_UNPACK_SKIP_IMAGES_EXT, 5); }, 0,
       [](const OglPixelStoreAttrib &s) { return s.unpack.skipImages; }, 5},
      {"swap bytes 7", [] { vtOcm_glPixelStorei(GL_UNPACK_SWAP_BYTES, 7); }, 0,
       [](const OglPixelStoreAttrib &s) { return int32_t(s.unpack.swapBytes); }, 1},
      {"lsb first -0.0 is off", [] { vtOcm_glPixelStoref(GL_PACK_LSB_FIRST, -0.0f); }, 0,
       [](const OglPixelStoreAttrib &s) { return int32_t(s.pack.lsbFirst); }, 0},
      {"lsb first 0.25 is on", [] { vtOcm_glPixelStoref(GL_PACK_LSB_FIRST, 0.25f); }, 0,
       [](const OglPixelStoreAttrib &s) { return int32_t(s.pack.lsbFirst); }, 1},
      {"unknown pname", [] { vtOcm_glPixelStorei(GL_PIXEL_MAP_I_TO_I, 1); }, GL_INVALID_ENUM,
       [](const OglPixelStoreAttrib &s) { return s.pack.alignment; }, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bind(defaultFormat());
    const int32_t before = c.field(ogl->pixelStore);
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(c.field(ogl->pixelStore), c.stored);
    // Notification follows a change of the stored value, not the call. A row length of -0.4 is
    // accepted, rounds to the 0 already there and stays silent; alignment 1.6 is rounded to 2
    // before it is validated, so it passes and notifies.
    const bool changed = before != c.stored;
    const std::vector<Notification> expected =
        changed ? std::vector<Notification>{device(SLOT_PIXEL, 0)} : std::vector<Notification>{};
    EXPECT_EQ(taken(), expected);
  }
}

TEST_F(PixelStateTest, TransferKeepsItsActiveBits) {
  // The steps build on each other in one context, so their order matters. A bit is set while its
  // value differs from the default, 1 for scales and 0 for the rest: after 0x1801, an alpha scale
  // of 0 adds 0x20 and a green bias of 1 adds 0x100, giving 0x1921.
  struct Step {
    GLenum pname;
    float value;
    uint32_t active; // pixelTransferActive afterwards
    bool notifies;
  } steps[] = {
      {GL_RED_SCALE, 2.0f, 0x4, true},     {GL_RED_SCALE, 1.0f, 0x0, true},    {GL_RED_SCALE, 1.0f, 0x0, false},
      {GL_DEPTH_BIAS, -0.0f, 0x0, false},  {GL_DEPTH_BIAS, 0.5f, 0x800, true}, {GL_MAP_COLOR, 3.0f, 0x801, true},
      {GL_MAP_STENCIL, -0.0f, 0x801, false}, {GL_INDEX_SHIFT, -1.5f, 0x1801, true},
      {GL_INDEX_OFFSET, 0.4f, 0x1801, false}, {GL_ALPHA_SCALE, 0.0f, 0x1821, true},
      {GL_GREEN_BIAS, 1.0f, 0x1921, true},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(::testing::Message() << std::hex << s.pname << " " << s.value);
    vtOcm_glPixelTransferf(s.pname, s.value);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(ogl->pixelMode.pixelTransferActive, s.active);
    const std::vector<Notification> expected =
        s.notifies ? std::vector<Notification>{device(SLOT_PIXEL, 1), pipeline(71)} : std::vector<Notification>{};
    // A repeated value, a negative zero and an index offset of 0.4, which rounds to 0, all leave
    // the state equal and must not notify.
    EXPECT_EQ(taken(), expected);
  }
  EXPECT_EQ(ogl->pixelMode.indexShift, -2); // -1.5 rounds away from zero
  // Map flags are stored as 0 or 1, so the 3.0 passed above ends as 1.
  EXPECT_EQ(ogl->pixelMode.mapColor, 1);
  vtOcm_glPixelTransferf(GL_ZOOM_X, 2);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glPixelTransferi(GL_INDEX_OFFSET, 7);
  EXPECT_EQ(ogl->pixelMode.indexOffset, 7);
  // The raw setter truncates toward zero.
  vtOgl_setPixelTransfer(GL_INDEX_OFFSET, -2.9f);
  // The entry point would have rounded -2.9 to -3. Code that calls the raw setter has to round
  // first if it wants the same result.
  EXPECT_EQ(ogl->pixelMode.indexOffset, -2);
}

TEST_F(PixelStateTest, ZoomActiveUnlessBothAreExactlyOne) {
  vtOcm_glPixelZoom(2, 1);
  EXPECT_EQ(ogl->pixelMode.pixelZoomActive, 1u);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_PIXEL, 3), pipeline(71)));
  vtOcm_glPixelZoom(1, 1);
  EXPECT_EQ(ogl->pixelMode.pixelZoomActive, 0u);
  // A factor of -1 keeps the size but mirrors the image, so it counts as active; a test on the
  // magnitude alone would miss it.
  vtOcm_glPixelZoom(-1, 1);
  EXPECT_EQ(ogl->pixelMode.pixelZoomActive, 1u);
  // Clears what the last two changes left behind, so that the repeated zoom below is seen to
  // notify nothing.
  taken();
  vtOcm_glPixelZoom(-1, 1);
  EXPECT_THAT(taken(), IsEmpty());
  setInsideBegin(true);
  vtOcm_glPixelZoom(3, 3);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(ogl->pixelMode.zoomX, -1.0f);
}

TEST_F(PixelStateTest, UnpackStateAlwaysInstallsAndNotifies) {
  // Everything is zero but the alignment of 1, which describes rows packed without padding.
  const OglPixelStoreModes tight{0, 0, 0, 0, 0, 1, 0, 0};
  vtOcm_glPixelStorei(GL_UNPACK_ROW_LENGTH, 33);
  // Copied by value before the switch, so it still holds the row length of 33 when it is put back.
  const OglPixelStoreModes saved = ogl->pixelStore.unpack;
  const OglPixelStoreModes pack = ogl->pixelStore.pack;
  taken();
  vtOgl_setUnpackState(&tight);
  EXPECT_EQ(ogl->pixelStore.unpack.rowLength, 0);
  EXPECT_EQ(ogl->pixelStore.unpack.alignment, 1);
  vtOgl_setUnpackState(&saved);
  // Installing equal modes again still notifies, unlike glPixelStore, which is why three
  // notifications are expected below for three calls.
  vtOgl_setUnpackState(&saved); // no comparison
  EXPECT_EQ(ogl->pixelStore.unpack.rowLength, 33);
  // Only the unpack half may be replaced; the byte comparison covers every pack field at once.
  EXPECT_EQ(std::memcmp(&ogl->pixelStore.pack, &pack, sizeof pack), 0);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_PIXEL, 0), device(SLOT_PIXEL, 0), device(SLOT_PIXEL, 0)));
}

TEST(PixelRounding, HalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(vtOgl_roundToInteger(2.5f), 3);
  EXPECT_EQ(vtOgl_roundToInteger(-2.5f), -3);
  EXPECT_EQ(vtOgl_roundToInteger(1.49f), 1);
  // 3e9 lies above INT32_MAX, and converting such a float to int is undefined in C++, so the
  // limits have to be applied before the conversion.
  EXPECT_EQ(vtOgl_roundToInteger(3e9f), INT32_MAX);
  EXPECT_EQ(vtOgl_roundToInteger(-3e9f), INT32_MIN);
  // NaN compares false with everything and slips past plain range checks, so it needs a test of
  // its own to give 0.
  EXPECT_EQ(vtOgl_roundToInteger(std::nanf("")), 0);
}

} // namespace
} // namespace fragment_test

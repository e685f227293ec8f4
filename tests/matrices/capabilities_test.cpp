// glEnable/glDisable/glIsEnabled over every capability, client state, hints
// and the list base, with the lazy depth and stencil buffers.
#include "glob/glob_drawable.h"
#include "matrices/state_fixture.h"
#include "ogl/ogl_capabilities.h"

#include <gmock/gmock.h>

#include <GL/glext.h>

namespace matrices_test {
namespace {

using ::testing::ElementsAre;
using CapabilityTest = StateTest;

// The receiver a capability reports to when its flag changes; expectedNotices() turns it into the
// notification a test compares with. CLIENT also marks the arrays that report again on a repeated
// enable, and SILENT rows expect no notification, so their arg is unused.
enum Kind { CLIENT, PIPE, TEX, COLMAT, RASTER, FRAG, SILENT };
// One row: the flag is bit `bit` of ogl->enableWords[word], and arg is the number carried by the
// expected notification.
struct Expected {
  GLenum cap;
  int word, bit;
  Kind kind;
  uint32_t arg;
};

// Every capability with its flag and receiver, written out independently of
// the driver's table.
std::vector<Expected> expectedCapabilities() {
  std::vector<Expected> t;
  // Six consecutive enums fill word 0, and they all report the same number, 72.
  for (int i = 0; i < 6; ++i) t.push_back({GLenum(0x8074 + i), 0, i, CLIENT, 72});
  // Here the number follows the enum: 0x4002 is bit 2 of word 1 and reports 7.
  for (int i = 0; i < 8; ++i) t.push_back({GLenum(0x4000 + i), 1, i, PIPE, uint32_t(5 + i)});
  t.push_back({0x0C11, 2, 0, FRAG, 20});
  // The two runs of nine pack behind bit 0 of word 2: this one takes bits 1 to 9, the next bits 10
  // to 18, which leaves bit 19 for 0x0D80.
  for (int i = 0; i < 9; ++i) t.push_back({GLenum(0x0D90 + i), 2, 1 + i, SILENT, 0});
  for (int i = 0; i < 9; ++i) t.push_back({GLenum(0x0DB0 + i), 2, 10 + i, SILENT, 0});
  t.push_back({0x0D80, 2, 19, SILENT, 0});
  t.push_back({0x0BA1, 3, 0, PIPE, 14});
  t.push_back({0x803A, 3, 1, PIPE, 15});
  for (int i = 0; i < 6; ++i) t.push_back({GLenum(0x3000 + i), 3, 2 + i, PIPE, 0});
  t.push_back({0x0B60, 3, 8, PIPE, 4});
  t.push_back({0x0B57, 3, 9, COLMAT, 1});
  t.push_back({0x0B50, 3, 10, PIPE, 13});
  t.push_back({0x0B44, 3, 11, PIPE, 3});
  t.push_back({0x0DE0, 3, 12, TEX, 16});
  t.push_back({0x0DE1, 3, 13, TEX, 17});
  t.push_back({0x806F, 3, 14, TEX, 18});
  for (int i = 0; i < 4; ++i) t.push_back({GLenum(0x0C60 + i), 3, 15 + i, PIPE, uint32_t(19 + i)});
  const std::pair<GLenum, uint32_t> raster[] = {{0x0B10, 1}, {0x0B20, 0}, {0x0B24, 5}, {0x0B41, 2},
                                                {0x0B42, 13}, {0x2A01, 11}, {0x2A02, 10}, {0x8037, 9}};
  // Word 4 is shared: these rows use bits 0 to 7 and report to the raster slot, while the fragment
  // rows below start at bit 8.
  for (int i = 0; i < 8; ++i) t.push_back({raster[i].first, 4, i, RASTER, raster[i].second});
  const std::pair<GLenum, uint32_t> fragment[] = {{0x0BC0, 1}, {0x0BE2, 3}, {0x0BF1, 6}, {0x0BF2, 5},
                                                  {0x0BD0, 11}, {0x0B71, 8}, {0x0B90, 18}, {0x8165, 22},
                                                  {0x816E, 22}};
  // The last two enums are aliases of one flag: i = 7 and i = 8 both give bit 15 and number 22, so
  // nine rows need only eight bits.
  for (int i = 0; i < 9; ++i) t.push_back({fragment[i].first, 4, 8 + (i < 8 ? i : 7), FRAG, fragment[i].second});
  return t;
}

// TEX and CLIENT report through the pipeline just as PIPE does. The list holds at most one entry,
// because the table test runs without pending buffers, whose creation would add a notice of its
// own.
std::vector<Notification> expectedNotices(const Expected &e) {
  switch (e.kind) {
  case PIPE:
  case TEX:
  case CLIENT: return {pipeline(e.arg)};
  case COLMAT: return {colorMaterial(e.arg)};
  case RASTER: return {device(SLOT_RASTER, e.arg)};
  case FRAG: return {device(SLOT_FRAGMENT, e.arg)};
  default: return {};
  }
}

TEST_F(CapabilityTest, OneTableOverEveryCapability) {
  const std::vector<Expected> table = expectedCapabilities();
  // The loop below only shows that each row here exists in the driver's table. The equal count (70
  // rows) is what exposes a driver row that has no counterpart here.
  ASSERT_EQ(vtOgl_capabilityCount, table.size());
  for (const Expected &e : table) {
    SCOPED_TRACE(::testing::Message() << std::hex << e.cap);
    const OglCapability *row = vtOgl_findCapability(e.cap);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->word, e.word);
    EXPECT_EQ(row->bit, e.bit);

    // The flag is cleared by writing the words directly, so that the glEnable below is a real
    // change even for a capability that is already on. The local copy then serves as the expected
    // value of the whole array.
    uint32_t words[5];
    std::copy(ogl->enableWords, ogl->enableWords + 5, words);
    words[e.word] &= ~(1u << e.bit);
    std::copy(words, words + 5, ogl->enableWords);
    // Drops what is already queued, so that the next comparison sees only the notices of the
    // glEnable.
    taken();

    vtOcm_glEnable(e.cap);
    words[e.word] |= 1u << e.bit;
    // All five words are compared, not just the one touched, so a flag that lands in the wrong
    // word or disturbs a neighbour fails here.
    EXPECT_THAT(ogl->enableWords, ElementsAre(words[0], words[1], words[2], words[3], words[4]));
    EXPECT_EQ(vtOcm_glIsEnabled(e.cap), GL_TRUE);
    EXPECT_EQ(taken(), expectedNotices(e));
    // Enabling again tells nobody, except the client arrays and the silent
    // evaluator switches (which tell nobody anyway).
    vtOcm_glEnable(e.cap);
    EXPECT_EQ(taken(), e.kind == CLIENT ? expectedNotices(e) : std::vector<Notification>{});

    // Disabling has to report the same notice as enabling. It also leaves the flag clear for the
    // next row, which matters for the two aliases of bit 15.
    vtOcm_glDisable(e.cap);
    words[e.word] &= ~(1u << e.bit);
    EXPECT_THAT(ogl->enableWords, ElementsAre(words[0], words[1], words[2], words[3], words[4]));
    EXPECT_EQ(vtOcm_glIsEnabled(e.cap), GL_FALSE);
    EXPECT_EQ(taken(), expectedNotices(e));
    EXPECT_EQ(takeError(), 0u);
  }
}

// A refused call must record its error, leave the state alone and send no notice; the last line
// checks the notices for the whole test at once.
TEST_F(CapabilityTest, UnknownCapabilityAndInsideBegin) {
  vtOcm_glEnable(0x0C70);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(vtOcm_glIsEnabled(0x0C70), GL_FALSE);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  setInsideBegin(true);
  vtOcm_glEnable(GL_MAP1_VERTEX_3);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // OpenGL starts with dithering on, so GL_FALSE here is the result of a refused query and not the
  // state of the flag.
  EXPECT_EQ(vtOcm_glIsEnabled(GL_DITHER), GL_FALSE);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // Three refused calls share one takeError(), which cannot tell which of them raised the error.
  // The state checks below cover each one: word 0 for the array, listBase for the list base, and
  // the empty notice list for the hint.
  vtOcm_glEnableClientState(GL_VERTEX_ARRAY);
  vtOcm_glHint(GL_FOG_HINT, GL_NICEST);
  vtOcm_glListBase(9);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(ogl->enableWords[2], 0u);
  EXPECT_EQ(ogl->enableWords[0], 0u);
  EXPECT_EQ(ogl->listBase, 0u);
  setInsideBegin(false);
  // GL_EDGE_FLAG_ARRAY is 0x8079, the last of the six client arrays, so this is the first value
  // past the range.
  vtOcm_glEnableClientState(GL_EDGE_FLAG_ARRAY + 1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_TRUE(taken().empty());
}

// With several targets enabled the 3D texture wins over the 2D one, whatever the order of the
// calls. A disable has to choose again: 3D off falls back to boundTextures[1], and with nothing
// enabled the pointer is null.
TEST_F(CapabilityTest, TextureEnablesPickTheCurrentTexture) {
  vtOcm_glEnable(GL_TEXTURE_3D_EXT);
  vtOcm_glEnable(GL_TEXTURE_2D);
  EXPECT_EQ(ogl->currentTexture, ogl->boundTextures[2]);
  vtOcm_glDisable(GL_TEXTURE_3D_EXT);
  EXPECT_EQ(ogl->currentTexture, ogl->boundTextures[1]);
  vtOcm_glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(ogl->currentTexture, nullptr);
}

// Without depth bits the enable still sets the flag, so glIsEnabled can answer, but the fragment
// slot is not told. The disable does report, even though depthBits is still 0.
TEST_F(CapabilityTest, TestsOfMissingBuffersAreSilent) {
  ogl->depthBits = 0;
  vtOcm_glEnable(GL_DEPTH_TEST);
  EXPECT_TRUE(ogl->enableWords[4] & OGL_ENABLE_DEPTH_TEST);
  EXPECT_TRUE(taken().empty());
  vtOcm_glDisable(GL_DEPTH_TEST);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_FRAGMENT, 8)));
}

// A pending bit marks a buffer whose creation is put off until its test is enabled. From 0x30, the
// stencil enable clears 0x20 and leaves 0x10 for depth.
TEST_F(CapabilityTest, PendingTestBufferIsCreatedOnEnable) {
  SumContext sum{};
  sum.allocWidth = sum.allocHeight = 4;
  sum.drawableWidth = 4;
  sum.pixelFormat.stencilBits = 8;
  ctx->record.sumContext = &sum;
  ctx->ocm.pendingBuffers = 0x30;
  vtOcm_glEnable(GL_STENCIL_TEST);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(ctx->ocm.pendingBuffers, 0x10u);
  // The buffer is announced as ready before the fragment slot hears of the enabled test;
  // ElementsAre checks that order.
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_ANCILLARY_BUFFER_READY, 2), device(SLOT_FRAGMENT, 18)));

  // A buffer that cannot be had: out of memory, flag clear, still pending.
  sum.allocWidth = sum.allocHeight = 0x7FFFFFFF;
  sum.drawableWidth = 0x7FFFFFFF;
  vtOcm_glEnable(GL_DEPTH_TEST);
  EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
  EXPECT_FALSE(ogl->enableWords[4] & OGL_ENABLE_DEPTH_TEST);
  EXPECT_EQ(ctx->ocm.pendingBuffers, 0x10u);
  EXPECT_TRUE(taken().empty());
  // The stencil buffer made above still belongs to sum and is released here. As sum is a local,
  // the context must also drop its pointer before the test returns.
  vtGlob_freeDrawableBuffers(&sum);
  ctx->record.sumContext = nullptr;
}

// Two equal hints give one notice, since only a change is reported. A bad target or a bad mode
// raises GL_INVALID_ENUM and leaves the stored GL_FASTEST in place.
TEST_F(CapabilityTest, HintsCheckModeThenTargetAndCompare) {
  vtOcm_glHint(GL_FOG_HINT, GL_FASTEST);
  vtOcm_glHint(GL_FOG_HINT, GL_FASTEST);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_FRAGMENT, 21)));
  vtOcm_glHint(0x1234, GL_NICEST);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glHint(GL_FOG_HINT, 0x1234);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(ogl->hint.fogHint, uint32_t(GL_FASTEST));

  const std::pair<GLenum, Notification> receivers[] = {
      {GL_PERSPECTIVE_CORRECTION_HINT, device(SLOT_VALIDATE_TEXTURE_UNIT, 0x100)},
      {GL_POINT_SMOOTH_HINT, device(SLOT_RASTER, 15)},
      {GL_LINE_SMOOTH_HINT, device(SLOT_RASTER, 14)},
      {GL_POLYGON_SMOOTH_HINT, device(SLOT_RASTER, 16)},
      {OGL_GENERATE_MIPMAP_HINT, device(SLOT_VALIDATE_TEXTURE_UNIT, 0x800)},
  };
  // GL_NICEST differs from the initial GL_DONT_CARE, so each call is a change and yields exactly
  // one notice. Two of the targets go to the texture unit slot and differ only in their mask.
  for (const auto &[target, notice] : receivers) {
    vtOcm_glHint(target, GL_NICEST);
    EXPECT_THAT(taken(), ElementsAre(notice));
  }
  vtOgl_setHint(0x1234, GL_NICEST); // ignored without an error
  EXPECT_EQ(takeError(), 0u);
}

// The base is stored without telling any receiver, on the first call as well as on the repeated
// one.
TEST_F(CapabilityTest, ListBaseStoresWithoutNotice) {
  vtOcm_glListBase(40);
  vtOcm_glListBase(40);
  EXPECT_EQ(ogl->listBase, 40u);
  EXPECT_TRUE(taken().empty());
}

} // namespace
} // namespace matrices_test

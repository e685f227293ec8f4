// The seventeen fragment and frame-buffer setters: validation, clamps and
// masks, compare-before-store, notifications, the deferred save.
#include "fragment/fragment_fixture.h"
#include "ogl/ogl_fragment.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>

namespace fragment_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using FragmentStateTest = FragmentTest;

// One setter call on a freshly bound context and everything it should leave behind. Rejected calls
// have a null check and no notices, because their state must stay byte for byte the same.
struct SetterCase {
  const char *what;
  std::function<void()> call;
  uint32_t error;                               // 0: accepted
  std::function<void(const OglContext &)> check; // the stored values afterwards
  // The full list in order. It is also empty for an accepted call whose final value equals the
  // stored one.
  std::vector<Notification> notices;
};

// Stencil mask 0xF (4 bits) and index mask 0xFF (8 bits) in the fixture.
std::vector<SetterCase> setterCases() {
  // Each helper builds the single notification of one device slot; kind is the argument that tells
  // the setters sharing that slot apart.
  auto frag = [](uint64_t kind) { return std::vector<Notification>{device(SLOT_FRAGMENT, kind)}; };
  auto clear = [](uint64_t kind) { return std::vector<Notification>{device(SLOT_CLEAR_VALUES, kind)}; };
  auto select = [](uint64_t kind) { return std::vector<Notification>{device(SLOT_BUFFER_SELECT, kind)}; };
  // The sign bit is clear here, so -nan has it set. The clamps go by that sign: a negative NaN
  // becomes the lower bound and a positive one the upper.
  const float nan = std::nanf("");
  // Integer values are cut to the format's bits rather than clamped. Index -1 has all bits set and
  // becomes 255, index mask 0x1F0 & 0xFF gives 0xF0, and stencil mask 0x35 & 0xF gives 0x5. A
  // fractional clear index is truncated first, so 2.7 is stored as 2.
  return {
      {"alpha ref above 1", [] { vtOcm_glAlphaFunc(GL_GREATER, 1.5f); }, 0,
       [](const OglContext &o) {
         EXPECT_EQ(o.colorBuffer.alphaTestFunc, GLenum(GL_GREATER));
         EXPECT_EQ(o.colorBuffer.alphaTestRef, 1.0f);
       },
       frag(0)},
      {"alpha ref -0 kept", [] { vtOcm_glAlphaFunc(GL_LESS, -0.0f); }, 0,
       [](const OglContext &o) { EXPECT_TRUE(std::signbit(o.colorBuffer.alphaTestRef)); }, frag(0)},
      {"alpha ref negative", [] { vtOcm_glAlphaFunc(GL_LESS, -0.5f); }, 0,
       [](const OglContext &o) {
         EXPECT_EQ(o.colorBuffer.alphaTestRef, 0.0f);
         // -0.0f equals 0.0f, so only the sign bit shows that a clamped negative becomes +0, while
         // a -0 passed in is within range and keeps its sign.
         EXPECT_FALSE(std::signbit(o.colorBuffer.alphaTestRef));
       },
       frag(0)},
      {"alpha func out of range", [] { vtOcm_glAlphaFunc(GL_ALWAYS + 1, 0.5f); }, GL_INVALID_ENUM, nullptr, {}},
      {"blend src colour as source", [] { vtOcm_glBlendFunc(GL_SRC_COLOR, GL_ZERO); }, GL_INVALID_ENUM, nullptr, {}},
      {"blend saturate as destination", [] { vtOcm_glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA_SATURATE); },
       GL_INVALID_ENUM, nullptr, {}},
      {"blend src colour as destination", [] { vtOcm_glBlendFunc(GL_ZERO, GL_SRC_COLOR); }, 0,
       [](const OglContext &o) {
         // The two factor lists differ: GL_SRC_COLOR is valid only as destination and
         // GL_SRC_ALPHA_SATURATE only as source, which the two rejected rows before this one
         // check.
         EXPECT_EQ(o.colorBuffer.blendSrc, GLenum(GL_ZERO));
         EXPECT_EQ(o.colorBuffer.blendDst, GLenum(GL_SRC_COLOR));
       },
       frag(2)},
      {"depth func", [] { vtOcm_glDepthFunc(GL_GEQUAL); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.depth.depthFunc, GLenum(GL_GEQUAL)); }, frag(7)},
      {"depth func bad", [] { vtOcm_glDepthFunc(GL_NEVER - 1); }, GL_INVALID_ENUM, nullptr, {}},
      {"logic op", [] { vtOcm_glLogicOp(GL_XOR); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.colorBuffer.logicOpMode, GLenum(GL_XOR)); }, frag(4)},
      {"logic op bad", [] { vtOcm_glLogicOp(GL_SET + 1); }, GL_INVALID_ENUM, nullptr, {}},
      {"scissor negative width", [] { vtOcm_glScissor(0, 0, -1, 10); }, GL_INVALID_VALUE, nullptr, {}},
      {"scissor negative height", [] { vtOcm_glScissor(0, 0, 10, -1); }, GL_INVALID_VALUE, nullptr, {}},
      {"scissor negative origin", [] { vtOcm_glScissor(-5, -5, 10, 10); }, 0,
       [](const OglContext &o) { EXPECT_THAT(o.scissor.scissorBox, ElementsAre(-5, -5, 10, 10)); }, frag(19)},
      {"stencil ref above mask", [] { vtOcm_glStencilFunc(GL_EQUAL, 40, ~0u); }, 0,
       [](const OglContext &o) {
         // The reference is clamped, not masked: 40 becomes 15, whereas 40 & 0xF would be 8. The
         // value mask beside it is masked, so ~0u becomes 0xF.
         EXPECT_EQ(o.stencil.stencilRef, 15);
         EXPECT_EQ(o.stencil.stencilValueMask, 0xFu);
       },
       frag(16)},
      {"stencil ref negative", [] { vtOcm_glStencilFunc(GL_EQUAL, -3, 0xFF); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.stencil.stencilRef, 0); }, frag(16)},
      {"stencil op bad zfail", [] { vtOcm_glStencilOp(GL_KEEP, GL_DECR + 1, GL_KEEP); }, GL_INVALID_ENUM, nullptr, {}},
      {"stencil op", [] { vtOcm_glStencilOp(GL_ZERO, GL_INVERT, GL_INCR); }, 0,
       [](const OglContext &o) {
         // Three different ops, so a mix-up between the stencil-fail, depth-fail and depth-pass
         // fields would show.
         EXPECT_EQ(o.stencil.stencilFail, GLenum(GL_ZERO));
         EXPECT_EQ(o.stencil.stencilPassDepthFail, GLenum(GL_INVERT));
         EXPECT_EQ(o.stencil.stencilPassDepthPass, GLenum(GL_INCR));
       },
       frag(17)},
      {"clear accum clamped", [] { vtOcm_glClearAccum(-2, 0.5f, 2, -0.25f); }, 0,
       [](const OglContext &o) { EXPECT_THAT(o.accum.accumClearValue, ElementsAre(-1, 0.5f, 1, -0.25f)); },
       clear(0)},
      {"clear accum NaN by sign", [nan] { vtOcm_glClearAccum(-nan, nan, 0, 0); }, 0,
       [](const OglContext &o) { EXPECT_THAT(o.accum.accumClearValue, ElementsAre(-1, 1, 0, 0)); }, clear(0)},
      {"clear colour clamped", [] { vtOcm_glClearColor(-2, 0.5f, 2, 1); }, 0,
       [](const OglContext &o) { EXPECT_THAT(o.colorBuffer.colorClearValue, ElementsAre(0, 0.5f, 1, 1)); },
       clear(1)},
      {"clear colour NaN by sign, -0 kept", [nan] { vtOcm_glClearColor(-nan, nan, -0.0f, 0.25f); }, 0,
       [](const OglContext &o) {
         EXPECT_THAT(o.colorBuffer.colorClearValue, ElementsAre(0, 1, 0, 0.25f));
         // ElementsAre treats -0 and 0 as equal, so the signs are checked apart: the negative NaN
         // ends as +0, while the -0 passed in is kept.
         EXPECT_FALSE(std::signbit(o.colorBuffer.colorClearValue[0]));
         EXPECT_TRUE(std::signbit(o.colorBuffer.colorClearValue[2]));
       },
       clear(1)},
      {"clear depth above 1 (stored 1: no change)", [] { vtOcm_glClearDepth(2.0); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.depth.depthClearValue, 1.0f); }, {}},
      {"clear depth negative", [] { vtOcm_glClearDepth(-1.0); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.depth.depthClearValue, 0.0f); }, clear(2)},
      {"clear index truncated", [] { vtOcm_glClearIndex(2.7f); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.colorBuffer.indexClearValue, 2u); }, clear(3)},
      {"clear index -1 masked", [] { vtOcm_glClearIndex(-1.0f); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.colorBuffer.indexClearValue, 255u); }, clear(3)},
      {"clear stencil masked", [] { vtOcm_glClearStencil(0x1F); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.stencil.stencilClearValue, 0xFu); }, clear(4)},
      {"colour mask byte order", [] { vtOcm_glColorMask(1, 0, 1, 0); }, 0,
       [](const OglContext &o) { EXPECT_THAT(o.colorBuffer.colorWritemask, ElementsAre(1, 1, 0, 0)); },
       select(0)},
      {"depth mask", [] { vtOcm_glDepthMask(GL_FALSE); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.depth.depthWritemask, 0); }, frag(9)},
      {"index mask masked", [] { vtOcm_glIndexMask(0x1F0); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.colorBuffer.indexWritemask, 0xF0u); }, select(1)},
      {"stencil mask masked", [] { vtOcm_glStencilMask(0x35); }, 0,
       [](const OglContext &o) { EXPECT_EQ(o.stencil.stencilWritemask, 0x5u); }, frag(10)},
  };
}

TEST_F(FragmentStateTest, ValidationClampsAndNotifications) {
  for (const SetterCase &c : setterCases()) {
    SCOPED_TRACE(c.what);
    // Each row needs the initial state again; a value left by an earlier row could turn an
    // expected change into no change.
    bind(defaultFormat());
    const std::vector<unsigned char> before = snapshot();
    c.call();
    // The pending error is part of the snapshot bytes, so it must be taken before the comparison
    // below, or each rejected call would look like a change.
    EXPECT_EQ(takeError(), c.error);
    if (c.error) {
      EXPECT_EQ(snapshot(), before) << "an error changes nothing";
    }
    if (c.check) c.check(*ogl);
    EXPECT_EQ(taken(), c.notices);
    // The same call again changes nothing and notifies nothing.
    c.call();
    // For the NaN rows this holds only because the stored and compared value is the clamped one;
    // NaN itself never equals anything and would notify every time. A rejected row leaves its
    // error pending here, and the next bind starts with a new context.
    EXPECT_THAT(taken(), IsEmpty());
  }
}

TEST_F(FragmentStateTest, EveryEntryRefusesBetweenBeginAndEnd) {
  // The arguments are all valid, so the glBegin flag is the only thing that can cause the error.
  const std::function<void()> calls[] = {
      [] { vtOcm_glAlphaFunc(GL_LESS, 0.5f); },    [] { vtOcm_glBlendFunc(GL_ONE, GL_ONE); },
      [] { vtOcm_glDepthFunc(GL_EQUAL); },         [] { vtOcm_glLogicOp(GL_XOR); },
      [] { vtOcm_glScissor(1, 2, 3, 4); },         [] { vtOcm_glStencilFunc(GL_EQUAL, 1, 1); },
      [] { vtOcm_glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO); },
      [] { vtOcm_glClearAccum(0.5f, 0, 0, 0); },  [] { vtOcm_glClearColor(0.5f, 0, 0, 0); },
      [] { vtOcm_glClearDepth(0.5); },            [] { vtOcm_glClearIndex(3); },
      [] { vtOcm_glClearStencil(3); },            [] { vtOcm_glColorMask(0, 0, 0, 0); },
      [] { vtOcm_glDepthMask(0); },               [] { vtOcm_glIndexMask(1); },
      [] { vtOcm_glStencilMask(1); },
  };
  setInsideBegin(true);
  // The flag is kept in the DiPublicContext, outside these bytes. Taking the error after each call
  // returns that field to zero, so one comparison at the end covers them all.
  const std::vector<unsigned char> before = snapshot();
  for (const auto &c : calls) {
    c();
    EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_THAT(taken(), IsEmpty());
}

TEST_F(FragmentStateTest, ColourMaskReadsBackInRgbaOrder) {
  vtOcm_glColorMask(1, 0, 1, 0);
  GLboolean rgba[4];
  // The stored order is not RGBA: the mask 1, 0, 1, 0 is held as 1, 1, 0, 0. Reading it back
  // therefore has to go through this reordering.
  vtOgl_colorWritemaskRgba(ogl->colorBuffer.colorWritemask, rgba);
  EXPECT_THAT(rgba, ElementsAre(1, 0, 1, 0));
  // Discards the notice of the first call, so the next check sees only the respelled mask.
  taken();
  // Nonzero flags become 1, so the same mask in other spellings is no change.
  vtOcm_glColorMask(7, 0, 200, 0);
  EXPECT_THAT(taken(), IsEmpty());
  // Red and blue were equal in the first mask, and so were green and alpha. Setting green alone
  // shows that it comes back in its own place.
  vtOcm_glColorMask(0, 1, 0, 0);
  vtOgl_colorWritemaskRgba(ogl->colorBuffer.colorWritemask, rgba);
  EXPECT_THAT(rgba, ElementsAre(0, 1, 0, 0));
}

// glClearDepth compares its clamped double with the stored float: a depth
// no float holds exactly counts as a change every time.
TEST_F(FragmentStateTest, ClearDepthComparesTheDoubleWithTheStoredFloat) {
  // 0.5 is exact in a float, so the second call matches the stored value and only the first one
  // notifies.
  vtOcm_glClearDepth(0.5);
  vtOcm_glClearDepth(0.5);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_CLEAR_VALUES, 2)));
  // The double 0.1 differs from the stored 0.1f, so the repeat counts as a change and there are
  // two notices.
  vtOcm_glClearDepth(0.1);
  vtOcm_glClearDepth(0.1);
  EXPECT_EQ(ogl->depth.depthClearValue, 0.1f);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_CLEAR_VALUES, 2), device(SLOT_CLEAR_VALUES, 2)));
  vtOcm_glClearDepth(std::nan(""));
  // A NaN with a clear sign bit clamps to the upper bound, as it does for the clear colour.
  EXPECT_EQ(ogl->depth.depthClearValue, 1.0f);
}

TEST_F(FragmentStateTest, DepthMaskTakesAnyNonzeroAsOne) {
  vtOcm_glDepthMask(GL_FALSE);
  taken();
  vtOcm_glDepthMask(5);
  // The flag is normalised before it is compared, which is why glDepthMask(1) after 5 is no
  // change.
  EXPECT_EQ(ogl->depth.depthWritemask, 1);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_FRAGMENT, 9)));
  vtOcm_glDepthMask(1);
  EXPECT_THAT(taken(), IsEmpty());
}

TEST_F(FragmentStateTest, WithoutStencilBitsEveryStencilValueIsZero) {
  SumPixelFormat format = defaultFormat();
  // With no stencil bits the mask and the largest reference are both 0, so 9, 7 and 0xFF all end
  // as 0 without being refused.
  format.stencilBits = 0;
  bind(format);
  vtOcm_glStencilFunc(GL_EQUAL, 9, 0xFF);
  vtOcm_glClearStencil(7);
  vtOcm_glStencilMask(0xFF);
  EXPECT_EQ(ogl->stencil.stencilRef, 0);
  EXPECT_EQ(ogl->stencil.stencilValueMask, 0u);
  EXPECT_EQ(ogl->stencil.stencilClearValue, 0u);
  EXPECT_EQ(ogl->stencil.stencilWritemask, 0u);
}

// A pending glPushAttrib group is saved into its stack entry before the
// first change, once.
TEST_F(FragmentStateTest, PendingGroupIsSavedBeforeItChanges) {
  // The entry is set up by hand in place of a glPushAttrib call: two groups are marked as pushed
  // but not yet copied.
  OglAttribStackEntry entry{};
  entry.pendingGroups = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  ogl->attribStack[0] = &entry;
  ogl->attribStackDepth = 1;
  // The context keeps its own mask of pending groups next to the one in the entry, and a save has
  // to clear the bit in both.
  ogl->attribPendingMask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;

  vtOcm_glClearColor(0.25f, 0.5f, 0.75f, 1);
  // The image holds the clear colour from before the call, the initial zeros, so the copy was made
  // before the new value was stored.
  EXPECT_THAT(entry.image.colorBuffer.colorClearValue, ElementsAre(0, 0, 0, 0));
  // The colour bit moves from pending to saved. Depth stays pending, since glClearColor touches
  // only the colour group.
  EXPECT_EQ(entry.savedGroups, uint32_t(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(entry.pendingGroups, uint32_t(GL_DEPTH_BUFFER_BIT));
  EXPECT_EQ(ogl->attribPendingMask, uint32_t(GL_DEPTH_BUFFER_BIT));

  vtOcm_glClearColor(1, 1, 1, 1); // no second save
  // A second save would have copied 0.25, 0.5, 0.75, 1 over the pushed values, and a later pop
  // would restore the wrong colour.
  EXPECT_THAT(entry.image.colorBuffer.colorClearValue, ElementsAre(0, 0, 0, 0));
  // A refused call saves nothing.
  vtOcm_glDepthFunc(0x1234);
  EXPECT_EQ(ogl->attribPendingMask, uint32_t(GL_DEPTH_BUFFER_BIT));
  // The entry is local to this test, so the stack must not point at it when TearDown destroys the
  // state.
  ogl->attribStack[0] = nullptr;
  ogl->attribStackDepth = 0;
}

// The unvalidated setters store what they get: no clamp, no mask.
TEST_F(FragmentStateTest, UnvalidatedSettersStoreAsGiven) {
  // The same reference sent through vtOcm_glStencilFunc would be stored as 15. Callers of these
  // setters must pass values that already fit.
  vtOgl_setStencilFunc(GL_EQUAL, 40, 0xFF);
  vtOgl_setClearColor(2, -1, 0, 0);
  EXPECT_EQ(ogl->stencil.stencilRef, 40);
  EXPECT_EQ(ogl->colorBuffer.colorClearValue[0], 2.0f);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_FRAGMENT, 16), device(SLOT_CLEAR_VALUES, 1)));
  // These setters do not look at the glBegin flag either: the store goes through and no error is
  // recorded.
  setInsideBegin(true);
  vtOgl_setDepthMask(0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(ogl->depth.depthWritemask, 0);
}

} // namespace
} // namespace fragment_test

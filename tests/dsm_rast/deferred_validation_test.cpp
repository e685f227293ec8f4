// Deferred validation: which kinds of each dirty group run, the flag bits and
// shadows each kind derives from the GL state, and the change tracking that
// drives slot invalidation.
#include "dsm_rast/rast_world.h"

#include "dsm_deferred_validation.h"
#include "dsm_selection_flags.h"

namespace dsm_test {
namespace {

// Checks how GL state is turned into the private context's flag words and fragment shadows. A test
// edits gl, then either runs one kind directly through raster() or fragment(), or seeds
// dirtyGroups with a per-group kind word and calls vtCorvanDSM_validateDeferredState, which also
// consumes those words. The results are read back from priv. Flags and shadows persist between
// calls within a test, so the order of the steps matters, and several steps plant a stale bit
// first to show that a kind really clears it.
class DsmRastDeferred : public RastWorld {
 protected:
  void SetUp() override {
    RastWorld::SetUp();
    // The depth and stencil sizes matter to later numbers: 24 depth bits give the 0xFFFFFF depth
    // range, and 8 stencil bits make 0xFF the full write mask.
    makeContext(rgbaFormat(8, 8, 8, 8, 24, 8));
    forgetChanges();
  }
  // Resets only the record of what was written. The flag words themselves (remf, rmmf, bfdFront,
  // bfdBack) keep their values, so a test can plant a bit, forget the changes and then see what
  // one kind touches.
  void forgetChanges() {
    priv->remfChanged = priv->rmmfChanged = priv->vdfChanged = priv->bfdFrontChanged = priv->bfdBackChanged = 0;
    priv->rasterizerInvalidation = 0;
  }
  // Edits only the fragment enable word and runs no kind, so priv stays stale until the matching
  // kind is applied. Fog's enable bit lives in the transform word and cannot be set through here.
  void enable(uint32_t bit, bool on = true) {
    uint32_t &word = gl->enableWords[OGL_ENABLE_WORD_FRAGMENT];
    word = on ? word | bit : word & ~bit;
  }
  // Applies one raster kind at once, without looking at or clearing the dirty words.
  void raster(uint32_t kind) { vtCorvanDSM_applyRasterState(priv, gl.get(), kind); }
  void fragment(uint32_t kind) { vtCorvanDSM_applyFragmentState(priv, gl.get(), kind); }
};

// The remf bits that raster kind 18 writes. It serves both as the expected change word and as the
// mask that isolates raster flags from the other bits of remf.
constexpr uint32_t kRasterRemf = REMF_LINE_SMOOTH | REMF_POINT_SMOOTH | REMF_POLYGON_SMOOTH | REMF_LINE_STIPPLE |
                                 REMF_POLYGON_OFFSET_FILL | REMF_POLYGON_OFFSET_LINE | REMF_POLYGON_OFFSET_POINT |
                                 REMF_POLYGON_STIPPLE;
constexpr uint32_t kRasterRmmf = RMMF_LINE_WIDTH | RMMF_POINT_SIZE | RMMF_LINE_SMOOTH_HINT_FAST |
                                 RMMF_LINE_SMOOTH_HINT_NICE | RMMF_POINT_SMOOTH_HINT_FAST | RMMF_POINT_SMOOTH_HINT_NICE |
                                 RMMF_POLYGON_SMOOTH_HINT_FAST | RMMF_POLYGON_SMOOTH_HINT_NICE;
constexpr uint32_t kFragmentRemf = REMF_ALPHA_TEST | REMF_BLEND | REMF_COLOR_LOGIC_OP | REMF_INDEX_LOGIC_OP |
                                   REMF_DEPTH_TEST | REMF_DITHER | REMF_FOG | REMF_STENCIL_TEST;
// Only four depth compare bits appear although GL has eight depth functions; the other functions
// are represented by none of them being set.
constexpr uint32_t kFragmentRmmf = RMMF_DEPTH_COMPARE_NEVER | RMMF_DEPTH_COMPARE_LESS | RMMF_DEPTH_COMPARE_GE |
                                   RMMF_DEPTH_COMPARE_ALWAYS | RMMF_DEPTH_MASK | RMMF_STENCIL_MASK |
                                   RMMF_FOG_HINT_FAST | RMMF_FOG_HINT_NICE;

// The changed words show which kinds ran: every validation also writes
// RMMF_COLOR_CONSTANT (the constant-colour step).
TEST_F(DsmRastDeferred, DirtyKindsAreConsumedGroupByGroup) {
  struct Case {
    const char *name;
    // Inputs: the group bits, then one word per group in which bit n asks for kind n.
    uint32_t groups, raster, fragment, buffer;
    // Expected change words. rmmfChanged leaves out RMMF_COLOR_CONSTANT, which the check adds for
    // every row, and bfdChanged applies to the front and back words alike.
    uint32_t remfChanged, rmmfChanged, bfdChanged;
  };
  // Group bit 0x4 opens the raster word, 0x8 the fragment word and 0x20 the buffer word. Raster
  // kind 18, fragment kind 23 and buffer kind 4 each stand for their whole group, so adding raster
  // kind 3 to 18 brings no further change bits.
  const Case cases[] = {
      {"raster 18 and 3 run all raster kinds once", 0x4, 1u << 18 | 1u << 3, 0, 0, kRasterRemf, kRasterRmmf,
       BFD_POLYGON_MODE_POINT | BFD_POLYGON_MODE_LINE},
      {"raster 3 alone", 0x4, 1u << 3, 0, 0, 0, RMMF_LINE_WIDTH, 0},
      {"raster bit 17 is not looked at", 0x4, 1u << 17, 0, 0, 0, 0, 0},
      {"fragment 22 alone runs only the constant colour", 0x8, 0, 1u << 22, 0, 0, 0, 0},
      {"fragment 23", 0x8, 0, 1u << 23, 0, kFragmentRemf, kFragmentRmmf, 0},
      {"fragment 7 and 15", 0x8, 0, 1u << 7 | 1u << 15, 0, REMF_FOG,
       RMMF_DEPTH_COMPARE_NEVER | RMMF_DEPTH_COMPARE_LESS | RMMF_DEPTH_COMPARE_GE | RMMF_DEPTH_COMPARE_ALWAYS, 0},
      {"buffer select 4", 0x20, 0, 0, 1u << 4, 0, RMMF_COLOR_MASK | RMMF_INDEX_MASK, 0},
      {"buffer select 2 and 3 have no deferred work", 0x20, 0, 0, 1u << 2 | 1u << 3, 0, 0, 0},
      {"kinds without their group bit wait", 0x0, 1u << 18, 1u << 23, 1u << 4, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    forgetChanges();
    priv->dirtyGroups = c.groups;
    priv->rasterDirtyKinds = c.raster;
    priv->fragmentDirtyKinds = c.fragment;
    priv->bufferDirtyKinds = c.buffer;
    vtCorvanDSM_validateDeferredState(priv);
    EXPECT_EQ(priv->remfChanged, c.remfChanged);
    EXPECT_EQ(priv->rmmfChanged, c.rmmfChanged | RMMF_COLOR_CONSTANT);
    EXPECT_EQ(priv->bfdFrontChanged, c.bfdChanged);
    EXPECT_EQ(priv->bfdBackChanged, c.bfdChanged);
    EXPECT_EQ(priv->dirtyGroups, 0u);
    // An open group clears its whole kind word, including bits that caused no work, such as raster
    // bit 17. A closed group keeps its word for a later validation.
    EXPECT_EQ(priv->rasterDirtyKinds, c.groups & 0x4 ? 0u : c.raster);
    EXPECT_EQ(priv->fragmentDirtyKinds, c.groups & 0x8 ? 0u : c.fragment);
    EXPECT_EQ(priv->bufferDirtyKinds, c.groups & 0x20 ? 0u : c.buffer);
    // The row with no group bit leaves its kinds pending, so they are dropped here rather than
    // left in the context.
    priv->rasterDirtyKinds = priv->fragmentDirtyKinds = priv->bufferDirtyKinds = 0;
  }
}

TEST_F(DsmRastDeferred, TheWindowGroupConsumesTheGeometryWords) {
  gl->viewport.viewport[0] = 10;
  gl->viewport.viewport[1] = 20;
  gl->viewport.viewport[2] = 300;
  // An odd height makes the half height fractional: 201 / 2 = 100.5, and the centre is 20 + 100.5
  // = 120.5. Integer halving would show up in both checks.
  gl->viewport.viewport[3] = 201;
  gl->viewport.depthRange[0] = 0.25f;
  gl->viewport.depthRange[1] = 0.75f;
  gl->lighting.shadeModel = GL_FLAT;
  priv->windowWidth = 640;
  priv->windowHeight = 480;
  priv->dirtyGroups = 0x1;
  // Bit 0x8 of the first word is what brings in the viewport; the later call passes 0x200 and 0x10
  // without it and the viewport shadows stay put.
  priv->geometryDirtyA = 0x8 | 0x200;
  priv->geometryDirtyB = 0x10;
  vtCorvanDSM_validateDeferredState(priv);
  const DsmFragmentState &f = priv->fragment;
  EXPECT_EQ(f.viewportX, 10);
  EXPECT_EQ(f.viewportY, 20);
  EXPECT_EQ(f.windowWidth, 640);
  EXPECT_EQ(f.windowHeight, 480);
  EXPECT_FLOAT_EQ(f.viewportHalfWidth, 150.0f);
  EXPECT_FLOAT_EQ(f.viewportHalfHeight, 100.5f);
  EXPECT_FLOAT_EQ(f.viewportXCentre, 160.0f);
  EXPECT_FLOAT_EQ(f.viewportYCentre, 120.5f);
  // Depth is scaled to the 24-bit maximum with 8 further fraction bits. For the range 0.25 to 0.75
  // the scale is half the difference, 0.25 d, and the offset is the midpoint, 0.5 d.
  const float d = float(0xFFFFFF) * 256.0f;
  EXPECT_FLOAT_EQ(f.zScale, 0.25f * d);
  EXPECT_FLOAT_EQ(f.zOffset, 0.5f * d);
  EXPECT_TRUE(priv->rmmf & RMMF_FLAT_SHADE);
  EXPECT_EQ(priv->geometryDirtyA, 0u);
  EXPECT_EQ(priv->geometryDirtyB, 0u);

  // Smooth shading clears the bit; a word without the viewport bit leaves
  // the viewport shadows.
  gl->lighting.shadeModel = GL_SMOOTH;
  // A probe value: if the call below refreshed the viewport, viewportX would become 99 instead of
  // staying 10.
  gl->viewport.viewport[0] = 99;
  vtCorvanDSM_applyWindowState(priv, gl.get(), 0x200, 0x10);
  EXPECT_FALSE(priv->rmmf & RMMF_FLAT_SHADE);
  EXPECT_EQ(f.viewportX, 10);
}

// REMF_BLEND has several writers: kind 3 for blending, kind 5 for the colour logic op and kind 6
// for the index logic op. The result therefore depends on which kind ran last, and the steps below
// walk through those orders.
TEST_F(DsmRastDeferred, LogicOpAndBlendOverrideEachOtherBothWays) {
  enable(OGL_ENABLE_BLEND);
  enable(OGL_ENABLE_COLOR_LOGIC_OP);
  fragment(3);
  EXPECT_FALSE(priv->remf & REMF_BLEND) << "blending is off while a logic op is enabled";
  // Planted so that kind 5 has something to clear; kind 3 has just left the bit off.
  priv->remf |= REMF_BLEND;
  fragment(5);
  EXPECT_TRUE(priv->remf & REMF_COLOR_LOGIC_OP);
  EXPECT_FALSE(priv->remf & REMF_BLEND);

  // Disabling the colour logic op with blending on sets REMF_BLEND even while
  // the index logic op is enabled.
  enable(OGL_ENABLE_COLOR_LOGIC_OP, false);
  enable(OGL_ENABLE_INDEX_LOGIC_OP);
  fragment(5);
  EXPECT_FALSE(priv->remf & REMF_COLOR_LOGIC_OP);
  EXPECT_TRUE(priv->remf & REMF_BLEND);
  // Kind 6 sees its own logic op enabled and takes back the REMF_BLEND that kind 5 set a moment
  // ago.
  fragment(6);
  EXPECT_TRUE(priv->remf & REMF_INDEX_LOGIC_OP);
  EXPECT_FALSE(priv->remf & REMF_BLEND);

  // With blending off, disabling a logic op leaves REMF_BLEND unwritten.
  enable(OGL_ENABLE_BLEND, false);
  enable(OGL_ENABLE_INDEX_LOGIC_OP, false);
  // Contradicts the GL state on purpose. If kind 6 wrote the bit from the blend enable, it would
  // be cleared, and it would also appear in remfChanged.
  priv->remf |= REMF_BLEND;
  forgetChanges();
  fragment(6);
  EXPECT_TRUE(priv->remf & REMF_BLEND);
  EXPECT_EQ(priv->remfChanged, uint32_t(REMF_INDEX_LOGIC_OP));
}

TEST_F(DsmRastDeferred, TheDepthFunctionSetsAtMostOneCompareBit) {
  const uint32_t all = RMMF_DEPTH_COMPARE_NEVER | RMMF_DEPTH_COMPARE_LESS | RMMF_DEPTH_COMPARE_GE |
                       RMMF_DEPTH_COMPARE_ALWAYS;
  // GL_EQUAL, GL_LEQUAL, GL_GREATER and GL_NOTEQUAL have no bit of their own. The unknown value
  // 0x1234 falls back to the LESS bit, while the depthFunc shadow still receives the raw value.
  const struct {
    uint32_t func, bit;
  } cases[] = {
      {GL_NEVER, RMMF_DEPTH_COMPARE_NEVER}, {GL_LESS, RMMF_DEPTH_COMPARE_LESS},   {GL_EQUAL, 0},
      {GL_LEQUAL, 0},                      {GL_GREATER, 0},                       {GL_NOTEQUAL, 0},
      {GL_GEQUAL, RMMF_DEPTH_COMPARE_GE},  {GL_ALWAYS, RMMF_DEPTH_COMPARE_ALWAYS}, {0x1234, RMMF_DEPTH_COMPARE_LESS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.func);
    priv->rmmf |= all; // every earlier bit must go
    gl->depth.depthFunc = c.func;
    forgetChanges();
    fragment(7);
    EXPECT_EQ(priv->rmmf & all, c.bit);
    // All four bits count as changed whichever one ends up set, because the kind rewrites the
    // group as a whole.
    EXPECT_EQ(priv->rmmfChanged, all);
    EXPECT_EQ(priv->fragment.depthFunc, c.func);
  }
}

TEST_F(DsmRastDeferred, StencilMaskFlagAndShadows) {
  gl->stencil.stencilWritemask = 0xFF; // all ones for 8 bits
  fragment(10);
  EXPECT_FALSE(priv->rmmf & RMMF_STENCIL_MASK);
  // One missing bit is enough: the flag means that the mask does not cover the whole stencil
  // buffer.
  gl->stencil.stencilWritemask = 0x7F;
  fragment(10);
  EXPECT_TRUE(priv->rmmf & RMMF_STENCIL_MASK);
  EXPECT_EQ(priv->fragment.stencilWriteMask, 0x7Fu);

  gl->stencil.stencilFunc = GL_EQUAL;
  gl->stencil.stencilValueMask = 0xF0;
  // 0x3C AND 0xF0 AND 0xFF gives 0x30. A largest value of 15 would give 0 here, so this step has
  // to come before the stencil test is enabled.
  gl->stencil.stencilRef = 0x3C;
  fragment(16);
  EXPECT_EQ(priv->fragment.stencilRef, 0x30u) << "reference AND value mask AND largest value";
  EXPECT_EQ(priv->fragment.stencilValueMask, 0xF0u);
  EXPECT_EQ(priv->fragment.stencilFunc, uint32_t(GL_EQUAL));

  // Enabling the test makes the largest value 15 whatever the stencil size.
  enable(OGL_ENABLE_STENCIL_TEST);
  fragment(18);
  EXPECT_TRUE(priv->remf & REMF_STENCIL_TEST);
  EXPECT_EQ(priv->fragment.stencilMax, 15u);
  gl->stencil.stencilValueMask = 0xFF;
  gl->stencil.stencilRef = 0xFF;
  // Kind 16 is run again because it combines the reference with the stencilMax that kind 18 has
  // just lowered: 0xFF AND 0xFF AND 15 is 15.
  fragment(16);
  EXPECT_EQ(priv->fragment.stencilRef, 15u);
  enable(OGL_ENABLE_STENCIL_TEST, false);
  fragment(18);
  EXPECT_FALSE(priv->remf & REMF_STENCIL_TEST);
  // Disabling the test clears the flag but does not restore the earlier largest value.
  EXPECT_EQ(priv->fragment.stencilMax, 15u);
}

TEST_F(DsmRastDeferred, HintsSetFastOrNiceOrNeither) {
  struct Hint {
    const char *name;
    // Points into the live GL state, so the loop can set any of the four hints through the same
    // assignment.
    uint32_t *value;
    // Chooses the function that receives the kind: the fog hint is a fragment kind, the smoothing
    // hints are raster kinds.
    bool fragmentKind;
    uint32_t kind, fast, nice;
  };
  const Hint hints[] = {
      {"line", &gl->hint.lineSmoothHint, false, 14, RMMF_LINE_SMOOTH_HINT_FAST, RMMF_LINE_SMOOTH_HINT_NICE},
      {"point", &gl->hint.pointSmoothHint, false, 15, RMMF_POINT_SMOOTH_HINT_FAST, RMMF_POINT_SMOOTH_HINT_NICE},
      {"polygon", &gl->hint.polygonSmoothHint, false, 16, RMMF_POLYGON_SMOOTH_HINT_FAST,
       RMMF_POLYGON_SMOOTH_HINT_NICE},
      {"fog", &gl->hint.fogHint, true, 21, RMMF_FOG_HINT_FAST, RMMF_FOG_HINT_NICE},
  };
  // GL_DONT_CARE and the invalid value 7 behave alike: both bits end up clear.
  const struct {
    uint32_t value;
    bool fast, nice;
  } values[] = {{GL_FASTEST, true, false}, {GL_NICEST, false, true}, {GL_DONT_CARE, false, false}, {7, false, false}};
  for (const Hint &h : hints)
    for (const auto &v : values) {
      SCOPED_TRACE(std::string(h.name) + " " + std::to_string(v.value));
      // Both bits start set, so the rows that expect neither prove that the kind clears them.
      priv->rmmf |= h.fast | h.nice;
      *h.value = v.value;
      h.fragmentKind ? fragment(h.kind) : raster(h.kind);
      EXPECT_EQ(bool(priv->rmmf & h.fast), v.fast);
      EXPECT_EQ(bool(priv->rmmf & h.nice), v.nice);
    }
}

// Change tracking records what a kind writes, not whether the value differs. Code that relies on
// the change words must expect marks for unchanged state.
TEST_F(DsmRastDeferred, AnUnchangedValueStillRequestsInvalidation) {
  enable(OGL_ENABLE_DITHER);
  // Makes the flag already agree with the GL enable, so kind 11 writes the value that is there.
  priv->remf |= REMF_DITHER;
  fragment(11);
  EXPECT_TRUE(priv->remf & REMF_DITHER);
  EXPECT_EQ(priv->remfChanged, uint32_t(REMF_DITHER));
  EXPECT_EQ(priv->rasterizerInvalidation, 0x4u);
  forgetChanges();
  raster(7); // polygon modes: both face words, even though both stay fill
  EXPECT_EQ(priv->bfdFrontChanged, uint32_t(BFD_POLYGON_MODE_POINT | BFD_POLYGON_MODE_LINE));
  EXPECT_EQ(priv->rasterizerInvalidation, 0x30u);
}

TEST_F(DsmRastDeferred, RasterKindsFillTheirShadows) {
  gl->line.lineWidth = 2.5f;
  gl->line.lineStipplePattern = 0xF0F0;
  gl->line.lineStippleRepeat = 3;
  gl->point.pointSize = 1.0f;
  // The two faces get different modes so that a front and back mix-up would fail: element 0 feeds
  // bfdFront and element 1 feeds bfdBack.
  gl->polygon.polygonMode[0] = GL_LINE;
  gl->polygon.polygonMode[1] = GL_POINT;
  gl->polygon.polygonOffsetFactor = 1.5f;
  gl->polygon.polygonOffsetUnits = 2.0f;
  enable(OGL_ENABLE_LINE_STIPPLE);
  enable(OGL_ENABLE_POLYGON_OFFSET_LINE);
  raster(DSM_KIND_RASTER_ALL);
  // A reference to the live shadows, so the checks after later raster() calls see the new values.
  const DsmFragmentState &f = priv->fragment;
  EXPECT_TRUE(priv->rmmf & RMMF_LINE_WIDTH);
  EXPECT_EQ(f.lineWidth, 2.5f);
  EXPECT_EQ(f.lineStipplePattern, 0xF0F0u);
  EXPECT_EQ(f.lineStippleRepeat, 3);
  EXPECT_FALSE(priv->rmmf & RMMF_POINT_SIZE) << "1.0 is not greater than 1.0";
  EXPECT_EQ(f.pointSize, 1.0f);
  EXPECT_EQ(priv->bfdFront & (BFD_POLYGON_MODE_POINT | BFD_POLYGON_MODE_LINE), uint32_t(BFD_POLYGON_MODE_LINE));
  EXPECT_EQ(priv->bfdBack & (BFD_POLYGON_MODE_POINT | BFD_POLYGON_MODE_LINE), uint32_t(BFD_POLYGON_MODE_POINT));
  EXPECT_EQ(f.polygonOffsetFactor, 1.5f);
  // The units are scaled by the same factor of 256 as the depth values: 2.0 * 256 = 512.
  EXPECT_EQ(f.polygonOffsetUnits, 512.0f);
  EXPECT_EQ(f.polygonStipple, gl->polygonStipple.polygonStipple);
  // The mask covers all the raster enables, so this also proves that the ones left disabled, such
  // as polygon offset fill, are clear.
  EXPECT_EQ(priv->remf & kRasterRemf, uint32_t(REMF_LINE_STIPPLE | REMF_POLYGON_OFFSET_LINE));

  // Without a depth buffer the offset units count for nothing.
  priv->depthBits = 0;
  raster(8);
  EXPECT_EQ(f.polygonOffsetUnits, 0.0f);
  // Kinds outside the table do nothing.
  forgetChanges();
  // 19 and 24 are the numbers just past raster kind 18 and fragment kind 23. Since even an
  // unchanged write requests invalidation, a zero word afterwards shows that nothing was written.
  raster(19);
  raster(1000);
  fragment(24);
  EXPECT_EQ(priv->rasterizerInvalidation, 0u);
}

TEST_F(DsmRastDeferred, FragmentKindsFillTheirShadows) {
  // The alpha reference is scaled by this mask and rounded: 0.5 * 255 = 127.5, which becomes 128.
  priv->fragment.alphaChannelMask = 255;
  gl->colorBuffer.alphaTestFunc = GL_GREATER;
  gl->colorBuffer.alphaTestRef = 0.5f;
  gl->colorBuffer.blendSrc = GL_SRC_ALPHA;
  gl->colorBuffer.blendDst = GL_ONE_MINUS_SRC_ALPHA;
  gl->colorBuffer.logicOpMode = GL_XOR;
  gl->fog.fogColor[0] = 0.1f;
  gl->fog.fogColor[1] = 0.2f;
  gl->fog.fogColor[2] = 0.3f;
  // A decoy: in RGBA mode the first fog colour component must be 0.1, not this index.
  gl->fog.fogIndex = 9.0f;
  gl->fog.fogMode = GL_EXP2;
  // Written directly because enable() reaches only the fragment word.
  gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_FOG;
  gl->stencil.stencilFail = GL_KEEP;
  gl->stencil.stencilPassDepthFail = GL_INCR;
  gl->stencil.stencilPassDepthPass = GL_REPLACE;
  gl->depth.depthWritemask = 1;
  fragment(DSM_KIND_FRAGMENT_ALL);
  const DsmFragmentState &f = priv->fragment;
  EXPECT_EQ(f.alphaFunc, uint32_t(GL_GREATER));
  EXPECT_EQ(f.alphaRef, 128.0f);
  EXPECT_EQ(f.blendSrc, uint32_t(GL_SRC_ALPHA));
  EXPECT_EQ(f.blendDst, uint32_t(GL_ONE_MINUS_SRC_ALPHA));
  EXPECT_EQ(f.logicOp, uint32_t(GL_XOR));
  EXPECT_EQ(f.fogColour[0], 0.1f) << "RGBA: the fog colour, not the index";
  EXPECT_EQ(f.fogColour[2], 0.3f);
  EXPECT_EQ(f.fogMode, uint32_t(GL_EXP2));
  EXPECT_TRUE(priv->remf & REMF_FOG);
  EXPECT_TRUE(priv->rmmf & RMMF_DEPTH_MASK);
  EXPECT_EQ(f.stencilFail, uint32_t(GL_KEEP));
  EXPECT_EQ(f.stencilDepthFail, uint32_t(GL_INCR));
  EXPECT_EQ(f.stencilDepthPass, uint32_t(GL_REPLACE));
}

TEST_F(DsmRastDeferred, PixelKindsSetThePixelPathBits) {
  uint32_t &flags = priv->fragment.pixelPathFlags;
  // Starts with a stale store bit and nothing else, so the exact comparison below catches both a
  // missed clear and a wrongly set bit.
  flags = 0x400000;
  gl->pixelStore.pack.swapBytes = 1;
  vtCorvanDSM_applyPixelState(priv, gl.get(), 0);
  EXPECT_EQ(flags, 0x1000000u) << "unpack plain, pack swapped, store bit cleared";

  flags = 0x30000010;
  vtCorvanDSM_applyPixelState(priv, gl.get(), 1);
  EXPECT_EQ(flags, 0u) << "no transfer: transfer and map bits cleared";
  gl->pixelMode.pixelTransferActive = 0x4;
  gl->pixelMode.mapStencil = 1;
  vtCorvanDSM_applyPixelState(priv, gl.get(), 1);
  // 0x10 is the transfer bit and 0x10000000 marks the stencil map; the colour map uses 0x20000000
  // instead.
  EXPECT_EQ(flags, 0x10000010u);
  gl->pixelMode.pixelTransferActive = 0;
  gl->pixelMode.mapStencil = 0;
  gl->pixelMode.mapColor = 1;
  vtCorvanDSM_applyPixelState(priv, gl.get(), 2);
  EXPECT_EQ(flags, 0x20000010u) << "kind 2 alone keeps the transfer bit and sets it for a map";
  priv->dirtyGroups = 0x10;
  priv->pixelDirtyKinds = 1u << 4;
  // With swapping off on both sides, the pack bit 0x800000 joins the unpack bit 0x1000000. Neither
  // was set before this validation, so kind 4 covers the pixel store state as well.
  gl->pixelStore.pack.swapBytes = 0;
  vtCorvanDSM_validateDeferredState(priv);
  EXPECT_EQ(flags, 0x20000010u | 0x800000u | 0x1000000u);
  EXPECT_EQ(priv->pixelDirtyKinds, 0u);
}

TEST_F(DsmRastDeferred, WriteMaskShadowsFollowTheColourMode) {
  // Stored red, blue, green, alpha.
  const uint8_t masks[4] = {1, 0, 1, 1};
  std::memcpy(gl->colorBuffer.colorWritemask, masks, 4);
  gl->colorBuffer.indexWritemask = 0x0F;
  // With 24 index bits the mask 0x0F is partial, so RMMF_INDEX_MASK is set even in RGBA mode,
  // while the shadow still comes from the colour mask.
  gl->indexBits = 24;
  gl->alphaBits = 0;
  vtCorvanDSM_applyBufferSelectState(priv, gl.get(), DSM_KIND_BUFFER_SELECT_ALL);
  EXPECT_TRUE(priv->rmmf & RMMF_COLOR_MASK);
  EXPECT_TRUE(priv->rmmf & RMMF_INDEX_MASK);
  EXPECT_EQ(priv->fragment.colourWriteMask, 0xFFFF00u) << "red and green; no alpha planes";
  gl->alphaBits = 8;
  // Element 1 is blue, so all components are now writable; with alpha planes present the shadow
  // becomes all ones and the flag clears.
  gl->colorBuffer.colorWritemask[1] = 1;
  vtCorvanDSM_applyBufferSelectState(priv, gl.get(), 0);
  EXPECT_FALSE(priv->rmmf & RMMF_COLOR_MASK);
  EXPECT_EQ(priv->fragment.colourWriteMask, 0xFFFFFFFFu);

  // In colour-index mode the index mask is the shadow.
  priv->colourMode = DSM_COLOUR_INDEX;
  gl->indexBits = 8;
  gl->colorBuffer.indexWritemask = 0xFF;
  vtCorvanDSM_applyBufferSelectState(priv, gl.get(), DSM_KIND_BUFFER_SELECT_ALL);
  EXPECT_FALSE(priv->rmmf & RMMF_INDEX_MASK);
  EXPECT_EQ(priv->fragment.colourWriteMask, 0xFFu);
}

TEST_F(DsmRastDeferred, TheConstantColourFollowsTheVertexContent) {
  gl->current.currentColor[0] = 0.25f;
  gl->current.currentColor[3] = 0.75f;
  gl->current.currentIndex = 7;
  // Texture coordinates alone do not supply a colour, so the constant colour is still needed.
  priv->vdf = VDF_TEXTURE_PER_VERTEX;
  vtCorvanDSM_validateDeferredState(priv);
  EXPECT_TRUE(priv->rmmf & RMMF_COLOR_CONSTANT);
  EXPECT_EQ(priv->fragment.constantColour[0], 0.25f);
  EXPECT_EQ(priv->fragment.constantColour[3], 0.75f);
  EXPECT_EQ(priv->fragment.constantIndex, 0.0f) << "RGBA mode leaves the index";

  priv->vdf = VDF_RGBA_PER_VERTEX;
  // Changed to show that the shadow is not refreshed while vertices carry their own colour: it
  // stays at 0.25.
  gl->current.currentColor[0] = 1.0f;
  vtCorvanDSM_validateDeferredState(priv);
  EXPECT_FALSE(priv->rmmf & RMMF_COLOR_CONSTANT);
  EXPECT_EQ(priv->fragment.constantColour[0], 0.25f);

  // Colour-index mode without a per-vertex index takes the constant from currentIndex, converted
  // to float.
  priv->colourMode = DSM_COLOUR_INDEX;
  priv->vdf = 0;
  vtCorvanDSM_validateDeferredState(priv);
  EXPECT_EQ(priv->fragment.constantIndex, 7.0f);
}

} // namespace
} // namespace dsm_test

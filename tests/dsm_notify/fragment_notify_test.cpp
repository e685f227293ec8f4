// The fragment-state notification: each kind's registers and bits, its
// guards, the escapes of the scissor kinds, the occlusion test and the
// "all" kind of make-current.
#include "dsm_notify.h"
#include "dsm_notify/notify_world.h"

#include <functional>

namespace dsm_test {
namespace {

// Checks which registers, cached words and escapes result when one fragment-state kind is
// notified. A test edits the GL state or its enable bits and calls fragment(kind), which returns
// the register writes in order. Several kinds share a register, above all 0xE00404, where alpha
// test, blending, depth test, stencil test, dither and fog each own a bit. The driver therefore
// keeps the words in priv and changes only the bits of the kind at hand, so the expected value of
// a step can depend on the steps before it. Guards for colour mode and depth buffer decide whether
// a kind writes or only marks itself dirty.
class FragmentNotify : public NotifyWorld {};

// The function's low three bits go to bit 16 and up; below them is the reference times 255 with
// eight fraction bits. GL_GREATER with 0.5 gives 4 << 16 | 0x7F80, since 127.5 x 256 is 0x7F80, so
// the half step is not rounded away.
TEST_F(FragmentNotify, AlphaFunctionAndReference) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  struct Case {
    GLenum func;
    float reference;
    uint32_t alphaControl;
  };
  const Case cases[] = {
      {GL_ALWAYS, 1.0f, 0x7FF00},
      {GL_GREATER, 0.5f, 0x47F80},
      {GL_NEVER, 0.0f, 0x00000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reference);
    gl->colorBuffer.alphaTestFunc = c.func;
    gl->colorBuffer.alphaTestRef = c.reference;
    priv->fragmentDirtyKinds = priv->dirtyGroups = 0;
    EXPECT_EQ(fragment(0), (Writes{{0xD21128, c.alphaControl}}));
    EXPECT_EQ(priv->fragmentDirtyKinds, 0x1u);
    EXPECT_EQ(priv->dirtyGroups, 0x8u);
  }
}

// The test owns bit 0x10000 of the enable word and bit 1 of blendAlphaActive, whose bit 0 belongs
// to blending.
TEST_F(FragmentNotify, AlphaTestInRgbaModeOnly) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  enableFragment(OGL_ENABLE_ALPHA_TEST);
  EXPECT_EQ(fragment(1), (Writes{{0xE00404, 0x10000}}));
  EXPECT_EQ(priv->blendAlphaActive, 0x2u);
  EXPECT_EQ(di.flags & 0x800000, 0x800000u);
  enableFragment(OGL_ENABLE_ALPHA_TEST, false);
  EXPECT_EQ(fragment(1), (Writes{{0xE00404, 0}}));
  EXPECT_EQ(priv->blendAlphaActive, 0u);
}

// The kind is still marked in fragmentDirtyKinds, but neither the register nor the draw-state flag
// is touched.
TEST_F(FragmentNotify, AlphaTestWritesNothingInColourIndexMode) {
  start(indexFormat(8, 24));
  enableFragment(OGL_ENABLE_ALPHA_TEST);
  EXPECT_EQ(fragment(1), Writes{});
  EXPECT_EQ(di.flags & 0x800000, 0u);
  EXPECT_EQ(priv->fragmentDirtyKinds, 0x2u);
}

// The source code is in bits 4-7 and the destination code in bits 0-3, with 0x200 set beside them.
// GL_SRC_ALPHA is 4 and GL_ONE_MINUS_SRC_ALPHA 5, which gives 0x245.
TEST_F(FragmentNotify, BlendFactorCodes) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  enableFragment(OGL_ENABLE_BLEND);
  struct Case {
    // The word before the call. It matters in the last two rows, where a factor without a code
    // leaves its old field in place.
    uint32_t before;
    GLenum source, destination;
    uint32_t blendControl;
  };
  const Case cases[] = {
      {0x000, GL_ONE_MINUS_DST_ALPHA, GL_ZERO, 0x270},
      {0x000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0x245},
      {0x000, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_DST_ALPHA, 0x2A7},
      {0x000, GL_DST_COLOR, GL_SRC_COLOR, 0x282},
      {0x005, GL_ONE, GL_SRC_ALPHA_SATURATE, 0x215}, // no destination code: bits 0-3 stay
      {0x07F, GL_SRC_COLOR, GL_DST_COLOR, 0x27F},    // neither has a code on its side
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.blendControl);
    priv->blendControl = c.before;
    // Both are cleared in each row, so the checks below show that this notification set them.
    priv->blendAlphaActive = 0;
    di.flags = 0;
    gl->colorBuffer.blendSrc = c.source;
    gl->colorBuffer.blendDst = c.destination;
    EXPECT_EQ(fragment(2), (Writes{{0xD21110, c.blendControl}, {0xE00404, 0x40}}));
    EXPECT_EQ(priv->blendAlphaActive, 0x1u);
    EXPECT_EQ(di.flags & 0x800000, 0x800000u);
  }
  // Blending off keeps the factors and clears the enables.
  enableFragment(OGL_ENABLE_BLEND, false);
  // 0x27F is what the last row left behind. Only bit 0x40 of the enable word goes, so turning
  // blending back on finds its factors in place.
  EXPECT_EQ(fragment(3), (Writes{{0xD21110, 0x27F}, {0xE00404, 0}}));
  EXPECT_EQ(priv->blendAlphaActive, 0u);
}

// Logic ops, one context per row.
struct LogicOpCase {
  const char *name;
  bool rgba;
  uint32_t enables;
  GLenum logicOp;
  // With a logic op these bits hold the low four bits of the GL constant, so GL_XOR (0x1506) gives
  // 6, and the blend factors and 0x200 are gone.
  uint32_t blendControl; // bits 0-10
  bool fragmentBit;      // 0x40
  bool drawStateFlag;    // DiPublicContext 0x800000
};
// The test framework finds this by argument lookup and prints the row's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const LogicOpCase &c, std::ostream *out) { *out << c.name; }

class LogicOps : public NotifyWorld, public ::testing::WithParamInterface<LogicOpCase> {};

TEST_P(LogicOps, BlendControlAndEnables) {
  const LogicOpCase &c = GetParam();
  start(c.rgba ? rgbaFormat(8, 8, 8, 0, 24) : indexFormat(8, 24));
  // Seeded with blend factors and a set enable bit, so that a row which should replace the factors
  // or clear the bit has something to change.
  priv->blendControl = 0x2A7;
  priv->fragmentControl = 0x40;
  gl->colorBuffer.logicOpMode = c.logicOp;
  enableFragment(c.enables);
  const Writes writes = fragment(4);
  // The writes are compared with the cached words after the call, which proves that register and
  // cache agree. The lines below then check the words themselves.
  EXPECT_EQ(writes, (Writes{{0xD21110, priv->blendControl}, {0xE00404, priv->fragmentControl}}));
  EXPECT_EQ(priv->blendControl & 0x7FF, c.blendControl);
  EXPECT_EQ((priv->fragmentControl & 0x40) != 0, c.fragmentBit);
  EXPECT_EQ((di.flags & 0x800000) != 0, c.drawStateFlag);
}

// An index context with no logic op falls back to copy, code 3, with the enable bit off, and it
// ignores the colour logic op. In RGBA mode a colour logic op wins over blending. With neither
// enabled the old factors stay and the draw-state flag is raised. The lambda turns the row names
// into test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, LogicOps,
    ::testing::Values(
        LogicOpCase{"IndexDefaultIsCopy", false, 0, GL_XOR, 0x003, false, false},
        LogicOpCase{"IndexLogicOp", false, OGL_ENABLE_INDEX_LOGIC_OP, GL_XOR, 0x006, true, false},
        LogicOpCase{"IndexIgnoresColourLogicOp", false, OGL_ENABLE_COLOR_LOGIC_OP, GL_AND, 0x003, false, false},
        LogicOpCase{"ColourLogicOp", true, OGL_ENABLE_COLOR_LOGIC_OP, GL_AND, 0x001, true, false},
        LogicOpCase{"ColourLogicOpBeatsBlend", true, OGL_ENABLE_COLOR_LOGIC_OP | OGL_ENABLE_BLEND, GL_INVERT, 0x00A,
                    true, false},
        LogicOpCase{"NeitherLeavesTheFactors", true, 0, GL_AND, 0x2A7, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Fog blocks, one context per row.
struct FogCase {
  const char *name;
  GLenum mode;
  float density, start, end;
  // A to E go to five consecutive registers from 0xC80E18 on.
  uint32_t block[5]; // A, B, C, D, E as bits
  uint32_t modeBits; // bits 28-30 of 0xCB0010
  uint32_t fogControlBits;
};
void PrintTo(const FogCase &c, std::ostream *out) { *out << c.name; }

class FogBlocks : public NotifyWorld, public ::testing::WithParamInterface<FogCase> {};

// The order is fixed: the block, the mode, the enable bit, then the fog control. 0x10 in 0xCB0010
// and 0x10000 in 0xE00408 are not fog bits and must survive.
TEST_P(FogBlocks, BlockModeAndControlWords) {
  const FogCase &c = GetParam();
  start(rgbaFormat(8, 8, 8, 0, 24));
  enable(OGL_ENABLE_WORD_TRANSFORM, OGL_ENABLE_FOG);
  gl->fog.fogMode = c.mode;
  gl->fog.fogDensity = c.density;
  gl->fog.fogStart = c.start;
  gl->fog.fogEnd = c.end;
  const Writes expected = {
      {0xC80E18, c.block[0]}, {0xC80E1C, c.block[1]}, {0xC80E20, c.block[2]}, {0xC80E24, c.block[3]},
      {0xC80E28, c.block[4]}, {0xCB0010, 0x10 | c.modeBits << 28}, {0xE00404, 0x400000},
      {0xE00408, 0x10000 | c.fogControlBits},
  };
  EXPECT_EQ(fragment(14), expected);
  // GL_FOG off clears the mode and the enable and sends no block.
  enable(OGL_ENABLE_WORD_TRANSFORM, OGL_ENABLE_FOG, false);
  // Neither the block nor the fog control is sent again; clearing bits 28-30 and 0x400000 is
  // enough.
  EXPECT_EQ(fragment(15), (Writes{{0xCB0010, 0x10}, {0xE00404, 0}}));
}

const uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000, kTwo = 0x40000000;
// In the linear rows C and D are the smaller and larger of start and end, and E is 1 / (start -
// end), or 0 when both are equal, which avoids a division by zero. In the exponential rows with a
// density, B is D x E: 88.5 x 2.885 is about 255.36 for GL_EXP with density 2. There E is density
// / ln 2, and for GL_EXP2 with density 1 the square root of 1 / ln 2. Density 0 sets D and E to 0
// and keeps B.
INSTANTIATE_TEST_SUITE_P(
    Table, FogBlocks,
    ::testing::Values(
        FogCase{"LinearForward", GL_LINEAR, 1, 0, 1, {kOne, 0, 0, kOne, kMinusOne}, 0x1, 0x10},
        FogCase{"LinearReversed", GL_LINEAR, 1, 1, 0, {0, kOne, 0, kOne, kOne}, 0x1, 0x10},
        FogCase{"LinearEmptyRange", GL_LINEAR, 1, 2, 2, {0, 0, kTwo, kTwo, 0}, 0x1, 0x10},
        FogCase{"ExpDensityZero", GL_EXP, 0, 0, 1, {0, 0x437F5B66, 0, 0, 0}, 0x2, 0x20},
        FogCase{"ExpDensityTwo", GL_EXP, 2, 0, 1, {0, 0x437F5B66, 0, 0x42B10000 /* 88.5 */, 0x4038AA3B}, 0x2, 0x20},
        FogCase{"Exp2DensityOne", GL_EXP2, 1, 0, 1, {0, 0x417FADA6, 0, 0x4154DDBC, 0x3F99BE61}, 0x4, 0x30},
        FogCase{"Exp2DensityZero", GL_EXP2, 0, 0, 1, {0, 0x417FADA6, 0, 0, 0}, 0x4, 0x30}),
    [](const auto &info) { return std::string(info.param.name); });

// The old mode must be cleared before the new one goes in. Merely ORing would leave 0x30 in the
// fog control and 4 | 1 = 5 in the mode bits.
TEST_F(FragmentNotify, FogModeSwitchReplacesTheControlBits) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  enable(OGL_ENABLE_WORD_TRANSFORM, OGL_ENABLE_FOG);
  gl->fog.fogMode = GL_EXP2;
  fragment(14);
  EXPECT_EQ(priv->fogControl & 0x30, 0x30u);
  gl->fog.fogMode = GL_LINEAR;
  gl->fog.fogEnd = 1;
  fragment(14);
  EXPECT_EQ(priv->fogControl & 0x30, 0x10u);
  EXPECT_EQ(priv->pipelineControl >> 28 & 7, 1u);
}

// The fog block depends on RGBA mode, but the colour register is written in either mode. The fog
// kind still leaves its dirty mark.
TEST_F(FragmentNotify, FogWritesNothingInColourIndexModeButFogColourDoes) {
  start(indexFormat(8, 24));
  enable(OGL_ENABLE_WORD_TRANSFORM, OGL_ENABLE_FOG);
  gl->fog.fogMode = GL_LINEAR;
  EXPECT_EQ(fragment(14), Writes{});
  EXPECT_EQ(priv->fragmentDirtyKinds, 1u << 14);
  gl->fog.fogColor[0] = 1.0f;
  gl->fog.fogColor[1] = 0.5f;
  EXPECT_EQ(fragment(12), (Writes{{0xD21134, 0x00FF8000}}));
}

TEST_F(FragmentNotify, FogColourRoundsEachChannel) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  struct Case {
    float r, g, b;
    uint32_t word;
  };
  const Case cases[] = {{1.0f, 0.5f, 0.0f, 0x00FF8000}, {0.2f, 1.0f, 1.0f, 0x0033FFFF}, {0, 0, 0.002f, 0x00000001}};
  for (const Case &c : cases) {
    gl->fog.fogColor[0] = c.r;
    gl->fog.fogColor[1] = c.g;
    gl->fog.fogColor[2] = c.b;
    EXPECT_EQ(fragment(12), (Writes{{0xD21134, c.word}}));
  }
}

// In RGBA mode only bit 0x4 of the enable word follows the setting. The primitive word is sent
// both times with the same value.
TEST_F(FragmentNotify, DitherBitsByColourMode) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  enableFragment(OGL_ENABLE_DITHER);
  EXPECT_EQ(fragment(11), (Writes{{0xE0040C, 0x300006}, {0xE00404, 0x4}}));
  enableFragment(OGL_ENABLE_DITHER, false);
  EXPECT_EQ(fragment(11), (Writes{{0xE0040C, 0x300006}, {0xE00404, 0}}));
}

// Here the primitive word changes too: bit 0x10000000 stands for dither on and 0x40000000 for off,
// and setting one must clear the other.
TEST_F(FragmentNotify, DitherInColourIndexModeSwapsThePrimitiveBits) {
  start(indexFormat(8, 24));
  enableFragment(OGL_ENABLE_DITHER);
  EXPECT_EQ(fragment(11), (Writes{{0xE0040C, 0x10300006}, {0xE00404, 0x4}}));
  enableFragment(OGL_ENABLE_DITHER, false);
  EXPECT_EQ(fragment(11), (Writes{{0xE0040C, 0x40300006}, {0xE00404, 0}}));
}

// Depth and stencil registers with the accelerator and both buffers, as a
// sequence of changes.
TEST_F(FragmentNotify, DepthAndStencilRegisters) {
  start(rgbaFormat(8, 8, 8, 0, 24, 4));
  struct Step {
    const char *what;
    // Run inside the loop just before its kind is sent, so building the table changes no state.
    std::function<void()> change;
    uint32_t kind;
    Writes writes;
  };
  OglStencilBufferAttrib &st = gl->stencil;
  const Step steps[] = {
      {"depth function", [&] { gl->depth.depthFunc = GL_LEQUAL; }, 7, {{0xD21120, 0x30000000}}},
      {"depth mask", [&] { gl->depth.depthWritemask = 1; }, 9, {{0xD21120, 0x30100000}}},
      {"stencil write mask", [&] { st.stencilWritemask = 0x1F3; }, 10, {{0xD21120, 0x301000F3}}},
      {"depth test", [&] { enableFragment(OGL_ENABLE_DEPTH_TEST); }, 8, {{0xE00404, 0x200}}},
      {"stencil function", [&] { st.stencilFunc = GL_EQUAL, st.stencilValueMask = 0x1FF, st.stencilRef = 0x105; },
       16, {{0xD21124, 0x0002FF05}}},
      {"stencil operations",
       [&] { st.stencilFail = GL_KEEP, st.stencilPassDepthFail = GL_INCR, st.stencilPassDepthPass = GL_REPLACE; }, 17,
       {{0xD21124, 0x1322FF05}}},
      {"an operation without a code keeps its field",
       [&] { st.stencilFail = 0x8507 /* GL_INCR_WRAP */, st.stencilPassDepthPass = GL_INVERT; }, 17,
       {{0xD21124, 0x1352FF05}}},
      {"stencil test", [&] { enableFragment(OGL_ENABLE_STENCIL_TEST); }, 18, {{0xE00404, 0x600}}},
      {"depth writes off", [&] { gl->depth.depthWritemask = 0; }, 9, {{0xD21120, 0x300000F3}}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(fragment(s.kind), s.writes);
  }
}

// Depth state is withheld, yet the kinds still mark themselves. Kind 10 has to write all the same,
// as the stencil write mask shares its register with the depth function.
TEST_F(FragmentNotify, WithoutDepthBufferDepthKindsOnlyMark) {
  start(rgbaFormat(8, 8, 8, 0, 0, 4));
  enableFragment(OGL_ENABLE_DEPTH_TEST);
  gl->depth.depthFunc = GL_LESS;
  for (uint32_t kind : {7u, 8u, 9u}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(fragment(kind), Writes{});
    EXPECT_TRUE(priv->fragmentDirtyKinds & 1u << kind);
  }
  // The cached word stays clean as well, so the write of kind 10 below cannot carry a depth
  // function along.
  EXPECT_EQ(priv->depthControl, 0u);
  // The stencil buffer is there: its kinds write.
  EXPECT_EQ(addressesOf(fragment(10)), std::vector<uint32_t>{0xD21120});
}

// Pipeline mode's primitives reach the board's pixel engine too, so the
// depth kinds still load the depth state there; the stencil kinds only mark.
// Pipeline mode's primitives reach the board's pixel engine too, so the
// depth and stencil state is loaded without the geometry accelerator.
TEST_F(FragmentNotify, WithoutGeometryAcceleratorDepthAndStencilKindsStillWrite) {
  // Set before start() so that the context is created without acceleration.
  setEnv(OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION, "1");
  start(rgbaFormat(8, 8, 8, 0, 24, 4));
  enableFragment(OGL_ENABLE_DEPTH_TEST | OGL_ENABLE_STENCIL_TEST);
  gl->depth.depthFunc = GL_LEQUAL;
  gl->depth.depthWritemask = 1;
  gl->stencil.stencilFunc = GL_ALWAYS;
  gl->stencil.stencilValueMask = 0xF;
  gl->stencil.stencilRef = 1;
  gl->stencil.stencilWritemask = 0xF;
  gl->stencil.stencilFail = GL_KEEP;
  gl->stencil.stencilPassDepthFail = GL_KEEP;
  gl->stencil.stencilPassDepthPass = GL_REPLACE;
  EXPECT_EQ(fragment(7), (Writes{{0xD21120, 0x30000000}}));
  EXPECT_EQ(fragment(9), (Writes{{0xD21120, 0x30100000}}));
  EXPECT_EQ(fragment(8), (Writes{{0xE00404, 0x200}}));
  EXPECT_EQ(fragment(10), (Writes{{0xD21120, 0x3010000F}}));
  EXPECT_EQ(fragment(16), (Writes{{0xD21124, 0x00070F01}}));
  EXPECT_EQ(fragment(17), (Writes{{0xD21124, 0x11270F01}}));
  EXPECT_EQ(fragment(18), (Writes{{0xE00404, 0x600}}));
  // Writing does not replace marking: the stencil kinds leave their dirty bits here too.
  for (uint32_t kind : {10u, 16u, 17u, 18u}) EXPECT_TRUE(priv->fragmentDirtyKinds & 1u << kind) << kind;
}

// Scissor state goes to the kernel and not to registers, so the list of writes is empty and each
// notification makes exactly one escape.
TEST_F(FragmentNotify, ScissorKindsAreEscapes) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  gl->scissor.scissorBox[0] = 10;
  gl->scissor.scissorBox[1] = 20;
  gl->scissor.scissorBox[2] = 300;
  gl->scissor.scissorBox[3] = 200;
  EXPECT_EQ(fragment(19), Writes{});
  auto boxes = k().of(OGLCMD_SET_SCISSOR_BOX);
  ASSERT_EQ(boxes.size(), 1u);
  const auto box = recordOf<OglCmdScissorBox>(boxes[0]);
  EXPECT_EQ(box.header.subCommand, 9u);
  EXPECT_EQ((std::vector<int32_t>{box.x, box.y, box.width, box.height}), (std::vector<int32_t>{10, 20, 300, 200}));
  EXPECT_EQ(box.header.contextHandle, priv->kernelContext);

  // Disabling must send an escape as well, with enable 0, or the kernel would go on clipping to
  // the old box.
  for (bool on : {true, false}) {
    enable(OGL_ENABLE_WORD_MAPS, OGL_ENABLE_SCISSOR_TEST, on);
    EXPECT_EQ(fragment(20), Writes{});
    auto enables = k().of(OGLCMD_SET_SCISSOR_ENABLE);
    ASSERT_EQ(enables.size(), 1u);
    const auto record = recordOf<OglCmdScissorEnable>(enables[0]);
    EXPECT_EQ(record.header.subCommand, 8u);
    EXPECT_EQ(record.enable, on ? 1u : 0u);
  }
}

// Enabling the test starts a count with two register writes and asks the kernel nothing. Disabling
// does the reverse: one query and no writes.
TEST_F(FragmentNotify, OcclusionTestStartsACountAndFetchesTheResultWhenDisabled) {
  start(rgbaFormat(8, 8, 8, 0, 24));
  enableFragment(OGL_ENABLE_OCCLUSION_TEST);
  EXPECT_EQ(fragment(22), (Writes{{0xD22000, 0xFF}, {0xD2201C, 0}}));
  EXPECT_TRUE(k().of(OGLCMD_QUERY_OCCLUSION).empty());

  // Disabling fetches the answer; it stays until read.
  enableFragment(OGL_ENABLE_OCCLUSION_TEST, false);
  k().occlusion = 1;
  EXPECT_EQ(fragment(22), Writes{});
  EXPECT_EQ(k().of(OGLCMD_QUERY_OCCLUSION).size(), 1u);
  EXPECT_EQ(priv->occlusionResult & 1, 1u);
  // A later refresh that saw nothing does not lose it.
  k().occlusion = 0;
  // The test is still disabled, so this queries again and gets 0. The result has to be
  // accumulated, as a plain store would wipe out the earlier 1.
  fragment(22);
  // Neither 0 nor 1, so a call that fails to store its result is noticed.
  uint8_t result = 0xEE;
  dsm.getOcclusionResult(&result);
  EXPECT_EQ(result, 1);
  dsm.getOcclusionResult(&result);
  EXPECT_EQ(result, 0) << "reading clears the result";
}

TEST_F(FragmentNotify, AllKindRunsEachHandlerOnceInOrder) {
  start(rgbaFormat(8, 8, 8, 0, 24, 4));
  // Blending, occlusion test, fog and scissor are on so that their handlers take the enabled path.
  // With fog off no block would be sent, and with the occlusion test off a query escape would
  // replace its two writes.
  enableFragment(OGL_ENABLE_BLEND | OGL_ENABLE_OCCLUSION_TEST);
  enable(OGL_ENABLE_WORD_TRANSFORM, OGL_ENABLE_FOG);
  enable(OGL_ENABLE_WORD_MAPS, OGL_ENABLE_SCISSOR_TEST);
  gl->fog.fogMode = GL_LINEAR;
  gl->fog.fogEnd = 1;
  priv->fragmentDirtyKinds = 0;
  const Writes writes = fragment(23);
  // Only addresses are compared, since the values have their own tests. The enable word 0xE00404
  // comes up once for each handler that owns a bit in it. The factor, blend and logic op kinds
  // share one handler, so their pair must appear a single time.
  const std::vector<uint32_t> expected = {
      0xD21128,                                                  // alpha function
      0xE00404,                                                  // alpha test
      0xD21110, 0xE00404,                                        // blend and logic op, once
      0xD21120, 0xE00404, 0xD21120, 0xD21120,                    // depth function, test, mask; stencil mask
      0xE0040C, 0xE00404,                                        // dither
      0xD21134,                                                  // fog colour
      0xC80E18, 0xC80E1C, 0xC80E20, 0xC80E24, 0xC80E28, 0xCB0010, 0xE00404, 0xE00408, // fog
      0xD21124, 0xD21124, 0xE00404,                              // stencil function, operations, test
      0xD22000, 0xD2201C,                                        // occlusion test
  };
  EXPECT_EQ(addressesOf(writes), expected);
  std::vector<uint32_t> escapes;
  for (uint32_t sub : k().subCommands())
    if (sub != OGLCMD_SUBMIT_COMMANDS) escapes.push_back(sub);
  // Box first, then enable. No occlusion query may appear, because the test is enabled.
  EXPECT_EQ(escapes, (std::vector<uint32_t>{OGLCMD_SET_SCISSOR_BOX, OGLCMD_SET_SCISSOR_ENABLE}));
  // Just the bit of kind 23: the handlers it runs do not add their own marks.
  EXPECT_EQ(priv->fragmentDirtyKinds, 1u << 23);
  EXPECT_EQ(priv->dirtyGroups & 0x8, 0x8u);
}

} // namespace
} // namespace dsm_test

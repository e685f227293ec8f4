// The fragment-state notification: alpha test, blending and logic op,
// depth, stencil, dither, fog, scissor and the occlusion test.
#include "dsm_notify.h"

#include "dsm_kernel_channel.h"


namespace {

// fragmentControl (STREAM_PIXEL_ENABLE) bits.
enum : uint32_t {
  // The enable bits share one word, fragmentControl. Each handler changes its own bit there and
  // then sends the whole word, so the copy in the context must stay in step with the register.
  FC_DITHER = BOARD_STREAM_PIXEL_ENABLE_DITHER_MASK,
  FC_BLEND_OR_LOGIC_OP = BOARD_STREAM_PIXEL_ENABLE_BLEND_OR_LOGIC_MASK,
  FC_DEPTH_TEST = BOARD_STREAM_PIXEL_ENABLE_DEPTH_TEST_MASK,
  FC_STENCIL_TEST = BOARD_STREAM_PIXEL_ENABLE_STENCIL_TEST_MASK,
  FC_ALPHA_TEST = BOARD_STREAM_PIXEL_ENABLE_ALPHA_TEST_MASK,
  FC_FOG = BOARD_STREAM_PIXEL_ENABLE_FOG_MASK,
};

// blendAlphaActive bits.
enum : uint32_t { BA_BLEND = 0x1, BA_ALPHA_TEST = 0x2 };

// The mode field lies in pipelineControl, while the two control bits lie in fogControl. Linear fog
// sets only 0x10, GL_EXP only 0x20, and GL_EXP2 both.
enum : uint32_t { FOG_MODE_MASK = 0x70000000, FOG_CONTROL_LINEAR = 0x10, FOG_CONTROL_EXP = 0x20 };

bool rgba(const DsmPrivateContext *c) { return c->colourMode != DSM_COLOUR_INDEX; }
// Covers only the fragment enable word. Fog and scissor enables sit in other words, so their
// handlers read enableWords directly.
bool fragmentEnabled(const OglContext *gl, uint32_t bit) {
  return (gl->enableWords[OGL_ENABLE_WORD_FRAGMENT] & bit) != 0;
}
// The depth and stencil tests run in the board's pixel engine with or
// without the geometry accelerator: pipeline mode's primitives reach the
// same pixel engine, so their state is loaded whenever there is a depth or
// stencil buffer.
bool acceleratedDepth(const DsmPrivateContext *c) { return c->depthBits != 0; }
// Without a stencil buffer the stencil handlers return before changing a control word or sending a
// packet, though the kind has already been marked dirty.
bool acceleratedStencil(const DsmPrivateContext *c) { return c->stencilBits != 0; }

// The comparison code: the low 3 bits of GL_NEVER .. GL_ALWAYS.
uint32_t functionCode(uint32_t func) { return func & 7; }

struct Code {
  uint32_t gl, code;
};
// Factors found in both tables carry the same code, such as 0x4 for GL_SRC_ALPHA. The tables stay
// separate because GL_DST_COLOR appears only as a source and GL_SRC_COLOR only as a destination.
constexpr Code kSourceFactors[] = {
    {GL_ZERO, 0x0},          {GL_ONE, 0x1},       {GL_SRC_ALPHA, 0x4},           {GL_ONE_MINUS_SRC_ALPHA, 0x5},
    {GL_DST_ALPHA, 0x6},     {GL_ONE_MINUS_DST_ALPHA, 0x7}, {GL_DST_COLOR, 0x8}, {GL_ONE_MINUS_DST_COLOR, 0x9},
    {GL_SRC_ALPHA_SATURATE, 0xA},
};
constexpr Code kDestinationFactors[] = {
    {GL_ZERO, 0x0},      {GL_ONE, 0x1},           {GL_SRC_COLOR, 0x2},    {GL_ONE_MINUS_SRC_COLOR, 0x3},
    {GL_SRC_ALPHA, 0x4}, {GL_ONE_MINUS_SRC_ALPHA, 0x5}, {GL_DST_ALPHA, 0x6}, {GL_ONE_MINUS_DST_ALPHA, 0x7},
};
// These codes do not follow from the GL values, hence a table instead of a mask. GL_ZERO, whose
// value is 0, is an ordinary row and not an end marker.
constexpr Code kStencilOperations[] = {
    {GL_ZERO, 0}, {GL_KEEP, 1}, {GL_REPLACE, 2}, {GL_INCR, 3}, {GL_DECR, 4}, {GL_INVERT, 5},
};

// word with the field at shift set to value's code; a value without a code
// leaves the field as it is.
template <size_t N>
uint32_t withCode(uint32_t word, const Code (&codes)[N], uint32_t value, uint32_t mask, uint32_t shift) {
  // With word 0x200, GL_ONE looked up in the source table with mask 0xF0 and shift 4 gives 0x210.
  for (const Code &row : codes)
    if (row.gl == value) return dsmSetField(word, mask, shift, row.code);
  return word;
}

void alphaFunction(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  const OglColorBufferAttrib &colour = s.gl->colorBuffer;
  // The reference is truncated, not rounded: 0.5 becomes 32640 (0x7F80) and 1.0 becomes 65280
  // (0xFF00), which still fits the 16-bit field.
  const uint32_t reference =
      uint32_t(dsmTruncate(colour.alphaTestRef * kDsmAlphaReferenceSteps)) & DSM_ALPHA_REFERENCE_MASK;
  c->alphaControl = dsmSetField(c->alphaControl, DSM_ALPHA_FUNCTION_MASK, DSM_ALPHA_FUNCTION_SHIFT,
                                functionCode(colour.alphaTestFunc));
  c->alphaControl = dsmSetField(c->alphaControl, DSM_ALPHA_REFERENCE_MASK, 0, reference);
  dsmWriteRegisters(c, {{BOARD_REG_ALPHA_CONTROL, c->alphaControl}});
}

// Applies to RGBA contexts only. The result is kept twice: in fragmentControl for the board, and
// in blendAlphaActive, which also records whether blending is on.
void alphaTest(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!rgba(c)) return;
  s.di->flags |= DSM_FLAG_BLEND_ALPHA_CHANGED;
  const bool on = fragmentEnabled(s.gl, OGL_ENABLE_ALPHA_TEST);
  c->fragmentControl = dsmSetBits(c->fragmentControl, FC_ALPHA_TEST, on);
  c->blendAlphaActive = dsmSetBits(c->blendAlphaActive, BA_ALPHA_TEST, on);
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
}

// blendControl for a logic op (code 3, copy, when none is enabled).
void useLogicOp(DsmPrivateContext *c, bool enabled, uint32_t logicOp) {
  // Clears bits 4 to 10, which hold the source factor and the value 2 that blending sets, so that
  // no blend setting survives beside the logic op.
  c->blendControl = dsmSetField(c->blendControl, 0x7F0, 4, 0);
  // The low four bits of the GL logic op are its code: GL_XOR (0x1506) gives 6, and GL_COPY
  // (0x1503) gives the 3 used when disabled.
  c->blendControl = dsmSetField(c->blendControl, 0xF, 0, enabled ? logicOp & 0xF : 3);
  c->fragmentControl = dsmSetBits(c->fragmentControl, FC_BLEND_OR_LOGIC_OP, enabled);
}

// Rebuilds the whole setting from the GL state, which is why kinds 2 to 6 can share it. In RGBA
// mode an enabled colour logic op takes precedence over blending, as OpenGL requires; index mode
// has no blending at all.
void blendAndLogicOp(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  const OglColorBufferAttrib &colour = s.gl->colorBuffer;
  if (!rgba(c)) {
    useLogicOp(c, fragmentEnabled(s.gl, OGL_ENABLE_INDEX_LOGIC_OP), colour.logicOpMode);
  } else if (fragmentEnabled(s.gl, OGL_ENABLE_COLOR_LOGIC_OP)) {
    useLogicOp(c, true, colour.logicOpMode);
  } else {
    s.di->flags |= DSM_FLAG_BLEND_ALPHA_CHANGED;
    if (fragmentEnabled(s.gl, OGL_ENABLE_BLEND)) {
      c->fragmentControl |= FC_BLEND_OR_LOGIC_OP;
      c->blendAlphaActive |= BA_BLEND;
      // GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA makes the low eleven bits 0x245: 2 in bits 8 to
      // 10, source code 4, destination code 5.
      c->blendControl = dsmSetField(c->blendControl, 0x700, 8, 2);
      c->blendControl = withCode(c->blendControl, kSourceFactors, colour.blendSrc, 0xF0, 4);
      c->blendControl = withCode(c->blendControl, kDestinationFactors, colour.blendDst, 0xF, 0);
    } else {
      // The factor fields keep their old contents, since enabling blending again rewrites them
      // from the GL state.
      c->fragmentControl &= ~FC_BLEND_OR_LOGIC_OP;
      c->blendAlphaActive &= ~BA_BLEND;
    }
  }
  dsmWriteRegisters(c, {{BOARD_REG_BLEND_CONTROL, c->blendControl},
                         {BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
}

// depthControl is shared: the function takes bits 28 to 30, the depth write mask bit 20, and the
// stencil write mask the low byte. Each handler must replace only its own field before sending the
// word. GL_LEQUAL (0x203) gives code 3, so the field becomes 0x30000000.
void depthFunction(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!acceleratedDepth(c)) return;
  c->depthControl = dsmSetField(c->depthControl, 0x70000000, 28, functionCode(s.gl->depth.depthFunc));
  dsmWriteRegisters(c, {{BOARD_REG_DEPTH_STENCIL_CONTROL, c->depthControl}});
}

void depthTest(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!acceleratedDepth(c)) return;
  c->fragmentControl = dsmSetBits(c->fragmentControl, FC_DEPTH_TEST, fragmentEnabled(s.gl, OGL_ENABLE_DEPTH_TEST));
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
}

void depthMask(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!acceleratedDepth(c)) return;
  c->depthControl = dsmSetBits(c->depthControl, 0x100000, s.gl->depth.depthWritemask != 0);
  dsmWriteRegisters(c, {{BOARD_REG_DEPTH_STENCIL_CONTROL, c->depthControl}});
}

// vtCorvanDSM_clear refreshes this same byte in the context before clearing, but only here is it
// also sent to the register.
void stencilWriteMask(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!acceleratedStencil(c)) return;
  c->depthControl = dsmSetField(c->depthControl, 0xFF, 0, s.gl->stencil.stencilWritemask & 0xFF);
  dsmWriteRegisters(c, {{BOARD_REG_DEPTH_STENCIL_CONTROL, c->depthControl}});
}

void dither(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  const bool on = fragmentEnabled(s.gl, OGL_ENABLE_DITHER);
  // In index mode the dither choice also sets one of two opposite bits in primitiveControl. RGBA
  // mode leaves them alone, yet the word is sent in both modes.
  if (!rgba(c)) {
    c->primitiveControl = dsmSetBits(c->primitiveControl, 0x40000000, !on);
    c->primitiveControl = dsmSetBits(c->primitiveControl, 0x10000000, on);
  }
  c->fragmentControl = dsmSetBits(c->fragmentControl, FC_DITHER, on);
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl},
                         {BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
}

void fogColour(const DsmNotifyScope &s) {
  const float *colour = s.gl->fog.fogColor;
  uint32_t word = 0;
  // Channels are rounded to the nearest of 255 steps and packed with red highest: {1.0, 0.5, 0.0}
  // becomes 0xFF8000. Fog alpha is not sent.
  for (int i = 0; i < 3; ++i) word |= (uint32_t(dsmTruncate(colour[i] * 255.0f + 0.5f)) & 0xFF) << (16 - 8 * i);
  dsmWriteRegisters(s.c, {{BOARD_REG_FOG_COLOUR, word}});
}

// The fog parameter block {A, B, C, D, E} of an exponential mode: B and the
// density factor of E are the mode's constants, D = numerator / density.
struct ExpFog {
  uint32_t bBits, eFactorBits, dNumeratorBits;
};
constexpr ExpFog kExp = {0x437F5B66, 0x3FB8AA3B, 0x43310000};  // 255.357025, 1.4426950, 177.0
constexpr ExpFog kExp2 = {0x417FADA6, 0x3F99BE61, 0x4154DDBC}; // 15.979894, 1.2011224, 13.304134

// For GL_EXP with density 0.5, E is about 0.7213 and D is 177 / 0.5 = 354; A and C stay 0.
void expBlock(const ExpFog &mode, float density, float block[5]) {
  block[0] = 0.0f;
  block[1] = dsmFromBits(mode.bBits);
  block[2] = 0.0f;
  block[4] = density * dsmFromBits(mode.eFactorBits);
  // E is filled before D because it serves as the test for zero density, which would otherwise
  // divide by zero.
  block[3] = block[4] == 0.0f ? 0.0f : dsmFromBits(mode.dNumeratorBits) / density;
}

// C and D always receive the smaller and the larger distance, and A and B tell which way the fog
// runs. Start 10 and end 60 give {1, 0, 10, 60, -0.02}; start 60 and end 10 give {0, 1, 10, 60,
// 0.02}. Equal distances set A, B and E to 0, avoiding the division.
void linearBlock(float start, float end, float block[5]) {
  block[4] = end == start ? 0.0f : -1.0f / (end - start);
  if (end >= start) {
    block[0] = end == start ? 0.0f : 1.0f;
    block[1] = 0.0f;
    block[2] = start;
    block[3] = end;
  } else {
    block[0] = 0.0f;
    block[1] = 1.0f;
    block[2] = end;
    block[3] = start;
  }
}

// Clears the mode field as well as the enable bit, so both registers agree that fog is off. The
// parameter block and fogControl are left alone, as enabling fog rewrites them.
void fogOff(DsmPrivateContext *c) {
  c->pipelineControl &= ~FOG_MODE_MASK;
  c->fragmentControl &= ~FC_FOG;
  dsmWriteRegisters(c, {{BOARD_REG_PIPELINE_CONTROL, c->pipelineControl},
                         {BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
}

void fog(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!rgba(c)) return;
  const OglFogAttrib &f = s.gl->fog;
  // The enable is tested before the mode is read, so parameter changes made while fog is off only
  // repeat the off state; turning fog on later loads the current values.
  if (!(s.gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_FOG)) return fogOff(c);
  float block[5];
  uint32_t modeBits;
  switch (f.fogMode) {
  case GL_EXP:
    modeBits = 0x2;
    c->fogControl = (c->fogControl | FOG_CONTROL_EXP) & ~FOG_CONTROL_LINEAR;
    expBlock(kExp, f.fogDensity, block);
    break;
  case GL_EXP2:
    modeBits = 0x4;
    c->fogControl |= FOG_CONTROL_EXP | FOG_CONTROL_LINEAR;
    expBlock(kExp2, f.fogDensity, block);
    break;
  case GL_LINEAR:
    modeBits = 0x1;
    c->fogControl = (c->fogControl | FOG_CONTROL_LINEAR) & ~FOG_CONTROL_EXP;
    linearBlock(f.fogStart, f.fogEnd, block);
    break;
  default:
    return fogOff(c); // the GL state holds no other mode
  }
  // Each mode uses one bit of the three-bit field: linear 0x10000000, GL_EXP 0x20000000, GL_EXP2
  // 0x40000000.
  c->pipelineControl = dsmSetField(c->pipelineControl, FOG_MODE_MASK, 28, modeBits);
  c->fragmentControl |= FC_FOG;
  // These three packets take 6 + 2 + 2 = 10 words with their headers, well within the room one
  // page test leaves. fogControl follows as a run with its own test.
  DsmPacketRun run(c);
  run.packet(BOARD_REG_FOG_BLOCK, {dsmBits(block[0]), dsmBits(block[1]), dsmBits(block[2]), dsmBits(block[3]),
                             dsmBits(block[4])});
  run.packet(BOARD_REG_PIPELINE_CONTROL, {c->pipelineControl});
  run.packet(BOARD_REG_STREAM_PIXEL_ENABLE, {c->fragmentControl});
  run.end();
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_FOG_CONTROL, c->fogControl}});
}

// Fills the low 19 bits of stencilControl and leaves the operation fields above them. GL_EQUAL
// with value mask 0xFF and reference 1 gives 0x2FF01.
void stencilFunction(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!acceleratedStencil(c)) return;
  const OglStencilBufferAttrib &st = s.gl->stencil;
  c->stencilControl = dsmSetField(c->stencilControl, 0x70000, 16, functionCode(st.stencilFunc));
  c->stencilControl = dsmSetField(c->stencilControl, 0xFF00, 8, st.stencilValueMask & 0xFF);
  c->stencilControl = dsmSetField(c->stencilControl, 0xFF, 0, uint32_t(st.stencilRef) & 0xFF);
  dsmWriteRegisters(c, {{BOARD_REG_STENCIL_CONTROL, c->stencilControl}});
}

// The three outcomes have separate fields at bits 28, 24 and 20, so GL_KEEP for all of them gives
// 0x11100000, and the function, mask and reference below are preserved.
void stencilOperations(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!acceleratedStencil(c)) return;
  const OglStencilBufferAttrib &st = s.gl->stencil;
  c->stencilControl = withCode(c->stencilControl, kStencilOperations, st.stencilFail, 0x70000000, 28);
  c->stencilControl = withCode(c->stencilControl, kStencilOperations, st.stencilPassDepthFail, 0x7000000, 24);
  c->stencilControl = withCode(c->stencilControl, kStencilOperations, st.stencilPassDepthPass, 0x700000, 20);
  dsmWriteRegisters(c, {{BOARD_REG_STENCIL_CONTROL, c->stencilControl}});
}

void stencilTest(const DsmNotifyScope &s) {
  DsmPrivateContext *c = s.c;
  if (!acceleratedStencil(c)) return;
  c->fragmentControl =
      dsmSetBits(c->fragmentControl, FC_STENCIL_TEST, fragmentEnabled(s.gl, OGL_ENABLE_STENCIL_TEST));
  dsmWriteRegisters(c, {{BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
}

// Unlike the register handlers, this one keeps no control word here and hands the GL box to the
// kernel channel unchanged. The box is passed whether or not the scissor test is on.
void scissorBox(const DsmNotifyScope &s) {
  const int32_t *box = s.gl->scissor.scissorBox;
  vtCorvanDSM_setScissorBox(s.c, box[0], box[1], box[2], box[3]);
}

void scissorEnable(const DsmNotifyScope &s) {
  vtCorvanDSM_setScissorEnable(s.c, (s.gl->enableWords[OGL_ENABLE_WORD_MAPS] & OGL_ENABLE_SCISSOR_TEST) ? 1 : 0);
}

// Turning the test on writes the two occlusion registers; with it off, the kernel's answer is
// collected instead. The answer is ORed in, so a later zero does not erase an earlier hit.
void occlusionTest(const DsmNotifyScope &s) {
  if (fragmentEnabled(s.gl, OGL_ENABLE_OCCLUSION_TEST))
    dsmWriteRegisters(s.c, {{BOARD_REG_OCCLUSION_START, 0xFF}, {BOARD_REG_OCCLUSION_COUNT, 0}});
  else
    vtCorvanDSM_refreshOcclusionResult(s.c);
}

// X(kind, handler): kinds 13 (fog index) and 21 (fog hint) have none.
#define DSM_FRAGMENT_HANDLERS(X)                                                                          \
  X(0, alphaFunction) X(1, alphaTest) X(2, blendAndLogicOp) X(3, blendAndLogicOp) X(4, blendAndLogicOp)   \
  X(5, blendAndLogicOp) X(6, blendAndLogicOp) X(7, depthFunction) X(8, depthTest) X(9, depthMask)         \
  X(10, stencilWriteMask) X(11, dither) X(12, fogColour) X(14, fog) X(15, fog) X(16, stencilFunction)     \
  X(17, stencilOperations) X(18, stencilTest) X(19, scissorBox) X(20, scissorEnable) X(22, occlusionTest)

// Built at compile time, so a row with a kind beyond the table would not compile. Kinds without a
// row stay null, which dsmDispatchKind skips.
constexpr std::array<DsmNotifyHandler, DSM_KIND_FRAGMENT_ALL> kHandlers = [] {
  std::array<DsmNotifyHandler, DSM_KIND_FRAGMENT_ALL> table{};
#define DSM_FRAGMENT_ROW(kind, handler) table[kind] = handler;
  DSM_FRAGMENT_HANDLERS(DSM_FRAGMENT_ROW)
#undef DSM_FRAGMENT_ROW
  return table;
}();

// Make-current's order: each handler once.
constexpr uint32_t kAllKinds[] = {0, 1, 2, 7, 8, 9, 10, 11, 12, 14, 16, 17, 18, 19, 20, 22};

} // namespace

void vtCorvanDSM_fragmentStateChanged(uint32_t kind) {
  DsmNotifyScope s;
  // The scope must be filled before s.c is used, and the short-circuit guarantees that order. A
  // kind of 32 or more is dropped here, as the dirty word has no bit for it.
  if (!dsmNotifyScope(s) || !dsmMarkKind(s.c, DSM_GROUP_FRAGMENT, s.c->fragmentDirtyKinds, kind)) return;
  dsmDispatchKind(s, kind, kHandlers, kAllKinds);
}

void vtCorvanDSM_refreshOcclusionResult(DsmPrivateContext *c) { c->occlusionResult |= vtCorvanDSM_queryOcclusion(c); }

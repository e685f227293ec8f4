// The fragment group's deferred worker: alpha test, blending and logic op,
// depth, stencil, dither, fog and the fog hint.
#include "dsm_deferred_validation.h"

#include "dsm_deferred_flags.h"
#include "dsm_selection_flags.h"

namespace {

// Turns one numbered kind of changed GL fragment state into what the drawing code uses: a
// selection flag in REMF (enables) or RMMF (modes and masks) through dsmWriteFlag, or a shadow
// value in c->fragment. Flag writes also mark the word for rebinding, while kinds that fill only
// shadows, such as the alpha function or fog mode, request none. The all-kinds value replays the
// single kinds in ascending order, and a null GL context leaves everything untouched.
bool enabled(const OglContext *gl, uint32_t bit) { return gl->enableWords[OGL_ENABLE_WORD_FRAGMENT] & bit; }
// Fog's enable bit sits in the transform word, not in the fragment word that enabled() reads.
bool fogEnabled(const OglContext *gl) { return gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_FOG; }

// (2^bits) - 1 without a shift past the word.
uint32_t allOnes(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// Enabling a logic op clears REMF_BLEND; disabling it sets REMF_BLEND again
// when blending is on and leaves it alone otherwise.
void writeLogicOp(DsmPrivateContext *c, const OglContext *gl, uint32_t flag, uint32_t enableBit) {
  if (enabled(gl, enableBit)) {
    dsmWriteFlag(c, DSM_WORD_REMF, flag, true);
    dsmWriteFlag(c, DSM_WORD_REMF, REMF_BLEND, false);
  } else {
    dsmWriteFlag(c, DSM_WORD_REMF, flag, false);
    if (enabled(gl, OGL_ENABLE_BLEND)) dsmWriteFlag(c, DSM_WORD_REMF, REMF_BLEND, true);
  }
}

// Exactly one of the four compare bits for GL_NEVER, GL_LESS (and values
// outside GL_NEVER..GL_ALWAYS), GL_GEQUAL and GL_ALWAYS; none for the rest.
void writeDepthCompare(DsmPrivateContext *c, uint32_t func) {
  // Zero equals none of the four bits, so for the functions without a bit the loop below clears
  // them all.
  uint32_t bit = 0;
  switch (func) {
  case GL_NEVER: bit = RMMF_DEPTH_COMPARE_NEVER; break;
  case GL_GEQUAL: bit = RMMF_DEPTH_COMPARE_GE; break;
  case GL_ALWAYS: bit = RMMF_DEPTH_COMPARE_ALWAYS; break;
  case GL_EQUAL:
  case GL_LEQUAL:
  case GL_GREATER:
  case GL_NOTEQUAL: break;
  default: bit = RMMF_DEPTH_COMPARE_LESS; break;
  }
  // Writing all four, not just the chosen one, drops the previous function's bit: going from
  // GL_LESS to GL_GEQUAL clears LESS and sets GE.
  for (uint32_t each : {RMMF_DEPTH_COMPARE_NEVER, RMMF_DEPTH_COMPARE_LESS, RMMF_DEPTH_COMPARE_GE,
                        RMMF_DEPTH_COMPARE_ALWAYS})
    dsmWriteFlag(c, DSM_WORD_RMMF, each, each == bit);
}

} // namespace

void vtCorvanDSM_applyFragmentState(DsmPrivateContext *c, const OglContext *gl, uint32_t kind) {
  if (!gl) return;
  DsmFragmentState &f = c->fragment;
  const bool index = c->colourMode == DSM_COLOUR_INDEX;
  switch (kind) {
  case 0:
    f.alphaFunc = gl->colorBuffer.alphaTestFunc;
    // Scales the 0..1 reference to the alpha channel's integer range, with a half added for
    // rounding: 0.5 with a mask of 255 gives 128.
    f.alphaRef = gl->colorBuffer.alphaTestRef * float(f.alphaChannelMask) + 0.5f;
    break;
  case 1: dsmWriteFlag(c, DSM_WORD_REMF, REMF_ALPHA_TEST, enabled(gl, OGL_ENABLE_ALPHA_TEST)); break;
  case 2:
    f.blendSrc = gl->colorBuffer.blendSrc;
    f.blendDst = gl->colorBuffer.blendDst;
    break;
  case 3:
    dsmWriteFlag(c, DSM_WORD_REMF, REMF_BLEND,
                 enabled(gl, OGL_ENABLE_BLEND) && !enabled(gl, OGL_ENABLE_COLOR_LOGIC_OP) &&
                     !enabled(gl, OGL_ENABLE_INDEX_LOGIC_OP));
    break;
  case 4: f.logicOp = gl->colorBuffer.logicOpMode; break;
  case 5: writeLogicOp(c, gl, REMF_COLOR_LOGIC_OP, OGL_ENABLE_COLOR_LOGIC_OP); break;
  case 6: writeLogicOp(c, gl, REMF_INDEX_LOGIC_OP, OGL_ENABLE_INDEX_LOGIC_OP); break;
  case 7:
    writeDepthCompare(c, gl->depth.depthFunc);
    // The full function is kept too, since the flags look the same for GL_EQUAL, GL_LEQUAL,
    // GL_GREATER and GL_NOTEQUAL.
    f.depthFunc = gl->depth.depthFunc;
    break;
  case 8: dsmWriteFlag(c, DSM_WORD_REMF, REMF_DEPTH_TEST, enabled(gl, OGL_ENABLE_DEPTH_TEST)); break;
  case 9: dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_DEPTH_MASK, gl->depth.depthWritemask != 0); break;
  case 10:
    // Set when the mask differs from all ones, the opposite sense to RMMF_DEPTH_MASK, which is set
    // while depth writes are on. With 4 stencil bits a mask of 15 clears it and 7 sets it.
    dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_STENCIL_MASK, gl->stencil.stencilWritemask != allOnes(c->stencilBits));
    f.stencilWriteMask = gl->stencil.stencilWritemask;
    break;
  case 11: dsmWriteFlag(c, DSM_WORD_REMF, REMF_DITHER, enabled(gl, OGL_ENABLE_DITHER)); break;
  case 12:
    // fogColour[0] is shared with the fog index of kind 13, so each kind writes only in its own
    // colour mode.
    if (!index)
      for (int i = 0; i < 3; ++i) f.fogColour[i] = gl->fog.fogColor[i];
    break;
  case 13:
    if (index) f.fogColour[0] = gl->fog.fogIndex;
    break;
  case 14: f.fogMode = gl->fog.fogMode; break;
  case 15: dsmWriteFlag(c, DSM_WORD_REMF, REMF_FOG, fogEnabled(gl)); break;
  case 16:
    f.stencilFunc = gl->stencil.stencilFunc;
    f.stencilValueMask = gl->stencil.stencilValueMask;
    // The comparison reference is cut by the value mask, the replace reference is not: with
    // stencilMax 15, a reference of 0x15 and a value mask of 3 give 1 here and 5 below.
    f.stencilRef = uint32_t(gl->stencil.stencilRef) & gl->stencil.stencilValueMask & f.stencilMax;
    f.stencilReplaceRef = uint32_t(gl->stencil.stencilRef) & f.stencilMax;
    break;
  case 17:
    f.stencilFail = gl->stencil.stencilFail;
    f.stencilDepthFail = gl->stencil.stencilPassDepthFail;
    f.stencilDepthPass = gl->stencil.stencilPassDepthPass;
    break;
  case 18:
    if (enabled(gl, OGL_ENABLE_STENCIL_TEST)) {
      dsmWriteFlag(c, DSM_WORD_REMF, REMF_STENCIL_TEST, true);
      f.stencilMax = 15;
    } else {
      dsmWriteFlag(c, DSM_WORD_REMF, REMF_STENCIL_TEST, false);
    }
    break;
  case 21:
    dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_FOG_HINT_FAST, gl->hint.fogHint == GL_FASTEST);
    dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_FOG_HINT_NICE, gl->hint.fogHint == GL_NICEST);
    break;
  case DSM_KIND_FRAGMENT_ALL:
    // Stops below its own number, so the recursion is one level deep; kinds without a case fall
    // through to default.
    for (uint32_t k = 0; k < DSM_KIND_FRAGMENT_ALL; ++k) vtCorvanDSM_applyFragmentState(c, gl, k);
    break;
  default: break; // 19, 20 (the kernel module's scissor), 22 (occlusion) and anything outside
  }
}

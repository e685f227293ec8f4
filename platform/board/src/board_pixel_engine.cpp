// The pixel engine: the per-fragment operations in OpenGL's order, from the
// registers the fragment and buffer notifications write. Conventions in
// README.md ("Rasterizer and pixel engine").
#include "board_pixel_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board_raster_registers.h"
#include "depth_steps.h"
#include "ogl_colour_index.h"

namespace {

enum : uint32_t {
  kDisplayFormatRegister = 0xA43E40u, // 3: 8 bpp colour buffers
  kFormatIndex8 = 0,
  kFormatIndex12 = 1,
  kFormat332 = 4,
  kFormat444 = 5,
  kDepthMax = 0xFFFFFFu,
  kStencilMax = 0xFu, // the board keeps 4 stencil bits a pixel (the low bits of the plane's bytes)
  kAlphaScale = 65280, // the alpha reference is sent as reference x 65280
  kOcclusionPassed = 1, // bit 0 of the occlusion count: some fragment passed
};

// OpenGL's comparison functions by their low three bits (GL_NEVER 0 to
// GL_ALWAYS 7): less, equal, greater as bits of the code.
bool compare(uint32_t func, uint32_t fragment, uint32_t stored) {
  switch (func & 7u) {
  case 0: return false;
  case 1: return fragment < stored;
  case 2: return fragment == stored;
  case 3: return fragment <= stored;
  case 4: return fragment > stored;
  case 5: return fragment != stored;
  case 6: return fragment >= stored;
  default: return true;
  }
}

// Stencil operation codes: 0 zero, 1 keep, 2 replace, 3 increment, 4
// decrement (both saturating), 5 invert.
uint32_t stencilOp(uint32_t op, uint32_t value, uint32_t reference) {
  switch (op) {
  case 0: return 0;
  case 2: return reference;
  case 3: return value < kStencilMax ? value + 1 : value;
  case 4: return value > 0 ? value - 1 : 0;
  case 5: return ~value & kStencilMax;
  default: return value;
  }
}

float clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; } // NaN gives 0

uint32_t toByte(float v) { return uint32_t(clamp01(v) * 255.0f + 0.5f); }

// A blend factor for channel c (alpha is 3). The colour buffers hold no
// alpha, so the destination alpha is 1. Source codes: 0 zero, 1 one, 4 and
// 5 source alpha, 6 and 7 destination alpha, 8 and 9 destination colour, 10
// saturate; destination codes 2 and 3 are the source colour.
float factor(uint32_t code, const float s[4], const float d[4], int c) {
  switch (code) {
  case 0: return 0.0f;
  case 1: return 1.0f;
  case 2: return s[c];
  case 3: return 1.0f - s[c];
  case 4: return s[3];
  case 5: return 1.0f - s[3];
  case 6: return d[3];
  case 7: return 1.0f - d[3];
  case 8: return d[c];
  case 9: return 1.0f - d[c];
  case 10: return c == 3 ? 1.0f : std::min(s[3], 1.0f - d[3]);
  default: return 0.0f;
  }
}

// A stored RGB pixel of the format as channels in [0, 1] (alpha 1). A 4-4-4
// channel is its top four bits: the write mask leaves the lower nibble as
// whatever was there before.
void unpack(uint32_t format, uint32_t pixel, float out[4]) {
  if (format == kFormat332) {
    out[0] = float((pixel >> 5) & 7u) / 7.0f;
    out[1] = float((pixel >> 2) & 7u) / 7.0f;
    out[2] = float(pixel & 3u) / 3.0f;
  } else if (format == kFormat444) {
    out[0] = float((pixel >> 20) & 0xFu) / 15.0f;
    out[1] = float((pixel >> 12) & 0xFu) / 15.0f;
    out[2] = float((pixel >> 4) & 0xFu) / 15.0f;
  } else {
    out[0] = float((pixel >> 16) & 0xFFu) / 255.0f;
    out[1] = float((pixel >> 8) & 0xFFu) / 255.0f;
    out[2] = float(pixel & 0xFFu) / 255.0f;
  }
  out[3] = 1.0f;
}

// Channels in [0, 1] as a stored pixel: 3-3-2 in a byte; 8-8-8 in the low 24
// bits; 4-4-4 as 8-8-8 with each channel's four bits repeated in both
// nibbles (the write mask 0xF0F0F0 keeps the upper ones).
uint32_t pack(uint32_t format, const float c[4]) {
  if (format == kFormat332)
    return uint32_t(clamp01(c[0]) * 7.0f + 0.5f) << 5 | uint32_t(clamp01(c[1]) * 7.0f + 0.5f) << 2 |
           uint32_t(clamp01(c[2]) * 3.0f + 0.5f);
  if (format == kFormat444) {
    uint32_t r = uint32_t(clamp01(c[0]) * 15.0f + 0.5f), g = uint32_t(clamp01(c[1]) * 15.0f + 0.5f),
             bl = uint32_t(clamp01(c[2]) * 15.0f + 0.5f);
    return (r * 17u) << 16 | (g * 17u) << 8 | bl * 17u;
  }
  return toByte(c[0]) << 16 | toByte(c[1]) << 8 | toByte(c[2]);
}

uint32_t load(const uint8_t *p, uint32_t bytes) {
  if (bytes == 1) return *p;
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void store(uint8_t *p, uint32_t bytes, uint32_t v) {
  if (bytes == 1)
    *p = uint8_t(v);
  else
    std::memcpy(p, &v, 4);
}

} // namespace

uint32_t boardDepthWord(double z) { return depthWordOf(z, kDepthMax); }

double boardRasterDepth(Board *b) {
  const uint32_t scale = boardRegister(b, BOARD_REG_DEPTH_MAX);
  return scale ? double(boardRegister(b, BOARD_REG_RASTER_DEPTH)) / double(scale) : 0.0;
}

void boardPixelSetup(Board *b, BoardPixelState *s) {
  const uint32_t destination = boardRegister(b, BOARD_REG_DST_MODE);
  const unsigned planes = boardTargetPlanes(b, destination);
  const uint32_t colourBytes = boardRegister(b, kDisplayFormatRegister) == 3 ? 1u : 4u;
  s->targets = 0;
  for (int p = 0; p < BOARD_PLANE_COUNT; p++)
    if ((planes & (1u << p)) && boardIsColourPlane(BoardPlane(p))) {
      const bool second = p == BOARD_PLANE_COLOR1 || p == BOARD_PLANE_COLOR1_RIGHT;
      s->target[s->targets] = b->aperture + (second ? BOARD_COLOR_BUFFER1_OFFSET : 0);
      s->targetRight[s->targets] = boardIsRightPlane(BoardPlane(p));
      s->targetBytes[s->targets++] = colourBytes;
    }
  if (planes & (1u << BOARD_PLANE_OVERLAY)) {
    s->target[s->targets] = b->planes[BOARD_PLANE_OVERLAY];
    s->targetRight[s->targets] = false;
    s->targetBytes[s->targets++] = 1;
  }
  s->format = (destination >> 16) & 0x3Fu;
  s->index = s->format == kFormatIndex8 || s->format == kFormatIndex12;
  s->writeMask = boardRegister(b, BOARD_REG_WRITE_MASK);
  // A 3-3-2 buffer's mask comes in 8-8-8 positions, as its colours do.
  if (s->format == kFormat332 && colourBytes == 1) s->writeMask = boardTo332(s->writeMask);

  const uint32_t enables = boardRegister(b, BOARD_REG_STREAM_PIXEL_ENABLE);
  const uint32_t alpha = boardRegister(b, BOARD_REG_ALPHA_CONTROL);
  s->alphaTest = !s->index && (enables & BOARD_STREAM_PIXEL_ENABLE_ALPHA_TEST_MASK);
  s->alphaFunc = (alpha >> 16) & 7u;
  s->alphaRef = alpha & 0xFFFFu;

  const uint32_t depth = boardRegister(b, BOARD_REG_DEPTH_STENCIL_CONTROL);
  s->depthTest = (enables & BOARD_STREAM_PIXEL_ENABLE_DEPTH_TEST_MASK) != 0;
  s->depthFunc = (depth >> 28) & 7u;
  s->depthWrite = (depth & 0x100000u) != 0;
  s->stencilWriteMask = depth & 0xFFu;

  const uint32_t stencil = boardRegister(b, BOARD_REG_STENCIL_CONTROL);
  s->stencilTest = (enables & BOARD_STREAM_PIXEL_ENABLE_STENCIL_TEST_MASK) != 0;
  s->stencilFail = (stencil >> 28) & 7u;
  s->stencilDepthFail = (stencil >> 24) & 7u;
  s->stencilPass = (stencil >> 20) & 7u;
  s->stencilFunc = (stencil >> 16) & 7u;
  s->stencilValueMask = (stencil >> 8) & 0xFFu;
  s->stencilRef = stencil & 0xFFu;

  const uint32_t blend = boardRegister(b, BOARD_REG_BLEND_CONTROL);
  const bool active = (enables & BOARD_STREAM_PIXEL_ENABLE_BLEND_OR_LOGIC_MASK) != 0;
  const bool blending = ((blend >> 8) & 7u) == 2;
  s->blend = active && blending && !s->index;
  s->logicOp = active && !blending;
  s->sourceFactor = (blend >> 4) & 0xFu;
  s->destinationFactor = blend & 0xFu;
  s->logicCode = blend & 0xFu;

  const uint32_t fog = boardRegister(b, BOARD_REG_FOG_COLOUR);
  s->fog = !s->index && (enables & BOARD_STREAM_PIXEL_ENABLE_FOG_MASK);
  s->fogColour[0] = float((fog >> 16) & 0xFFu) / 255.0f;
  s->fogColour[1] = float((fog >> 8) & 0xFFu) / 255.0f;
  s->fogColour[2] = float(fog & 0xFFu) / 255.0f;

  s->depth = reinterpret_cast<uint32_t *>(b->planes[BOARD_PLANE_DEPTH]);
  s->stencil = b->planes[BOARD_PLANE_STENCIL];
  boardClipperLoad(b, &s->clip);
  boardTextureSetup(b, &s->texture);
}

bool boardPixelFragment(Board *b, const BoardPixelState &s, int32_t x, int32_t y, const BoardFragment &f) {
  const size_t at = size_t(y) * BOARD_FRAME_WIDTH + size_t(x);
  float colour[4] = {clamp01(f.rgba[0]), clamp01(f.rgba[1]), clamp01(f.rgba[2]), clamp01(f.rgba[3])};
  if (s.texture.enabled && !s.index) boardTextureFragment(b, s.texture, f, colour);
  // The secondary colour (texture lighting's specular part) after texturing.
  if (!s.index)
    for (int c = 0; c < 3; c++) colour[c] = clamp01(colour[c] + f.secondary[c]);
  colour[3] *= f.coverage;

  // Fog blends the colour towards the fog colour (alpha unchanged).
  if (s.fog) {
    const float k = clamp01(f.fog);
    for (int c = 0; c < 3; c++) colour[c] = k * colour[c] + (1.0f - k) * s.fogColour[c];
  }

  if (s.alphaTest && !compare(s.alphaFunc, uint32_t(colour[3] * float(kAlphaScale)), s.alphaRef)) return false;

  const uint32_t depth = boardDepthWord(f.z);
  bool depthPass = true;
  if (s.depthTest) depthPass = compare(s.depthFunc, depth, s.depth[at]);

  if (s.stencilTest) {
    const uint32_t stored = s.stencil[at];
    const bool pass = compare(s.stencilFunc, s.stencilRef & s.stencilValueMask, stored & s.stencilValueMask);
    const uint32_t op = !pass ? s.stencilFail : !depthPass ? s.stencilDepthFail : s.stencilPass;
    const uint32_t next = stencilOp(op, stored, s.stencilRef);
    s.stencil[at] = uint8_t((stored & ~s.stencilWriteMask) | (next & s.stencilWriteMask));
    if (!pass) return false;
  }
  if (!depthPass) return false;
  if (s.depthTest && s.depthWrite) s.depth[at] = depth;

  // Dithering is not modelled: colours round to the nearest stored value,
  // an index to the nearest whole index, whose low bits the buffer keeps.
  uint32_t source = 0;
  if (s.index) {
    source = uint32_t(oglNearestIndex(f.smoothed ? oglCoveredIndex(f.index, f.coverage) : double(f.index)));
  } else if (!s.blend) {
    source = pack(s.format, colour);
  }
  for (uint32_t t = 0; t < s.targets; t++) {
    const uint32_t bytes = s.targetBytes[t];
    uint8_t *p = s.target[t] + at * bytes;
    // A right buffer is the pixel's right eye, read and written as a 4-4-4
    // pixel of its own.
    const uint32_t pixel = load(p, bytes);
    const uint32_t old = s.targetRight[t] ? boardRightEye(pixel) : pixel;
    uint32_t value = source;
    if (s.blend) {
      float d[4], out[4];
      unpack(s.format, old, d);
      for (int c = 0; c < 4; c++)
        out[c] = colour[c] * factor(s.sourceFactor, colour, d, c) +
                 d[c] * factor(s.destinationFactor, colour, d, c);
      value = pack(s.format, out);
    } else if (s.logicOp) {
      value = boardLogicOp(s.logicCode, source, old);
    }
    const uint32_t written = (old & ~s.writeMask) | (value & s.writeMask);
    store(p, bytes, s.targetRight[t] ? boardWithRightEye(pixel, written) : written);
  }
  b->rasterizer.fragments++;
  // The occlusion counter notes that a fragment passed (the drivers ask only
  // whether any did).
  boardRegister(b, BOARD_REG_OCCLUSION_COUNT) |= kOcclusionPassed;
  return true;
}

// The pixel paths (glDrawPixels, glCopyPixels, glBitmap, glReadPixels and
// the raster position) under the per-fragment operations and pixel transfer,
// through the whole stack and through Mesa's off-screen renderer with the
// same calls, compared pixel by pixel: colour, depth and stencil. Every row
// runs in device-direct and pipeline mode, with and without the texture
// chip, at 32 and at 8 bits per pixel, and (with the chip) in the 1600x1200
// mode whose double-buffered format keeps four bits a channel. Hand-chosen
// rows, then rows drawn by a seeded generator: LARK_PROBE_CASES=N runs N of
// them (a few by default), LARK_PROBE_SEED picks another sequence.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "reference_gl.h"
#include "stack_config.h"

namespace pixel_probe_test {
namespace {

constexpr int kWidth = 48, kHeight = 40;
// Differences a failing row lists (LARK_PROBE_SHOWN for more).
const int kShown = std::getenv("LARK_PROBE_SHOWN") ? std::atoi(std::getenv("LARK_PROBE_SHOWN")) : 8;
constexpr int kImageW = 14, kImageH = 10;

enum class Op { Draw, Copy, Bitmap, Read };

// One combination of state and one pixel operation. Draw and Read take
// format and type; Copy takes copyType; every row draws at the raster
// position with the zoom (Bitmap ignores the zoom, as GL does). Raster
// positions lie a sixteenth right of and above a pixel corner and fractional
// zooms have a denominator of 3, so no zoomed block edge meets a pixel centre
// (Mesa places images at the raster position rounded to the pixel; GL places
// them at the position itself, and the two agree on these).
struct Row {
  std::string name;
  Op op = Op::Draw;
  GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
  GLenum copyType = GL_COLOR;
  float zoomX = 1, zoomY = 1;
  float rasterX = 16.0625f, rasterY = 8.0625f, rasterZ = 0.2f;
  GLenum logicOp = 0;
  bool fog = false;
  std::array<GLboolean, 4> colourMask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depthMask = GL_TRUE;
  GLuint stencilMask = ~0u;
  std::array<float, 4> scale{1, 1, 1, 1}, bias{0, 0, 0, 0};
  bool maps = false; // MAP_COLOR and MAP_STENCIL through the probe's tables
  int indexShift = 0, indexOffset = 0;
  float depthScale = 1, depthBias = 0;
  GLenum depthFunc = 0;
  GLenum stencilFunc = 0;
  GLint stencilRef = 0;
  GLenum stencilPass = GL_KEEP, stencilFail = GL_KEEP;
  GLenum alphaFunc = 0;
  float alphaRef = 0;
  GLenum blendSrc = 0, blendDst = 0;
  // A generated row may leave the window as it was (every fragment failing
  // a test, say); a chosen row that draws, copies or puts a bitmap must
  // change it on the reference, or it would compare nothing.
  bool mayChangeNothing = false;
};

const char *opName(Op op) {
  switch (op) {
  case Op::Draw: return "DrawPixels";
  case Op::Copy: return "CopyPixels";
  case Op::Bitmap: return "Bitmap";
  case Op::Read: return "ReadPixels";
  }
  return "?";
}

std::string describe(const Row &r) {
  std::ostringstream o;
  o << r.name << ": " << opName(r.op) << std::hex;
  if (r.op == Op::Draw || r.op == Op::Read) o << " format 0x" << r.format << " type 0x" << r.type;
  if (r.op == Op::Copy) o << " type 0x" << r.copyType;
  o << std::dec << " zoom " << r.zoomX << "," << r.zoomY << " raster " << r.rasterX << "," << r.rasterY << ","
    << r.rasterZ << std::hex;
  if (r.logicOp) o << " logic 0x" << r.logicOp;
  if (r.fog) o << " fog";
  if (!r.colourMask[0] || !r.colourMask[1] || !r.colourMask[2] || !r.colourMask[3])
    o << " colourMask " << int(r.colourMask[0]) << int(r.colourMask[1]) << int(r.colourMask[2]) << int(r.colourMask[3]);
  if (!r.depthMask) o << " depthMask off";
  if (r.stencilMask != ~0u) o << " stencilMask 0x" << r.stencilMask;
  o << std::dec;
  if (r.scale != std::array<float, 4>{1, 1, 1, 1} || r.bias != std::array<float, 4>{0, 0, 0, 0})
    o << " scale " << r.scale[0] << "," << r.scale[1] << "," << r.scale[2] << "," << r.scale[3] << " bias " << r.bias[0]
      << "," << r.bias[1] << "," << r.bias[2] << "," << r.bias[3];
  if (r.maps) o << " maps";
  if (r.indexShift || r.indexOffset) o << " index shift " << r.indexShift << " offset " << r.indexOffset;
  if (r.depthScale != 1 || r.depthBias != 0) o << " depth scale " << r.depthScale << " bias " << r.depthBias;
  o << std::hex;
  if (r.depthFunc) o << " depthFunc 0x" << r.depthFunc;
  if (r.stencilFunc)
    o << " stencilFunc 0x" << r.stencilFunc << " ref " << r.stencilRef << " fail 0x" << r.stencilFail << " pass 0x"
      << r.stencilPass;
  if (r.alphaFunc) o << " alphaFunc 0x" << r.alphaFunc << std::dec << " ref " << r.alphaRef << std::hex;
  if (r.blendSrc) o << " blend 0x" << r.blendSrc << " 0x" << r.blendDst;
  return o.str();
}

// The steps of red, green and blue every colour the probe chooses lies on:
// 3-3-2 (k/7 for red and green, k/3 for blue), which 8-8-8 holds exactly
// too, or 4-4-4 (k/15) in the mode that stores four bits a channel. A step
// of 4-4-4 is k * 17 in eight bits, as the pixel engine keeps it.
struct ColourSteps {
  int red, green, blue;
  // Alpha (3) is held to red's steps.
  int of(int channel) const { return channel == 2 ? blue : channel == 1 ? green : red; }
};
constexpr ColourSteps kSteps332{7, 7, 3}, kSteps444{15, 15, 15};
// The mode's steps: set before anything of the probe is drawn.
ColourSteps gSteps = kSteps332;

// Level k of channel's steps, wrapped to the steps there are.
float levelOf(const ColourSteps &steps, int channel, int k) {
  return float(k % (steps.of(channel) + 1)) / float(steps.of(channel));
}
float level(int channel, int k) { return levelOf(gSteps, channel, k); }
float redStep(int k) { return level(0, k); }
float greenStep(int k) { return level(1, k); }
float blueStep(int k) { return level(2, k); }

// The value of component c of image pixel (x, y), in [0, 1]; colours are
// the mode's steps, so a logic operation sees the same bits in the stack's
// buffer and in the reference's.
float imageValue(GLenum format, int x, int y, int c) {
  const int k = 3 * x + 5 * y + 7 * c;
  switch (format) {
  case GL_DEPTH_COMPONENT: return float((x * 7 + y * 11) % 16) / 15.0f;
  case GL_LUMINANCE:
  case GL_LUMINANCE_ALPHA: return c == 0 ? float(k % 2) : float((x + 2 * y) % 9) / 8.0f;
  default: break;
  }
  if (c == 3 || format == GL_ALPHA) return float((x + 2 * y) % 9) / 8.0f;
  return level(c, k);
}

int indexValue(int x, int y) { return (x * 5 + y * 3) % 23; }

int components(GLenum format) {
  switch (format) {
  case GL_RGBA: return 4;
  case GL_RGB: return 3;
  case GL_LUMINANCE_ALPHA: return 2;
  default: return 1;
  }
}

size_t typeSize(GLenum type) {
  switch (type) {
  case GL_UNSIGNED_SHORT: return 2;
  case GL_FLOAT:
  case GL_UNSIGNED_INT: return 4;
  default: return 1;
  }
}

bool isIndex(GLenum format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX; }

// The row's source image, tightly packed.
std::vector<uint8_t> sourceImage(GLenum format, GLenum type) {
  if (type == GL_BITMAP) {
    std::vector<uint8_t> bits(size_t((kImageW + 7) / 8) * kImageH);
    for (int y = 0; y < kImageH; ++y)
      for (int x = 0; x < kImageW; ++x)
        if ((x * 3 + y * 5) % 7 < 3) bits[size_t(y * ((kImageW + 7) / 8) + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return bits;
  }
  const int n = components(format);
  std::vector<uint8_t> out(size_t(kImageW * kImageH * n) * typeSize(type));
  size_t at = 0;
  for (int y = 0; y < kImageH; ++y)
    for (int x = 0; x < kImageW; ++x)
      for (int c = 0; c < n; ++c, ++at) {
        const float v = imageValue(format, x, y, c);
        const int index = indexValue(x, y);
        if (type == GL_UNSIGNED_BYTE) out[at] = uint8_t(isIndex(format) ? index : std::lround(v * 255));
        if (type == GL_UNSIGNED_SHORT) {
          const uint16_t s = uint16_t(isIndex(format) ? index : std::lround(v * 65535));
          std::memcpy(&out[at * 2], &s, 2);
        }
        if (type == GL_FLOAT) {
          const float f = isIndex(format) ? float(index) : v;
          std::memcpy(&out[at * 4], &f, 4);
        }
      }
  return out;
}

// The probe's pixel maps: index maps of 16 entries, and colour and stencil
// maps that bend the values.
struct PixelMaps {
  std::array<std::vector<GLfloat>, 4> indexToColour; // I_TO_R, _G, _B, _A
  std::vector<GLfloat> stencil;                      // S_TO_S
  std::array<std::vector<GLfloat>, 4> colour;        // R_TO_R, G_TO_G, B_TO_B, A_TO_A
};

PixelMaps makePixelMaps(const ColourSteps &steps) {
  PixelMaps m;
  for (int i = 0; i < 16; ++i) {
    m.indexToColour[0].push_back(levelOf(steps, 0, i * 3));
    m.indexToColour[1].push_back(levelOf(steps, 1, i * 5 + 1));
    m.indexToColour[2].push_back(levelOf(steps, 2, i));
    m.indexToColour[3].push_back(float(i) / 15.0f);
    m.stencil.push_back(float((i * 7 + 3) % 16));
  }
  m.colour = {std::vector<GLfloat>{1.0f, 0.0f, 0.5f, 0.25f}, {0.25f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.5f}};
  return m;
}

// The maps of the mode's steps.
const PixelMaps &pixelMaps() {
  static const PixelMaps maps332 = makePixelMaps(kSteps332), maps444 = makePixelMaps(kSteps444);
  return gSteps.red == kSteps444.red ? maps444 : maps332;
}

void loadMaps(const GlCalls &gl) {
  const PixelMaps &m = pixelMaps();
  const GLenum indexMaps[4] = {GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A};
  const GLenum colourMaps[4] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A};
  for (size_t c = 0; c < 4; ++c) {
    gl.PixelMapfv(indexMaps[c], GLsizei(m.indexToColour[c].size()), m.indexToColour[c].data());
    gl.PixelMapfv(colourMaps[c], GLsizei(m.colour[c].size()), m.colour[c].data());
  }
  gl.PixelMapfv(GL_PIXEL_MAP_S_TO_S, GLsizei(m.stencil.size()), m.stencil.data());
}

// One side of the comparison. Where the stack's window keeps no alpha, the
// reference's alpha is cleared to 1 and never written again, so destination
// alpha reads 1 on both sides.
struct Side {
  const GlCalls &gl;
  bool alphaWritable;
  // The reference: pixel transfer and fog of images, copies and bitmaps done
  // here by the GL rules (Mesa's own do not follow them: it rounds nothing
  // the same way, skips transfer on copies and leaves images unfogged), and
  // Mesa draws the result with neither in force.
  bool hostTransfer;
};

// Every piece of state a row may set, back to its default.
void resetState(const Side &side) {
  const GlCalls &gl = side.gl;
  for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_BLEND, GL_COLOR_LOGIC_OP, GL_FOG, GL_DITHER})
    gl.Disable(cap);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, side.alphaWritable);
  gl.DepthMask(GL_TRUE);
  gl.StencilMask(~0u);
  gl.DepthFunc(GL_LESS);
  gl.StencilFunc(GL_ALWAYS, 0, ~0u);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl.AlphaFunc(GL_ALWAYS, 0);
  gl.BlendFunc(GL_ONE, GL_ZERO);
  gl.LogicOp(GL_COPY);
  gl.PixelZoom(1, 1);
  gl.PixelTransferi(GL_MAP_COLOR, GL_FALSE);
  gl.PixelTransferi(GL_MAP_STENCIL, GL_FALSE);
  gl.PixelTransferi(GL_INDEX_SHIFT, 0);
  gl.PixelTransferi(GL_INDEX_OFFSET, 0);
  for (GLenum s : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE})
    gl.PixelTransferf(s, 1);
  for (GLenum b : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS})
    gl.PixelTransferf(b, 0);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.Color4f(1, 1, 1, 1);
}

// The background every row starts from: a cleared window, a rectangle on the
// left and a strip along the bottom, each with its own colour (3-3-2
// steps), depth and stencil value. Integer rectangles cover whole pixels.
void drawBackground(const Side &side) {
  const GlCalls &gl = side.gl;
  gl.Viewport(0, 0, kWidth, kHeight);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.ClearColor(redStep(2), greenStep(5), blueStep(1), side.alphaWritable ? 0.5f : 1.0f);
  gl.ClearDepth(0.55);
  gl.ClearStencil(1);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, side.alphaWritable);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_ALWAYS);
  gl.Enable(GL_STENCIL_TEST);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  // Window depth d is object z 1 - 2d under this projection.
  gl.StencilFunc(GL_ALWAYS, 2, ~0u);
  gl.Color4f(redStep(6), greenStep(1), blueStep(2), 1.0f);
  gl.Translatef(0, 0, 1.0f - 2.0f * 0.35f);
  gl.Rectf(0, 0, 24, kHeight);
  gl.StencilFunc(GL_ALWAYS, 5, ~0u);
  gl.Color4f(redStep(3), greenStep(6), blueStep(0), 0.25f);
  gl.LoadIdentity();
  gl.Translatef(0, 0, 1.0f - 2.0f * 0.85f);
  gl.Rectf(12, 0, kWidth, 14);
  resetState(side);
}

// Linear fog over eye distances 0 to 2: the raster position's distance sets
// how far an image's fragments go to the fog colour.
std::array<GLfloat, 4> fogColour() { return {redStep(5), greenStep(0), blueStep(3), 1.0f}; }
// Where a bitmap's origin lies in it: it starts left of and below the raster
// position.
const GLfloat kBitmapOrigin[2] = {3, 2};
// The raster colour of bitmaps and depth images.
std::array<GLfloat, 4> rasterColour() { return {redStep(5), greenStep(2), blueStep(1), 0.75f}; }

void applyRow(const Side &side, const Row &r) {
  const GlCalls &gl = side.gl;
  if (r.logicOp) {
    gl.Enable(GL_COLOR_LOGIC_OP);
    gl.LogicOp(r.logicOp);
  }
  gl.ColorMask(r.colourMask[0], r.colourMask[1], r.colourMask[2], r.colourMask[3] && side.alphaWritable);
  gl.DepthMask(r.depthMask);
  gl.StencilMask(r.stencilMask);
  if (r.depthFunc) {
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(r.depthFunc);
  }
  if (r.stencilFunc) {
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFunc(r.stencilFunc, r.stencilRef, ~0u);
    gl.StencilOp(r.stencilFail, GL_KEEP, r.stencilPass);
  }
  if (r.alphaFunc) {
    gl.Enable(GL_ALPHA_TEST);
    gl.AlphaFunc(r.alphaFunc, r.alphaRef);
  }
  if (r.blendSrc) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(r.blendSrc, r.blendDst);
  }
  gl.PixelZoom(r.zoomX, r.zoomY);
  if (side.hostTransfer) return;
  loadMaps(gl);
  if (r.fog) {
    gl.Enable(GL_FOG);
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogf(GL_FOG_START, 0);
    gl.Fogf(GL_FOG_END, 2);
    gl.Fogfv(GL_FOG_COLOR, fogColour().data());
  }
  const GLenum scales[4] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
  const GLenum biases[4] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
  for (size_t c = 0; c < 4; ++c) {
    gl.PixelTransferf(scales[c], r.scale[c]);
    gl.PixelTransferf(biases[c], r.bias[c]);
  }
  gl.PixelTransferi(GL_MAP_COLOR, r.maps);
  gl.PixelTransferi(GL_MAP_STENCIL, r.maps);
  gl.PixelTransferi(GL_INDEX_SHIFT, r.indexShift);
  gl.PixelTransferi(GL_INDEX_OFFSET, r.indexOffset);
  gl.PixelTransferf(GL_DEPTH_SCALE, r.depthScale);
  gl.PixelTransferf(GL_DEPTH_BIAS, r.depthBias);
}

// What a row leaves: the window's colour (RGBA bytes), depth and stencil,
// rows upward, and for a Read row the image read, as numbers (colour and
// depth components in [0, 1], indices as they are).
struct Result {
  std::vector<uint8_t> colour, stencil;
  std::vector<float> depth, read;
};

std::vector<float> asNumbers(const std::vector<uint8_t> &raw, GLenum format, GLenum type) {
  std::vector<float> out(raw.size() / typeSize(type));
  for (size_t i = 0; i < out.size(); ++i) {
    if (type == GL_UNSIGNED_BYTE) out[i] = isIndex(format) ? raw[i] : raw[i] / 255.0f;
    if (type == GL_UNSIGNED_SHORT) {
      uint16_t s;
      std::memcpy(&s, &raw[i * 2], 2);
      out[i] = isIndex(format) ? s : s / 65535.0f;
    }
    if (type == GL_FLOAT) std::memcpy(&out[i], &raw[i * 4], 4);
  }
  return out;
}

using Rgba = std::array<float, 4>;

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Scale and bias, then (MAP_COLOR) each component through its map at the
// nearest entry, then the clamp to [0, 1].
Rgba transferColour(Rgba c, const Row &r) {
  for (size_t i = 0; i < 4; ++i) {
    c[i] = c[i] * r.scale[i] + r.bias[i];
    if (r.maps) {
      const std::vector<GLfloat> &map = pixelMaps().colour[i];
      c[i] = map[size_t(std::lround(clamp01(c[i]) * float(map.size() - 1)))];
    }
    c[i] = clamp01(c[i]);
  }
  return c;
}

// Images and copies: the index times 2 to the index shift, plus the
// offset; the fraction a right shift leaves is kept.
float shiftedIndex(float index, const Row &r) { return std::ldexp(index, r.indexShift) + float(r.indexOffset); }

// A map indexed by an index: the index rounded half away from zero, wrapped
// by the map's size (a power of two).
float lookUpIndexMap(const std::vector<GLfloat> &map, float index) {
  const int i = int(index >= 0 ? index + 0.5f : index - 0.5f);
  return map[size_t(i & int(map.size() - 1))];
}

// A colour index in an RGBA window: the index maps, after shift and offset.
Rgba indexColour(float index, const Row &r) {
  Rgba c;
  for (size_t i = 0; i < 4; ++i) c[i] = clamp01(lookUpIndexMap(pixelMaps().indexToColour[i], shiftedIndex(index, r)));
  return c;
}

// A stencil index of an image or copy: through S_TO_S (MAP_STENCIL), else
// its integer part; kept to the stencil's 8 bits.
int transferStencil(float index, const Row &r) {
  const float v = shiftedIndex(index, r);
  const int stored = r.maps ? int(lookUpIndexMap(pixelMaps().stencil, v)) : int(v);
  return stored & 0xFF;
}

// A stencil value read back: whole-number arithmetic (a right shift drops
// the fraction), then S_TO_S (MAP_STENCIL); 8 bits.
int transferReadStencil(int index, const Row &r) {
  const int v = (r.indexShift >= 0 ? index << r.indexShift : index >> -r.indexShift) + r.indexOffset;
  return (r.maps ? int(pixelMaps().stencil[size_t(v & 15)]) : v) & 0xFF;
}

float transferDepth(float d, const Row &r) { return clamp01(d * r.depthScale + r.depthBias); }

// Linear fog from 0 to 2 at the raster position's eye distance (the raster
// position lies on the eye's axis, so every way of measuring agrees).
Rgba fogged(Rgba c, const Row &r) {
  if (!r.fog) return c;
  const float f = clamp01((2.0f - std::fabs(r.rasterZ)) / 2.0f);
  const std::array<GLfloat, 4> fog = fogColour();
  for (size_t i = 0; i < 3; ++i) c[i] = f * c[i] + (1.0f - f) * fog[i];
  return c;
}

// Component group of pixel i of an unpacked image (numbers as asNumbers
// gives them) in format.
Rgba colourOf(const std::vector<float> &v, size_t i, GLenum format) {
  switch (format) {
  case GL_RGBA: return {v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]};
  case GL_RGB: return {v[3 * i], v[3 * i + 1], v[3 * i + 2], 1};
  case GL_LUMINANCE: return {v[i], v[i], v[i], 1};
  case GL_LUMINANCE_ALPHA: return {v[2 * i], v[2 * i], v[2 * i], v[2 * i + 1]};
  case GL_ALPHA: return {0, 0, 0, v[i]};
  default: return {0, 0, 0, 1};
  }
}

// The row's source image as numbers, one group a pixel (a bitmap gives
// indices 0 and 1).
std::vector<float> sourceNumbers(const Row &r) {
  const std::vector<uint8_t> raw = sourceImage(r.format, r.type);
  if (r.type != GL_BITMAP) return asNumbers(raw, r.format, r.type);
  std::vector<float> out;
  for (int y = 0; y < kImageH; ++y)
    for (int x = 0; x < kImageW; ++x) out.push_back((raw[size_t(y * ((kImageW + 7) / 8) + x / 8)] >> (7 - x % 8)) & 1);
  return out;
}

// The reference's image of one row, after transfer and fog, drawn with
// both off: colour as RGBA floats, depth as floats, stencil as bytes.
void drawTransferred(const GlCalls &gl, const Row &r, GLenum kind, const std::vector<float> &numbers, GLenum format) {
  const size_t n = size_t(kImageW * kImageH);
  if (kind == GL_COLOR) {
    std::vector<float> rgba;
    for (size_t i = 0; i < n; ++i) {
      const Rgba c = fogged(format == GL_COLOR_INDEX ? indexColour(numbers[i], r)
                                                      : transferColour(colourOf(numbers, i, format), r),
                            r);
      rgba.insert(rgba.end(), c.begin(), c.end());
    }
    gl.DrawPixels(kImageW, kImageH, GL_RGBA, GL_FLOAT, rgba.data());
  } else if (kind == GL_DEPTH) {
    std::vector<float> depth;
    for (size_t i = 0; i < n; ++i) depth.push_back(transferDepth(numbers[i], r));
    gl.DrawPixels(kImageW, kImageH, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  } else {
    std::vector<uint8_t> stencil;
    for (size_t i = 0; i < n; ++i) stencil.push_back(uint8_t(transferStencil(numbers[i], r)));
    gl.DrawPixels(kImageW, kImageH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  }
}

GLenum kindOf(GLenum format) {
  return format == GL_DEPTH_COMPONENT ? GL_DEPTH : format == GL_STENCIL_INDEX ? GL_STENCIL : GL_COLOR;
}

// A rectangle of the reference's window with no transfer in force, as
// numbers of format (GL_RGBA, GL_DEPTH_COMPONENT or GL_STENCIL_INDEX).
std::vector<float> readPlain(const GlCalls &gl, int x, int y, GLenum format) {
  std::vector<uint8_t> raw(size_t(kImageW * kImageH * components(format)) * 4);
  const GLenum type = format == GL_STENCIL_INDEX ? GL_UNSIGNED_INT : GL_FLOAT;
  gl.ReadPixels(x, y, kImageW, kImageH, format, type, raw.data());
  if (type == GL_FLOAT) return asNumbers(raw, format, GL_FLOAT);
  std::vector<float> out(size_t(kImageW * kImageH));
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t v;
    std::memcpy(&v, &raw[i * 4], 4);
    out[i] = float(v);
  }
  return out;
}

// The components a read of format packs from one transferred pixel.
// Luminance is the mean of red, green and blue: the kernel's reader packs
// it so.
void packRead(std::vector<float> *out, const Rgba &c, GLenum format) {
  switch (format) {
  case GL_RGBA: out->insert(out->end(), c.begin(), c.end()); break;
  case GL_RGB: out->insert(out->end(), c.begin(), c.begin() + 3); break;
  case GL_RED: out->push_back(c[0]); break;
  case GL_ALPHA: out->push_back(c[3]); break;
  case GL_LUMINANCE: out->push_back((c[0] + c[1] + c[2]) / 3.0f); break;
  default: break;
  }
}

// The row's operation on the stack: the GL calls as an application makes
// them.
void stackOperation(const GlCalls &gl, const Row &r, Result *result) {
  switch (r.op) {
  case Op::Draw: {
    const std::vector<uint8_t> image = sourceImage(r.format, r.type);
    gl.DrawPixels(kImageW, kImageH, r.format, r.type, image.data());
    break;
  }
  case Op::Copy: gl.CopyPixels(2, 2, kImageW, kImageH, r.copyType); break;
  case Op::Bitmap: {
    const std::vector<uint8_t> bits = sourceImage(GL_COLOR_INDEX, GL_BITMAP);
    gl.Bitmap(kImageW, kImageH, kBitmapOrigin[0], kBitmapOrigin[1], 0, 0, bits.data());
    break;
  }
  case Op::Read: {
    std::vector<uint8_t> raw(size_t(kImageW * kImageH * components(r.format)) * typeSize(r.type), 0xCD);
    gl.ReadPixels(10, 4, kImageW, kImageH, r.format, r.type, raw.data());
    result->read = asNumbers(raw, r.format, r.type);
    break;
  }
  }
}

// The same operation on the reference: transfer and fog done here, Mesa
// placing, zooming and testing the fragments (a copy reads then draws, as
// GL defines it).
void referenceOperation(const GlCalls &gl, const Row &r, Result *result) {
  switch (r.op) {
  case Op::Draw: drawTransferred(gl, r, kindOf(r.format), sourceNumbers(r), r.format); break;
  case Op::Copy: {
    const GLenum format = r.copyType == GL_DEPTH ? GL_DEPTH_COMPONENT
                          : r.copyType == GL_STENCIL ? GL_STENCIL_INDEX
                                                     : GL_RGBA;
    drawTransferred(gl, r, r.copyType, readPlain(gl, 2, 2, format), format);
    break;
  }
  case Op::Bitmap: {
    const std::vector<uint8_t> bits = sourceImage(GL_COLOR_INDEX, GL_BITMAP);
    gl.Bitmap(kImageW, kImageH, kBitmapOrigin[0], kBitmapOrigin[1], 0, 0, bits.data());
    break;
  }
  case Op::Read: {
    const GLenum kind = kindOf(r.format);
    const std::vector<float> plain =
        readPlain(gl, 10, 4, kind == GL_DEPTH ? GL_DEPTH_COMPONENT : kind == GL_STENCIL ? GL_STENCIL_INDEX : GL_RGBA);
    for (size_t i = 0; i < size_t(kImageW * kImageH); ++i) {
      if (kind == GL_DEPTH) result->read.push_back(transferDepth(plain[i], r));
      else if (kind == GL_STENCIL) result->read.push_back(float(transferReadStencil(int(plain[i]), r)));
      else packRead(&result->read, transferColour(colourOf(plain, i, GL_RGBA), r), r.format);
    }
    break;
  }
  }
}

Result runRow(const Side &side, const Row &r) {
  const GlCalls &gl = side.gl;
  resetState(side);
  drawBackground(side);
  applyRow(side, r);
  Result result;
  // The raster position on the eye's axis, placed in the window by the
  // projection: its eye distance is |rasterZ| however it is measured.
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(-r.rasterX, kWidth - r.rasterX, -r.rasterY, kHeight - r.rasterY, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  const Rgba raster = side.hostTransfer ? fogged(rasterColour(), r) : rasterColour();
  gl.Color4f(raster[0], raster[1], raster[2], raster[3]);
  gl.RasterPos3f(0, 0, r.rasterZ);
  if (side.hostTransfer)
    referenceOperation(gl, r, &result);
  else
    stackOperation(gl, r, &result);
  gl.Finish();
  resetState(side);
  result.colour.assign(size_t(kWidth * kHeight * 4), 0xCD);
  gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, result.colour.data());
  result.depth.assign(size_t(kWidth * kHeight), -1.0f);
  gl.ReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, result.depth.data());
  result.stencil.assign(size_t(kWidth * kHeight), 0xCD);
  gl.ReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, result.stencil.data());
  return result;
}

class PixelProbe : public ConfiguredStack {
protected:
  PixelProbe() : ConfiguredStack(kWidth, kHeight) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    const GlCalls &gl = stackGl();
    gl.GetIntegerv(GL_ALPHA_BITS, &alphaBits_);
    gl.GetIntegerv(GL_DEPTH_BITS, &depthBits_);
    gl.GetIntegerv(GL_STENCIL_BITS, &stencilBits_);
    GLint redBits = 0;
    gl.GetIntegerv(GL_RED_BITS, &redBits);
    ASSERT_EQ(redBits, GetParam().fourBitChannels ? 4 : GetParam().bitsPerPixel == 8 ? 3 : 8);
    gSteps = GetParam().fourBitChannels ? kSteps444 : kSteps332;
    mesa_ = ReferenceGl::open(kWidth, kHeight, &error);
    ASSERT_TRUE(mesa_) << error;
    ASSERT_GT(depthBits_, 0);
    ASSERT_GT(stencilBits_, 0);
  }
  void TearDown() override {
    mesa_.reset();
    gSteps = kSteps332;
    ConfiguredStack::TearDown();
  }
  // Modes whose channels hold fewer than eight bits: compared by steps.
  bool fewerBits() const { return GetParam().bitsPerPixel == 8 || GetParam().fourBitChannels; }

  // The differences of one row, as text; empty when both sides agree.
  std::string differences(const Row &row, const Result &background) {
    const Result ours = runRow({stackGl(), true, false}, row);
    const Result theirs = runRow({mesa_->gl(), alphaBits_ > 0, true}, row);
    std::ostringstream wrong;
    int count = 0;
    auto note = [&](const std::string &what) {
      if (++count <= kShown) wrong << "\n    " << what;
    };
    if (row.op != Op::Read && !row.mayChangeNothing && theirs.colour == background.colour &&
        theirs.depth == background.depth && theirs.stencil == background.stencil)
      note("the row changes nothing on the reference");
    if (GLenum e = stackGl().GetError(); e != GL_NO_ERROR) note("stack error " + std::to_string(e));
    if (GLenum e = mesa_->gl().GetError(); e != GL_NO_ERROR) note("reference error " + std::to_string(e));
    // 8-8-8: levels, 2 apart at most. 3-3-2 and 4-4-4: each channel's step,
    // one apart at most, and the very step where the reference's level is a
    // step's own (no rounding can go either way there).
    const int channels = alphaBits_ > 0 ? 4 : 3;
    for (int i = 0; i < kWidth * kHeight; ++i)
      for (int c = 0; c < channels; ++c) {
        const int a = ours.colour[size_t(i * 4 + c)], b = theirs.colour[size_t(i * 4 + c)];
        const int steps = gSteps.of(c);
        const long stepA = std::lround(a * steps / 255.0), stepB = std::lround(b * steps / 255.0);
        const bool onStep = std::lround(stepB * 255.0 / steps) == b;
        const bool close = fewerBits() ? std::abs(stepA - stepB) <= (onStep ? 0 : 1) : std::abs(a - b) <= 2;
        if (!close) {
          note("colour at " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + " channel " +
               std::to_string(c) + ": " + std::to_string(a) + " not " + std::to_string(b));
          break;
        }
      }
    const float depthTolerance = 2.0f / float(1u << std::min(depthBits_, 16));
    for (int i = 0; i < kWidth * kHeight; ++i)
      if (std::fabs(ours.depth[size_t(i)] - theirs.depth[size_t(i)]) > depthTolerance)
        note("depth at " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + ": " +
             std::to_string(ours.depth[size_t(i)]) + " not " + std::to_string(theirs.depth[size_t(i)]));
    const unsigned stencilMax = (1u << std::min(stencilBits_, 8)) - 1;
    for (int i = 0; i < kWidth * kHeight; ++i)
      if (ours.stencil[size_t(i)] != (theirs.stencil[size_t(i)] & stencilMax))
        note("stencil at " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + ": " +
             std::to_string(ours.stencil[size_t(i)]) + " not " + std::to_string(theirs.stencil[size_t(i)] & stencilMax));
    for (size_t i = 0; i < ours.read.size(); ++i) {
      const float tolerance = isIndex(row.format) ? 0.0f : 2.5f / 255.0f;
      const float theirsValue = theirs.read[i];
      if (std::fabs(ours.read[i] - theirsValue) > tolerance)
        note("read element " + std::to_string(i) + ": " + std::to_string(ours.read[i]) + " not " +
             std::to_string(theirsValue));
    }
    if (count > kShown) wrong << "\n    ... " << count << " in all";
    return wrong.str();
  }

  void probe(const std::vector<Row> &rows) {
    // A read leaves the window as the background drew it.
    const Result background = runRow({mesa_->gl(), alphaBits_ > 0, true}, Row{.name = "background", .op = Op::Read});
    for (const Row &row : rows) {
      const std::string wrong = differences(row, background);
      EXPECT_TRUE(wrong.empty()) << describe(row) << wrong;
    }
  }

  std::unique_ptr<ReferenceGl> mesa_;
  GLint alphaBits_ = 0, depthBits_ = 0, stencilBits_ = 0;
};

// Hand-chosen rows: each path under each operation that has gone wrong, and
// the combinations the paths treat apart.
std::vector<Row> handRows() {
  std::vector<Row> rows;
  auto add = [&](Row r) { rows.push_back(std::move(r)); };
  add({.name = "plain RGBA image"});
  add({.name = "RGB floats, zoom 2 by 4/3", .format = GL_RGB, .type = GL_FLOAT, .zoomX = 2, .zoomY = 4.0f / 3});
  add({.name = "negative zoom", .zoomX = -1, .zoomY = -2});
  add({.name = "fractional zoom", .zoomX = 1.0f / 3, .zoomY = 2.0f / 3});
  add({.name = "negative fractional zoom", .zoomX = -4.0f / 3, .zoomY = -1.0f / 3});
  add({.name = "logic op XOR on an image", .logicOp = GL_XOR});
  add({.name = "logic op AND_REVERSE on a zoomed image", .zoomX = 2, .zoomY = 2, .logicOp = GL_AND_REVERSE});
  add({.name = "logic op on a copy", .op = Op::Copy, .logicOp = GL_OR_INVERTED});
  add({.name = "logic op on a bitmap", .op = Op::Bitmap, .logicOp = GL_EQUIV});
  add({.name = "fogged image", .fog = true});
  add({.name = "fogged zoomed copy", .op = Op::Copy, .zoomX = -1, .zoomY = 1, .fog = true});
  add({.name = "fogged bitmap", .op = Op::Bitmap, .fog = true});
  add({.name = "colour write mask", .colourMask = {GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE}});
  add({.name = "scale and bias", .scale = {0.5f, 1.5f, 1, 0.5f}, .bias = {0.25f, -0.125f, 0.5f, 0}});
  add({.name = "colour maps", .maps = true});
  add({.name = "index image through the maps", .format = GL_COLOR_INDEX, .indexShift = 1, .indexOffset = 3});
  add({.name = "index image, negative shift", .format = GL_COLOR_INDEX, .type = GL_UNSIGNED_SHORT, .indexShift = -2});
  add({.name = "index bitmap image", .format = GL_COLOR_INDEX, .type = GL_BITMAP, .indexOffset = 5});
  add({.name = "luminance alpha under blending", .format = GL_LUMINANCE_ALPHA, .blendSrc = GL_SRC_ALPHA,
       .blendDst = GL_ONE_MINUS_SRC_ALPHA});
  add({.name = "mapped, zoomed image added to half the window", .format = GL_RGB, .type = GL_FLOAT,
       .zoomX = 4.0f / 3, .zoomY = -1, .maps = true, .blendSrc = GL_ONE, .blendDst = GL_ONE_MINUS_SRC_ALPHA});
  add({.name = "alpha test", .alphaFunc = GL_GREATER, .alphaRef = 0.55f});
  add({.name = "RGB image (alpha 1) under the alpha test", .format = GL_RGB, .alphaFunc = GL_GREATER, .alphaRef = 0.3f});
  add({.name = "RGB image blended by its alpha", .format = GL_RGB, .blendSrc = GL_SRC_ALPHA,
       .blendDst = GL_ONE_MINUS_SRC_ALPHA});
  add({.name = "depth test LESS on an image", .depthFunc = GL_LESS});
  add({.name = "depth test GREATER, zoomed", .zoomX = 5.0f / 3, .zoomY = 4.0f / 3, .depthFunc = GL_GREATER});
  add({.name = "depth test, depth mask off", .depthMask = GL_FALSE, .depthFunc = GL_ALWAYS});
  add({.name = "stencil test with replace", .stencilFunc = GL_EQUAL, .stencilRef = 5, .stencilPass = GL_REPLACE,
       .stencilFail = GL_INCR});
  add({.name = "stencil test under a stencil mask", .stencilMask = 0x6, .stencilFunc = GL_NOTEQUAL, .stencilRef = 2,
       .stencilPass = GL_INVERT, .stencilFail = GL_ZERO});
  add({.name = "depth image", .format = GL_DEPTH_COMPONENT, .type = GL_FLOAT, .depthFunc = GL_ALWAYS});
  add({.name = "depth image, scaled, under LEQUAL", .format = GL_DEPTH_COMPONENT, .type = GL_UNSIGNED_SHORT,
       .depthScale = 0.5f, .depthBias = 0.25f, .depthFunc = GL_LEQUAL});
  add({.name = "depth image, zoomed, mask off", .format = GL_DEPTH_COMPONENT, .zoomX = -2, .zoomY = 4.0f / 3,
       .depthMask = GL_FALSE, .depthFunc = GL_ALWAYS});
  add({.name = "stencil image", .format = GL_STENCIL_INDEX});
  add({.name = "stencil image, shifted, mapped, masked", .format = GL_STENCIL_INDEX, .stencilMask = 0xB, .maps = true,
       .indexShift = 1, .indexOffset = 2});
  add({.name = "stencil image offset below zero", .format = GL_STENCIL_INDEX, .indexOffset = -20});
  add({.name = "stencil image, zoomed", .format = GL_STENCIL_INDEX, .type = GL_FLOAT, .zoomX = 2.0f / 3, .zoomY = -4.0f / 3});
  add({.name = "copy", .op = Op::Copy});
  add({.name = "copy, zoomed, overlapping", .op = Op::Copy, .zoomX = -2, .zoomY = 2});
  add({.name = "copy with scale and maps", .op = Op::Copy, .scale = {1.5f, 0.5f, 1, 1}, .maps = true});
  add({.name = "copy of depth", .op = Op::Copy, .copyType = GL_DEPTH, .depthFunc = GL_ALWAYS});
  add({.name = "copy of depth, scaled, under GREATER", .op = Op::Copy, .copyType = GL_DEPTH, .depthScale = 0.5f,
       .depthBias = 0.5f, .depthFunc = GL_GREATER});
  add({.name = "copy of stencil, shifted", .op = Op::Copy, .copyType = GL_STENCIL, .indexShift = 1,
       .indexOffset = 1});
  add({.name = "copy of stencil shifted below zero", .op = Op::Copy, .copyType = GL_STENCIL, .indexShift = -2,
       .indexOffset = -5});
  add({.name = "copy under blending", .op = Op::Copy, .blendSrc = GL_DST_COLOR, .blendDst = GL_SRC_ALPHA});
  add({.name = "bitmap", .op = Op::Bitmap});
  add({.name = "bitmap under depth and stencil tests", .op = Op::Bitmap, .depthFunc = GL_LESS,
       .stencilFunc = GL_GEQUAL, .stencilRef = 2, .stencilPass = GL_INCR});
  add({.name = "bitmap with a raster position off the left", .op = Op::Bitmap, .rasterX = 1.0625f});
  add({.name = "read RGBA", .op = Op::Read});
  add({.name = "read RGB shorts, scaled", .op = Op::Read, .format = GL_RGB, .type = GL_UNSIGNED_SHORT,
       .scale = {0.5f, 2, 1, 1}, .bias = {0, -0.25f, 0.125f, 0}});
  add({.name = "read luminance through maps", .op = Op::Read, .format = GL_LUMINANCE, .type = GL_FLOAT, .maps = true});
  add({.name = "read alpha", .op = Op::Read, .format = GL_ALPHA});
  add({.name = "read depth, scaled", .op = Op::Read, .format = GL_DEPTH_COMPONENT, .type = GL_FLOAT, .depthScale = 2,
       .depthBias = -0.5f});
  add({.name = "read stencil shifted past the stencil bits", .op = Op::Read, .format = GL_STENCIL_INDEX,
       .indexShift = 2, .indexOffset = 3});
  add({.name = "read stencil, shifted and mapped", .op = Op::Read, .format = GL_STENCIL_INDEX, .maps = true,
       .indexShift = 2, .indexOffset = -1});
  return rows;
}

// A row drawn from seed; a logic operation only meets colours both sides
// hold exactly (the mode's steps, of the images and the background).
Row generatedRow(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&]<typename T>(std::initializer_list<T> list) { return *(list.begin() + random() % list.size()); };
  auto chance = [&](unsigned percent) { return random() % 100 < percent; };
  Row r;
  r.name = "generated row " + std::to_string(seed);
  r.mayChangeNothing = true;
  r.op = pick({Op::Draw, Op::Draw, Op::Copy, Op::Bitmap, Op::Read});
  if (r.op == Op::Draw) {
    r.format = pick({GL_RGBA, GL_RGB, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_ALPHA, GL_COLOR_INDEX, GL_DEPTH_COMPONENT,
                     GL_STENCIL_INDEX});
    r.type = pick({GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_FLOAT});
    if (isIndex(r.format) && chance(20)) r.type = GL_BITMAP;
  }
  if (r.op == Op::Read) {
    r.format = pick({GL_RGBA, GL_RGB, GL_LUMINANCE, GL_RED, GL_ALPHA, GL_DEPTH_COMPONENT, GL_STENCIL_INDEX});
    r.type = pick({GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_FLOAT});
  }
  if (r.op == Op::Copy) r.copyType = pick({GL_COLOR, GL_COLOR, GL_DEPTH, GL_STENCIL});
  if (chance(50)) {
    r.zoomX = pick({2.0f, -1.0f, -2.0f, 1.0f / 3, 4.0f / 3, -2.0f / 3, 3.0f});
    r.zoomY = pick({1.0f, 2.0f, -1.0f, 2.0f / 3, -4.0f / 3, 5.0f / 3});
  }
  r.rasterX = pick({16.0625f, 4.0625f, 30.0625f, 40.0625f, 1.0625f});
  r.rasterY = pick({8.0625f, 2.0625f, 20.0625f});
  r.rasterZ = pick({0.2f, -0.5f, 0.7f});
  if (chance(20))
    r.logicOp = pick({GL_XOR, GL_AND, GL_OR, GL_INVERT, GL_COPY_INVERTED, GL_NAND, GL_SET, GL_CLEAR, GL_EQUIV,
                      GL_AND_REVERSE, GL_OR_INVERTED, GL_NOOP});
  r.fog = chance(25);
  if (chance(20))
    for (auto &m : r.colourMask) m = chance(50) ? GL_TRUE : GL_FALSE;
  r.depthMask = chance(15) ? GL_FALSE : GL_TRUE;
  if (chance(15)) r.stencilMask = pick({0x0u, 0x3u, 0xCu, 0x5u});
  if (chance(25))
    for (size_t c = 0; c < 4; ++c) {
      r.scale[c] = pick({0.5f, 1.5f, 0.25f, 1.0f});
      r.bias[c] = pick({0.0f, 0.25f, -0.125f, 0.5f});
    }
  r.maps = chance(20);
  if (chance(25)) {
    r.indexShift = pick({-2, -1, 1, 2});
    r.indexOffset = pick({0, 3, -5, 9});
  }
  if (chance(20)) {
    r.depthScale = pick({0.5f, 1.25f});
    r.depthBias = pick({0.1f, -0.2f, 0.3f});
  }
  if (chance(35)) r.depthFunc = pick({GL_LESS, GL_GREATER, GL_LEQUAL, GL_NOTEQUAL, GL_NEVER, GL_ALWAYS, GL_GEQUAL});
  if (chance(30)) {
    r.stencilFunc = pick({GL_EQUAL, GL_NOTEQUAL, GL_LESS, GL_GEQUAL, GL_ALWAYS, GL_NEVER});
    r.stencilRef = int(random() % 7);
    r.stencilPass = pick({GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_ZERO});
    r.stencilFail = pick({GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_ZERO});
  }
  if (chance(25)) {
    r.alphaFunc = pick({GL_LESS, GL_GREATER, GL_LEQUAL, GL_GEQUAL, GL_NOTEQUAL});
    r.alphaRef = pick({0.3f, 0.55f, 0.8f});
  }
  if (chance(25)) {
    r.blendSrc = pick({GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA_SATURATE,
                       GL_ONE_MINUS_DST_COLOR});
    r.blendDst = pick({GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA});
  }
  // A logic operation works on the stored bits: a colour that fog or the
  // transfer leaves between levels could differ by a rounding on the two
  // sides, which the operation would make any difference at all.
  if (r.logicOp) {
    r.fog = false;
    r.scale = {1, 1, 1, 1};
    r.bias = {0, 0, 0, 0};
    r.maps = false;
  }
  return r;
}

unsigned environmentNumber(const char *name, unsigned fallback) {
  const char *text = std::getenv(name);
  return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST_P(PixelProbe, HandChosenRowsMatchTheReference) { probe(handRows()); }

TEST_P(PixelProbe, GeneratedRowsMatchTheReference) {
  const unsigned count = environmentNumber("LARK_PROBE_CASES", 4), seed = environmentNumber("LARK_PROBE_SEED", 1);
  std::vector<Row> rows;
  for (unsigned i = 0; i < count; ++i) rows.push_back(generatedRow(seed * 7919u + i));
  probe(rows);
}

INSTANTIATE_TEST_SUITE_P(Modes, PixelProbe,
                         ::testing::ValuesIn(everyStackConfigAndFourBits(true)), stackConfigName);

} // namespace
} // namespace pixel_probe_test

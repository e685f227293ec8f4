// The OpenGL pixel packets of the device module, while the drawing depth
// selects the OpenGL raster modes: bitmaps as 1-bit rows placed in window
// coordinates and drawn through the pixel engine in the bitmap colour (the
// raster texel through the texture environment while texturing is on, the
// raster fog factor while fog is on), and frame-buffer copies between window
// rectangles; the same raster texel and fog factor for the colour pixels an
// OpenGL image writes through the window pixel port. While the alpha, depth
// or stencil test, blending or the logic op is on (for a copy also fog), an
// image's and a copy's colour pixels are fragments at the raster position
// through the pixel engine; in a colour-index window their indexes are,
// while the depth or stencil test or the logic op is on.
// Conventions in README.md.
#include <algorithm>

#include "board_pixel_engine.h"
#include "board_raster_registers.h"

namespace {

constexpr uint32_t kBitmapPosition = BOARD_REG_HOST_ROW_START; // x bits 0-15, y bits 16-31, y up
constexpr uint32_t kBitmapData = BOARD_REG_HOST_DATA;          // 32 pixels, the first in bit 31
constexpr uint32_t kCopySetUp = BOARD_REG_ENGINE_WORD0;        // destination x, y, width, height, source x
constexpr uint32_t kCopySourceY = BOARD_REG_COPY_SOURCE_Y;     // completes the copy
constexpr uint32_t kRasterTexel = BOARD_REG_RASTER_TEXTURE_COLOUR; // A, R, G, B bytes
constexpr uint32_t kRasterFogFactor = BOARD_REG_RASTER_FOG_FACTOR;  // the factor x 255
constexpr uint32_t kIndexFormats = 1; // buffer format codes 0 and 1 hold colour indexes

int32_t low16(uint32_t v) { return int16_t(v & 0xFFFFu); }
int32_t high16(uint32_t v) { return int16_t(v >> 16); }

// The fog factor of the raster position (1 keeps the colour): every pixel
// of a bitmap or image takes this one factor.
float rasterFogFactor(Board *b) { return float(std::min(boardRegister(b, kRasterFogFactor), 255u)) / 255.0f; }

// Plane row of window row y (rows counted upward from the origin's row).
int32_t planeRow(Board *b, int32_t y) {
  int32_t ox, oy;
  boardFillOrigin(b, &ox, &oy);
  return oy - y;
}

void drawBitmapWord(Board *b, uint32_t word) {
  BoardPixelState state;
  boardPixelSetup(b, &state);
  const uint32_t colour = boardRegister(b, BOARD_REG_FOREGROUND);
  BoardFragment f{};
  f.z = boardRasterDepth(b);
  f.rgba[0] = float((colour >> 16) & 0xFFu) / 255.0f;
  f.rgba[1] = float((colour >> 8) & 0xFFu) / 255.0f;
  f.rgba[2] = float(colour & 0xFFu) / 255.0f;
  f.rgba[3] = float(colour >> 24) / 255.0f;
  f.index = float(colour);
  f.fog = rasterFogFactor(b); // applied only while fog is on
  f.coverage = 1.0f;
  boardRasterTexelEnvironment(b, &state, f.rgba);
  // The column count grows with every word the client sends: 64 bits.
  const int64_t x0 = int64_t(b->glBitmapX) + b->hostColumn;
  const int32_t y = b->glBitmapY;
  if (y < 0 || y >= int32_t(BOARD_FRAME_HEIGHT) || x0 >= int64_t(BOARD_FRAME_WIDTH) || x0 + 32 <= 0) return;
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  boardClipRow(state.clip, y, int32_t(std::max<int64_t>(x0, 0)), int32_t(std::min<int64_t>(x0 + 32, BOARD_FRAME_WIDTH)),
               runs);
  for (const BoardRun &run : runs)
    for (int32_t x = run.x0; x < run.x1; x++)
      if (word & (0x80000000u >> (x - x0))) boardPixelFragment(b, state, x, y, f);
}

// A colour pixel of an OpenGL image or copy as the pixel engine's fragment:
// at the raster depth, fogged by the raster fog factor, textured with the
// raster texel (unit, when on), at plane pixel (x, y) when the clip passes it.
void rasterColourFragment(Board *b, const BoardPixelState &state, const BoardTextureUnit &unit, int32_t x,
                          int32_t y, const float rgba[4]) {
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  if (y < 0 || y >= int32_t(BOARD_FRAME_HEIGHT) || boardClipRow(state.clip, y, x, x + 1, runs) == 0) return;
  BoardFragment f{};
  f.z = boardRasterDepth(b);
  for (int c = 0; c < 4; c++) f.rgba[c] = rgba[c];
  f.fog = rasterFogFactor(b);
  f.coverage = 1.0f;
  if (unit.enabled) {
    const uint32_t word = boardRegister(b, kRasterTexel);
    const float texel[4] = {float((word >> 16) & 0xFFu) / 255.0f, float((word >> 8) & 0xFFu) / 255.0f,
                            float(word & 0xFFu) / 255.0f, float(word >> 24) / 255.0f};
    boardTextureEnvironment(unit, texel, f.rgba);
  }
  boardPixelFragment(b, state, x, y, f);
}

// The pixel engine's state for raster colour fragments, the texture unit
// taken out (one raster texel for every pixel, no sampling).
void rasterFragmentState(Board *b, BoardPixelState *state, BoardTextureUnit *unit) {
  boardPixelSetup(b, state);
  *unit = state->texture;
  state->texture.enabled = false;
}

// A colour index of an OpenGL image or copy as the pixel engine's fragment
// at the raster depth, at plane pixel (x, y) when the clip passes it.
void rasterIndexFragment(Board *b, const BoardPixelState &state, int32_t x, int32_t y, uint32_t index) {
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  if (y < 0 || y >= int32_t(BOARD_FRAME_HEIGHT) || boardClipRow(state.clip, y, x, x + 1, runs) == 0) return;
  BoardFragment f{};
  f.z = boardRasterDepth(b);
  f.index = float(index);
  f.coverage = 1.0f;
  boardPixelFragment(b, state, x, y, f);
}

// The copy through the pixel engine: the whole source rectangle of plane
// from (top-left plane corner px, py) is read before any fragment lands at
// qx, qy, so overlapping rectangles copy as a whole. The buffers keep no
// alpha: every source pixel has alpha 1. In a colour-index window (and the
// overlay) the pixels are indexes.
void copyFragments(Board *b, BoardPlane from, int32_t px, int32_t py, int32_t qx, int32_t qy, int32_t w, int32_t h) {
  std::vector<uint32_t> source(size_t(w) * size_t(h));
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++)
      source[size_t(j) * size_t(w) + size_t(i)] = boardPlaneGet(b, from, uint32_t(px + i), uint32_t(py + j));
  BoardPixelState state;
  BoardTextureUnit unit;
  rasterFragmentState(b, &state, &unit);
  const bool narrow = boardColorBytes(b) == 1;
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++) {
      const uint32_t v = source[size_t(j) * size_t(w) + size_t(i)];
      if (state.index) {
        rasterIndexFragment(b, state, qx + i, qy + j, v);
        continue;
      }
      // A 3-3-2 byte is widened to 8-8-8 as the display widens it.
      const uint32_t c = narrow ? boardWiden332(v) : v;
      const float rgba[4] = {float((c >> 16) & 0xFFu) / 255.0f, float((c >> 8) & 0xFFu) / 255.0f,
                             float(c & 0xFFu) / 255.0f, 1.0f};
      rasterColourFragment(b, state, unit, qx + i, qy + j, rgba);
    }
}

// The copy of the set-up rectangle, window coordinates with rows upward,
// as a plane copy of the same rows (through the pixel engine while a
// fragment test or blending is on). The set-up words are the client's: the
// corners are worked out in 64 bits and cut to the planes and the clip
// rectangle before anything is read, so no word overflows the arithmetic.
void copyRectangle(Board *b, uint32_t sourceY) {
  const int64_t dx = int32_t(boardRegister(b, kCopySetUp)), dy = int32_t(boardRegister(b, kCopySetUp + 4));
  int64_t w = int32_t(boardRegister(b, kCopySetUp + 8)), h = int32_t(boardRegister(b, kCopySetUp + 12));
  const int64_t sx = int32_t(boardRegister(b, kCopySetUp + 16)), sy = int32_t(sourceY);
  if (w <= 0 || h <= 0) return;
  int32_t ox, oy;
  boardFillOrigin(b, &ox, &oy);
  // Top-left plane corners of the two rectangles.
  int64_t px = ox + sx, py = oy - sy - h + 1, qx = ox + dx, qy = oy - dy - h + 1;
  // A source outside the planes shrinks both rectangles.
  if (px < 0) w += px, qx -= px, px = 0;
  if (py < 0) h += py, qy -= py, py = 0;
  w = std::min<int64_t>(w, int64_t(BOARD_FRAME_WIDTH) - px);
  h = std::min<int64_t>(h, int64_t(BOARD_FRAME_HEIGHT) - py);
  // So does a destination outside the clip rectangle (which lies in the
  // planes): nothing lands there.
  const BoardRect c = boardClipRect(b);
  const int64_t left = std::max<int64_t>(c.x0, 0), top = std::max<int64_t>(c.y0, 0);
  if (qx < left) w -= left - qx, px += left - qx, qx = left;
  if (qy < top) h -= top - qy, py += top - qy, qy = top;
  w = std::min<int64_t>(w, int64_t(c.x1) - qx);
  h = std::min<int64_t>(h, int64_t(c.y1) - qy);
  if (w <= 0 || h <= 0) return;
  // A fogged copy takes the raster fog factor as an image's pixels do.
  const bool fogged = boardRasterFragmentsTested(b) || boardRasterIndexFragmentsTested(b) ||
                      (boardOpenGLRaster(b) &&
                       ((boardRegister(b, BOARD_REG_DST_MODE) >> 16) & 0x3Fu) > kIndexFormats &&
                       (boardRegister(b, BOARD_REG_STREAM_PIXEL_ENABLE) & BOARD_STREAM_PIXEL_ENABLE_FOG_MASK));
  // Every corner and size now lies within the planes.
  const int32_t fx = int32_t(px), fy = int32_t(py), tx = int32_t(qx), ty = int32_t(qy);
  const int32_t cw = int32_t(w), ch = int32_t(h);
  // A source mode naming the overlay (an overlay layer's copy) reads that
  // plane, and its indexes go through the pixel engine to the overlay the
  // destination mode names: the plane copy moves colour buffers only. Any
  // other source is a colour buffer.
  const uint32_t sourceMode = boardRegister(b, BOARD_REG_SRC_MODE);
  const bool overlay = boardModePlane(b, sourceMode) == BOARD_PLANE_OVERLAY;
  if (overlay || fogged)
    return copyFragments(b, overlay ? BOARD_PLANE_OVERLAY : boardSourceBuffer(b, sourceMode), fx, fy, tx, ty, cw, ch);
  boardStartCopy(b, uint32_t(fx) << 16 | uint32_t(fy), uint32_t(tx) << 16 | uint32_t(ty),
                 uint32_t(cw) << 16 | uint32_t(ch));
}

} // namespace

void boardRasterTexelEnvironment(Board *b, BoardPixelState *state, float rgba[4]) {
  if (!state->texture.enabled) return;
  state->texture.enabled = false; // one texel for every pixel: no sampling
  if (state->index) return;
  const uint32_t word = boardRegister(b, kRasterTexel);
  const float texel[4] = {float((word >> 16) & 0xFFu) / 255.0f, float((word >> 8) & 0xFFu) / 255.0f,
                          float(word & 0xFFu) / 255.0f, float(word >> 24) / 255.0f};
  boardTextureEnvironment(state->texture, texel, rgba);
}

bool boardRasterFragmentsTested(Board *b) {
  // A 3-3-2 buffer (one byte a pixel) tests its image and copy pixels as a
  // four-byte buffer does.
  if (!boardOpenGLRaster(b)) return false;
  const uint32_t format = (boardRegister(b, BOARD_REG_DST_MODE) >> 16) & 0x3Fu;
  const uint32_t enables = boardRegister(b, BOARD_REG_STREAM_PIXEL_ENABLE);
  // Blending and the logic op both combine with the stored pixel.
  const uint32_t work = BOARD_STREAM_PIXEL_ENABLE_ALPHA_TEST_MASK | BOARD_STREAM_PIXEL_ENABLE_DEPTH_TEST_MASK |
                        BOARD_STREAM_PIXEL_ENABLE_STENCIL_TEST_MASK | BOARD_STREAM_PIXEL_ENABLE_BLEND_OR_LOGIC_MASK;
  return format > kIndexFormats && (enables & work);
}

bool boardRasterIndexFragmentsTested(Board *b) {
  if (!boardOpenGLRaster(b)) return false;
  const uint32_t format = (boardRegister(b, BOARD_REG_DST_MODE) >> 16) & 0x3Fu;
  const uint32_t enables = boardRegister(b, BOARD_REG_STREAM_PIXEL_ENABLE);
  // The logic op combines with the stored index as it does for a polygon's.
  const uint32_t work = BOARD_STREAM_PIXEL_ENABLE_DEPTH_TEST_MASK | BOARD_STREAM_PIXEL_ENABLE_STENCIL_TEST_MASK |
                        BOARD_STREAM_PIXEL_ENABLE_BLEND_OR_LOGIC_MASK;
  return format <= kIndexFormats && (enables & work);
}

void boardRasterIndexImageFragment(Board *b, int32_t x, int32_t y, uint32_t index) {
  BoardPixelState state;
  boardPixelSetup(b, &state);
  rasterIndexFragment(b, state, x, y, index);
}

void boardRasterImageFragment(Board *b, int32_t x, int32_t y, uint32_t rgba) {
  BoardPixelState state;
  BoardTextureUnit unit;
  rasterFragmentState(b, &state, &unit);
  const float colour[4] = {float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFFu) / 255.0f,
                           float((rgba >> 8) & 0xFFu) / 255.0f, float(rgba & 0xFFu) / 255.0f};
  rasterColourFragment(b, state, unit, x, y, colour);
}

uint32_t boardRasterPortColour(Board *b, uint32_t rgb) {
  const uint32_t format = (boardRegister(b, BOARD_REG_DST_MODE) >> 16) & 0x3Fu;
  const uint32_t enables = boardRegister(b, BOARD_REG_STREAM_PIXEL_ENABLE);
  // Only an image's pixels: the accumulation buffer's return, say, is
  // written in the raster modes too. Colour-index windows are neither
  // textured nor fogged here.
  if (!boardOpenGLRaster(b) || !boardColourImageLanes(b) ||
      !(enables & (BOARD_STREAM_PIXEL_ENABLE_TEXTURE_MASK | BOARD_STREAM_PIXEL_ENABLE_FOG_MASK)) ||
      format <= kIndexFormats)
    return rgb;
  float rgba[4] = {float((rgb >> 16) & 0xFFu) / 255.0f, float((rgb >> 8) & 0xFFu) / 255.0f,
                   float(rgb & 0xFFu) / 255.0f, 1.0f};
  if (enables & BOARD_STREAM_PIXEL_ENABLE_TEXTURE_MASK) {
    BoardTextureUnit unit;
    boardTextureSetup(b, &unit);
    if (unit.enabled) {
      const uint32_t word = boardRegister(b, kRasterTexel);
      const float texel[4] = {float((word >> 16) & 0xFFu) / 255.0f, float((word >> 8) & 0xFFu) / 255.0f,
                              float(word & 0xFFu) / 255.0f, float(word >> 24) / 255.0f};
      boardTextureEnvironment(unit, texel, rgba);
    }
  }
  if (enables & BOARD_STREAM_PIXEL_ENABLE_FOG_MASK) {
    // Towards the fog colour as the pixel engine fogs a fragment.
    const uint32_t fog = boardRegister(b, BOARD_REG_FOG_COLOUR);
    const float fogColour[3] = {float((fog >> 16) & 0xFFu) / 255.0f, float((fog >> 8) & 0xFFu) / 255.0f,
                                float(fog & 0xFFu) / 255.0f};
    const float k = rasterFogFactor(b);
    for (int c = 0; c < 3; c++) rgba[c] = k * std::clamp(rgba[c], 0.0f, 1.0f) + (1.0f - k) * fogColour[c];
  }
  const auto byte = [](float v) { return v > 0.0f ? (v >= 1.0f ? 255u : uint32_t(v * 255.0f + 0.5f)) : 0u; };
  return (rgb & 0xFF000000u) | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

bool boardGlPixelWrite(Board *b, uint32_t address, uint32_t value) {
  if (!boardOpenGLRaster(b)) return false;
  switch (address) {
  case kBitmapPosition: {
    int32_t ox, oy;
    boardFillOrigin(b, &ox, &oy);
    b->glBitmapX = ox + low16(value);
    b->glBitmapY = planeRow(b, high16(value));
    b->hostColumn = 0;
    return true;
  }
  case kBitmapData:
    drawBitmapWord(b, value);
    b->hostColumn += 32;
    return true;
  case kCopySourceY:
    copyRectangle(b, value);
    return true;
  default: return false;
  }
}

/*
 * Computes where the overlay objects go in the window and supplies the data they are drawn from,
 * using arithmetic and constant tables with no GL calls. The draw functions ask a layout for their
 * rectangles, then fetch corners, glyph rows, pixels or control points one index at a time. Poses
 * depend on the frame number alone, so the same frame gives the same picture. Nothing is kept
 * between calls, and apart from the glyph lookup the indices are not range-checked.
 */
#include "demo_scene_layout.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMargin = 4;

} // namespace

DemoLayout demo_completeLayout(int width, int height) {
  // At 640 x 480 side is 160, which puts the surface at x = 476 and the tiles at (240, 356), 160 x
  // 120. The floor of 1 keeps viewports from being empty in tiny windows.
  const int side = std::max(1, std::min(width, height) / 3);
  DemoLayout layout;
  layout.texturedCube = {kMargin, kMargin, side, side};
  layout.surface = {width - kMargin - side, kMargin, side, side};
  layout.tiles = {(width - side) / 2, height - kMargin - std::max(1, side * 3 / 4), side, std::max(1, side * 3 / 4)};
  layout.captionX = kMargin;
  layout.captionY = height - kMargin - kDemoGlyphHeight;
  layout.imageX = width - kMargin - kDemoImageWidth;
  layout.imageY = height - kMargin - kDemoImageHeight;
  return layout;
}

DemoLayout demo_soloLayout(int width, int height) {
  const int side = std::max(1, std::min(width, height));
  const DemoRect square{(width - side) / 2, (height - side) / 2, side, side};
  DemoLayout layout;
  layout.texturedCube = layout.surface = layout.tiles = square;
  layout.captionX = kMargin;
  layout.captionY = height - kMargin - kDemoGlyphHeight;
  layout.imageX = (width - kDemoImageWidth) / 2;
  // Negative when the window is smaller than the image, in which case demo_drawImageAndReadBack
  // skips the read-back.
  layout.imageY = (height - kDemoImageHeight) / 2;
  return layout;
}

// ---- Textures

uint32_t demo_textureTexel(int s, int t) {
  static const uint32_t kQuadrants[2][2] = {{0xE04830, 0x38B050}, {0x3050E0, 0xF0D040}}; // [t half][s half]
  const int half = kDemoTextureSize / 2;
  return kQuadrants[t >= half][s >= half];
}

void demo_texturedCubeFace(int face, float corners[4][3]) {
  static const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Counter-clockwise seen from outside.
  static const int kFaces[6][4] = {{1, 0, 3, 2}, {4, 5, 6, 7}, {0, 1, 5, 4}, {7, 6, 2, 3}, {5, 1, 2, 6}, {0, 4, 7, 3}};
  for (int k = 0; k < 4; ++k) std::memcpy(corners[k], kCorners[kFaces[face][k]], sizeof corners[k]);
}

DemoCubePose demo_texturedCubePose(uint32_t frame) {
  // Sixty steps of 6 degrees make a full turn, so the wrap from frame 59 to 60 shows no jump.
  return DemoCubePose{6.0f, 35.0f, 45.0f + 6.0f * float(frame % 60), 2.5f, 3.0f, 10.0f};
}

// ---- Pixels

uint8_t demo_glyphRow(char c, int row) {
  struct Glyph {
    char c;
    uint8_t rows[kDemoGlyphHeight]; // top row first
  };
  static const Glyph kFont[] = {
      {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
      {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
      {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
      {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
  };
  if (row < 0 || row >= kDemoGlyphHeight) return 0;
  // The font stores the top row first while callers count from the bottom, as glBitmap does, so
  // row 0 reads rows[6].
  for (const Glyph &glyph : kFont)
    if (glyph.c == c) return glyph.rows[kDemoGlyphHeight - 1 - row];
  return 0;
}

uint32_t demo_imagePixel(int x, int y) {
  // The largest values are 226 for red and 237 for green, so neither spills into its neighbour
  // when packed.
  const uint32_t r = uint32_t(40 + 6 * x), g = uint32_t(30 + 9 * y);
  const uint32_t b = ((x / 4 + y / 4) % 2) ? 200u : 60u;
  return r << 16 | g << 8 | b;
}

// ---- Evaluators

void demo_surfaceControlPoint(int i, int j, float out[3]) {
  static const float kHeights[4][4] = {
      {0.0f, 0.15f, 0.15f, 0.0f}, {0.15f, 0.45f, 0.1f, 0.05f}, {0.05f, 0.1f, 0.4f, 0.15f}, {0.0f, 0.05f, 0.15f, 0.0f}};
  out[0] = -1.0f + 2.0f * float(i) / 3.0f;
  out[1] = -1.0f + 2.0f * float(j) / 3.0f;
  out[2] = kHeights[i][j];
}

void demo_surfaceCornerColour(int i, int j, float out[4]) {
  static const float kColours[2][2][4] = {{{0.9f, 0.3f, 0.2f, 1.0f}, {0.2f, 0.4f, 0.9f, 1.0f}},
                                          {{0.95f, 0.85f, 0.2f, 1.0f}, {0.3f, 0.85f, 0.6f, 1.0f}}};
  // The size comes from the table because out is a pointer here, and sizeof out would not give the
  // 16 bytes.
  std::memcpy(out, kColours[i][j], sizeof kColours[i][j]);
}

// Ninety steps of 4 degrees close the turn. The patch's corners lie about 1.41 from the centre, so
// a half of 1.6 holds it at any angle.
DemoSurfacePose demo_surfacePose(uint32_t frame) { return DemoSurfacePose{-50.0f, 20.0f + 4.0f * float(frame % 90), 1.6f}; }

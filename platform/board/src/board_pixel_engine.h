// The pixel engine: every fragment the rasterizer makes goes through the
// window's clip (ownership and scissor), the alpha, stencil and depth tests,
// fog, blending or the logic op and the write masks, into the draw buffers.
#pragma once

#include "board_internal.h"
#include "board_texture_unit.h"

// The pixel-engine registers, read once per primitive.
struct BoardPixelState {
  // Destination planes: up to four colour buffers (two of them right
  // buffers, which hold the pixel's right eye) or the overlay plane, and the
  // bytes of one of their pixels.
  uint8_t *target[4];
  uint32_t targetBytes[4];
  bool targetRight[4];
  uint32_t targets;
  uint32_t format;    // buffer format code: 0, 1 index; 4 3-3-2; 5 4-4-4; 7 8-8-8
  bool index;         // colour-index window: fragments carry indices
  uint32_t writeMask; // colour or index planes written
  bool alphaTest;
  uint32_t alphaFunc, alphaRef;
  bool depthTest, depthWrite;
  uint32_t depthFunc;
  bool stencilTest;
  uint32_t stencilFunc, stencilRef, stencilValueMask, stencilWriteMask;
  uint32_t stencilFail, stencilDepthFail, stencilPass;
  bool blend;
  uint32_t sourceFactor, destinationFactor;
  bool logicOp;
  uint32_t logicCode;
  bool fog;
  float fogColour[3];
  uint32_t *depth;
  uint8_t *stencil;
  BoardClipper clip;
  BoardTextureUnit texture;
};

// What the rasterizer hands the pixel engine for one fragment.
struct BoardFragment {
  double z;       // window depth in [0, 1]
  float rgba[4];  // colour in [0, 1]
  float secondary[3]; // added after texturing (texture lighting)
  float index;    // colour index
  float fog;      // fog factor: 1 keeps the colour
  float coverage; // smoothing: the share of the pixel covered
  // A smoothed point's or line's fragment: its coverage also sets the low
  // index bits in a colour-index window (alpha alone carries it in RGBA).
  bool smoothed;
  // Texture coordinates s, t, r, q and their change per pixel along x and y
  // (0 where the rasterizer does not know it: points and lines).
  float texture[4];
  float textureDx[4], textureDy[4];
};

void boardPixelSetup(Board *b, BoardPixelState *state);
// One fragment at plane pixel (x, y), which the caller found inside the
// clip runs; answers whether it was written.
bool boardPixelFragment(Board *b, const BoardPixelState &state, int32_t x, int32_t y, const BoardFragment &f);
// The window depth as the depth plane holds it (24 bits in bits 8-31).
uint32_t boardDepthWord(double z);
// The raster position's window depth: the raster depth 0x921164 is window z
// times the depth scale 0xD0120C (the largest depth << 8), so a raster depth
// sent as a depth word lands on that very step.
double boardRasterDepth(Board *b);
// Pixels drawn at the raster position (bitmaps): while the texture unit is on,
// rgba goes through its environment with the raster texel 0x921154 instead of
// a sampled one, and the unit is turned off in state.
void boardRasterTexelEnvironment(Board *b, BoardPixelState *state, float rgba[4]);
// A colour pixel (0x00RRGGBB) an OpenGL image writes through the window pixel
// port (under the colour-image write lanes; other pixels pass as they come):
// while the texture unit is on, through its environment with the
// raster texel (images take no sample of their own), then, while fog is on,
// towards the fog colour by the raster fog factor 0x921160.
uint32_t boardRasterPortColour(Board *b, uint32_t rgb);
// In the OpenGL raster modes on a 32-bit RGBA buffer, while the alpha, depth
// or stencil test, blending or the logic op is on: the writes that skip the
// pixel engine (image pixels through the port, plane copies) must send their
// colour pixels through it instead.
bool boardRasterFragmentsTested(Board *b);
// In the OpenGL raster modes in a colour-index window, while the depth or
// stencil test is on: index pixels of images (whole port words) and copies
// go through the pixel engine.
bool boardRasterIndexFragmentsTested(Board *b);
// One index of an OpenGL image at plane pixel (x, y) as a fragment at the
// raster position through the clip and the pixel engine.
void boardRasterIndexImageFragment(Board *b, int32_t x, int32_t y, uint32_t index);
// One colour pixel of an OpenGL image (R, G, B, A bytes from the top) at
// plane pixel (x, y) as a fragment at the raster position through the clip
// and the pixel engine (raster depth, texel and fog factor).
void boardRasterImageFragment(Board *b, int32_t x, int32_t y, uint32_t rgba);

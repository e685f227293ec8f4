// Where the scenes put the objects of the texture, pixel, evaluator and
// selection families, and the data they draw: the texture, the font, the
// image, the surface's control points and the tiles. The scenes draw from
// these; the integration tests read them to know where to look.
#pragma once

#include <cstdint>

// A rectangle of window pixels, x from the left, y up from the bottom row.
struct DemoRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the objects lie in a width x height window.
struct DemoLayout {
  DemoRect texturedCube; // the cube's viewport (a square)
  DemoRect surface;      // the evaluator surface's viewport (a square)
  DemoRect tiles;        // the selection tiles' viewport
  int captionX = 0, captionY = 0; // the caption's first glyph, lower left
  int imageX = 0, imageY = 0;     // the image's lower-left pixel
};

// The complete scene: the cube at the bottom left, the surface at the
// bottom right, the tiles at the top centre, the caption at the top left
// and the image at the top right, over the lit objects.
DemoLayout demo_completeLayout(int width, int height);
// The scenes of one family: the object's viewport is the largest centred
// square; the pixels scene puts the caption at the top left and the image
// at the centre.
DemoLayout demo_soloLayout(int width, int height);

// The overlays of the complete scene draw in the front part of the depth
// range, so that the lit objects behind never hide them.
inline constexpr double kDemoOverlayDepthFar = 0.5;

// ---- Textures: a 64 x 64 RGB texture of four coloured quadrants with its
// mipmap levels, on a cube seen in perspective.
inline constexpr int kDemoTextureSize = 64;
inline constexpr int kDemoTextureLevels = 7; // 64 x 64 down to 1 x 1
// The level-0 texel at (s, t) as 0x00RRGGBB: quadrant colours, t up.
uint32_t demo_textureTexel(int s, int t);
// The cube: corners of face f (0..5) in object coordinates, in the order
// that takes texture coordinates (0, 0), (1, 0), (1, 1), (0, 1).
void demo_texturedCubeFace(int face, float corners[4][3]);
// Its pose in frame `frame`: modelview = translate(0, 0, -distance) x
// rotate(angleX about x) x rotate(angleY about y); projection =
// frustum(-h, h, -h, h, near, far) with h = half x near / distance (a
// square of side 2 x half at the cube's distance) over the cube's viewport.
struct DemoCubePose {
  float distance, angleX, angleY;
  float half, nearPlane, farPlane;
};
DemoCubePose demo_texturedCubePose(uint32_t frame);

// ---- Pixels: a caption in a 5 x 7 bitmap font of our own, and an image.
inline constexpr const char *kDemoCaption = "LARK DEMO";
inline constexpr int kDemoGlyphWidth = 5, kDemoGlyphHeight = 7, kDemoGlyphAdvance = 6;
// Row `row` (0 the bottom) of the glyph of c, most significant of the low
// five bits leftmost; 0 for a character the font lacks (the space).
uint8_t demo_glyphRow(char c, int row);
// The caption's colour, 0x00RRGGBB.
inline constexpr uint32_t kDemoCaptionColour = 0xFFF2A0;
inline constexpr int kDemoImageWidth = 32, kDemoImageHeight = 24;
// The image's pixel (x, y), y up from its bottom row, as 0x00RRGGBB.
uint32_t demo_imagePixel(int x, int y);

// ---- Evaluators: a bicubic patch over [-1, 1] x [-1, 1] with heights in
// z, coloured by a bilinear colour map, tilted back and seen in parallel
// projection, meshed by a grid of kDemoSurfaceGrid x kDemoSurfaceGrid.
inline constexpr int kDemoSurfaceGrid = 12;
// Control point (i along u, j along v), x y z.
void demo_surfaceControlPoint(int i, int j, float out[3]);
// The colour map's corner (i, j) (0 or 1 each), r g b a.
void demo_surfaceCornerColour(int i, int j, float out[4]);
// modelview = rotate(tiltX about x) x rotate(spinZ about z); projection =
// ortho(-half, half, -half, half, -half, half) over the surface's viewport.
struct DemoSurfacePose {
  float tiltX, spinZ, half;
};
DemoSurfacePose demo_surfacePose(uint32_t frame);

// ---- Selection: three overlapping tiles facing the viewer under
// ortho(0, 1, 0, 1, 0, 1) over the tiles' viewport; the pick point lies
// where the second tile covers the third.
struct DemoTile {
  float x0, y0, x1, y1, z; // z in eye coordinates (negative, in front)
  uint32_t colour;         // 0x00RRGGBB
};
inline constexpr int kDemoTileCount = 3;
inline constexpr DemoTile kDemoTiles[kDemoTileCount] = {
    {0.05f, 0.15f, 0.45f, 0.75f, -0.5f, 0xC04040},
    {0.30f, 0.25f, 0.70f, 0.85f, -0.25f, 0x40B040},
    {0.55f, 0.10f, 0.95f, 0.70f, -0.75f, 0x4060D0},
};
// The name the tiles are pushed under, and tile i's name (i + 1) above it.
inline constexpr uint32_t kDemoTileGroupName = 100;
// The pick point, in the tiles' viewport units, and the pick region's
// side in pixels.
inline constexpr float kDemoPickU = 0.625f, kDemoPickV = 0.5f;
inline constexpr int kDemoPickSize = 3;
// The picked tile's colour in the render pass.
inline constexpr uint32_t kDemoPickedColour = 0xF0F0F0;

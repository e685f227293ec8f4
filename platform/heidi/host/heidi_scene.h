// Scene files of device-coordinate draw actions, as the host program plays
// them on a device. One statement a line; '#' starts a comment.
//
//   window W H                 the window's size (before the first action; once)
//   buffer_depth N             the host's "Buffer Depth" option
//   color RRGGBB               the rendition's colour
//   line_pattern N | line_weight N | face_pattern N
//   polyline P...              one-colour polyline in the rendition's colour
//   colorized_polyline single|each P...
//   gouraud_polyline P...
//   polytriangle P...
//   colorized_polytriangle single|each P...   each: point t's colour colours triangle t
//   gouraud_polytriangle P...
//   dot P
//   texture W H WRAP_S WRAP_T RRGGBB...   the rendition's texture from now on, texels
//                              from the top row down (wrap 3 repeats)
//   textured_polytriangle P... Gouraud strip; points with texture coordinates
//   rectangle X1 X2 Y1 Y2
//   fast_readback 0|1          the host's "Fast Readback" option (1 by default)
//   double_buffering 0|1       the host's "Double Buffering" option (1 by default)
//   read_color_image NAME X1 Y1 X2 Y2   the window's colours from (X1, Y1), the
//                              top-left pixel, to (X2, Y2), the bottom-right one,
//                              read into the image NAME
//   read_depth_image NAME X1 Y1 X2 Y2   the same for the depths
//   draw_image NAME            draws the image NAME back where it was read
//   swap                       flush and swap
//
// A point P is x,y,z with an optional colour: x,y,z:RRGGBB (black when none),
// and optional texture coordinates after it: x,y,z:RRGGBB@s,t; every number
// finite. A line (a polyline) needs at least 2 points, a strip (a
// polytriangle) 3; an action with none draws nothing. A scene holds at
// least one statement, and a line at most what the largest texture takes.
#pragma once

#include <string>
#include <vector>

#include "heidi/heidi_device.h"

struct HeidiSceneStatement {
  std::string verb;
  int line = 0;
  int value = 0;                  // window width, option values, colour
  int value2 = 0;                 // texture height
  int wrap[2] = {};               // texture wrap modes
  int rectangle[4] = {};          // x1, x2, y1, y2; an image's x1, y1, x2, y2
  std::string name;               // an image's name
  bool single = false;
  std::vector<HT_Point3D> points;
  std::vector<HT_RGB32> colors;   // one per point, or the texture's texels
  std::vector<HT_Parameter> parameters; // none, or one per point
};

struct HeidiScene {
  int width = 320, height = 240;
  int bufferDepth = HT_DEFAULT_BUFFER_DEPTH;
  bool fastReadback = true;
  bool doubleBuffering = true;
  std::vector<HeidiSceneStatement> statements;
};

// The longest line a scene may hold: a texture statement of the largest
// texture (1024 x 1024 texels, each "RRGGBB" and a blank) and its head.
inline constexpr size_t kHeidiMaxSceneLine = size_t(1024) * 1024 * 7 + 64;

// False with "line N: ..." in error when a line cannot be read (what it
// quotes of the line cut and quoted as text_quote does), or with why the
// whole scene is refused.
bool heidi_parseScene(const std::string &text, HeidiScene *scene, std::string *error);

// What playing a scene did.
struct HeidiPlayCounts {
  int actions = 0; // draw and image actions called
  int swaps = 0;
};

// Plays the statements on a bound device through its actions and slots.
HeidiPlayCounts heidi_playScene(HT_Device_Data *device, const HeidiScene &scene);

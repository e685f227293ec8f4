// The seam between the geometry processor (transform, lighting, clipping,
// primitive assembly) and the rasterizer with its pixel engine. The geometry
// processor turns emitted vertices into raster vertices and hands the
// rasterizer points, lines and convex polygons through the board's raster
// table; vertices the device module sends already in device coordinates with
// their lit colours (the device-coordinate emitters) are handed over the same
// way. The table's functions run with the board's lock held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

// A vertex ready for rasterization.
struct BoardRasterVertex {
  // Device coordinates, as the device-coordinate emitters send them; the
  // rasterizer places them on the screen through the window's registers.
  // z is the window depth in [0, 1].
  float x, y, z;
  // 1 / clip w, for perspective-correct attributes (1 where not known).
  float oneOverW;
  // Front and back RGBA in [0, 1] (the same twice unless lit two-sided), and
  // front and back colour index. For flat shading the caller has already
  // copied the provoking vertex's colours into every vertex.
  float colour[2][4];
  // Front and back secondary colour (red, green, blue): the specular part
  // of a lit colour kept apart under texture lighting, added to the
  // fragment's colour after texturing; 0 otherwise.
  float secondary[2][3];
  float index[2];
  // Fog blend factor in [0, 1]: 1 keeps the fragment's colour, 0 is fog.
  float fog;
  float texture[4]; // s, t, r, q
  // Edge flag of the edge that starts at this vertex (polygons in line or
  // point mode).
  bool edge;
};

struct BoardRasterOps {
  // A new primitive begins (a begin word, or each independent line segment):
  // the line stipple pattern restarts.
  void (*begin)(Board *b, uint32_t glMode);
  void (*point)(Board *b, const BoardRasterVertex *v);
  // A segment from a to c (the last pixel left out, as OpenGL's rule is).
  void (*line)(Board *b, const BoardRasterVertex *a, const BoardRasterVertex *c);
  // A convex polygon of n >= 3 vertices in order: facing from its window area
  // and the front-face register, culling, the polygon mode of that face,
  // offset, stipple and fill.
  void (*polygon)(Board *b, const BoardRasterVertex *v, size_t n);
};

// The raster table a board draws through: the board's own rasterizer unless
// a test installs a recording one (nullptr restores the board's own).
BOARD_API void board_setRasterOps(Board *board, const BoardRasterOps *ops);
BOARD_API const BoardRasterOps *board_rasterOps(Board *board);

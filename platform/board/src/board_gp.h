// The geometry processor behind the input model of board_geometry.cpp: each
// emitted vertex is transformed, lit and given its generated texture
// coordinates (board_gp_transform.cpp, board_gp_lighting.cpp,
// board_gp_texgen.cpp), or taken as it is when it arrived in device
// coordinates, assembled into primitives by the begin register's mode
// (board_gp_assembly.cpp), clipped (board_gp_clip.cpp), divided and handed
// to the raster table. Everything here runs with the board's lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/raster.h"

// A vertex inside the processor: clip coordinates (the device matrix's
// space, where division gives device coordinates) and what the rasterizer
// receives, whose x, y, z and oneOverW are filled in at the end.
struct BoardGpVertex {
  float clip[4];
  BoardRasterVertex raster;
  // Fogged by the processor: the eye z and w its fog factor comes from. A
  // vertex made by clipping interpolates them and takes the factor of the
  // distance they give, not the interpolation of the ends' factors.
  bool eyeFog = false;
  float eyeZ = 0.0f, eyeW = 1.0f;
};

// The specular table of one face: x^s drawn as 32 straight pieces between the
// cut-off (where x^s is 1/512) and 1, cached for the last shininess.
struct BoardGpSpecular {
  float shininess = -1.0f;
  float cutoff = 0.0f, scale = 0.0f, offset = 0.0f;
  float slope[32] = {}, intercept[32] = {};
};

struct BoardGp {
  // The primitive being assembled: its GL mode (BOARD_NO_PRIMITIVE outside
  // one), whether its vertices came in device coordinates, and how many it
  // has had.
  uint32_t mode = BOARD_NO_PRIMITIVE;
  bool deviceCoordinates = false;
  uint32_t count = 0;
  // A start word (0xE00120 = 2) came since the last begin: the next begin
  // starts afresh even for a device-coordinate run of the same class.
  bool startPending = true;
  // The vertices a mode carries: the last two or three of a strip, the
  // first and last of a fan or loop, the pending ones of an independent
  // primitive.
  BoardGpVertex held[3] = {};
  // A polygon's vertices until the end marker; one longer than the
  // processor holds is dropped whole.
  std::vector<BoardGpVertex> polygon;
  bool polygonOverflow = false;
  // Device-coordinate attributes sent before their position: fog factor
  // (0xC8042C) and separate specular (0xC80420), each for one vertex.
  bool fogSent = false, specularSent = false;
  BoardGpSpecular specular[2];
  // Scratch of the clipper, kept to spare allocations.
  std::vector<BoardGpVertex> clipA, clipB;
  std::vector<BoardRasterVertex> rasterScratch;
  // Primitives dropped: coordinates that are not finite numbers, polygons
  // longer than kBoardGpMaxPolygon.
  uint64_t dropped = 0;
};

// The most vertices one polygon may have.
constexpr size_t kBoardGpMaxPolygon = size_t(1) << 16;

struct Board;

// Geometry registers the processor reads (board_gp_transform.cpp).
float boardGpFloat(Board *b, uint32_t address);
// Whether vertices arrive in device coordinates: bit 0x800 of the raster
// control word clear (the device-coordinate runs) or 0x400 set.
bool boardGpDeviceCoordinates(Board *b);
// The fog factor of a fog value sent with a device-coordinate vertex or a
// depth-image point, under the fog control's mode.
float boardGpFogValueFactor(Board *b, float value);
// The fog factor of a device-direct vertex at eye z and w, under the
// pipeline control's fog mode and the fog block; the distance is |z / w|.
float boardGpEyeFogFactor(Board *b, float eyeZ, float eyeW);
// The largest depth-buffer value (0xD0120C >> 8; 1 when unset).
float boardGpDepthMax(Board *b);

// A vertex from the input model: the position as assembled, the current
// attributes as the state registers hold them.
void boardGpVertexIn(Board *b, const float position[4]);
// Device-direct: object position to clip coordinates and lit colours.
void boardGpTransform(Board *b, const float position[4], BoardGpVertex *out);
void boardGpLight(Board *b, const float objectPosition[4], BoardGpVertex *out);
// Device-direct: the generated texture coordinates, then the texture matrix
// (board_gp_texgen.cpp).
void boardGpGenerateTexture(Board *b, const float objectPosition[4], BoardGpVertex *out);
// Device coordinates as sent: position {x, y, z} or {x q, y q, z q, q}
// (the texture coordinates then came divided by q as well).
void boardGpDeviceVertex(Board *b, const float position[4], BoardGpVertex *out);

// Puts a finished vertex through primitive assembly (board_gp_assembly.cpp).
void boardGpAssemble(Board *b, const BoardGpVertex &v);
// The begin register, the start word and the end marker.
void boardGpBegin(Board *b, uint32_t mode);
void boardGpStart(Board *b);
void boardGpEnd(Board *b);
void boardGpReset(Board *b);

// Clipping and hand-over (board_gp_clip.cpp): a point, a segment, a convex
// polygon of n vertices in device-direct clip space; device-coordinate
// vertices (w = 1, no view volume) pass through unclipped.
void boardGpEmitPoint(Board *b, const BoardGpVertex &v);
void boardGpEmitLine(Board *b, const BoardGpVertex &a, const BoardGpVertex &c);
void boardGpEmitPolygon(Board *b, const BoardGpVertex *v, size_t n);

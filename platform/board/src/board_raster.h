// What the rasterizer's stages share: the registers of one primitive, the
// placement of device coordinates on the planes, and perspective-correct
// attributes.
#pragma once

#include "board_pixel_engine.h"

// Screen coordinates are continuous plane coordinates: pixel (X, Y) covers
// [X, X + 1) x [Y, Y + 1), its centre at half-integers, y growing downward.
struct BoardRasterContext {
  BoardPixelState pixel;
  int32_t originX, originY; // the window's bottom-left pixel (0xA00818)
  uint32_t primitiveControl;
  uint32_t rasterControl;
  // A device-coordinate primitive: the driver has decided its facing (and
  // culled), so a polygon takes the front field's mode whatever its winding.
  bool deviceCoordinates;
};

void boardRasterContext(Board *b, BoardRasterContext *r);
// The screen position of a vertex; false when it lies outside the range the
// hardware draws (the primitive is then dropped and counted).
bool boardRasterPlace(const BoardRasterContext &r, const BoardRasterVertex &v, double *x, double *y);
// The fragment attributes of a point between vertices with the given
// screen-space weights (summing to 1), corrected for perspective by 1/w;
// face picks the front (0) or back (1) colours.
void boardRasterMix(const BoardRasterVertex *const *v, const double *weights, int n, int face, BoardFragment *f);
// Counts a primitive dropped for its coordinates.
void boardRasterDrop(Board *b);

// The stages (one file each). zOffset is added to every fragment's depth
// (polygon offset of a polygon drawn in point or line mode).
void boardRasterPoint(Board *b, const BoardRasterContext &r, const BoardRasterVertex &v, int face, double zOffset);
void boardRasterLine(Board *b, const BoardRasterContext &r, const BoardRasterVertex &a, const BoardRasterVertex &c,
                     int face, double zOffset);
void boardRasterPolygon(Board *b, const BoardRasterContext &r, const BoardRasterVertex *v, size_t n);
// The point size (0xCC0410) or line width (0xCC0418) as drawn: 1 to 1600.
float boardRasterSize(Board *b, uint32_t address);

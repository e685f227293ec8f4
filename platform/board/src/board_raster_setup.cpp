// The board's own raster table: the registers of each primitive, where
// device coordinates land on the planes, perspective-correct attributes,
// and the counts the demo and tests read.
#include <cmath>

#include "board_raster.h"
#include "board_raster_registers.h"

namespace {

// Screen coordinates the rasterizer accepts: the planes with a guard band
// as wide as the largest viewport; beyond it the primitive is dropped.
constexpr double kGuardBand = 8192.0;

int32_t low16(uint32_t word) { return int16_t(word & 0xFFFFu); }
int32_t high16(uint32_t word) { return int16_t(word >> 16); }

void begin(Board *b, uint32_t) { b->rasterizer.stippleCounter = 0; }

void point(Board *b, const BoardRasterVertex *v) {
  BoardRasterContext r;
  boardRasterContext(b, &r);
  boardRasterPoint(b, r, *v, 0, 0.0);
}

void line(Board *b, const BoardRasterVertex *a, const BoardRasterVertex *c) {
  BoardRasterContext r;
  boardRasterContext(b, &r);
  boardRasterLine(b, r, *a, *c, 0, 0.0);
}

void polygon(Board *b, const BoardRasterVertex *v, size_t n) {
  BoardRasterContext r;
  boardRasterContext(b, &r);
  boardRasterPolygon(b, r, v, n);
}

} // namespace

const BoardRasterOps boardOwnRasterOps = {begin, point, line, polygon};

void boardRasterContext(Board *b, BoardRasterContext *r) {
  boardPixelSetup(b, &r->pixel);
  const uint32_t origin = boardRegister(b, BOARD_REG_HOST_ORIGIN);
  r->originX = low16(origin);
  r->originY = high16(origin);
  r->primitiveControl = boardRegister(b, BOARD_REG_STREAM_PRIMITIVE_CONTROL);
  r->rasterControl = boardRegister(b, BOARD_REG_RASTER_CONTROL);
  r->deviceCoordinates = b->gp.deviceCoordinates;
}

// Device x and y have pixel centres at integers, x rightward from the
// window's left column and y downward from its bottom row (the viewport the
// drivers load flips y), so device (0, 0) is the centre of the pixel the
// window origin names.
bool boardRasterPlace(const BoardRasterContext &r, const BoardRasterVertex &v, double *x, double *y) {
  *x = double(r.originX) + double(v.x) + 0.5;
  *y = double(r.originY) + double(v.y) + 0.5;
  const double lo = -kGuardBand, hiX = BOARD_FRAME_WIDTH + kGuardBand, hiY = BOARD_FRAME_HEIGHT + kGuardBand;
  return *x >= lo && *x < hiX && *y >= lo && *y < hiY && std::isfinite(v.z);
}

void boardRasterMix(const BoardRasterVertex *const *v, const double *weights, int n, int face, BoardFragment *f) {
  double w = 0, z = 0, rgba[4] = {}, secondary[3] = {}, index = 0, fog = 0, texture[4] = {};
  for (int i = 0; i < n; i++) {
    const double q = std::isfinite(v[i]->oneOverW) && v[i]->oneOverW > 0 ? v[i]->oneOverW : 1.0;
    const double k = weights[i] * q;
    w += k;
    z += weights[i] * v[i]->z; // window depth is linear on the screen
    for (int c = 0; c < 4; c++) rgba[c] += k * v[i]->colour[face][c];
    for (int c = 0; c < 3; c++) secondary[c] += k * v[i]->secondary[face][c];
    index += k * v[i]->index[face];
    fog += k * v[i]->fog;
    for (int c = 0; c < 4; c++) texture[c] += k * v[i]->texture[c];
  }
  const double inv = w != 0 ? 1.0 / w : 0.0;
  f->z = z;
  for (int c = 0; c < 4; c++) f->rgba[c] = float(rgba[c] * inv);
  for (int c = 0; c < 3; c++) f->secondary[c] = float(secondary[c] * inv);
  f->index = float(index * inv);
  f->fog = float(fog * inv);
  f->coverage = 1.0f;
  f->smoothed = false;
  for (int c = 0; c < 4; c++) {
    f->texture[c] = float(texture[c] * inv);
    f->textureDx[c] = f->textureDy[c] = 0.0f;
  }
}

void boardRasterDrop(Board *b) { b->rasterizer.dropped++; }

void boardRasterReset(Board *b) { b->rasterizer.stippleCounter = 0; }

uint64_t board_fragmentCount(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->rasterizer.fragments;
}

uint64_t board_rasterDropped(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->rasterizer.dropped;
}

uint64_t board_texturedFragmentCount(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->rasterizer.texturedFragments;
}

uint64_t board_texelReadCount(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->rasterizer.texelReads;
}

uint64_t board_runPixelCount(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->rasterizer.runPixels;
}

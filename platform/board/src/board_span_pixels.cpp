// Pixel runs: the device module's software rasterizers send each finished
// pixel with its window position and depth; the board puts it through the
// window's clip and the pixel engine like a fragment of its own.
#include <bit>

#include "board_raster.h"
#include "board_raster_registers.h"

namespace {

float registerFloat(Board *b, uint32_t address) { return std::bit_cast<float>(boardRegister(b, address)); }

// The depth registers carry depth-maximum units; the pixel engine takes [0, 1].
double depthScale(Board *b) {
  const uint32_t largest = boardRegister(b, BOARD_REG_DEPTH_MAX) >> 8;
  return largest ? 1.0 / double(largest) : 1.0;
}

void drawRunPixel(Board *b, uint32_t colour) {
  BoardRasterContext r;
  boardRasterContext(b, &r);
  const float row = -registerFloat(b, BOARD_REG_SPAN_ROW);
  const int32_t column = b->rasterizer.runColumn;
  BoardFragment f{};
  f.z = b->rasterizer.runDepth * depthScale(b);
  f.rgba[0] = float((colour >> 16) & 0xFFu) / 255.0f;
  f.rgba[1] = float((colour >> 8) & 0xFFu) / 255.0f;
  f.rgba[2] = float(colour & 0xFFu) / 255.0f;
  f.rgba[3] = float(colour >> 24) / 255.0f;
  f.index = float((colour >> 16) & 0xFFu);
  f.fog = 1.0f;
  f.coverage = 1.0f;
  b->rasterizer.runPixels++;
  b->rasterizer.runColumn = column < INT32_MAX ? column + 1 : column; // a long run stays off the window
  b->rasterizer.runDepth += registerFloat(b, BOARD_REG_SPAN_DEPTH_STEP);
  if (!(row >= -8192.0f && row <= 8192.0f) || column < -8192 || column > 8192) return boardRasterDrop(b);
  // Window row r counts up from the bottom row the origin names.
  const int32_t px = r.originX + column, py = r.originY - int32_t(row);
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  boardClipRow(r.pixel.clip, py, px, px + 1, runs);
  for (const BoardRun &run : runs)
    if (run.x0 <= px && px < run.x1) boardPixelFragment(b, r.pixel, px, py, f);
}

} // namespace

void boardSpanPixelWrite(Board *b, uint32_t address, uint32_t value) {
  if (address == BOARD_REG_STREAM_PIXEL_OPEN) {
    const float x = registerFloat(b, BOARD_REG_SPAN_PIXEL_X);
    b->rasterizer.runColumn = x >= -8192.0f && x <= 8192.0f ? int32_t(x) : 1 << 20;
    b->rasterizer.runDepth = registerFloat(b, BOARD_REG_SPAN_PIXEL_DEPTH);
    drawRunPixel(b, value);
  } else if (address == BOARD_REG_STREAM_PIXEL_NEXT) {
    drawRunPixel(b, value);
  }
}

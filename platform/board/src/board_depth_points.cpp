// Depth-image points: the device module draws glDrawPixels depth images as
// points through the geometry processor's input, each a fragment at a plane
// pixel with its own depth and the point colour, going through the window's
// clip and the pixel engine like any other fragment. Conventions in
// README.md ("Depth-image points").
#include "board_gp.h"
#include "board_gp_inputs.h"
#include "board_pixel_engine.h"

namespace {

// Where a colour index sits in the point colour's index word, by the
// destination's buffer format code (0, 1, 2).
constexpr uint32_t kIndexShift[3] = {22, 18, 14};
// The point's depth is the depth-plane word >> 2: the 24-bit depth in bits 6-29.
constexpr uint32_t kDepthShift = 6;
constexpr uint32_t kDepthMax = 0xFFFFFF;

int32_t high16(uint32_t v) { return int16_t(v >> 16); }

void drawPoint(Board *b) {
  const int32_t x = b->depthPointColumn, y = b->depthPointRow;
  if (x < 0 || y < 0 || x >= int32_t(BOARD_FRAME_WIDTH) || y >= int32_t(BOARD_FRAME_HEIGHT)) return;
  BoardPixelState state;
  boardPixelSetup(b, &state);
  state.texture.enabled = false; // the point colour is textured already
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  if (!boardClipRow(state.clip, y, x, x + 1, runs)) return;

  BoardFragment f{};
  // The depth-plane word it stands for, exactly: a copied depth keeps its value.
  f.z = double((b->depthPointValue >> kDepthShift) & kDepthMax) / double(kDepthMax);
  for (uint32_t k = 0; k < 4; ++k) f.rgba[k] = boardGpFloat(b, BOARD_REG_POINT_COLOUR + 4 * k);
  const uint32_t indexWord = boardRegister(b, BOARD_REG_POINT_COLOUR + 8);
  f.index = state.format < 3 ? float(indexWord >> kIndexShift[state.format]) : 0.0f;
  f.fog = state.fog ? boardGpFogValueFactor(b, boardGpFloat(b, BOARD_REG_POINT_FOG)) : 1.0f;
  f.coverage = 1.0f;
  boardPixelFragment(b, state, x, y, f);
}

} // namespace

bool boardDepthPointInput(Board *b, uint32_t input, uint32_t value) {
  switch (input) {
  case BOARD_INPUT_DEPTH_ROW: b->depthPointRow = high16(value); return true;
  case BOARD_INPUT_DEPTH_COLUMN: b->depthPointColumn = high16(value); return true;
  case BOARD_INPUT_DEPTH_VALUE: b->depthPointValue = value; return true;
  case BOARD_INPUT_DEPTH_DRAW: drawPoint(b); return true;
  default: return false;
  }
}

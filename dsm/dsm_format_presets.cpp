// Preset vertex formats. Depth images go to the board as points: a row's
// first packet holds the row word and four points at the data address, later
// packets up to five points from the data address + 4, so the program routes
// the row word and five (column, depth, draw) triples.
#include "dsm_format_presets.h"

#include "board_gp_inputs.h"
#include "dsm_pixel_stages.h"

namespace {

constexpr uint32_t kDepthPointProgram[] = {
    BOARD_INPUT_DEPTH_ROW,
    BOARD_INPUT_DEPTH_COLUMN, BOARD_INPUT_DEPTH_VALUE, BOARD_INPUT_DEPTH_DRAW,
    BOARD_INPUT_DEPTH_COLUMN, BOARD_INPUT_DEPTH_VALUE, BOARD_INPUT_DEPTH_DRAW,
    BOARD_INPUT_DEPTH_COLUMN, BOARD_INPUT_DEPTH_VALUE, BOARD_INPUT_DEPTH_DRAW,
    BOARD_INPUT_DEPTH_COLUMN, BOARD_INPUT_DEPTH_VALUE, BOARD_INPUT_DEPTH_DRAW,
    BOARD_INPUT_DEPTH_COLUMN, BOARD_INPUT_DEPTH_VALUE, BOARD_INPUT_DEPTH_DRAW,
};

constexpr DsmFormatPreset kPresets[] = {
    {DSM_DEPTH_POINT_FORMAT, sizeof kDepthPointProgram / sizeof kDepthPointProgram[0], 5, kDepthPointProgram},
};

} // namespace

const DsmFormatPreset *vtCorvanDSM_findFormatPreset(uint32_t format) {
  for (const DsmFormatPreset &preset : kPresets)
    if (preset.format == format) return &preset;
  return nullptr;
}

// Text: the opaque rectangle, the glyph run's set-up (colour, host byte order
// and the run's clip rectangle), each glyph's 1 bpp rows expanded by the
// drawing engine, and the end of the run. Glyph rows are (width + 7) / 8 bytes,
// back to back; they are read as whole words, so the last word of a glyph may
// reach up to 3 bytes past its rows (the engine pads glyph bits for that).
#include <cstring>

#include "drv_internal.h"
#include "drv_tables.h"
#include "hw_module.h"

namespace {
uint32_t wordAt(const uint8_t *bits, size_t offset) {
  uint32_t word;
  std::memcpy(&word, bits + offset, 4);
  return word;
}
} // namespace

int32_t vtDrv_textOpaqueRect(const DrvRect *rect, uint32_t color, uint32_t codes) {
  if (!vtDrv_primitiveBegin(5))
    return DRV_PRIM_DECLINED;
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(g_hw.mp->modeSolid, codes & 0xFF));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, 3);
  vtDrv_writeReg(BOARD_REG_FOREGROUND, color);
  vtDrv_writeReg(BOARD_REG_ORIGIN, vtDrv_pack(rect->left, rect->top));
  vtDrv_writeReg(BOARD_REG_FILL_SIZE, vtDrv_pack(rect->right - rect->left, rect->bottom - rect->top));
  return DRV_PRIM_DONE;
}

int32_t vtDrv_glyphRun(const DrvRect *bounds, uint32_t color, uint32_t codes) {
  if (!vtDrv_primitiveBegin(6))
    return DRV_PRIM_DECLINED;
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(g_hw.mp->modeGlyph, codes & 0xFF));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, 3);
  vtDrv_writeReg(BOARD_REG_FOREGROUND, color);
  vtDrv_writeReg(BOARD_REG_BYTE_ORDER, 0xE4E4E4E4u);
  vtDrv_writeReg(BOARD_REG_SCREEN_MIN, vtDrv_pack(bounds->left, bounds->top));
  vtDrv_writeReg(BOARD_REG_SCREEN_MAX, vtDrv_pack(bounds->right, bounds->bottom));
  return DRV_PRIM_DONE;
}

int32_t vtDrv_endText(void) {
  if (!vtDrv_primitiveBegin(3))
    return DRV_PRIM_DECLINED;
  if (g_hw.block->mode.bitsPerPixel == 32)
    vtDrv_writeReg(BOARD_REG_BYTE_ORDER, 0x1B1B1B1Bu);
  vtDrv_writeReg(BOARD_REG_SCREEN_MIN, 0);
  vtDrv_writeReg(BOARD_REG_SCREEN_MAX, g_hw.mp->gdiClipMax);
  return DRV_PRIM_DONE;
}

int32_t vtDrv_glyphExpand(int32_t x, int32_t y, uint32_t width, uint32_t height, const uint8_t *bits) {
  if (width == 0 || height == 0 || !bits)
    return DRV_PRIM_DONE;
  if (!vtDrv_primitiveBegin(4))
    return DRV_PRIM_DECLINED;
  vtDrv_writeReg(BOARD_REG_HOST_BITMASK, kDrvLeftMask[width & 31]);
  const size_t rowBytes = (width + 7) / 8;
  if (width <= 16) {
    // Packed rows: 4 rows of up to 8 pixels, or 2 of up to 16, in a word.
    const bool narrow = width <= 8;
    const uint32_t rowsPerWord = narrow ? 4 : 2;
    vtDrv_writeReg(BOARD_REG_ORIGIN, vtDrv_pack(x, y));
    vtDrv_writeReg(BOARD_REG_MOVE_SIZE, vtDrv_pack(static_cast<int32_t>(width), static_cast<int32_t>(height)));
    vtDrv_writeReg(narrow ? BOARD_REG_GLYPH8_FIRST : BOARD_REG_GLYPH16_FIRST, wordAt(bits, 0));
    const uint32_t further = (height - rowsPerWord + rowsPerWord - 1) / rowsPerWord;
    for (uint32_t w = 1; w <= further; ++w) {
      if (!vtDrv_fifoReserve(1))
        return DRV_PRIM_LOST;
      vtDrv_writeReg(narrow ? BOARD_REG_GLYPH8_NEXT : BOARD_REG_GLYPH16_NEXT, wordAt(bits, 4 * w));
    }
    return DRV_PRIM_DONE;
  }
  if (width <= 32) {
    // One word per row (rows of 3 bytes read at 3-byte steps; the left mask
    // drops the next row's byte).
    vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, vtDrv_pack(y, x));
    vtDrv_writeReg(BOARD_REG_HOST_ROW_START, 0);
    for (uint32_t row = 0; row < height; ++row)
      vtDrv_writeReg(BOARD_REG_GLYPH_ROW_DATA, wordAt(bits, row * rowBytes));
    vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
    return DRV_PRIM_DONE;
  }
  // Wider: per row, whole words of 32 pixels, then the remainder under the
  // left mask.
  for (uint32_t row = 0; row < height; ++row) {
    if (!vtDrv_fifoReserve(3))
      return DRV_PRIM_LOST;
    vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, vtDrv_pack(y + static_cast<int32_t>(row), x));
    vtDrv_writeReg(BOARD_REG_HOST_ROW_START, 0);
    vtDrv_writeReg(BOARD_REG_HOST_BITMASK, 0xFFFFFFFFu);
    const uint8_t *line = bits + row * rowBytes;
    for (uint32_t w = 0; w < width / 32; ++w)
      vtDrv_writeReg(BOARD_REG_HOST_DATA, wordAt(line, 4 * w));
    if (width & 31) {
      if (!vtDrv_fifoReserve(2))
        return DRV_PRIM_LOST;
      vtDrv_writeReg(BOARD_REG_HOST_BITMASK, kDrvLeftMask[width & 31]);
      vtDrv_writeReg(BOARD_REG_HOST_DATA, wordAt(line, 4 * (width / 32)));
    }
  }
  vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  return DRV_PRIM_DONE;
}

// Rectangle fills: solid colour, mono pattern and colour pattern. They share
// one shape: mode word, logic op, the fill's colours or pattern, then the
// rectangle's origin and size, which starts the fill.
#include <cstring>

#include "drv_internal.h"
#include "drv_tables.h"
#include "hw_module.h"

namespace {

// The pattern origin register: the pattern row and column of frame pixel
// (0, 0) are (-patternY) & 7 and (-patternX) & 7.
uint32_t patternOrigin(const DrvBltParams *p) {
  return (static_cast<uint32_t>(-p->patternY) & 7u) << 24 | (static_cast<uint32_t>(-p->patternX) & 7u) << 16 | 0x707u;
}

void writeRectangle(const DrvBltParams *p) {
  vtDrv_writeReg(BOARD_REG_ORIGIN, vtDrv_pack(p->dstX, p->dstY));
  vtDrv_writeReg(BOARD_REG_FILL_SIZE, vtDrv_pack(p->width, p->height));
}

} // namespace

int32_t vtDrv_solidFill(DrvBltParams *p) {
  if (!vtDrv_primitiveBegin(5))
    return DRV_PRIM_DECLINED;
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(g_hw.mp->modeSolid, p->dstCode));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, kDrvLogicOpTable[p->rop]);
  vtDrv_writeReg(BOARD_REG_FOREGROUND, static_cast<uint32_t>(p->color));
  writeRectangle(p);
  return DRV_PRIM_DONE;
}

int32_t vtDrv_monoPatternFill(DrvBltParams *p) {
  if (!vtDrv_primitiveBegin(15))
    return DRV_PRIM_DECLINED;
  // The 8 rows: bytes 0-3 in color, 4-7 in pattern1, each to the top byte of
  // its pattern register.
  const uint32_t words[2] = {static_cast<uint32_t>(p->color), p->pattern1};
  for (uint32_t k = 0; k < 8; ++k)
    vtDrv_writeReg(BOARD_REG_PATTERN + 4 * k, ((words[k / 4] >> (8 * (k % 4))) & 0xFFu) << 24);
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(g_hw.mp->modePattern, p->dstCode));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, kDrvLogicOpTable[p->rop]);
  vtDrv_writeReg(BOARD_REG_PATTERN_ORIGIN, patternOrigin(p));
  vtDrv_writeReg(BOARD_REG_FOREGROUND, p->foreground);
  vtDrv_writeReg(BOARD_REG_BACKGROUND, p->background);
  writeRectangle(p);
  return DRV_PRIM_DONE;
}

int32_t vtDrv_colorPatternFill(DrvBltParams *p) {
  if (g_hw.block->mode.bitsPerPixel != 8 || !p->color)
    return DRV_PRIM_DECLINED;
  if (!vtDrv_primitiveBegin(21))
    return DRV_PRIM_DECLINED;
  // 64 bytes of 8 by 8 pixels as 16 byte-reversed words; row r's two words
  // 16 bytes apart in the pattern registers.
  const auto *pattern = reinterpret_cast<const uint8_t *>(p->color);
  for (uint32_t w = 0; w < 16; ++w) {
    uint32_t word;
    std::memcpy(&word, pattern + 4 * w, 4);
    vtDrv_writeReg(BOARD_REG_PATTERN + 16 * (w / 2) + 4 * (w % 2), __builtin_bswap32(word));
  }
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(g_hw.mp->modeColorPattern, p->dstCode));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, kDrvLogicOpTable[p->rop]);
  vtDrv_writeReg(BOARD_REG_PATTERN_ORIGIN, patternOrigin(p));
  writeRectangle(p);
  return DRV_PRIM_DONE;
}

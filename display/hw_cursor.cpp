// The hardware cursor: its two 32 by 32 planes in cursor memory and its
// position. The position is written under hwSemaphore, because pointer moves
// arrive beside the engine's serialisation while the kernel module may be
// moving data through the board.
#include <cstdlib>

#include "engine/eng.h"
#include "hw_module.h"

namespace {
constexpr uint32_t kCursorRows = 32;
constexpr uint32_t kRowStep = 0x02020202u; // two words per row in every byte of the address

// The bits of a row read little-endian that hold its first width pixels
// (bit 7 of each byte is its leftmost pixel).
uint32_t rowMask(uint32_t width) {
  uint32_t mask = 0;
  for (uint32_t k = 0; k < 4 && 8 * k < width; ++k) {
    uint32_t pixels = width - 8 * k >= 8 ? 8 : width - 8 * k;
    mask |= ((0xFF00u >> pixels) & 0xFFu) << (8 * k);
  }
  return mask;
}

uint32_t readRow(const DrvCursorState *c, uint32_t row, uint32_t bytes) {
  // Rows run upwards in memory for a bottom-up mask (flag bit 2).
  ptrdiff_t step = (c->cursorFlags & 4) ? -static_cast<ptrdiff_t>(c->stride) : c->stride;
  const uint8_t *line = c->bits + static_cast<ptrdiff_t>(row) * step;
  uint32_t value = 0;
  for (uint32_t k = 0; k < bytes; ++k)
    value |= static_cast<uint32_t>(line[k]) << (8 * k);
  return value;
}
} // namespace

int32_t vtDrv_setCursorShape(DrvCursorState *c) {
  if (!vtDrv_ownerCheck() || !vtDrv_acquireHardware())
    return DRV_PRIM_DECLINED;
  vtDrv_writeReg(BOARD_REG_CURSOR, 0); // cursor off
  if (!(c->cursorFlags & 1))
    return DRV_PRIM_DONE;
  if (c->width > kCursorRows || c->height > kCursorRows || !c->bits)
    return DRV_PRIM_DECLINED;
  const uint32_t bytes = (c->width + 7u) / 8u, mask = rowMask(c->width);
  for (uint32_t plane = 0; plane < 2; ++plane) {
    uint32_t address = plane ? 0x80808080u : 0;
    for (uint32_t row = 0; row < kCursorRows; ++row, address += kRowStep) {
      uint32_t data = 0;
      if (row < c->height) {
        uint32_t bits = readRow(c, plane * c->height + row, bytes);
        if (plane == 0)
          data = __builtin_bswap32(~bits & mask);
        else
          data = __builtin_bswap32(bytes == 1 ? bits : bits & mask);
      }
      vtDrv_writeReg(BOARD_REG_CURSOR_ADDR, address);
      vtDrv_writeReg(BOARD_REG_CURSOR_DATA, data);
    }
  }
  vtDrv_writeReg(BOARD_REG_CURSOR, 0xC0000000u);
  return vtDrv_fifoWait() ? DRV_PRIM_DONE : DRV_PRIM_LOST;
}

int32_t vtDrv_moveCursor(DrvCursorState *c) {
  if (vtDrv_boardDead())
    return DRV_PRIM_DECLINED;
  uint32_t value = 0;
  if (c->cursorFlags & 1) {
    int16_t dx = static_cast<int16_t>(c->x - c->hotX), dy = static_cast<int16_t>(c->y - c->hotY);
    value = 0xC0000000u | (dx < 0 ? 0x10000000u : 0) | (static_cast<uint32_t>(std::abs(dx)) & 0xFFFu) << 16 |
            (dy < 0 ? 0x1000u : 0) | (static_cast<uint32_t>(std::abs(dy)) & 0xFFFu);
  }
  EngAcquireSemaphore(g_hw.mp->hwSemaphore);
  vtDrv_writeReg(BOARD_REG_CURSOR, value);
  EngReleaseSemaphore(g_hw.mp->hwSemaphore);
  return DRV_PRIM_DONE;
}

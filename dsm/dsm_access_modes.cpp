// Frame-buffer access modes.
#include "dsm_access_modes.h"

#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_deferred_validation.h"

namespace {

// The registers of one mode: F (0xA00808), G (0xA0080C), A (0xA00404),
// B (0xA0084C), C (0xA0083C), the write-enable flags, and whether the
// deferred state is validated first.
struct AccessRegisters {
  uint32_t f, g, a, b, c;
  uint32_t writeEnable;
  bool validate;
};

// Bits 16-21 of the draw-buffer word: the buffer format code.
constexpr uint32_t kFormatCode = 0x3F0000;
constexpr uint32_t kBits24To26 = 0x7000000;

// Reading pixels of the colour buffer (mode 12): the read buffer with the
// draw buffer's format code; an overlay layer's read keeps its plane code.
AccessRegisters readColour(uint32_t d, uint32_t r, uint32_t z, uint32_t m) {
  const uint32_t source = (r & DSM_READ_OVERLAY_PLANE) ? r : (r & ~kFormatCode) | (d & kFormatCode);
  return {(d & 0xFFF0FFFF) | 0x300000, source, z, m, 0, 0xF, true};
}

// Mode 15: mode 12 with bits 24-26 of F chosen by the buffer format code and
// copied into G.
AccessRegisters readColourSized(uint32_t d, uint32_t r, uint32_t z, uint32_t m) {
  AccessRegisters regs = readColour(d, r, z, m);
  int32_t size = -1;
  switch ((d & kFormatCode) >> 16) {
  case 0:
  case 4: size = 2; break;
  case 1:
  case 2:
  case 5: size = 1; break;
  case 7: size = 0; break;
  default: break;
  }
  if (size >= 0) regs.f = (regs.f & ~kBits24To26) | uint32_t(size) << 24;
  regs.g = (regs.g & ~kBits24To26) | (regs.f & kBits24To26);
  return regs;
}

// The row of a mode; false for a mode without one.
bool accessRegisters(const DsmPrivateContext *c, int32_t mode, AccessRegisters *out) {
  const uint32_t d = c->drawBufferWord, r = c->readBufferWord, z = c->fragmentControl;
  const uint32_t m = c->drawBufferEnable & c->colourMask;
  switch (mode) {
  case 1: *out = {d, r, z, m, 0, 0xF, false}; return true;
  case 2: *out = {(d & 0xFDFFF7BF) | 0x5000480, r, z, m, 0, 0xF, false}; return true;
  case 3: *out = {d, r, z, m, 0, 0xF, true}; return true;
  case 4: *out = {d, r, z & ~0x2000000u, m, 0, 0xF, true}; return true;
  case 5: *out = {(d & 0xFAD5073F) | 0x2150400, r, 0, 0xFFFFFFFF, 0, 0xF, false}; return true;
  case 12: *out = readColour(d, r, z, m); return true;
  case 13: *out = {(d & 0xF8F0033F) | 0x300000, 0x140000, 0, 0xFFFFFFFF, 0, 0xF, true}; return true;
  case 14: *out = {(d & 0xFAF0033F) | 0x2300000, 0x2150000, 0, 0xFFFFFFFF, 0, 0xF, true}; return true;
  case 15: *out = readColourSized(d, r, z, m); return true;
  default: return false;
  }
}

// Bitmaps in the soft-image overlay corner: the raster position in the
// top-left area of the window.
bool overlayCorner(const DsmPrivateContext *c) {
  if (!(c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) || c->colourMode == DSM_COLOUR_INDEX) return false;
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  if (!gl) return false;
  const float x = gl->current.currentRasterPosition[0], y = gl->current.currentRasterPosition[1];
  return x <= 400.0f && y >= 700.0f && float(c->windowHeight - 32) <= y;
}

} // namespace

void vtCorvanDSM_setAccessMode(DsmPrivateContext *c, int32_t mode) {
  AccessRegisters regs;
  if (mode == -1 || !accessRegisters(c, mode, &regs)) return;
  c->accessMode = mode;
  if (regs.validate) vtCorvanDSM_validateDeferredState(c);
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (di) {
    di->flags |= 0x1F00;
    if (mode <= 5) di->flags &= ~(0x100u << (mode - 1));
  }
  if (mode == 2 && overlayCorner(c)) {
    regs.f |= 0xF000;
    regs.b = c->colourMask;
    if (di) di->flags |= 0x200;
    c->accessMode = -1; // the next request of any mode writes the registers again
  }
  if (mode == 2 || mode == 5) vtCorvanDSM_writeRegister(c, BOARD_REG_HOST_BITMASK, 0xFFFFFFFF);
  vtCorvanDSM_writeRegister(c, BOARD_REG_DST_MODE, regs.f);
  vtCorvanDSM_writeRegister(c, BOARD_REG_SRC_MODE, regs.g);
  vtCorvanDSM_writeRegister(c, BOARD_REG_PIXEL_ENABLE, regs.a);
  vtCorvanDSM_writeRegister(c, BOARD_REG_WRITE_MASK, regs.b);
  vtCorvanDSM_writeRegister(c, BOARD_REG_FOREGROUND, regs.c);
  vtCorvanDSM_padCommandStream(c);
  vtCorvanDSM_setWriteEnable(c, regs.writeEnable);
}

void vtCorvanDSM_setWriteEnable(DsmPrivateContext *c, uint32_t flags) {
  const bool both = (flags & 0x3) == 0x3;
  vtCorvanDSM_writeRegister(c, BOARD_REG_DRAW_DEPTH, both ? c->writeEnableWord : c->writeEnableWord & ~1u);
  vtCorvanDSM_padCommandStream(c);
}

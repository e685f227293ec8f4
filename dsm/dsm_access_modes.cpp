// Frame-buffer access modes.
#include "dsm_access_modes.h"

#include "dsm_command_stream.h"
#include "dsm_current.h"

namespace {

// The registers of one mode: F (0xA00808), G (0xA0080C), A (0xA00404),
// B (0xA0084C), C (0xA0083C) and the write-enable flags.
struct AccessRegisters {
  uint32_t f, g, a, b, c;
  uint32_t writeEnable;
};

// Mode 1, drawing: the draw and read buffer words, the fragment control
// word and the enabled write planes.
AccessRegisters drawingMode(const DsmPrivateContext *c) {
  return {c->drawBufferWord, c->readBufferWord, c->fragmentControl, c->drawBufferEnable & c->colourMask, 0, 0xF};
}

} // namespace

void vtCorvanDSM_setAccessMode(DsmPrivateContext *c, int32_t mode) {
  if (mode != 1) return;
  c->accessMode = mode;
  if (DiPublicContext *di = vtCorvanDSM_currentDi()) di->flags = (di->flags | 0x1F00) & ~(0x100u << (mode - 1));
  const AccessRegisters r = drawingMode(c);
  vtCorvanDSM_writeRegister(c, 0xA00808, r.f);
  vtCorvanDSM_writeRegister(c, 0xA0080C, r.g);
  vtCorvanDSM_writeRegister(c, 0xA00404, r.a);
  vtCorvanDSM_writeRegister(c, 0xA0084C, r.b);
  vtCorvanDSM_writeRegister(c, 0xA0083C, r.c);
  vtCorvanDSM_padCommandStream(c);
  vtCorvanDSM_setWriteEnable(c, r.writeEnable);
}

void vtCorvanDSM_setWriteEnable(DsmPrivateContext *c, uint32_t flags) {
  const bool both = (flags & 0x3) == 0x3;
  vtCorvanDSM_writeRegister(c, 0xA00858, both ? c->writeEnableWord : c->writeEnableWord & ~1u);
  vtCorvanDSM_padCommandStream(c);
}

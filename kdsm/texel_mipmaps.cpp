// OGLCMD_TEXTURE_LOAD: the board generates the lower mipmap levels of a
// resident texture from its level 0, one generation command per level (per
// pair of slices in three dimensions), through the command FIFO.
#include <cstring>

#include "texmem.h"

namespace {

constexpr uint32_t kGenerate = 7;

// The generator's set-up words: (offset in the block, value).
struct GeneratorWord {
  uint32_t offset, value;
};
constexpr GeneratorWord kGeneratorSetUp[] = {
    {0x00, 1}, {0x04, 0}, {0x08, 1}, {0x0C, 0}, {0x30, 2}, {0x34, 0}, {0x68, 2}, {0x6C, 2}, {0x38, 0},
    {0x3C, 0}, {0x40, 0}, {0x44, 0}, {0x60, 0}, {0x64, 0}, {0x70, 0}, {0x74, 0},
};
constexpr uint32_t kSlicePair = 0x10; // the odd slice of the pair, then 0 at 0x14

void write(uint32_t reg, uint32_t value) { vtKdsm_writeReg(reg, value); }

uint32_t lowered(uint32_t log2) { return log2 ? log2 - 1 : 0; }
// The half size of a side of log2 size l; a side of one texel has none, and
// 0 tells the board so.
uint32_t half(uint32_t l) { return l ? 1u << (l - 1) : 0; }

} // namespace

ULONG vtKdsm_textureLoad(KdsmCommand &command) {
  OglCmdTextureLoad r;
  std::memcpy(&r, command.record, sizeof r);
  KdsmTextureTablesGuard guard;
  vtKdsm_waitTextureIdle();
  int32_t slot = -1;
  const KdsmTextureObject *o = vtKdsm_nodeTexture(r.handleNode, &slot);
  if (!o || o->levels < 2 || !vtKdsm_acquireHardware())
    return 1;
  // The texture unit gets back what the device module last loaded into it.
  const uint32_t savedBase = vtKdsm_readReg(BOARD_REG_TEX_UNIT_BASE);
  const uint32_t savedSizes = vtKdsm_readReg(BOARD_REG_TEX_UNIT_SIZES);
  if (!vtKdsm_waitFifo(1 + uint32_t(sizeof kGeneratorSetUp / sizeof kGeneratorSetUp[0])))
    return 1;
  // The base names the member too, as the texture unit takes it: the group
  // alone would name member 0, another texture of a shared group.
  write(BOARD_REG_TEX_UNIT_BASE, (uint32_t(slot) >> 4) << 8 | (uint32_t(slot) & 0xFu));
  for (const GeneratorWord &w : kGeneratorSetUp)
    write(BOARD_REG_MIPMAP_GENERATOR + w.offset, w.value);
  uint32_t lw = vtKdsm_floorLog2(o->width);
  uint32_t lh = o->dimension >= 2 ? vtKdsm_floorLog2(o->height) : 0;
  uint32_t ld = o->dimension == 3 ? vtKdsm_floorLog2(o->depth) : 0;
  uint32_t sizes = lw << 20 | lh << 16 | ld << 12;
  bool drained = true;
  for (uint32_t level = 1; level < o->levels && drained; ++level) {
    const uint32_t slices = 1u << ld;
    drained = vtKdsm_waitFifo(3 * slices + 3);
    if (!drained)
      break;
    sizes = (sizes & ~0xFFFu) | lw << 8 | lh << 4 | ld;
    write(BOARD_REG_TEX_UNIT_SIZES, sizes);
    write(BOARD_REG_MIPMAP_HALF_SIZES, half(lw));
    write(BOARD_REG_MIPMAP_HALF_SIZES + 4, half(lh));
    for (uint32_t j = 1; j <= slices; j += 2) {
      write(BOARD_REG_MIPMAP_GENERATOR + kSlicePair, j);
      write(BOARD_REG_MIPMAP_GENERATOR + kSlicePair + 4, 0);
      write(BOARD_REG_MIPMAP_START, kGenerate);
    }
    lw = lowered(lw);
    lh = lowered(lh);
    ld = lowered(ld);
  }
  if (vtKdsm_waitFifo(2)) {
    write(BOARD_REG_TEX_UNIT_SIZES, savedSizes);
    write(BOARD_REG_TEX_UNIT_BASE, savedBase);
  }
  return 1;
}

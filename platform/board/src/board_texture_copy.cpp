// Copies from the frame buffer into texture memory: the kernel module's
// glCopyTexSubImage path. A copy started at 0xB3CC00 while the destination
// mode names texture memory writes texels of the level that 0x8E1200 and
// 0x8E1400 name instead of plane pixels. The copy-target registers are the
// kernel's alone, and the kernel sets the descriptor word only for its own
// copy and clears it after: while it holds 0 a copy in texture mode writes
// nothing, so a client's stream that turns on the texture mode of the
// destination mode it shares with drawing has no texture to reach.
#include "board_internal.h"

namespace {

// Destination-mode bits: bit 21 with a buffer bit (12-15) is texture memory;
// bit 20 then means depth texels, 16-bit ones when bits 24-26 hold 1.
constexpr uint32_t kTextureTarget = 0x200000u;
constexpr uint32_t kBufferBits = 0xF000u;
constexpr uint32_t kDepthTexels = 0x100000u;
constexpr uint32_t kPixelsPerWordShift = 24, kPixelsPerWordMask = 7u;
// Source-mode plane code 4 (bit 20 set): the depth plane.
constexpr uint32_t kSourcePlaneBit = 0x100000u;
constexpr uint32_t kSourceDepthCode = 4;
constexpr uint32_t kOpaque = 0xFF000000u;

} // namespace

bool boardTextureCopyTarget(uint32_t destinationMode) {
  return (destinationMode & kTextureTarget) && (destinationMode & kBufferBits);
}

void boardTextureCopy(Board *b, uint32_t source, uint32_t destination, uint32_t size) {
  const uint32_t mode = boardRegister(b, BOARD_REG_DST_MODE);
  const uint32_t sourceMode = boardRegister(b, BOARD_REG_SRC_MODE);
  const uint32_t word = boardRegister(b, BOARD_REG_COPY_TEX_DESCRIPTOR);
  if (word == 0)
    return; // no copy target set
  const bool depth = mode & kDepthTexels;
  BoardTexelKey key{};
  key.group = (boardRegister(b, BOARD_REG_COPY_TEX_BASE) >> 8) & 0xFFu;
  key.member = (word >> 24) & 0xFu;
  key.dimension = ((word >> 28) & 3u) + 1;
  key.textureLog2 = (word >> 20) & 0xFu;
  key.levelLog2 = (word >> 16) & 0xFu;
  key.texelBytes = depth && ((mode >> kPixelsPerWordShift) & kPixelsPerWordMask) == 1 ? 2 : 4;
  const bool fromDepth =
      (sourceMode & kSourcePlaneBit) && ((sourceMode >> 16) & 7u) == kSourceDepthCode;
  const BoardPlane from = fromDepth ? BOARD_PLANE_DEPTH : boardSourceBuffer(b, sourceMode);
  const uint32_t sx = source >> 16, sy = source & 0xFFFFu;
  const uint32_t dx = destination >> 16, dy = destination & 0xFFFFu;
  const uint32_t width = size >> 16, rows = size & 0xFFFFu;
  // Screen rows run down, texel rows up.
  for (uint32_t r = 0; r < rows && r <= dy; ++r) {
    const uint32_t y = sy + r;
    if (y >= BOARD_FRAME_HEIGHT) break;
    key.y = dy - r;
    for (uint32_t i = 0; i < width; ++i) {
      const uint32_t x = sx + i;
      if (x >= BOARD_FRAME_WIDTH) break;
      const uint32_t pixel = boardPlaneGet(b, from, x, y);
      uint32_t texel;
      if (!depth)
        texel = kOpaque | (pixel & 0xFFFFFFu);
      else
        texel = key.texelBytes == 2 ? pixel >> 16 : pixel;
      key.x = dx + i;
      boardTextureTexelWrite(b, &key, texel);
    }
  }
}

// Copies between the frame buffer and texture memory: the kernel module's
// glCopyTexSubImage path and its surface planes kept in texture memory. A
// copy started at 0xB3CC00 while the destination mode names texture memory
// writes texels of the level that 0x8E1200 and 0x8E1400 name instead of
// plane pixels; while the source mode names texture memory it reads those
// texels into the planes of the destination mode. The copy-target registers
// are the kernel's alone, and the kernel sets the descriptor word only for
// its own copy and clears it after: while it holds 0 a copy in texture mode
// moves nothing, so a client's stream that turns on the texture mode of a
// mode word it shares with drawing has no texture to reach.
#include <algorithm>

#include "board_internal.h"

namespace {

// Mode bits: bit 21 with a buffer bit (12-15) is texture memory; in the
// destination mode bit 20 then means depth texels, 16-bit ones when bits
// 24-26 hold 1.
constexpr uint32_t kTextureTarget = 0x200000u;
constexpr uint32_t kBufferBits = 0xF000u;
constexpr uint32_t kDepthTexels = 0x100000u;
constexpr uint32_t kPixelsPerWordShift = 24, kPixelsPerWordMask = 7u;
// Source-mode plane code 4 (bit 20 set): the depth plane.
constexpr uint32_t kSourcePlaneBit = 0x100000u;
constexpr uint32_t kSourceDepthCode = 4;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;
constexpr unsigned kColourPlanes = BOARD_COLOUR_PLANES;
constexpr unsigned kDepthPlane = 1u << BOARD_PLANE_DEPTH;

// The level the kernel's copy-target registers name, texels of
// texelBytes; false while no copy target is set.
bool copyTarget(Board *b, uint32_t texelBytes, BoardTexelKey *key) {
  const uint32_t word = boardRegister(b, BOARD_REG_COPY_TEX_DESCRIPTOR);
  if (word == 0)
    return false;
  *key = BoardTexelKey{};
  key->group = (boardRegister(b, BOARD_REG_COPY_TEX_BASE) >> 8) & 0xFFu;
  key->member = (word >> 24) & 0xFu;
  key->dimension = ((word >> 28) & 3u) + 1;
  key->textureLog2 = (word >> 20) & 0xFu;
  key->levelLog2 = (word >> 16) & 0xFu;
  key->texelBytes = texelBytes;
  return true;
}

} // namespace

bool boardTextureCopyTarget(uint32_t mode) { return (mode & kTextureTarget) && (mode & kBufferBits); }

void boardTextureCopy(Board *b, uint32_t source, uint32_t destination, uint32_t size) {
  const uint32_t mode = boardRegister(b, BOARD_REG_DST_MODE);
  const uint32_t sourceMode = boardRegister(b, BOARD_REG_SRC_MODE);
  const bool depth = mode & kDepthTexels;
  BoardTexelKey key;
  if (!copyTarget(b, depth && ((mode >> kPixelsPerWordShift) & kPixelsPerWordMask) == 1 ? 2 : 4, &key))
    return;
  const bool fromDepth = (sourceMode & kSourcePlaneBit) && ((sourceMode >> 16) & 7u) == kSourceDepthCode;
  const BoardPlane from = fromDepth ? BOARD_PLANE_DEPTH : boardSourceBuffer(b, sourceMode);
  const uint32_t sx = source >> 16, sy = source & 0xFFFFu;
  const uint32_t dx = destination >> 16, dy = destination & 0xFFFFu;
  const uint32_t width = size >> 16, rows = size & 0xFFFFu;
  // Row r of the rectangle (screen rows going down) lands on texel row
  // dy + r, so that the reverse copy puts every row back where it was.
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t y = sy + r;
    if (y >= BOARD_FRAME_HEIGHT) break;
    key.y = dy + r;
    for (uint32_t i = 0; i < width; ++i) {
      const uint32_t x = sx + i;
      if (x >= BOARD_FRAME_WIDTH) break;
      const uint32_t pixel = boardPlaneGet(b, from, x, y);
      // A depth-plane word is kept whole (or its top half in 16-bit
      // texels): made opaque like a colour it would lose its top byte.
      const uint32_t texel = depth || fromDepth ? (key.texelBytes == 2 ? pixel >> 16 : pixel) : kOpaque | (pixel & kColourBits);
      key.x = dx + i;
      boardTextureTexelWrite(b, &key, texel);
    }
  }
}

void boardTextureCopyToFrame(Board *b, uint32_t source, uint32_t destination, uint32_t size) {
  const uint32_t mode = boardRegister(b, BOARD_REG_DST_MODE);
  // Only the colour buffers or the depth plane take texels.
  const unsigned planes = boardTargetPlanes(b, mode) & (kColourPlanes | kDepthPlane);
  if (!planes)
    return;
  const bool depth = planes & kDepthPlane;
  BoardTexelKey key;
  if (!copyTarget(b, depth && ((mode >> kPixelsPerWordShift) & kPixelsPerWordMask) == 1 ? 2 : 4, &key))
    return;
  const int32_t sx = int32_t(source >> 16), sy = int32_t(source & 0xFFFFu);
  const int32_t dx = int32_t(destination >> 16), dy = int32_t(destination & 0xFFFFu);
  const int32_t width = int32_t(size >> 16), rows = int32_t(size & 0xFFFFu);
  BoardClipper clip;
  boardClipperLoad(b, &clip);
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  for (int32_t r = 0; r < rows && dy + r < int32_t(BOARD_FRAME_HEIGHT); ++r) {
    boardClipRow(clip, dy + r, dx, std::min(dx + width, int32_t(BOARD_FRAME_WIDTH)), runs);
    key.y = uint32_t(sy + r);
    for (const BoardRun &run : runs)
      for (int32_t x = run.x0; x < run.x1; ++x) {
        key.x = uint32_t(sx + x - dx);
        bool held = false;
        const uint32_t texel = boardTextureTexelRead(b, 0, &key, &held);
        if (!held)
          continue; // texels nothing holds leave the pixel alone
        const uint32_t value = !depth ? texel & kColourBits : key.texelBytes == 2 ? texel << 16 : texel;
        boardDrawPixel(b, planes, uint32_t(x), uint32_t(dy + r), value);
      }
  }
}

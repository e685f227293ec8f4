// OGLCMD_TEXTURE_COPY_SUBIMAGE: the board copies a frame-buffer rectangle
// into a level of a resident texture, row by row through the command FIFO.
// Everything the copy reaches is the kernel's own: the level's sizes come
// from the kernel's texture object, the window from the engine's window
// object, and the rectangle is cut to the part of the window on the screen
// before a register is written, and to the runs of pixels the window owns.
// The node only names the slot, which must still hold the caller's texture.
#include <algorithm>
#include <cstring>

#include "kdsm_pixels.h"
#include "texmem.h"

namespace {

// The kernel's hardware texel formats the board copies into.
constexpr uint32_t kHwRgba = 1, kHwDepth16 = 8, kHwDepth32 = 12;

// Drawing-mode words of the copy. The source of a colour copy is the
// context's read buffer, kept to its buffer-select and format bits so that
// it names a colour buffer and nothing else; a depth copy reads the depth
// plane (the plane bit with plane code 4).
constexpr uint32_t kPlaneBit = 1u << 20, kTextureBit = 1u << 21;
constexpr uint32_t kReadBufferBits = 0x7Fu << 12;  // bits 12-18
constexpr uint32_t kDepthSource = kPlaneBit | 4u << 16;
// The destination word names texture memory: the texture bit with buffer
// bits, the plane bit for depth texels and bits 24-26 = 1 for 16-bit ones.
constexpr uint32_t kColourTarget = 0x9u << 12, kDepth32Target = 0xFu << 12, kDepth16Target = 1u << 24 | 0xEu << 12;
constexpr uint32_t destinationWord(uint32_t current, uint32_t hwFormat) {
  if (hwFormat == kHwRgba)
    return (((current & 0xF8E0FFFFu) | kTextureBit) & 0xF8E09FFFu) | kColourTarget;
  return (((current & 0xF8F00FFFu) | kTextureBit | kPlaneBit) & 0xF8F0033Fu) |
         (hwFormat == kHwDepth32 ? kDepth32Target : kDepth16Target);
}
constexpr uint32_t kWindowAddressing = 0x1u; // drawing depth bit 0: the pixel port addresses the window
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kNoScissorMax = 0x3FFF3FFFu;
constexpr uint32_t kRowWords = 3;
constexpr uint32_t kClearedTarget = 0; // the descriptor word of no copy target

// The registers the copy changes, given back their values afterwards. The
// copy target's descriptor is not among them: it is cleared after the copy
// (kClearedTarget), so that a later copy a client starts in texture mode
// finds no target.
constexpr uint32_t kSaved[] = {
    BOARD_REG_DST_MODE,      BOARD_REG_SRC_MODE,   BOARD_REG_PIXEL_ENABLE,  BOARD_REG_FOREGROUND,
    BOARD_REG_WRITE_MASK,    BOARD_REG_DRAW_DEPTH, BOARD_REG_HOST_BITMASK,  BOARD_REG_SCREEN_MIN,
    BOARD_REG_SCREEN_MAX,    BOARD_REG_COPY_TEX_BASE, BOARD_REG_COPY_TEX_SIZES,
};
constexpr uint32_t kSavedCount = sizeof kSaved / sizeof kSaved[0];

// The part of the requested frame-buffer rectangle that is on the window and
// the screen: its first screen pixel, its size, and the texel it lands on.
struct CopyPlan {
  int32_t screenX, screenRow; // top-left pixel of the visible part
  uint32_t width, rows;
  uint32_t texelX, texelRow; // the texel of the top-left pixel (rows counted up)
};

bool planCopy(const KdsmContext *context, const OglCmdTextureCopySubImage &r, CopyPlan &plan) {
  KdsmRect window, visible;
  if (!vtKdsm_windowRect(context, window) || !vtKdsm_visibleWindow(context, visible))
    return false;
  // Window coordinates count rows from the bottom; screen rows from the top.
  const int64_t left = int64_t(window.left) + r.fbX;
  const int64_t top = int64_t(window.bottom) - r.fbY - int64_t(r.height);
  const int64_t x0 = std::max<int64_t>(left, visible.left), x1 = std::min<int64_t>(left + r.width, visible.right);
  const int64_t y0 = std::max<int64_t>(top, visible.top), y1 = std::min<int64_t>(top + r.height, visible.bottom);
  if (x0 >= x1 || y0 >= y1)
    return false;
  plan.screenX = int32_t(x0);
  plan.screenRow = int32_t(y0);
  plan.width = uint32_t(x1 - x0);
  plan.rows = uint32_t(y1 - y0);
  plan.texelX = uint32_t(int64_t(r.x) + (x0 - left));
  plan.texelRow = uint32_t(int64_t(r.y) + r.height - 1 - (y0 - top));
  return true;
}

// The texture of the record when it may take the copy: the caller's, in a
// slot, two-dimensional, a level it has, a format the board copies into,
// and a destination inside that level.
KdsmTextureObject *copyTarget(const OglCmdTextureCopySubImage &r, int32_t *slot) {
  if (r.x < 0 || r.y < 0 || r.width == 0 || r.height == 0 || r.width > uint32_t(KDSM_PLANE_PIXELS) ||
      r.height > uint32_t(KDSM_PLANE_PIXELS))
    return nullptr;
  KdsmTextureObject *object = vtKdsm_nodeTexture(r.handleNode, slot);
  if (!object || object->dimension != 2 || r.level >= object->levels || r.level > object->log2Size)
    return nullptr;
  if (object->hwTexelFormat != kHwRgba && object->hwTexelFormat != kHwDepth16 &&
      object->hwTexelFormat != kHwDepth32)
    return nullptr;
  uint32_t size[3];
  vtKdsm_levelSize(object, r.level, size);
  if (uint64_t(r.x) + r.width > size[0] || uint64_t(r.y) + r.height > size[1])
    return nullptr;
  return object;
}

// The colour source: the read buffer the device module last chose.
bool readBufferWord(const KdsmContext *context, uint32_t *word) {
  KdsmClientContext client{};
  if (!vtKdsm_secureContext(context, client))
    return false;
  const bool read = vtKdsm_readField(client, KDSM_FIELD(readBufferWord), word);
  vtKdsm_releaseContext(client);
  return read;
}

void copyRows(const KdsmTextureObject &o, uint32_t level, int32_t slot, uint32_t source, const CopyPlan &plan,
              const KdsmWindow *visible) {
  const uint32_t group = uint32_t(slot) >> 4, member = uint32_t(slot) & 0xFu;
  const uint32_t lw0 = vtKdsm_floorLog2(o.width), lh0 = vtKdsm_floorLog2(o.height);
  const uint32_t lw = lw0 > level ? lw0 - level : 0, lh = lh0 > level ? lh0 - level : 0;
  const uint32_t l0 = o.log2Size;
  const uint32_t setUp[][2] = {
      {BOARD_REG_SRC_MODE, source},
      {BOARD_REG_WRITE_MASK, kAllBits},
      {BOARD_REG_PIXEL_ENABLE, 0},
      {BOARD_REG_FOREGROUND, 0},
      {BOARD_REG_DRAW_DEPTH, vtKdsm_readReg(BOARD_REG_DRAW_DEPTH) & ~kWindowAddressing},
      {BOARD_REG_DST_MODE, destinationWord(vtKdsm_readReg(BOARD_REG_DST_MODE), o.hwTexelFormat)},
      {BOARD_REG_HOST_BITMASK, kAllBits},
      {BOARD_REG_SCREEN_MIN, 0},
      {BOARD_REG_SCREEN_MAX, kNoScissorMax},
      {BOARD_REG_COPY_TEX_BASE, group << 8},
      {BOARD_REG_COPY_TEX_SIZES, (lw & 0xFu) << 20 | (lh & 0xFu) << 16 | (lw0 & 0xFu) << 8 | (lh0 & 0xFu) << 4},
      {BOARD_REG_COPY_TEX_DESCRIPTOR, vtKdsm_descriptorWord(0, l0 - level, l0, member, 2)},
  };
  uint32_t saved[kSavedCount];
  for (uint32_t i = 0; i < kSavedCount; ++i)
    saved[i] = vtKdsm_readReg(kSaved[i]);
  if (!vtKdsm_waitFifo(uint32_t(sizeof setUp / sizeof setUp[0])))
    return;
  for (const auto &w : setUp)
    vtKdsm_writeReg(w[0], w[1]);
  // Screen rows go down while texel rows go up. Only the runs of a row the
  // window owns are copied: texels under pixels another window covers keep
  // what the texture held.
  bool fifoRoom = true;
  for (uint32_t row = 0; row < plan.rows && fifoRoom; ++row) {
    const int32_t y = plan.screenRow + int32_t(row);
    const int32_t x1 = int32_t(int64_t(plan.screenX) + plan.width);
    for (int32_t x = plan.screenX, end = 0; vtKdsm_nextVisibleRun(visible, y, x, x1, end); x = end) {
      if (!vtKdsm_waitFifo(kRowWords)) {
        fifoRoom = false;
        break;
      }
      vtKdsm_writeReg(BOARD_REG_COPY_SOURCE, uint32_t(x) << 16 | uint32_t(y));
      vtKdsm_writeReg(BOARD_REG_READ_SIZE, (uint32_t(end - x) << 16) + 1);
      vtKdsm_writeReg(BOARD_REG_COPY_START, (plan.texelX + uint32_t(x - plan.screenX)) << 16 | (plan.texelRow - row));
    }
  }
  // The target is cleared even when the FIFO did not drain: a target left
  // set would let a client's copy reach this texture.
  const bool drained = vtKdsm_waitFifo(kSavedCount + 1);
  vtKdsm_writeReg(BOARD_REG_COPY_TEX_DESCRIPTOR, kClearedTarget);
  if (drained)
    for (uint32_t i = 0; i < kSavedCount; ++i)
      vtKdsm_writeReg(kSaved[i], saved[i]);
}

} // namespace

ULONG vtKdsm_textureCopySubImage(KdsmCommand &command) {
  OglCmdTextureCopySubImage r;
  std::memcpy(&r, command.record, sizeof r);
  KdsmContext *context = vtKdsm_lockContext(r.header.contextHandle);
  if (!context)
    return 1;
  {
    KdsmTextureTablesGuard guard;
    vtKdsm_waitTextureIdle();
    int32_t slot = -1;
    const KdsmTextureObject *object = copyTarget(r, &slot);
    CopyPlan plan{};
    uint32_t source = kDepthSource;
    const bool depth = object && object->hwTexelFormat != kHwRgba;
    if (object && planCopy(context, r, plan) && (depth || readBufferWord(context, &source)) &&
        vtKdsm_acquireHardware()) {
      if (!depth)
        source &= kReadBufferBits;
      copyRows(*object, r.level, slot, source, plan, vtKdsm_contextWindowRecord(context));
      vtKdsm_fifoDone();
    }
  }
  vtKdsm_unlockContext(context);
  return 1;
}

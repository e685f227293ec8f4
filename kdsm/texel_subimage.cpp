// OGLCMD_TEXTURE_SUBIMAGE: a client sub-image written straight into a
// resident texture, its texel block and the border texels it covers. The
// level's sizes come from the kernel's own texture object; the node only
// names the slot, and the slot must still hold the caller's texture.
#include <cstring>

#include "dsm_texture_handles.h"
#include "texmem.h"

namespace {

// Values for the access-mode register: texture access is switched on before the first texel is
// written and set back to idle before the texture memory is unlocked.
constexpr uint32_t kAccessIdle = 0;
constexpr uint32_t kAccessTexture = 2;
constexpr uint32_t kWholeWord = 0xFFFFFFFFu;
// Sub-images are at most what the direct path sends (2048 x 2048 with the
// border) and sources at most this many bytes.
constexpr uint32_t kMaxSide = 2050;
// Keeps the byte count within 32 bits, so the later casts to ULONG lose nothing.
constexpr uint64_t kMaxSourceBytes = uint64_t(64) << 20;

// The download converter code of a sub-image source code (texel formats
// 1 to 12, and the client formats -2 to -5 as they are).
int32_t converterCode(int32_t source) {
  switch (source) {
  case 2: return -1;
  case 5: return 5;
  case 7: return 7;
  case 9: return 6;
  case 11: return 8;
  case 6: return 9;
  case 8: return 11;
  case 10: return 10;
  case 1: case 3: case 4: case 12: case -2: case -3: case -4: case -5: return source;
  default: return 0;
  }
}

// The chip texel mode a converter code writes.
uint8_t chipModeOf(int32_t code) {
  uint8_t mode = 0, bytes = 0;
  vtKdsm_chipTexelMode(code < 0 ? 1u : uint32_t(code), &mode, &bytes);
  return mode;
}

struct Source {
  const uint8_t *pixels;
  uint32_t pixel;     // bytes of one source pixel
  uint32_t rowPixels; // width + row skip
  // With a width of 4 and a row skip of 2, at(1, 2) lies (2 * 6 + 1) = 13 pixels in. The size_t
  // cast keeps the product from wrapping at 32 bits.
  const uint8_t *at(uint32_t x, uint32_t y) const {
    return pixels + (size_t(y) * rowPixels + x) * pixel;
  }
};

} // namespace

// Copies the client's node once and checks that copy, so a later change by the client has no
// effect. The result points at the live object, so the caller must hold the tables lock for as
// long as it uses it. *slotOut is written on success only.
KdsmTextureObject *vtKdsm_nodeTexture(uintptr_t nodeAddress, int32_t *slotOut) {
  void *const node = reinterpret_cast<void *>(nodeAddress);
  HANDLE secured = EngSecureMemForRead(node, sizeof(DsmTextureHandleNode));
  DsmTextureHandleNode copy{};
  const bool read = secured && EngSecureRead(secured, node, &copy, sizeof copy);
  if (secured)
    EngUnsecureMem(secured);
  if (!read || copy.slot < 0)
    return nullptr;
  // Slot 0x123 is group 0x12, member 3. The masks keep both indexes inside the 256 by 16 tables.
  const uint32_t group = uint32_t(copy.slot) >> 4 & 0xFFu, member = uint32_t(copy.slot) & 0xFu;
  KdsmTextureObject *object = g_kdsmTextures.slotGroups[group].members[member];
  const KdsmSlotMember &record = g_kdsmTextures.slotStatus[group].members[member];
  // Process and handle must agree in the status record and in the object itself, so a slot since
  // given to another texture or process yields null.
  if (!object || record.processId != EngGetCurrentProcessId() || record.handle != copy.handle ||
      object->processId != record.processId || object->handle != copy.handle)
    return nullptr;
  *slotOut = copy.slot;
  return object;
}

ULONG vtKdsm_textureSubImage(KdsmCommand &command) {
  OglCmdTextureSubImage r;
  std::memcpy(&r, command.record, sizeof r);
  KdsmTextureTablesGuard guard;
  vtKdsm_waitTextureIdle();
  const int32_t code = converterCode(r.sourceCode);
  const uint32_t pixel = vtKdsm_sourcePixelBytes(code);
  // These limits come before the size product and keep it far below 64 bits. They also rule out
  // zero sizes, on which lastX and lastY would wrap.
  if (!code || !pixel || !r.width || !r.height || r.width > kMaxSide || r.height > kMaxSide || r.rowSkip > 65536)
    return 1;
  // The skip after the last row counts too: 4 x 3 pixels of 4 bytes with a skip of 2 need 4 * 6 *
  // 3 = 72 readable bytes.
  const uint64_t sourceBytes = uint64_t(pixel) * (uint64_t(r.width) + r.rowSkip) * r.height;
  if (sourceBytes > kMaxSourceBytes)
    return 1;
  int32_t slot = -1;
  KdsmTextureObject *object = vtKdsm_nodeTexture(r.handleNode, &slot);
  // The test against log2Size keeps l0 - r.level below from wrapping. The chip mode must match
  // because the converter writes texels in its own mode, whatever the texture holds.
  if (!object || object->dimension != 2 || r.level >= object->levels || r.level > object->log2Size ||
      chipModeOf(code) != object->chipTexelMode)
    return 1;
  uint32_t size[3];
  vtKdsm_levelSize(object, r.level, size);
  const int64_t w = size[0], h = size[1];
  // Signed 64-bit copies allow the -1 of a border column and keep x + width from overflowing.
  int64_t x = r.x, y = r.y, width = r.width, height = r.height, rowSkip = r.rowSkip;
  // Nothing beyond the one-texel border.
  if (x < -1 || y < -1 || x + width > w + 1 || y + height > h + 1)
    return 1;
  void *const sourceAddress = reinterpret_cast<void *>(r.source);
  HANDLE secured = EngSecureMemForRead(sourceAddress, ULONG(sourceBytes));
  // The pixels are read in place rather than copied, so the memory stays secured until the last
  // converter has run.
  const auto *pixels =
      secured ? static_cast<const uint8_t *>(EngSecurePointer(secured, sourceAddress, ULONG(sourceBytes), ENG_SECURE_READ))
              : nullptr;
  if (!pixels) {
    if (secured)
      EngUnsecureMem(secured);
    return 1;
  }
  const Source source{pixels, pixel, r.width + r.rowSkip};
  const bool border = object->flags & KDSM_TEX_BORDER;
  bool left = false, right = false, bottom = false, top = false;
  // Each clipped column adds one to the row skip, so the source stride stays the same. On a level
  // 64 wide, x = -1 and width 66 become x = 0, width 64 and two more texels of skip. Clipped rows
  // need no such change. Clipping happens with or without a border; without one the outer texels
  // are dropped.
  if (x < 0) {
    ++x, --width, ++rowSkip, left = true;
  }
  if (x + width - 1 >= w && width > 0) {
    --width, ++rowSkip, right = true;
  }
  if (y < 0) {
    ++y, --height, bottom = true;
  }
  if (y + height - 1 >= h && height > 0) {
    --height, top = true;
  }
  // The source offset of the first interior texel: 1 where a left column or bottom row was
  // clipped, else 0.
  const uint32_t sx = uint32_t(x - r.x), sy = uint32_t(y - r.y);
  const uint32_t lastX = r.width - 1, lastY = r.height - 1;
  const uint32_t group = uint32_t(slot) >> 4, member = uint32_t(slot) & 0xFu;
  // The descriptor takes the level's log2 size, not its index: level 3 of a 256-texel texture
  // gives 8 - 3 = 5.
  const uint32_t l0 = object->log2Size, level = l0 - r.level;
  uint8_t *const base = kdsmModule()->registerBase;
  const auto word = [&](uint32_t part) { return vtKdsm_descriptorWord(part, level, l0, member, 2); };

  if (vtKdsm_acquireHardware()) {
    vtKdsm_lockTextureMemory();
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessTexture);
    vtKdsm_writeReg(BOARD_REG_TEX_GROUP, group << 8);
    vtKdsm_writeReg(BOARD_REG_TEX_WRITE_MASK, kWholeWord);
    vtKdsm_writeReg(BOARD_REG_TEX_READ_MASK, kWholeWord);
    if (width > 0 && height > 0) {
      // The converter is chosen for the clipped start position, and a null one skips the block.
      // Clipping may also have left no interior, as when just a border column is sent.
      if (KdsmTexelConverter convert =
              vtKdsm_selectDownload(uint32_t(x), uint32_t(y), code, base, KDSM_TEXEL_BLOCK_MODE, false)) {
        vtKdsm_writeReg(BOARD_REG_TEX_DESCRIPTOR, word(0));
        convert(uint32_t(x), uint32_t(y), uint32_t(width), 1, uint32_t(height), uint32_t(rowSkip),
                const_cast<uint8_t *>(source.at(sx, sy)), base);
      }
    }
    if (border) {
      // Corners: 0 left-bottom, 3 left-top, 2 right-bottom, 1 right-top.
      const struct {
        // Here x and y locate the texel in the client's source, while corner is the x coordinate
        // given to the chip.
        bool wanted;
        uint32_t corner, x, y;
      } corners[] = {{left && bottom, 0, 0, 0}, {left && top, 3, 0, lastY}, {right && bottom, 2, lastX, 0},
                     {right && top, 1, lastX, lastY}};
      for (const auto &c : corners) {
        if (!c.wanted)
          continue;
        if (KdsmTexelConverter convert = vtKdsm_selectDownload(c.corner, 0, code, base, KDSM_TEXEL_BORDER_MODE, true)) {
          vtKdsm_writeReg(BOARD_REG_TEX_DESCRIPTOR, word(0));
          convert(c.corner, 0, 1, 1, 1, 0, const_cast<uint8_t *>(source.at(c.x, c.y)), base);
        }
      }
      // Edges: runs along the edge starting at the clipped texel.
      const struct {
        // Each edge goes out as a single row of count texels. The left and right edges step a
        // whole source row between texels, the bottom and top edges one pixel. The part number in
        // the descriptor selects the edge, and along is the position on it.
        bool wanted;
        uint32_t part, along, count, sourceX, sourceY, step;
      } edges[] = {{left && height > 0, 7, uint32_t(y), uint32_t(height), 0, sy, source.rowPixels},
                   {right && height > 0, 5, uint32_t(y), uint32_t(height), lastX, sy, source.rowPixels},
                   {bottom && width > 0, 4, uint32_t(x), uint32_t(width), sx, 0, 1},
                   {top && width > 0, 6, uint32_t(x), uint32_t(width), sx, lastY, 1}};
      for (const auto &e : edges) {
        if (!e.wanted)
          continue;
        if (KdsmTexelConverter convert = vtKdsm_selectDownload(e.along, 0, code, base, KDSM_TEXEL_BORDER_MODE, false)) {
          vtKdsm_writeReg(BOARD_REG_TEX_DESCRIPTOR, word(e.part));
          convert(e.along, 0, e.count, e.step, 1, 0, const_cast<uint8_t *>(source.at(e.sourceX, e.sourceY)), base);
        }
      }
    }
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessIdle);
    vtKdsm_unlockTextureMemory();
    vtKdsm_fifoDone();
  }
  EngUnsecureMem(secured);
  return 1;
}

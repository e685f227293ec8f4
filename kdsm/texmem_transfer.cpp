// Loading a placed texture from its texel storage (the kernel copy, or the
// client's storage) and reading it back into the kernel copy: texel blocks
// slice by slice and the border texels part by part, through the texel port.
#include <cstring>

#include "texmem.h"

namespace {

constexpr uint32_t kWholeWord = 0xFFFFFFFFu;

// A level of the texel storage: its sizes and where its framed block starts.
struct Level {
  uint32_t w, h, d;
  uint64_t rowTexels, sliceTexels;
  uint64_t start; // texel index of the block
  uint32_t f;
  uint64_t at(int64_t x, int64_t y, int64_t z) const {
    return start + uint64_t((z + f) * int64_t(sliceTexels) + (y + f) * int64_t(rowTexels) + (x + f));
  }
};

Level levelOf(const KdsmTextureObject *o, uint32_t index) {
  uint32_t size[3];
  vtKdsm_levelSize(o, index, size);
  Level level{};
  level.w = size[0];
  level.h = size[1];
  level.d = size[2];
  level.f = o->frame;
  level.rowTexels = size[0] + 2u * o->frame;
  level.sliceTexels = level.rowTexels * (size[1] + 2u * o->frame);
  level.start = vtKdsm_levelOffset(o, index);
  if (o->dimension < 3)
    level.sliceTexels = 0; // one slice: z is always 0
  return level;
}

// A border part: its first texel, the axis and length of its runs and, for
// faces, the axis and number of its rows (axis 0 x, 1 y, 2 z).
struct Part {
  bool valid;
  int64_t x, y, z;
  uint32_t runAxis, runLength;
  uint32_t rowAxis, rowCount;
};

Part edge(int64_t x, int64_t y, int64_t z, uint32_t axis, uint32_t length) {
  return {true, x, y, z, axis, length, 0, 1};
}

// Parts of two- and three-dimensional borders; corners are part 0 with the
// corner number in `corner`.
Part partOf(uint32_t dimension, uint32_t part, uint32_t corner, const Level &l) {
  const int64_t w = l.w, h = l.h, d = l.d;
  if (part == 0) {
    static const int8_t cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, 1, -1, 1};
    if (corner >= (dimension == 3 ? 8u : 4u))
      return {};
    const uint32_t c = corner & 3u;
    const int64_t z = dimension == 3 ? (corner < 4 ? -1 : d) : 0;
    return {true, cx[c] < 0 ? -1 : w, cy[c] < 0 ? -1 : h, z, 0, 1, 0, 1};
  }
  if (dimension == 2 || (dimension == 3 && ((part >= 4 && part <= 7) || (part >= 12 && part <= 15)))) {
    const int64_t z = dimension == 2 ? 0 : part <= 7 ? -1 : d;
    switch (part & 3u) {
    case 0: return edge(0, -1, z, 0, l.w); // row below
    case 1: return edge(w, 0, z, 1, l.h);  // column right
    case 2: return edge(0, h, z, 0, l.w);  // row above
    default: return edge(-1, 0, z, 1, l.h); // column left
    }
  }
  if (dimension != 3)
    return {};
  switch (part) {
  case 9: return edge(w, -1, 0, 2, l.d);
  case 11: return edge(-1, -1, 0, 2, l.d);
  case 21: return edge(w, h, 0, 2, l.d);
  case 23: return edge(-1, h, 0, 2, l.d);
  case 25: return {true, 0, 0, -1, 0, l.w, 1, l.h};
  case 27: return {true, 0, 0, d, 0, l.w, 1, l.h};
  case 26: return {true, 0, -1, 0, 0, l.w, 2, l.d};
  case 29: return {true, 0, h, 0, 0, l.w, 2, l.d};
  case 28: return {true, -1, 0, 0, 2, l.d, 1, l.h};
  case 30: return {true, w, 0, 0, 2, l.d, 1, l.h};
  default: return {};
  }
}

uint64_t strideOf(const Level &l, uint32_t axis) { return axis == 0 ? 1 : axis == 1 ? l.rowTexels : l.sliceTexels; }

struct Transfer {
  const KdsmTextureObject *object;
  uint8_t *memory;
  uint32_t member;
  uint32_t direction;
  uint8_t *base;
};

KdsmTexelConverter select(const Transfer &t, uint32_t x, uint32_t y, uint32_t mode, bool single) {
  const int32_t code = t.object->hwTexelFormat;
  return t.direction ? vtKdsm_selectDownload(x, y, code, t.base, mode, single)
                     : vtKdsm_selectReadBack(x, y, code, t.base, mode, single);
}

void descriptor(const Transfer &t, uint32_t zOrPart, uint32_t level) {
  vtKdsm_writeReg(BOARD_REG_TEX_DESCRIPTOR,
                  vtKdsm_descriptorWord(zOrPart, level, t.object->log2Size, t.member, t.object->dimension));
}

uint8_t *texelAt(const Transfer &t, uint64_t index) { return t.memory + index * t.object->bytesPerTexel; }

void texelItem(const Transfer &t, const KdsmLoadItem &item, const Level &l) {
  const uint32_t x1 = item.x1 < l.w ? item.x1 : l.w - 1;
  const uint32_t y1 = item.y1 < l.h ? item.y1 : l.h - 1;
  const uint32_t z1 = item.last < l.d ? item.last : l.d - 1;
  if (item.x0 > x1 || item.y0 > y1 || item.first > z1)
    return;
  const uint32_t texels = x1 - item.x0 + 1;
  for (uint32_t z = item.first; z <= z1; ++z) {
    KdsmTexelConverter convert = select(t, item.x0, item.y0, KDSM_TEXEL_BLOCK_MODE, false);
    if (!convert)
      return;
    descriptor(t, z, item.level);
    convert(item.x0, item.y0, texels, 1, y1 - item.y0 + 1, uint32_t(l.rowTexels - texels),
            texelAt(t, l.at(item.x0, item.y0, z)), t.base);
  }
}

// One border part: a corner is one texel at (corner, 0); edges and face rows
// are runs at (0, row).
void borderPart(const Transfer &t, const KdsmLoadItem &item, const Level &l, uint32_t part) {
  const uint32_t dimension = t.object->dimension;
  if (part == 0) {
    for (uint32_t corner = item.x0; corner <= item.x1; ++corner) {
      const Part p = partOf(dimension, 0, corner, l);
      if (!p.valid)
        continue;
      KdsmTexelConverter convert = select(t, corner, 0, KDSM_TEXEL_BORDER_MODE, true);
      if (!convert)
        return;
      descriptor(t, 0, item.level);
      convert(corner, 0, 1, 1, 1, 0, texelAt(t, l.at(p.x, p.y, p.z)), t.base);
    }
    return;
  }
  const Part p = partOf(dimension, part, 0, l);
  if (!p.valid)
    return;
  const uint32_t limit = item.x1 - item.x0 + 1;
  const uint32_t run = p.runLength < limit ? p.runLength : limit;
  const uint32_t rowLimit = p.rowCount > 1 ? item.y1 - item.y0 + 1 : 1;
  const uint32_t rows = p.rowCount < rowLimit ? p.rowCount : rowLimit;
  const uint64_t step = strideOf(l, p.runAxis), rowStep = strideOf(l, p.rowAxis);
  for (uint32_t row = 0; row < rows && run; ++row) {
    KdsmTexelConverter convert = select(t, 0, row, KDSM_TEXEL_BORDER_MODE, false);
    if (!convert)
      return;
    descriptor(t, part, item.level);
    const uint64_t first = l.at(p.x, p.y, p.z) + row * rowStep;
    convert(0, row, run, uint32_t(step), 1, 0, texelAt(t, first), t.base);
  }
}

void borderItem(const Transfer &t, const KdsmLoadItem &item, const Level &l) {
  if (!t.object->frame)
    return; // the storage holds no frame texels to take the border from
  if (t.object->dimension == 1) {
    const int64_t ends[2] = {-1, int64_t(l.w)};
    for (uint32_t i = 0; i < 2; ++i) {
      KdsmTexelConverter convert = select(t, i, 0, KDSM_TEXEL_BORDER_MODE, true);
      if (!convert)
        return;
      descriptor(t, 0, item.level);
      convert(i, 0, 1, 1, 1, 0, texelAt(t, l.at(ends[i], 0, 0)), t.base);
    }
    return;
  }
  for (uint32_t part = item.first; part <= item.last; ++part)
    borderPart(t, item, l, part);
}

} // namespace

void vtKdsm_transferTexels(int32_t slot, uint32_t itemCount, uint32_t direction) {
  KdsmTextureMemory &tables = g_kdsmTextures;
  if (slot < 0 || !itemCount || itemCount > KDSM_LOAD_ITEMS)
    return;
  const uint32_t group = uint32_t(slot) >> 4 & 0xFFu;
  const KdsmLoadItem *items = tables.loadItems;
  KdsmTextureObject *object = tables.slotGroups[group].members[items[0].member & 0xFu];
  if (!object || !object->bytesPerTexel)
    return;
  const uint64_t bytes = vtKdsm_texelCount(object) * object->bytesPerTexel;
  if (!bytes || bytes > KDSM_TEXTURE_MAX_BYTES)
    return;
  HANDLE secured = nullptr;
  uint8_t *memory = object->kernelCopy;
  if (!memory && direction) {
    void *const client = reinterpret_cast<void *>(object->level0Data);
    secured = object->level0Data ? EngSecureMemForRead(client, ULONG(bytes)) : nullptr;
    memory = secured ? static_cast<uint8_t *>(EngSecurePointer(secured, client, ULONG(bytes), ENG_SECURE_READ)) : nullptr;
  } else if (!memory) {
    object->kernelCopy = static_cast<uint8_t *>(EngAllocMem(FL_ZERO_MEMORY, ULONG(bytes), DRV_POOL_TAG));
    memory = object->kernelCopy;
    // The copy starts as the client's storage, so that the texels the chips
    // do not hold (frames without a border) are not lost when it goes back.
    HANDLE client = memory && object->level0Data
                        ? EngSecureMemForRead(reinterpret_cast<void *>(object->level0Data), ULONG(bytes))
                        : nullptr;
    if (client) {
      EngSecureRead(client, reinterpret_cast<void *>(object->level0Data), memory, ULONG(bytes));
      EngUnsecureMem(client);
    }
  }
  if (memory) {
    const Transfer t{object, memory, items[0].member & 0xFu, direction, kdsmModule()->registerBase};
    vtKdsm_writeReg(BOARD_REG_TEX_GROUP, group << 8);
    vtKdsm_writeReg(BOARD_REG_TEX_WRITE_MASK, kWholeWord);
    vtKdsm_writeReg(BOARD_REG_TEX_READ_MASK, kWholeWord);
    for (uint32_t i = 0; i < itemCount; ++i) {
      const KdsmLoadItem &item = items[i];
      const int32_t index = int32_t(object->log2Size) - int32_t(item.level);
      if (index < 0 || index >= int32_t(object->levels))
        continue;
      const Level l = levelOf(object, uint32_t(index));
      if (item.kind == KDSM_ITEM_TEXELS)
        texelItem(t, item, l);
      else if (object->flags & KDSM_TEX_BORDER)
        borderItem(t, item, l);
    }
    vtKdsm_fifoDone();
  }
  if (secured)
    EngUnsecureMem(secured);
}

void vtKdsm_readBackTexture(KdsmTextureObject *object) {
  if (object->slot < 0)
    return;
  const uint32_t count = vtKdsm_buildLoadItems(object, object->slot);
  vtKdsm_transferTexels(object->slot, count, 0);
}

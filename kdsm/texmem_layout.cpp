// Placement: the pages a texture needs, the tiles and pieces each page
// holds (page descriptors), which bank each page comes from, the page
// descriptors written to the chips, and the load items of a texture.
#include <cstring>

#include "texture_pages.h"
#include "texmem.h"

namespace {

// Gives a texture its pages and tells the chips about them. vtKdsm_mapTexturePages works out how
// many pages are needed, reuses those its slot group owns or evicts other groups, lets the layout
// functions fill a list of descriptors, pairs each descriptor with a page and writes the pairs to
// the registers. The slot must be assigned beforehand, because its number names the group that
// owns the pages. The tables in g_kdsmTextures change before the registers do, so a placement is
// recorded even when the hardware cannot be acquired. vtKdsm_buildLoadItems takes no pages and
// only lists what has to be loaded.
constexpr uint32_t kAccessIdle = 0;
constexpr uint32_t kAccessTexture = 2;
constexpr uint32_t kAccessDescriptor = 6;
// More descriptors than any texture's layout produces (the largest is a
// three-dimensional texture with faces on every level).
constexpr uint32_t kMaxDescriptors = 1024;

// Entry i of descriptors belongs to entry i of pages, where -1 means that the descriptor still
// needs a page.
struct Layout {
  KdsmPageDescriptor descriptors[kMaxDescriptors];
  int32_t pages[kMaxDescriptors];
  uint32_t count;
  uint32_t dimension;
  uint32_t bytes;
  bool overflow;
};

// A full list drops the entry and sets overflow. The layout functions do not look at it, so
// mapTexturePages has to test it before it uses the list.
void add(Layout &layout, uint32_t x, uint32_t y, uint32_t z, uint32_t level, uint32_t border) {
  if (layout.count >= kMaxDescriptors) {
    layout.overflow = true;
    return;
  }
  layout.descriptors[layout.count++] = {x, y, z, level, border};
}

uint32_t largest(uint32_t w, uint32_t h, uint32_t d) {
  uint32_t m = w > h ? w : h;
  return m > d ? m : d;
}

// The first small level ends the recursion of layout2D and layout3D, so its few entries are the
// last ones and the levels below it get none of their own.
bool isSmall(uint32_t dimension, uint32_t l, uint32_t bytes) {
  if (dimension == 1) return l < 16;
  if (dimension == 2) return l < (bytes == 4 ? 9u : 10u);
  return l < 7;
}

// Splits a small level into two, four or eight pieces, each of which gets its own page. The pieces
// start at half sizes: a 512 by 512 texture of 2 bytes per texel has l = 9 and gets four, at 0 and
// 256 in both directions.
void smallLayout(Layout &layout, uint32_t w, uint32_t h, uint32_t d, uint32_t l) {
  if (layout.dimension == 1) {
    add(layout, 0, 0, 0, l, 0);
    add(layout, w / 2, 0, 0, l, 0);
    return;
  }
  const bool quarters = layout.dimension == 2 ? layout.bytes == 2 && h <= w && l > 8
                                              : layout.bytes == 2;
  if (layout.dimension == 3 && layout.bytes == 4) {
    for (uint32_t z = 0; z < 2; ++z)
      for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
          add(layout, x * w / 2, y * h / 2, z * d / 2, l, 0);
    return;
  }
  if (quarters) {
    add(layout, 0, 0, 0, l, 0);
    add(layout, w / 2, 0, 0, l, 0);
    add(layout, 0, h / 2, 0, l, 0);
    add(layout, w / 2, h / 2, 0, l, 0);
    return;
  }
  add(layout, 0, 0, 0, l, 0);
  // The cut goes across the longer side, and across the width when both are equal.
  if (h > w)
    add(layout, 0, h / 2, 0, l, 0);
  else
    add(layout, w / 2, 0, 0, l, 0);
}

// Adds one entry per tile of this level, then calls itself for the next level until a small one is
// reached. With 4 bytes per texel a 1024 by 1024 texture gives 16 entries, its 512 level 4 and its
// 256 level 2, which makes 22. A nonzero face marks the entries as border texels of a
// three-dimensional texture.
void layout2D(Layout &layout, uint32_t w, uint32_t h, uint32_t mode, uint32_t face) {
  const uint32_t l = vtKdsm_floorLog2(w > h ? w : h);
  if (isSmall(2, l, layout.bytes)) {
    const uint32_t first = layout.count;
    smallLayout(layout, w, h, 1, l);
    // smallLayout writes 0 as part and border, so the pieces just added are corrected here.
    // Starting at first leaves entries of earlier faces and levels alone.
    for (uint32_t i = first; i < layout.count && face; ++i) {
      layout.descriptors[i].zOrPart = face;
      layout.descriptors[i].border = 1;
    }
    return;
  }
  // The steps make each full tile 256 KB: 512 x 512 x 1, 512 x 256 x 2 or 256 x 256 x 4 bytes.
  const uint32_t stepX = layout.bytes == 4 ? 256 : 512;
  const uint32_t stepY = layout.bytes == 1 ? 512 : 256;
  for (uint32_t x = 0; x < w; x += stepX)
    for (uint32_t y = 0; y < h; y += stepY)
      add(layout, x, y, face, l, face ? 1 : 0);
  if (mode & DSM_PAGES_BORDER) {
    const uint32_t k = h < w ? 4 : 5;
    add(layout, 0, 0, k, l, 1);
    add(layout, 1u << (l - 1), 0, k, l, 1);
    // The two border entries are added once, at the top level, so the flag must be gone before the
    // recursion.
    mode &= ~DSM_PAGES_BORDER;
  }
  if ((mode & DSM_PAGES_ALL_LEVELS) && (w > 1 || h > 1))
    layout2D(layout, (w + 1) >> 1, (h + 1) >> 1, mode, face);
}

// Works like layout2D with blocks of 256 KB, for example 64 x 32 x 32 texels of 4 bytes. Unlike
// there, the border flag stays set in the recursion, so each level that is not small adds its own
// six faces.
void layout3D(Layout &layout, uint32_t w, uint32_t h, uint32_t d, uint32_t mode) {
  const uint32_t l = vtKdsm_floorLog2(largest(w, h, d));
  if (isSmall(3, l, layout.bytes)) {
    smallLayout(layout, w, h, d, l);
    return;
  }
  const uint32_t stepY = layout.bytes == 4 ? 32 : 64;
  const uint32_t stepZ = layout.bytes == 1 ? 64 : 32;
  for (uint32_t x = 0; x < w; x += 64)
    for (uint32_t y = 0; y < h; y += stepY)
      for (uint32_t z = 0; z < d; z += stepZ)
        add(layout, x, y, z, l, 0);
  if (mode & DSM_PAGES_BORDER) {
    static const uint32_t faces[6] = {27, 25, 26, 29, 28, 30};
    const uint32_t sizes[6][2] = {{w, h}, {w, h}, {w, d}, {w, d}, {d, h}, {d, h}};
    // Mode 0 keeps layout2D to a single level, since the levels below get their faces from
    // layout3D's own recursion.
    for (uint32_t f = 0; f < 6; ++f)
      layout2D(layout, sizes[f][0], sizes[f][1], 0, faces[f]);
  }
  if ((mode & DSM_PAGES_ALL_LEVELS) && (w > 1 || h > 1 || d > 1))
    layout3D(layout, (w + 1) >> 1, (h + 1) >> 1, (d + 1) >> 1, mode);
}

bool pageGood(uint32_t page) { return (g_kdsmTextures.goodPageMask[page >> 5] >> (page & 31)) & 1u; }

// An owner of -1 means free. Bad pages also keep -1, so the good-page test is needed as well.
int32_t freePageOfBank(uint32_t bank) {
  for (uint32_t page = bank * KDSM_BANK_PAGES; page < (bank + 1) * KDSM_BANK_PAGES; ++page)
    if (pageGood(page) && g_kdsmTextures.pageOwner[page] == -1)
      return int32_t(page);
  return -1;
}

// Four records change together: the page's owner, the free count, the group's page bits and its
// page count. Eviction and release rely on their agreement, so change pages through this function
// and givePageBack. The owner is stored as the slot number of the group's member 0.
void takePage(uint32_t group, uint32_t page) {
  KdsmTextureMemory &t = g_kdsmTextures;
  KdsmSlotGroup &g = t.slotGroups[group];
  t.pageOwner[page] = int32_t(group << 4);
  --t.freePageCount;
  g.ownedPages[page >> 5] |= 1u << (page & 31);
  ++g.pageCount;
}

void givePageBack(uint32_t group, uint32_t page) {
  KdsmTextureMemory &t = g_kdsmTextures;
  KdsmSlotGroup &g = t.slotGroups[group];
  t.pageOwner[page] = -1;
  ++t.freePageCount;
  g.ownedPages[page >> 5] &= ~(1u << (page & 31));
  --g.pageCount;
}

// Puts neighbouring halves of a level into opposite banks and swaps the banks from one level to
// the next. At l = 10 the tile at x = 512, y = 0 gives 1 and the one at 512, 512 gives 0; at l = 9
// the tile at 0, 0 gives 1.
uint32_t bankOf(const Layout &layout, const KdsmPageDescriptor &d) {
  if (layout.dimension == 3)
    return 0; // chosen by the toggle
  const uint32_t l = d.level;
  // Without this case the shift by l - 1 would wrap to a huge count.
  if (l == 0)
    return 0;
  const uint32_t along = layout.dimension == 1 ? d.x : d.x ^ d.y;
  return ((along >> (l - 1)) & 1u) ^ (l & 1u);
}

// Takes a page for every entry of the list that has none: the lowest free
// good page of the entry's bank, else of the other bank. False (the pages
// taken here given back) when none is left.
bool takePages(Layout &layout, uint32_t group) {
  KdsmTextureMemory &t = g_kdsmTextures;
  uint32_t taken[kMaxDescriptors];
  uint32_t takenCount = 0;
  for (uint32_t i = 0; i < layout.count; ++i) {
    if (layout.pages[i] != -1)
      continue;
    uint32_t bank = bankOf(layout, layout.descriptors[i]);
    if (layout.dimension == 3) {
      bank = t.bank3dToggle;
      t.bank3dToggle ^= 1u;
    }
    int32_t page = freePageOfBank(bank);
    if (page < 0)
      page = freePageOfBank(bank ^ 1u);
    if (page < 0) {
      // Only pages taken in this call go back. Pages the group owned before stay with it.
      for (uint32_t k = 0; k < takenCount; ++k)
        givePageBack(group, taken[k]);
      return false;
    }
    takePage(group, uint32_t(page));
    layout.pages[i] = page;
    taken[takenCount++] = uint32_t(page);
  }
  return true;
}

// One working copy serves every call of mapTexturePages, which clears and refills it, so two calls
// must not overlap.
Layout g_layout;

} // namespace

// Returns 0 once the pages are recorded and -1 when the texture cannot be placed.
int32_t vtKdsm_mapTexturePages(KdsmTextureObject *object, int32_t slot) {
  KdsmTextureMemory &t = g_kdsmTextures;
  // Slot 0x35 is group 3, member 5.
  const uint32_t group = uint32_t(slot) >> 4 & 0xFFu, member = uint32_t(slot) & 0xFu;
  KdsmSlotGroup &g = t.slotGroups[group];
  const uint32_t mode = (object->flags & KDSM_TEX_LEVEL0_ONLY ? 0 : DSM_PAGES_ALL_LEVELS) |
                        (object->flags & KDSM_TEX_BORDER ? DSM_PAGES_BORDER : 0);
  const uint32_t height = object->dimension >= 2 ? object->height : 1;
  const uint32_t depth = object->dimension == 3 ? object->depth : 1;
  uint32_t count =
      vtCorvanDSM_textureMemoryPages(object->dimension, object->width, height, depth, object->bytesPerTexel * 8u, mode);
  // An odd count is rounded up, so 5 becomes 6. The group's owned pages are compared with this
  // even number.
  count += count & 1u;
  if (!count || t.goodPageCount < count)
    return -1;

  Layout &layout = g_layout;
  std::memset(&layout, 0, sizeof layout);
  layout.dimension = object->dimension;
  layout.bytes = object->bytesPerTexel;
  const bool exclusive = (g.key & 0xFu) == KDSM_EXCLUSIVE_CLASS;
  // Pages the group already owns serve again when their number is the
  // texture's; an exclusive group with another number gives them back.
  uint32_t owned[KDSM_TEXTURE_PAGES];
  uint32_t ownedCount = 0;
  for (uint32_t page = 0; page < KDSM_TEXTURE_PAGES; ++page)
    if (pageGood(page) && t.pageOwner[page] == int32_t(group << 4))
      owned[ownedCount++] = page;
  if (ownedCount && ownedCount != count) {
    // Pages belong to the group and not to one member, so giving them back here would take them
    // from the other textures of the group.
    if (!exclusive)
      return -1;
    for (uint32_t i = 0; i < ownedCount; ++i)
      givePageBack(group, owned[i]);
    ownedCount = 0;
  }
  if (!ownedCount) {
    if (count > t.freePageCount)
      vtKdsm_evictTextures(group, count);
    // Eviction stops early when no group can be released, so the free count is tested again.
    if (count > t.freePageCount)
      return -1;
  }

  if (object->dimension == 3)
    layout3D(layout, object->width, height, depth, mode);
  else if (object->dimension == 2)
    layout2D(layout, object->width, height, mode, 0);
  else
    smallLayout(layout, object->width, 1, 1, object->log2Size);
  if (layout.overflow || layout.count > count)
    return -1;
  // The cleared list would mean page 0 for each entry, so entries without a reused page must be
  // set to -1 before takePages runs.
  for (uint32_t i = 0; i < kMaxDescriptors; ++i)
    layout.pages[i] = i < ownedCount ? int32_t(owned[i]) : -1;
  if (!takePages(layout, group))
    return -1;

  if (!vtKdsm_acquireHardware())
    return 0;
  vtKdsm_lockTextureMemory();
  vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessTexture);
  uint8_t *const base = kdsmModule()->registerBase;
  // Group, page, texel mode and descriptor word are set up first. The access mode written at the
  // end of each pass comes after them because it acts on those registers.
  for (uint32_t i = 0; i < layout.count; ++i) {
    const KdsmPageDescriptor &d = layout.descriptors[i];
    vtKdsm_writeReg(BOARD_REG_TEX_GROUP, group << 8);
    vtKdsm_writeReg(BOARD_REG_TEX_PAGE, uint32_t(layout.pages[i]));
    vtKdsm_selectDownload(d.x, d.y, object->hwTexelFormat, base, d.border ? KDSM_TEXEL_BORDER_MODE : KDSM_TEXEL_BLOCK_MODE,
                          false);
    vtKdsm_writeReg(BOARD_REG_TEX_DESCRIPTOR,
                    vtKdsm_descriptorWord(d.zOrPart, d.level, object->log2Size, member, object->dimension));
    vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessDescriptor);
  }
  vtKdsm_writeReg(BOARD_REG_TEX_ACCESS_MODE, kAccessIdle);
  vtKdsm_unlockTextureMemory();
  vtKdsm_fifoDone();
  return 0;
}

// Fills the shared loadItems array from its start, replacing the previous list, and returns the
// number of items. Levels are named by log2 size and count down: with log2Size 8, image 0 is level
// 8 and image 8 is level 0.
uint32_t vtKdsm_buildLoadItems(const KdsmTextureObject *object, int32_t slot) {
  KdsmLoadItem *items = g_kdsmTextures.loadItems;
  const uint32_t member = uint32_t(slot) & 0xFu;
  const uint32_t l = object->log2Size;
  const bool border = object->flags & KDSM_TEX_BORDER;
  uint32_t n = 0;
  // A level adds up to four items, so a level is started only when four still fit. The test i <= l
  // keeps l - i from wrapping below zero.
  for (uint32_t i = 0; i < object->levels && i <= l && n + 4 <= KDSM_LOAD_ITEMS; ++i) {
    const uint32_t level = l - i;
    uint32_t size[3];
    vtKdsm_levelSize(object, i, size);
    items[n++] = {level, member, KDSM_ITEM_TEXELS, 0, object->dimension == 3 ? size[2] : 0, 0, size[0], 0,
                  object->dimension >= 2 ? size[1] : 0};
    if (!border)
      continue;
    const uint32_t side = 1u << level;
    if (object->dimension == 1) {
      items[n++] = {level, member, KDSM_ITEM_BORDER, 0, 0, 0, 1, 0, 0};
    } else if (object->dimension == 2) {
      items[n++] = {level, member, KDSM_ITEM_BORDER, 4, 7, 0, side, 0, 0};
      items[n++] = {level, member, KDSM_ITEM_BORDER, 0, 0, 0, 3, 0, 0};
    } else {
      // Parts 25 to 30 are the same numbers that layout3D gives to its six faces.
      items[n++] = {level, member, KDSM_ITEM_BORDER, 25, 30, 0, side, 0, side};
      items[n++] = {level, member, KDSM_ITEM_BORDER, 4, 23, 0, side, 0, 0};
      items[n++] = {level, member, KDSM_ITEM_BORDER, 0, 0, 0, 7, 0, 0};
    }
  }
  return n;
}

// The texture chips: their status and bad pages, page descriptors, the texel
// download and read-back port, and where each texel is kept.
#include <algorithm>
#include <cstring>

#include "board_internal.h"

namespace {

// Status of a chip: configuration three chips (bits 8-10 = 3) and memory
// present (bits 18-20 = 4); bit 15 when no bank is fitted.
constexpr uint32_t kStatusNoMemory = 0x8000u;
constexpr uint32_t kStatusThreeChips = 0x300u;
constexpr uint32_t kStatusMemoryPresent = 0x100000u;

// Values of the access mode register: 6 maps a page, 0x1A drops one member's pages and texels,
// 0x1E those of a whole group.
constexpr uint32_t kAccessDescriptor = 6;
constexpr uint32_t kAccessReleaseMember = 0x1A;
constexpr uint32_t kAccessReleaseGroup = 0x1E;
// Compared with bits 16-21 of a control word; a match marks the texels or the page as border.
constexpr uint32_t kModeBorder = 0x22;
constexpr uint32_t kGenerate = 7;
constexpr uint32_t kSlicePair = 0x10; // in the generator block: the odd slice of the pair

uint32_t reg(Board *b, uint32_t address) { return boardRegister(b, address); }

// Bytes per texel of a chip mode, or 0 for a mode not listed. Callers treat 0 as a reason to stop,
// and writeTexel and readTexel refuse it too.
uint32_t texelBytesOfMode(uint32_t chipMode) {
  switch (chipMode) {
  case 1: return 1;
  case 2: case 5: case 14: return 2;
  case 6: case 9: case 15: return 4;
  default: return 0;
  }
}

// Texels a data word carries under a control word: packed 16-bit two,
// packed 8-bit four, otherwise one.
uint32_t texelsPerWord(uint32_t control, uint32_t bytes) {
  if (bytes == 2 && (control & 0x1000000u)) return 2;
  if (bytes == 1 && (control & 0x2000000u)) return 4;
  return 1;
}

// The byte-lane swizzle: the selector byte read from its top two bits down
// names, for big-endian output lane i, the input lane it takes.
uint32_t swizzle(uint32_t word, uint32_t selectors) {
  // Just the top selector byte counts. 0x1B holds the fields 0, 1, 2, 3 and keeps the word; 0xE4
  // holds 3, 2, 1, 0 and turns 0x11223344 into 0x44332211.
  const uint32_t s = selectors >> 24;
  uint32_t out = 0;
  for (uint32_t lane = 0; lane < 4; ++lane) {
    const uint32_t from = (s >> (6 - 2 * lane)) & 3u;
    const uint32_t byte = (word >> (24 - 8 * from)) & 0xFFu;
    out |= byte << (24 - 8 * lane);
  }
  return out;
}

// The one-component 16-bit modes (2 and 14) move halfwords: the selector's
// top two fields, taken modulo 2, name the input halfword of the upper and
// the lower output halfword (0x1B1B1B1B keeps them, 0x4E4E4E4E exchanges
// them, so raw little-endian rows arrive first texel high).
uint32_t swizzleHalves(uint32_t word, uint32_t selectors) {
  const uint32_t upper = (selectors >> 30) & 1u, lower = (selectors >> 28) & 1u;
  const uint32_t halves[2] = {word >> 16, word & 0xFFFFu};
  return halves[upper] << 16 | halves[lower];
}

// Decides where a texel lives: tiled levels lie in mapped pages of chip memory, the others in the
// memberTexels map. levelLog2 is the log2 of the level's longest side, so a 512-wide 2D level is
// tiled with 4-byte texels but not with 2-byte ones. One-dimensional levels are not tiled.
bool tiled(uint32_t dimension, uint32_t levelLog2, uint32_t bytes) {
  if (dimension == 2) return levelLog2 >= (bytes == 4 ? 9u : 10u);
  if (dimension == 3) return levelLog2 >= 7;
  return false;
}

// Tile width, height and depth in texels. Each combination fills 262,144 bytes, for example 512 x
// 256 x 2 in 2D or 64 x 32 x 32 x 4 in 3D, so one tile takes one page.
void tileSize(uint32_t dimension, uint32_t bytes, uint32_t size[3]) {
  if (dimension == 2) {
    size[0] = bytes == 4 ? 256 : 512;
    size[1] = bytes == 1 ? 512 : 256;
    size[2] = 1;
  } else {
    size[0] = 64;
    size[1] = bytes == 4 ? 32 : 64;
    size[2] = bytes == 1 ? 64 : 32;
  }
}

uint32_t wordMember(uint32_t word) { return (word >> 24) & 0xFu; }
uint32_t wordLevel(uint32_t word) { return (word >> 16) & 0xFu; }

bool memberMapped(const BoardTextureState &t, uint32_t group, uint32_t member) {
  return std::any_of(t.pages.begin(), t.pages.end(),
                     [&](const BoardTexturePage &p) { return p.group == group && wordMember(p.word) == member; });
}

// Packs a texel's position within its member: x in bits 0-19, y in 20-39, level in 40-43, z in
// 48-62 and border in 63. Larger coordinates are cut to their field and would share a key.
uint64_t memberKey(const BoardTexelKey &k) {
  return uint64_t(k.border & 1) << 63 | uint64_t(k.z & 0x7FFF) << 48 | uint64_t(k.levelLog2 & 0xF) << 40 |
         uint64_t(k.y & 0xFFFFF) << 20 | uint64_t(k.x & 0xFFFFF);
}

// Finds the mapped page whose tile covers the texel, and its byte offset in chip memory. False for
// border texels, for levels that are not tiled and where no page covers the position; *offset is
// then unset.
bool tiledOffset(Board *b, const BoardTexelKey &k, size_t *offset) {
  if (k.border || !tiled(k.dimension, k.levelLog2, k.texelBytes)) return false;
  uint32_t size[3];
  tileSize(k.dimension, k.texelBytes, size);
  for (const BoardTexturePage &p : b->texture.pages) {
    if (p.group != k.group || p.border || wordMember(p.word) != k.member || wordLevel(p.word) != k.levelLog2)
      continue;
    // In 3D the low 15 bits of the descriptor word give the tile's first slice; in 2D the slice is
    // ignored.
    const uint32_t z0 = k.dimension == 3 ? (p.word & 0x7FFFu) : 0;
    const uint32_t z = k.dimension == 3 ? k.z : 0;
    // Each lower bound is tested before its subtraction, because the unsigned difference would
    // wrap for a texel left of or above the tile.
    if (k.x < p.x || k.x - p.x >= size[0] || k.y < p.y || k.y - p.y >= size[1] || z < z0 || z - z0 >= size[2])
      continue;
    // Rows follow each other inside a slice. In a 4-byte 2D tile with its origin at (256, 0),
    // texel (300, 2) has index 2 * 256 + 44 = 556, which is byte 2224 of the page.
    const size_t index = (size_t(z - z0) * size[1] + (k.y - p.y)) * size[0] + (k.x - p.x);
    *offset = size_t(p.page) * BOARD_TEXTURE_PAGE_BYTES + index * k.texelBytes;
    return true;
  }
  return false;
}

uint32_t loadTexel(const uint8_t *at, uint32_t bytes) {
  uint32_t v = 0;
  std::memcpy(&v, at, bytes);
  return v;
}

// Stores one texel, in chip memory if a page covers it and otherwise in the member's map. False
// means it was dropped.
bool writeTexel(Board *b, const BoardTexelKey &k, uint32_t value) {
  if (k.texelBytes != 1 && k.texelBytes != 2 && k.texelBytes != 4) return false;
  size_t offset;
  if (tiledOffset(b, k, &offset)) {
    if (offset + k.texelBytes > b->textureBytes) return false;
    // The texel goes to each chip that has memory, so a read gives the same value whichever chip
    // is selected.
    for (uint8_t *memory : b->textureMemory)
      if (memory) std::memcpy(memory + offset, &value, k.texelBytes);
    return true;
  }
  // A tiled level without a covering page drops the texel rather than putting it in the map, where
  // it would stay hidden once a page is mapped. Map texels need at least one descriptor of their
  // member.
  if (tiled(k.dimension, k.levelLog2, k.texelBytes) && !k.border) return false;
  if (!memberMapped(b->texture, k.group, k.member)) return false;
  // Four bytes are a separate case because shifting a 32-bit one by 32 is undefined.
  const uint32_t mask = k.texelBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * k.texelBytes)) - 1;
  b->texture.memberTexels[k.group << 4 | k.member][memberKey(k)] = value & mask;
  return true;
}

uint32_t readTexel(Board *b, unsigned chip, const BoardTexelKey &k, bool *found) {
  *found = false;
  if (k.texelBytes != 1 && k.texelBytes != 2 && k.texelBytes != 4) return 0;
  size_t offset;
  if (tiledOffset(b, k, &offset)) {
    if (chip >= b->textureMemory.size() || !b->textureMemory[chip] || offset + k.texelBytes > b->textureBytes)
      return 0;
    *found = true;
    return loadTexel(b->textureMemory[chip] + offset, k.texelBytes);
  }
  // Texels in the map are held once for the board, so the chip number plays no part here. A
  // missing texel returns 0 with *found false, which tells it from a stored 0.
  auto member = b->texture.memberTexels.find(k.group << 4 | k.member);
  if (member == b->texture.memberTexels.end()) return 0;
  auto texel = member->second.find(memberKey(k));
  if (texel == member->second.end()) return 0;
  *found = true;
  return texel->second;
}

// The texel the port addresses at (x, y) under the current group and
// descriptor word, with the chip mode of a control word.
BoardTexelKey portKey(Board *b, uint32_t control, uint32_t x, uint32_t y) {
  // The key is built from the registers as they stand, so group and descriptor must be written
  // before the data words they apply to.
  const uint32_t word = reg(b, BOARD_REG_TEX_DESCRIPTOR);
  BoardTexelKey k{};
  k.group = (reg(b, BOARD_REG_TEX_GROUP) >> 8) & 0xFFu;
  k.member = wordMember(word);
  k.dimension = ((word >> 28) & 3u) + 1;
  k.textureLog2 = (word >> 20) & 0xFu;
  k.levelLog2 = wordLevel(word);
  k.texelBytes = texelBytesOfMode((control >> 12) & 0xFu);
  k.border = ((control >> 16) & 0x3Fu) == kModeBorder;
  k.x = x;
  k.y = y;
  k.z = word & 0x7FFFu;
  return k;
}

// One data word into texture memory at the download position.
void downloadWord(Board *b, uint32_t word, uint32_t mask) {
  BoardTextureState &t = b->texture;
  const uint32_t control = reg(b, BOARD_REG_TEX_DOWNLOAD_CONTROL);
  const uint32_t bytes = texelBytesOfMode((control >> 12) & 0xFu);
  // An unknown mode drops the word and leaves the download position where it was.
  if (!bytes) return;
  const uint32_t per = texelsPerWord(control, bytes);
  const uint32_t chipMode = (control >> 12) & 0xFu;
  const uint32_t selectors = reg(b, BOARD_REG_TEX_SWIZZLE);
  const uint32_t value =
      chipMode == 2 || chipMode == 14 ? swizzleHalves(word, selectors) : swizzle(word, selectors);
  // The three partial masks cut a packed word; any other leaves it whole.
  uint32_t count = mask == 0x80000000u ? 1 : mask == 0xC0000000u ? 2 : mask == 0xE0000000u ? 3 : per;
  // A mask can shorten the word but not lengthen it: 0xE0000000 asks for three texels, yet a word
  // that carries two still writes two.
  count = std::min(count, per);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t texel = value;
    // The first texel sits in the highest bits: with four per word, 0xAABBCCDD is written as AA,
    // BB, CC, DD.
    if (per == 2) texel = value >> (16 * (1 - i)) & 0xFFFFu;
    if (per == 4) texel = value >> (8 * (3 - i)) & 0xFFu;
    writeTexel(b, portKey(b, control, t.writeX + i, t.writeY), texel);
  }
  // The position moves by a full word even after a partial mask. With four texels per word and
  // mask 0xC0000000, two are written and x grows by 4.
  t.writeX += per;
}

uint32_t readBackWord(Board *b) {
  BoardTextureState &t = b->texture;
  const uint32_t control = reg(b, BOARD_REG_TEX_READBACK_CONTROL);
  const uint32_t bytes = texelBytesOfMode((control >> 12) & 0xFu);
  if (!bytes) return 0;
  const uint32_t per = texelsPerWord(control, bytes);
  const uint32_t select = reg(b, BOARD_REG_TEX_CHIP_SELECT);
  uint32_t word = 0;
  // Packs texels in the order downloadWord unpacks them, first one highest. Texels that nothing
  // holds come back as 0.
  for (uint32_t i = 0; i < per; ++i) {
    bool found;
    const uint32_t texel = readTexel(b, select, portKey(b, control, t.readX + i, t.readY), &found);
    if (per == 1) word = texel;
    if (per == 2) word |= (texel & 0xFFFFu) << (16 * (1 - i));
    if (per == 4) word |= (texel & 0xFFu) << (8 * (3 - i));
  }
  // Reading moves the position, so repeated reads of the data register walk along the row.
  t.readX += per;
  return swizzle(word, reg(b, BOARD_REG_TEX_READBACK_SWIZZLE));
}

// Drops descriptors and map texels together, so a later mapping of the member does not bring old
// texels back. With whole set, member is ignored and all 16 members of the group go. Chip memory
// keeps its bytes.
void releaseMember(Board *b, uint32_t group, uint32_t member, bool whole) {
  BoardTextureState &t = b->texture;
  t.pages.erase(std::remove_if(t.pages.begin(), t.pages.end(),
                               [&](const BoardTexturePage &p) {
                                 return p.group == group && (whole || wordMember(p.word) == member);
                               }),
                t.pages.end());
  // The map key is group << 4 | member: group 5, member 3 is 0x53.
  for (uint32_t m = 0; m < 16; ++m)
    if (whole || m == member) t.memberTexels.erase(group << 4 | m);
}

// Records a page descriptor from the current registers. Page, group, descriptor, control and
// download address must therefore be set before the access mode write that leads here.
void mapPage(Board *b) {
  BoardTextureState &t = b->texture;
  BoardTexturePage page{};
  const uint32_t control = reg(b, BOARD_REG_TEX_DOWNLOAD_CONTROL);
  const uint32_t address = reg(b, BOARD_REG_TEX_DOWNLOAD_ADDRESS);
  // The mask keeps the page number below BOARD_TEXTURE_PAGES, which has to be a power of two for
  // this.
  page.page = reg(b, BOARD_REG_TEX_PAGE) & (BOARD_TEXTURE_PAGES - 1);
  page.group = (reg(b, BOARD_REG_TEX_GROUP) >> 8) & 0xFFu;
  page.word = reg(b, BOARD_REG_TEX_DESCRIPTOR);
  page.x = address & 0xFFFFu;
  page.y = address >> 16;
  page.border = ((control >> 16) & 0x3Fu) == kModeBorder;
  page.texelBytes = texelBytesOfMode((control >> 12) & 0xFu);
  page.chipMode = (control >> 12) & 0xFu;
  // A page holds one tile of a member: an earlier descriptor of the same
  // page and member, or of the page in another group, gives way.
  t.pages.erase(std::remove_if(t.pages.begin(), t.pages.end(),
                               [&](const BoardTexturePage &p) {
                                 // Members of one group may share a page. If page 5 serves members
                                 // 2 and 3 of group 1, mapping it again for member 3 replaces one
                                 // entry, while mapping it for group 2 removes both.
                                 return p.page == page.page &&
                                        (p.group != page.group || wordMember(p.word) == wordMember(page.word));
                               }),
                t.pages.end());
  t.pages.push_back(page);
}

// The rounded average of n texels, component by component: bytes for the
// 8-bit channel modes, halves for the 16-bit ones, whole words for mode 15.
uint32_t averageOf(const uint32_t *t, uint32_t n, uint32_t chipMode, uint32_t bytes) {
  // Component width follows the mode, not the texel size: modes 6, 9 and 15 have 4-byte texels but
  // split them into two halves, four bytes and one word.
  const uint32_t bits = chipMode == 15 ? 32 : (chipMode == 2 || chipMode == 14 || chipMode == 6) ? 16 : 8;
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < bytes * 8; shift += bits) {
    const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    // The sum is 64 bits wide because eight 32-bit words can exceed 32 bits. Adding n / 2 rounds
    // to nearest: four 1s and four 2s give (12 + 4) / 8 = 2.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += (uint64_t(t[i]) >> shift) & mask;
    out |= uint32_t(((sum + n / 2) / n) & mask) << shift;
  }
  return out;
}

// A generation command: the level below the one the sizes word names, box
// filtered from it, for the member of the texture unit's base. In three
// dimensions one command makes one slice, from the slice pair (j - 1, j)
// of 0xE00010 into slice (j - 1) / 2; below three dimensions the pair is
// slice 0 twice.
void generateLevel(Board *b) {
  const uint32_t base = reg(b, BOARD_REG_TEX_UNIT_BASE);
  const uint32_t group = (base >> 8) & 0xFFu, member = base & 0xFu;
  const uint32_t sizes = reg(b, BOARD_REG_TEX_UNIT_SIZES);
  const uint32_t lw = (sizes >> 8) & 0xFu, lh = (sizes >> 4) & 0xFu, ld = sizes & 0xFu;
  // The longest side names the source level, as in the keys. At 0 the level is a single texel and
  // has nothing below it.
  const uint32_t source = std::max(lw, std::max(lh, ld));
  if (!source) return;
  // The member's last non-border descriptor supplies the dimension and texel format. Without one
  // there is nothing to generate. The pointer stays valid because writeTexel does not change the
  // page list.
  const BoardTexturePage *page = nullptr;
  for (const BoardTexturePage &p : b->texture.pages)
    if (p.group == group && wordMember(p.word) == member && !p.border) page = &p;
  if (!page || !page->texelBytes) return;
  BoardTexelKey k{};
  k.group = group;
  k.member = member;
  k.dimension = ((page->word >> 28) & 3u) + 1;
  k.textureLog2 = (page->word >> 20) & 0xFu;
  k.texelBytes = page->texelBytes;
  const uint32_t sw = 1u << lw, sh = 1u << lh, sd = k.dimension == 3 ? 1u << ld : 1u;
  const uint32_t pair = reg(b, BOARD_REG_MIPMAP_GENERATOR + kSlicePair);
  // The register holds the odd slice of the pair: 3 gives source slices 2 and 3, and the result
  // goes to slice 1. Zero is treated like 1.
  const uint32_t z0 = k.dimension == 3 && pair ? pair - 1 : 0;
  if (z0 >= sd) return;
  // Clamping the second slice makes a depth of 1 read slice 0 twice, so below three dimensions the
  // eight samples are four texels counted double.
  const uint32_t slices[2] = {z0, std::min(z0 + 1, sd - 1)};
  const uint32_t dw = std::max(1u, sw / 2), dh = std::max(1u, sh / 2);
  std::vector<uint32_t> level(size_t(dw) * dh);
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      uint32_t t[8];
      for (uint32_t i = 0; i < 8; ++i) {
        k.levelLog2 = source;
        // Bit 0 of i steps x, bit 1 steps y and bit 2 picks the slice. The clamp handles sides of
        // length 1: an 8 x 1 level becomes 4 x 1, with its single row sampled twice.
        k.x = std::min(2 * x + (i & 1), sw - 1);
        k.y = std::min(2 * y + ((i >> 1) & 1), sh - 1);
        k.z = slices[i >> 2];
        bool found;
        t[i] = readTexel(b, 0, k, &found);
      }
      level[size_t(y) * dw + x] = averageOf(t, 8, page->chipMode, k.texelBytes);
    }
  k.levelLog2 = source - 1;
  k.z = z0 / 2;
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      k.x = x;
      k.y = y;
      // Texels of a tiled target level without a mapped page are dropped here, since the result is
      // not checked.
      writeTexel(b, k, level[size_t(y) * dw + x]);
    }
}

uint32_t chipStatus(Board *b) {
  if (!b->options.textureBanks || !b->textureBytes) return kStatusNoMemory;
  return kStatusThreeChips | kStatusMemoryPresent;
}

uint32_t badPageWord(Board *b, uint32_t index) {
  const uint32_t chip = reg(b, BOARD_REG_TEX_CHIP_SELECT);
  // An unknown chip reports its pages as bad.
  uint32_t bits = chip < BOARD_TEXTURE_CHIPS ? b->texture.badPages[chip][index] : 0xFFFFFFFFu;
  const uint32_t fittedPages = b->textureBytes / BOARD_TEXTURE_PAGE_BYTES;
  // Pages beyond the fitted memory count as bad too. With 64 pages fitted, words 2 and 3 are
  // 0xFFFFFFFF whatever badPages holds.
  for (uint32_t i = 0; i < 32; ++i)
    if (index * 32 + i >= fittedPages) bits |= 1u << i;
  return bits;
}

} // namespace

// A false result leaves *value untouched. Reading the data register has a side effect: it advances
// the read-back position.
bool boardTextureRead(Board *b, uint32_t address, uint32_t *value) {
  if (address == BOARD_REG_TEX_CHIP_STATUS) {
    *value = chipStatus(b);
    return true;
  }
  if (address >= BOARD_REG_TEX_BAD_PAGES && address < BOARD_REG_TEX_BAD_PAGES + 16) {
    *value = badPageWord(b, (address - BOARD_REG_TEX_BAD_PAGES) / 4);
    return true;
  }
  if (address == BOARD_REG_TEX_DATA) {
    *value = readBackWord(b);
    return true;
  }
  return false;
}

void boardTextureWrite(Board *b, uint32_t address, uint32_t value) {
  BoardTextureState &t = b->texture;
  switch (address) {
  case BOARD_REG_TEX_ACCESS_MODE: {
    const uint32_t group = (reg(b, BOARD_REG_TEX_GROUP) >> 8) & 0xFFu;
    if (value == kAccessDescriptor) mapPage(b);
    if (value == kAccessReleaseMember) releaseMember(b, group, wordMember(reg(b, BOARD_REG_TEX_DESCRIPTOR)), false);
    if (value == kAccessReleaseGroup) releaseMember(b, group, 0, true);
    break;
  }
  case BOARD_REG_MIPMAP_START:
    if (value == kGenerate) generateLevel(b);
    break;
  case BOARD_REG_TEX_DOWNLOAD_ADDRESS:
    t.writeX = value & 0xFFFFu;
    t.writeY = value >> 16;
    break;
  case BOARD_REG_TEX_READBACK_ADDRESS:
    t.readX = value & 0xFFFFu;
    t.readY = value >> 16;
    break;
  case BOARD_REG_TEX_DATA: {
    // The write mask covers the next data word only.
    const uint32_t mask = reg(b, BOARD_REG_TEX_WRITE_MASK);
    downloadWord(b, value, mask);
    // Setting the mask back to all ones lets the next data word through whole unless a new mask is
    // written first.
    boardRegister(b, BOARD_REG_TEX_WRITE_MASK) = 0xFFFFFFFFu;
    break;
  }
  default:
    break;
  }
}

bool boardTextureDmaRows(Board *b, const uint8_t *source, uint32_t x, uint32_t y, uint32_t rowBytes, uint32_t rows,
                         uint32_t sourcePitch) {
  // A control word of 0 means no download is set up. With another value the rows count as taken,
  // even if the mode is unknown and downloadWord drops them.
  if (!reg(b, BOARD_REG_TEX_DOWNLOAD_CONTROL)) return false;
  for (uint32_t r = 0; r < rows; ++r) {
    // Each row starts again at x, because downloadWord has moved writeX to the end of the previous
    // one. The port's own download position is overwritten.
    b->texture.writeX = x;
    b->texture.writeY = y + r;
    // Whole words are taken: a row of 10 bytes yields two, and the last 2 bytes are skipped.
    for (uint32_t k = 0; k + 4 <= rowBytes; k += 4) {
      uint32_t word;
      std::memcpy(&word, source + size_t(r) * sourcePitch + k, 4);
      downloadWord(b, word, 0xFFFFFFFFu);
    }
  }
  return true;
}

bool boardTextureMemoryRead(Board *board, unsigned chip, size_t byteOffset, void *out, size_t bytes) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // The offset is checked first so that the subtraction cannot wrap. With 100 bytes per chip,
  // offset 96 leaves 4, so a request for 8 is refused.
  if (chip >= board->textureMemory.size() || !board->textureMemory[chip] || byteOffset > board->textureBytes ||
      bytes > board->textureBytes - byteOffset)
    return false;
  std::memcpy(out, board->textureMemory[chip] + byteOffset, bytes);
  return true;
}

bool boardTextureMemoryWrite(Board *board, unsigned chip, size_t byteOffset, const void *in, size_t bytes) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  if (chip >= board->textureMemory.size() || !board->textureMemory[chip] || byteOffset > board->textureBytes ||
      bytes > board->textureBytes - byteOffset)
    return false;
  // Changes one chip alone, unlike a texel write, so the chips may hold different bytes
  // afterwards.
  std::memcpy(board->textureMemory[chip] + byteOffset, in, bytes);
  return true;
}

bool boardTextureTexelOffset(Board *board, const BoardTexelKey *key, size_t *byteOffset) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // Gives an offset just for texels in mapped tiles; those kept in the map have no place in chip
  // memory.
  return tiledOffset(board, *key, byteOffset);
}

uint32_t boardTextureTexelRead(Board *board, unsigned chip, const BoardTexelKey *key, bool *found) {
  // The mutex is recursive, so code that already holds the board's lock on this thread can call
  // in.
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  bool ignored;
  return readTexel(board, chip, *key, found ? found : &ignored);
}

bool boardTextureTexelWrite(Board *board, const BoardTexelKey *key, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return writeTexel(board, *key, value);
}

void boardTextureSetBadPages(Board *board, unsigned chip, const uint32_t bits[4]) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // Stores four words, one bit per page; a chip number out of range is ignored.
  if (chip < BOARD_TEXTURE_CHIPS) std::memcpy(board->texture.badPages[chip], bits, sizeof board->texture.badPages[chip]);
}

unsigned boardTexturePageCount(Board *board, uint32_t group) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // Counts descriptors, not distinct pages: a page shared by two members of the group counts
  // twice.
  return unsigned(std::count_if(board->texture.pages.begin(), board->texture.pages.end(),
                                [&](const BoardTexturePage &p) { return p.group == group; }));
}

// The texel port: the download and read-back mode selection and the
// converters that feed the data port one word at a time (texels packed two
// or four to a word where the chip mode allows) and drain it in bursts.
#include <cstring>

#include "board/io.h"
#include "texmem.h"

namespace {

constexpr uint32_t kPacked16 = 0x1000000u; // two 16-bit texels a word
constexpr uint32_t kPacked8 = 0x2000000u;  // four 8-bit texels a word
constexpr uint32_t kDownloadEnable = 0x400u;
constexpr uint32_t kWholeWord = 0xFFFFFFFFu;
constexpr uint32_t kBurstWords = 32;
// Write masks of a packed word carrying only its first one, two or three texels.
constexpr uint32_t kPartialMask[4] = {kWholeWord, 0x80000000u, 0xC0000000u, 0xE0000000u};

constexpr uint32_t kSwizzleRgba8 = 0x39393939u;
constexpr uint32_t kSwizzleLa16 = 0xB1B1B1B1u;
constexpr uint32_t kSwizzleLa8 = 0x4E4E4E4Eu;

// The byte offset `address` is added to the mapped base. The register routine keeps the writes in
// program order, which the address, mask and data sequences below depend on.
void put(uint8_t *base, uint32_t address, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(base + address), value);
}
uint32_t get(uint8_t *base, uint32_t address) {
  return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(base + address));
}

// Starting from zero leaves the bytes above a short pixel clear, and memcpy allows an unaligned
// source. `bytes` must not exceed 4.
uint32_t load(const uint8_t *p, uint32_t bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, bytes);
  return v;
}
void store(uint8_t *p, uint32_t v, uint32_t bytes) { std::memcpy(p, &v, bytes); }

// How one source pixel becomes the texel the chip takes (the low bits of
// the result) for each download code.
uint32_t texelOf(int32_t code, const uint8_t *p) {
  // The bytes 11 22 33 become 0xFF112233 for code -1 and 0xFF332211 for code -5; the top byte is
  // filled because the source has none.
  switch (code) {
  case -1: return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  case -5: return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  // Each 16-bit channel keeps its high byte, so 0x1234 gives 0x12 and the shifted channels cannot
  // overlap.
  case -2: {
    const uint32_t r = load(p, 2) >> 8, g = load(p + 2, 2) >> 8, b = load(p + 4, 2) >> 8;
    return 0xFF000000u | r << 16 | g << 8 | b;
  }
  case -3: {
    const uint32_t r = load(p, 2) >> 8, g = load(p + 2, 2) >> 8, b = load(p + 4, 2) >> 8, a = load(p + 6, 2) >> 8;
    return a << 24 | r << 16 | g << 8 | b;
  }
  // The table codes that get here have pixels of 1, 2 or 4 bytes, which fit the word; the 6 and 8
  // byte ones are handled above.
  default: return load(p, vtKdsm_sourcePixelBytes(code));
  }
}

// Texels a packed word of the code carries (1 for the 32-bit codes).
uint32_t packingOf(int32_t code) {
  // These ranges must agree with the packing bits in kConverters, or the chip would split the
  // words differently from how they are built.
  if (code >= 4 && code <= 8) return 2;
  if (code >= 9 && code <= 11) return 4;
  return 1;
}

// Matches convertedSwizzle in texel_dma.cpp, since vtKdsm_packTexelRow builds the same words for
// that path; change the two together.
uint32_t swizzleOf(int32_t code) {
  return code == 1 ? kSwizzleRgba8 : code == 3 ? kSwizzleLa16 : code == 4 ? kSwizzleLa8 : KDSM_SWIZZLE_NORMAL;
}

// The converter family, parameterised by the code and the packing.
template <int32_t Code, bool Single>
void download(uint32_t x, uint32_t y, uint32_t texels, uint32_t step, uint32_t rows, uint32_t rowSkip,
              uint8_t *memory, uint8_t *base) {
  const uint32_t pixel = vtKdsm_sourcePixelBytes(Code);
  const uint32_t per = Single ? 1 : packingOf(Code);
  const uint32_t swizzle = swizzleOf(Code);
  const uint32_t bits = 32 / per;
  // The register is touched only for codes that need another swizzle and is put back at the end,
  // so a normal setting is expected on entry.
  if (swizzle != KDSM_SWIZZLE_NORMAL)
    put(base, BOARD_REG_TEX_SWIZZLE, swizzle);
  const uint8_t *p = memory;
  for (uint32_t row = 0; row < rows; ++row) {
    // The address is written once a row and the data words follow without one, so they must go out
    // in order. Neither coordinate is masked: x has to fit the low 16 bits.
    put(base, BOARD_REG_TEX_DOWNLOAD_ADDRESS, x | (y + row) << 16);
    // The row before may have ended on a partial mask, which would otherwise cut the first words
    // of this one.
    if (per > 1)
      put(base, BOARD_REG_TEX_WRITE_MASK, kWholeWord);
    // Five 16-bit texels go out as words of 2, 2 and 1.
    for (uint32_t done = 0; done < texels; done += per) {
      const uint32_t count = texels - done < per ? texels - done : per;
      uint32_t word = 0;
      for (uint32_t i = 0; i < count; ++i, p += size_t(step) * pixel) {
        const uint32_t texel = texelOf(Code, p);
        // The first texel lands in the top bits: 0x1234 then 0x5678 make 0x12345678. A lone texel
        // takes the other branch, because a shift by 32 bits is undefined.
        word |= per == 1 ? texel : (texel & ((1u << bits) - 1)) << (bits * (per - 1 - i));
      }
      // Only a row's last word can be short. The mask has to be in place before that word is
      // written, and `count` is at least 1 here, so entry 0 is not used.
      if (count < per)
        put(base, BOARD_REG_TEX_WRITE_MASK, kPartialMask[count]);
      put(base, BOARD_REG_TEX_DATA, word);
    }
    // `p` has already moved texels * step pixels, so rows lie (texels * step + rowSkip) * pixel
    // bytes apart, the same stride dmaDownload computes.
    p += size_t(rowSkip) * pixel;
  }
  if (swizzle != KDSM_SWIZZLE_NORMAL)
    put(base, BOARD_REG_TEX_SWIZZLE, KDSM_SWIZZLE_NORMAL);
}

template <int32_t Code, bool Single>
void readBack(uint32_t x, uint32_t y, uint32_t texels, uint32_t step, uint32_t rows, uint32_t rowSkip,
              uint8_t *memory, uint8_t *base) {
  const uint32_t pixel = vtKdsm_sourcePixelBytes(Code);
  const uint32_t per = Single ? 1 : packingOf(Code);
  const uint32_t swizzle = swizzleOf(Code);
  const uint32_t bits = 32 / per;
  if (swizzle != KDSM_SWIZZLE_NORMAL)
    put(base, BOARD_REG_TEX_READBACK_SWIZZLE, swizzle);
  uint8_t *p = memory;
  // A packed burst is a whole number of words, so only the end of a row can leave a partial one. A
  // row of 70 16-bit texels is read as bursts of 64 and 6.
  const uint32_t burstTexels = Single ? 1 : kBurstWords * per;
  for (uint32_t row = 0; row < rows; ++row) {
    put(base, BOARD_REG_TEX_WRITE_MASK, kWholeWord);
    for (uint32_t done = 0; done < texels; done += burstTexels) {
      const uint32_t run = texels - done < burstTexels ? texels - done : burstTexels;
      put(base, BOARD_REG_TEX_DOWNLOAD_ADDRESS, 0);
      // Each burst names its own first texel, and the start write has to follow before the data
      // port is drained.
      put(base, BOARD_REG_TEX_READBACK_ADDRESS, (x + done) | (y + row) << 16);
      put(base, BOARD_REG_TEX_READBACK_START, 0);
      for (uint32_t got = 0; got < run; got += per) {
        const uint32_t count = run - got < per ? run - got : per;
        if (count < per)
          put(base, BOARD_REG_TEX_WRITE_MASK, kPartialMask[count]);
        const uint32_t word = get(base, BOARD_REG_TEX_DATA);
        for (uint32_t i = 0; i < count; ++i, p += size_t(step) * pixel) {
          // Undoes the packing of `download`: 0x12345678 yields 0x1234, then 0x5678.
          const uint32_t texel = per == 1 ? word : (word >> (bits * (per - 1 - i))) & ((1u << bits) - 1);
          // Only the pixel's own bytes are written; with a step above 1 the pixels between keep
          // their contents.
          store(p, texel, pixel);
        }
      }
    }
    p += size_t(rowSkip) * pixel;
  }
  if (swizzle != KDSM_SWIZZLE_NORMAL)
    put(base, BOARD_REG_TEX_READBACK_SWIZZLE, KDSM_SWIZZLE_NORMAL);
}

// `chipMode` goes into four bits of the control word, so it must stay below 16; `packingBits` is
// added only when the packed converter is chosen.
struct ConverterRow {
  int32_t code;
  uint8_t chipMode;
  uint32_t packingBits;
  KdsmTexelConverter downloadPacked, downloadSingle;
  KdsmTexelConverter readPacked, readSingle; // null: no read-back for the code
};

#define KDSM_DOWNLOAD_ONLY(c, mode, bits) {c, mode, bits, download<c, false>, download<c, true>, nullptr, nullptr}
#define KDSM_BOTH_WAYS(c, mode, bits) \
  {c, mode, bits, download<c, false>, download<c, true>, readBack<c, false>, readBack<c, true>}
const ConverterRow kConverters[] = {
    KDSM_BOTH_WAYS(1, 9, 0),          KDSM_DOWNLOAD_ONLY(-4, 9, 0),     KDSM_DOWNLOAD_ONLY(-1, 9, 0),
    KDSM_DOWNLOAD_ONLY(-5, 9, 0),     KDSM_DOWNLOAD_ONLY(-2, 9, 0),     KDSM_DOWNLOAD_ONLY(-3, 9, 0),
    KDSM_BOTH_WAYS(3, 6, 0),          KDSM_BOTH_WAYS(4, 5, kPacked16),
    KDSM_BOTH_WAYS(5, 2, kPacked16),  KDSM_BOTH_WAYS(6, 2, kPacked16),  KDSM_BOTH_WAYS(7, 2, kPacked16),
    KDSM_BOTH_WAYS(8, 14, kPacked16), KDSM_BOTH_WAYS(9, 1, kPacked8),   KDSM_BOTH_WAYS(10, 1, kPacked8),
    KDSM_BOTH_WAYS(11, 1, kPacked8),  KDSM_BOTH_WAYS(12, 15, 0),
};
#undef KDSM_DOWNLOAD_ONLY
#undef KDSM_BOTH_WAYS

// Null for a code without a row, such as 0 or 2; callers must test for it.
const ConverterRow *rowOf(int32_t code) {
  for (const ConverterRow &row : kConverters)
    if (row.code == code)
      return &row;
  return nullptr;
}

} // namespace

// Every code in kConverters needs a size here, since the converters step through client memory by
// it; with 0 they would stay on one pixel.
uint32_t vtKdsm_sourcePixelBytes(int32_t code) {
  switch (code) {
  case 1: case 3: case 12: case -4: return 4;
  case -1: case -5: return 3;
  case 4: case 5: case 6: case 7: case 8: return 2;
  case 9: case 10: case 11: return 1;
  case -2: return 6;
  case -3: return 8;
  default: return 0;
  }
}

// A format outside 1 to 12 reports mode 0 and 0 bytes. Format 4 reports mode 5 and 2 bytes.
void vtKdsm_chipTexelMode(uint32_t format, uint8_t *mode, uint8_t *bytes) {
  // Formats 1 and 2 are both 32-bit texels of mode 9.
  const ConverterRow *row = format == 2 ? rowOf(1) : format >= 1 && format <= 12 ? rowOf(int32_t(format)) : nullptr;
  *mode = row ? row->chipMode : 0;
  *bytes = row ? uint8_t(vtKdsm_sourcePixelBytes(row->code)) : 0;
}

// An unlisted code returns null before any register is written.
KdsmTexelConverter vtKdsm_selectDownload(uint32_t x, uint32_t y, int32_t code, uint8_t *base, uint32_t mode,
                                         bool single) {
  const ConverterRow *row = rowOf(code);
  if (!row)
    return nullptr;
  // Code 5 with mode 0 gives 0x1002400 packed and 0x2400 single. Cutting `mode` to six bits keeps
  // it clear of the packing bits.
  const uint32_t control = (mode & 0x3Fu) << 16 | uint32_t(row->chipMode) << 12 | kDownloadEnable |
                           (single ? 0 : row->packingBits);
  put(base, BOARD_REG_TEX_DOWNLOAD_CONTROL, control);
  put(base, BOARD_REG_TEX_DOWNLOAD_ADDRESS, x | y << 16);
  const KdsmTexelConverter chosen = single ? row->downloadSingle : row->downloadPacked;
  // The DMA converter keeps the code and its port fallback in variables shared by all downloads,
  // so the returned function serves only the latest selection. Single mode bypasses it because DMA
  // rows are packed.
  return single || g_textureDmaOff ? chosen : vtKdsm_texelDmaConverter(code, chosen);
}

// Returns the words written, rounded up: five texels of code 5 take three, and `words` must have
// room for them. Unused lanes of the last word are zero, with no write mask to cover them;
// fillChunk passes counts that fill whole words.
uint32_t vtKdsm_packTexelRow(int32_t code, const uint8_t *source, uint32_t texels, uint32_t step, uint32_t *words) {
  const uint32_t pixel = vtKdsm_sourcePixelBytes(code);
  const uint32_t per = packingOf(code);
  const uint32_t bits = 32 / per;
  uint32_t n = 0;
  for (uint32_t done = 0; done < texels; done += per) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < per && done + i < texels; ++i, source += size_t(step) * pixel) {
      const uint32_t texel = texelOf(code, source);
      word |= per == 1 ? texel : (texel & ((1u << bits) - 1)) << (bits * (per - 1 - i));
    }
    words[n++] = word;
  }
  return n;
}

KdsmTexelConverter vtKdsm_selectReadBack(uint32_t x, uint32_t y, int32_t code, uint8_t *base, uint32_t mode,
                                         bool single) {
  // Negative codes are download-only. Testing `readPacked` is enough, as the table macros set both
  // read converters or neither.
  const ConverterRow *row = code > 0 ? rowOf(code) : nullptr;
  if (!row || !row->readPacked)
    return nullptr;
  const uint32_t control = (mode & 0x3Fu) << 16 | uint32_t(row->chipMode) << 12 | (single ? 0 : row->packingBits);
  put(base, BOARD_REG_TEX_READBACK_CONTROL, control);
  put(base, BOARD_REG_TEX_READBACK_ADDRESS, x | y << 16);
  return single ? row->readSingle : row->readPacked;
}

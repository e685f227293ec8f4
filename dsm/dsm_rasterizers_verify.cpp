// The debug check of the rasterizer table and the flag-name printers.
#include "dsm_rasterizer_table.h"
#include "dsm_selection_flags.h"

#include <cstdio>

namespace {

// Checks by brute force that the context's rasterizer table leaves no selection state without a
// row, and prints flag words by name. The candidate bits of each word are gathered from the rows,
// their combinations are crossed with the primitive classes, and each state is put to the same row
// test the real choice uses. A state no row accepts is printed through the flag printers. It reads
// the context's copy of the table, so that copy must be filled first.
#define DSM_NAME_ROW(name, bit) {bit, #name},
struct FlagName {
  uint32_t bit;
  const char *name;
};
constexpr FlagName kRemfNames[] = {DSM_REMF_FLAGS(DSM_NAME_ROW)};
constexpr FlagName kRmmfNames[] = {DSM_RMMF_FLAGS(DSM_NAME_ROW)};
// The list macro leaves a comma after its last row, so the extra entry can follow it directly.
constexpr FlagName kVdfNames[] = {DSM_VDF_FLAGS(DSM_NAME_ROW){7, "VDF_ALWAYS_THE_LAST_ENTRY"}};
constexpr FlagName kBfdNames[] = {DSM_BFD_FLAGS(DSM_NAME_ROW)};
#undef DSM_NAME_ROW

// Indexed by primitive class, so the order must be that of the OpenGL begin modes, from GL_POINTS
// as 0 to GL_POLYGON as 9.
constexpr const char *kClassNames[DSM_BEGIN_MODES] = {
    "GL_POINTS", "GL_LINES",          "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES",
    "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN", "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON"};

// Bit 4 of BFD has no printed name.
constexpr uint32_t kSilentBfdBit = 4;

// The outer loop runs over bits, so names come out lowest bit first whatever the order of the
// table. The default silentBit of 32 is never reached and silences nothing.
template <size_t N> void printFlags(const FlagName (&names)[N], uint32_t bits, uint32_t silentBit = 32) {
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if (!(bits & (1u << bit)) || bit == silentBit) continue;
    for (const FlagName &entry : names)
      if (entry.bit == bit) std::printf("    %s\n", entry.name);
  }
}

// The bits of one word that some row tests and not every row requires,
// lowest first.
struct Candidates {
  uint32_t bit[32];
  uint32_t count = 0;
  // Spreads the low bits of index over the candidate positions: with candidates 3 and 7, index 2
  // gives 0x80 and index 3 gives 0x88.
  uint32_t combination(uint64_t index) const {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
      if (index & (uint64_t(1) << i)) value |= 1u << bit[i];
    return value;
  }
  // A word without candidates still has one combination, the value 0, so its loop in the check
  // runs once. No row tests REMF, which makes it such a word.
  uint64_t combinations() const { return uint64_t(1) << count; }
};

Candidates candidates(const DsmRasterizerRow *rows, uint32_t DsmRasterizerRow::*mask, uint32_t DsmRasterizerRow::*one) {
  uint32_t tested = 0, required = 0xFFFFFFFF;
  for (int r = 0; r < DSM_RASTERIZER_ROWS; ++r) {
    tested |= rows[r].*mask;
    required &= rows[r].*one;
  }
  Candidates result;
  for (uint32_t bit = 0; bit < 32; ++bit)
    if ((tested & ~required) & (1u << bit)) result.bit[result.count++] = bit;
  return result;
}

// Repeats the qualifying test of vtCorvanDSM_chooseRasterizer without the bids, since any row will
// do here; a change to one test must be made in the other.
bool served(const DsmRasterizerRow *rows, uint32_t cls, uint32_t rmmf, uint32_t remf, uint32_t vdf, uint32_t bfd) {
  for (int r = 0; r < DSM_RASTERIZER_ROWS; ++r) {
    const DsmRasterizerRow &row = rows[r];
    if ((row.classMask & (1u << cls)) && (remf & row.remfMask) == row.remfOne && (rmmf & row.rmmfMask) == row.rmmfOne &&
        (vdf & row.vdfMask) == row.vdfOne && (bfd & row.bfdMask) == row.bfdOne)
      return true;
  }
  return false;
}

} // namespace

void vtCorvanDSM_printRmmfFlags(uint32_t bits) { printFlags(kRmmfNames, bits); }
void vtCorvanDSM_printRemfFlags(uint32_t bits) { printFlags(kRemfNames, bits); }
void vtCorvanDSM_printVdfFlags(uint32_t bits) { printFlags(kVdfNames, bits); }
void vtCorvanDSM_printBfdFlags(uint32_t bits) { printFlags(kBfdNames, bits, kSilentBfdBit); }

void vtCorvanDSM_verifyRasterizerSelection(const DsmPrivateContext *c) {
  std::printf("Verifying the integrity of the rasterizer selection state\n");
  if (!c) return;
  const DsmRasterizerRow *rows = c->rasterizerTable;
  const Candidates rmmf = candidates(rows, &DsmRasterizerRow::rmmfMask, &DsmRasterizerRow::rmmfOne);
  const Candidates remf = candidates(rows, &DsmRasterizerRow::remfMask, &DsmRasterizerRow::remfOne);
  const Candidates vdf = candidates(rows, &DsmRasterizerRow::vdfMask, &DsmRasterizerRow::vdfOne);
  const Candidates bfd = candidates(rows, &DsmRasterizerRow::bfdMask, &DsmRasterizerRow::bfdOne);
  bool warned = false;
  // Each further candidate bit doubles the number of states tried, whichever word it belongs to.
  for (uint64_t a = 0; a < rmmf.combinations(); ++a)
    for (uint64_t b = 0; b < remf.combinations(); ++b)
      for (uint64_t v = 0; v < vdf.combinations(); ++v)
        for (uint64_t d = 0; d < bfd.combinations(); ++d) {
          const uint32_t rmmfBits = rmmf.combination(a), remfBits = remf.combination(b);
          const uint32_t vdfBits = vdf.combination(v), bfdBits = bfd.combination(d);
          for (uint32_t cls = 1; cls < DSM_BEGIN_MODES; ++cls) {
            if (served(rows, cls, rmmfBits, remfBits, vdfBits, bfdBits)) continue;
            warned = true;
            std::printf("WARNING: The following state results in no rasterizer being selected:\n");
            std::printf("    Class      : %s\n", kClassNames[cls]);
            vtCorvanDSM_printRmmfFlags(rmmfBits);
            vtCorvanDSM_printRemfFlags(remfBits);
            vtCorvanDSM_printVdfFlags(vdfBits);
            vtCorvanDSM_printBfdFlags(bfdBits);
          }
        }
  if (!warned) std::printf("CONGRATULATIONS: A rasterizer will be choosen for all possible states.\n");
}

/*
 * Draws hostile test input from a seeded generator and recognises the victim's pixels in what
 * comes back. Escape records, register addresses and command streams are all built from draws on
 * the caller's Dice, whose generator is the state they share. Each draw advances it, so adding,
 * dropping or reordering one changes every later value for the same seed. Made-up words go through
 * Dice::word, which keeps the victim's mark byte out of them, and victimPixelsIn then searches
 * returned bytes for the victim's signature.
 */
#include "hostile_random.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "board_registers.h"
#include "kernel_owned_registers.h"
#include "ogl_escape.h"

namespace hostile {

// Checks the four bytes in turn and flips any that equals the mark, so 0x12C3C345 becomes
// 0x123C3C45. A flipped mark is 0x3C, so the result holds no mark byte.
uint32_t Dice::word() {
  uint32_t w = raw();
  for (int shift = 0; shift < 32; shift += 8)
    if ((w >> shift & 0xFF) == kVictimMark)
      w ^= 0xFFu << shift;
  return w;
}

// Of 16 kinds, 11 give 0 to extent inclusive, three give -32 to extent + 31, one gives a limit and
// one any word. For extent 64 the first two ranges are 0 to 64 and -32 to 95.
int32_t Dice::coordinate(int extent) {
  const uint32_t kind = below(16);
  if (kind < 11)
    return int32_t(below(uint32_t(extent) + 1));
  if (kind < 14)
    return int32_t(below(uint32_t(extent) + 64)) - 32;
  static const int32_t limits[] = {INT32_MIN, INT32_MAX, -1, 0x10000, 0x7FFF, -0x8000, 4096};
  return kind == 14 ? pick(limits) : int32_t(word());
}

float Dice::number() {
  switch (below(3)) {
  case 0: return float(int32_t(below(9)) - 4) / 2.0f;
  case 1: return float(int32_t(below(4001)) - 2000) / 1000.0f;
  // Reinterpreted bits can also be a NaN, an infinity or a denormal.
  default: {
    const uint32_t bits = word();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  }
}

uint32_t fieldWord(Dice &dice, const Handles &h) {
  switch (dice.below(12)) {
  case 0: return h.ownContext;
  case 1: return h.victimContext;
  case 2: return dice.oneIn(2) ? h.ownPid : h.victimPid;
  case 3: return uint32_t(h.victimSlot);
  case 4: return h.victimTexture;
  case 5:
  case 6: return uint32_t(dice.coordinate(64));
  case 7: return dice.below(4);
  case 8: {
    static const uint32_t limits[] = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x10000u, 0xFFFFu, 4096};
    return dice.pick(limits);
  }
  // Draws 9 to 11 land here, so a quarter of the fields are plain random words.
  default: return dice.word();
  }
}

uint32_t anySubCommand(Dice &dice) {
  // The macro keeps just the number of each table row, so a row added to OGLCMD_TABLE is drawn
  // here without another edit.
  static const uint32_t numbers[] = {
#define HOSTILE_SUB_NUMBER(number, name, bind, in, out, window) number,
      OGLCMD_TABLE(HOSTILE_SUB_NUMBER)
#undef HOSTILE_SUB_NUMBER
  };
  if (dice.oneIn(40)) {
    static const uint32_t stray[] = {0, 4, 30, 45, 64, 0xFFFFFFFFu};
    return dice.pick(stray);
  }
  return dice.pick(numbers);
}

// Every simulated process lives in this one program, so a made-up value
// that reads as one of its addresses (its heaps, libraries and stacks lie
// above 16 TB) would name memory of the victim or of the test itself, which
// a real attacker's address could never reach. Such a value keeps its bits
// but the top one, which no process can map. Below 16 TB lie only the
// sanitizer's shadow, which the engine refuses, and unmapped pages, which
// the made-up page addresses aim at.
namespace {
constexpr uint64_t kProgramMemoryBegin = uint64_t(1) << 44, kUserSpaceEnd = uint64_t(1) << 47;
uint64_t outsideThisProgram(uint64_t value) {
  return value >= kProgramMemoryBegin && value < kUserSpaceEnd ? value | uint64_t(1) << 63 : value;
}
} // namespace

std::vector<uint8_t> escapeRecord(Dice &dice, const Handles &h, uint32_t sub, uint32_t contextHandle,
                                  std::string *text) {
  // Null for a number the table lacks; the record then gets a header plus 0 to 56 bytes in steps
  // of eight.
  const OglCmdInfo *info = oglCmdInfo(sub);
  size_t bytes = info ? info->inBytes : sizeof(OglCmdHeader) + 8 * dice.below(8);
  // One record in 16 has a wrong length: 1 to 4 bytes short or 1 to 16 long. The bytes > 4 test
  // keeps the subtraction from wrapping below zero.
  if (dice.oneIn(16))
    bytes = dice.oneIn(2) && bytes > 4 ? bytes - 1 - dice.below(4) : bytes + 1 + dice.below(16);
  // The buffer holds at least a whole header while it is being filled, even if the drawn length is
  // shorter; the resize at the end applies the real length.
  std::vector<uint8_t> record(bytes < sizeof(OglCmdHeader) ? sizeof(OglCmdHeader) : bytes);
  // Fields after the header: pointer-sized ones at every eighth byte
  // sometimes point into the attacker's own memory.
  for (size_t at = sizeof(OglCmdHeader); at + 4 <= record.size(); at += 4) {
    const bool pointerSlot = at % 8 == 0 && at + 8 <= record.size();
    if (pointerSlot && dice.oneIn(3)) {
      uintptr_t p = 0;
      switch (dice.below(4)) {
      case 0: p = reinterpret_cast<uintptr_t>(h.scratch) + dice.below(uint32_t(h.scratchBytes)); break;
      case 1: p = reinterpret_cast<uintptr_t>(h.scratch) + dice.below(64) * 64; break;
      case 2: p = 0; break;
      // A 32-bit word shifted by 12 is page-aligned and stays below 2^44, so it needs no pass
      // through outsideThisProgram.
      default: p = uintptr_t(dice.word()) << 12;
      }
      std::memcpy(record.data() + at, &p, sizeof p);
      // Together with the loop's own step this skips the eight bytes just written.
      at += 4;
      continue;
    }
    const uint32_t w = fieldWord(dice, h);
    if (pointerSlot) {
      // Two made-up words where a pointer may lie.
      const uint64_t pair = outsideThisProgram(uint64_t(fieldWord(dice, h)) << 32 | w);
      std::memcpy(record.data() + at, &pair, sizeof pair);
      at += 4;
      continue;
    }
    std::memcpy(record.data() + at, &w, 4);
  }
  OglCmdHeader header{};
  header.subCommand = sub;
  header.flags = dice.oneIn(4) ? 0 : OGLCMD_FLAG_WINDOW_OBJECT;
  header.windowObject = dice.oneIn(8) ? uintptr_t(dice.word()) : 0;
  header.contextHandle = contextHandle;
  std::memcpy(record.data(), &header, record.size() < sizeof header ? record.size() : sizeof header);
  // Cuts or extends to the drawn length only now, because the header copy above needs its full
  // room. A short record may lose part of its header, and added bytes are zero.
  record.resize(bytes);
  *text = std::string(info ? info->name : "sub-command " + std::to_string(sub)) + " (" + std::to_string(bytes) +
          " bytes, flags " + std::to_string(header.flags) + ", context " + hex(contextHandle) +
          (header.windowObject ? ", window object " + hex(header.windowObject) : "") + ")";
  return record;
}

// Needs recordBytes <= room, or the subtraction wraps. With room 4096, a record of 100 and a first
// draw of 10, offset is 3986 and the record ends 10 bytes before the guard page. The claim is then
// at least 111, one byte more than the 110 left.
ClaimPastGuard claimPastGuard(Dice &dice, size_t recordBytes, size_t room) {
  const size_t offset = room - recordBytes - std::min<size_t>(dice.below(64), room - recordBytes);
  const size_t past = dice.oneIn(2) ? dice.below(4096) : dice.below(uint32_t(1) << 20);
  return {offset, room - offset + 1 + past};
}

uint32_t anyRegister(Dice &dice) {
  const uint32_t kind = dice.below(8);
  if (kind < 5) {
    const BoardRegisterRow &row = kBoardRegisters[dice.below(uint32_t(std::size(kBoardRegisters)))];
    // Addresses count bytes, so the word index within the row is scaled by 4.
    return row.address + 4 * dice.below(row.words);
  }
  if (kind < 7) {
    const KernelOwnedRange &range = kKernelOwnedRegisters[dice.below(uint32_t(kKernelOwnedRegisters.size()))];
    uint32_t aliases[BOARD_MAX_ALIASES] = {};
    const unsigned n = boardRegisterAliases(range.first, aliases);
    // Falls back to the range's own first address when no alias is reported.
    return n ? aliases[dice.below(n)] : range.first;
  }
  // The mask leaves a 24-bit address aligned to four bytes.
  return dice.word() & 0xFFFFFC;
}

namespace {
// The count takes the top five bits and the address the low 27; neither is masked, so both must
// fit. Count 2 at address 0x100 gives 0x10000100.
uint32_t packetHeader(uint32_t count, uint32_t address) { return count << 27 | address; }
} // namespace

std::vector<uint32_t> randomStream(Dice &dice, size_t maxPackets) {
  std::vector<uint32_t> words;
  const size_t packets = 1 + dice.below(uint32_t(maxPackets));
  for (size_t k = 0; k < packets; ++k) {
    // One entry in eight is a lone word with no header built for it; the others carry exactly as
    // many data words as their header counts.
    if (dice.oneIn(8)) {
      words.push_back(dice.word());
      continue;
    }
    const uint32_t n = 1 + dice.below(4);
    words.push_back(packetHeader(n, anyRegister(dice)));
    for (uint32_t i = 0; i < n; ++i)
      words.push_back(dice.oneIn(3) ? uint32_t(dice.coordinate(64)) : dice.word());
  }
  return words;
}

void mutateStream(Dice &dice, std::vector<uint32_t> *words, std::string *text) {
  const uint32_t changes = 1 + dice.below(4);
  // A cut at index 0 empties the stream, and the loop must then stop because there is no word left
  // to index.
  for (uint32_t c = 0; c < changes && !words->empty(); ++c) {
    const size_t at = dice.below(uint32_t(words->size()));
    switch (dice.below(4)) {
    // Keeps the word's top five bits as the count and swaps the address; the word picked may be
    // data rather than a header.
    case 0: (*words)[at] = packetHeader((*words)[at] >> 27, anyRegister(dice)); break;
    case 1: (*words)[at] = dice.word(); break;
    case 2: (*words)[at] = uint32_t(dice.coordinate(64)); break;
    default: words->resize(at); break;
    }
    *text += " @" + std::to_string(at);
  }
}

// Counts matching offsets, not separate pixels: under BYTES the search moves one byte at a time,
// so eight equal stored bytes count five times. first is left untouched when nothing matches.
size_t victimPixelsIn(const void *bytes, size_t size, const VictimSignature &victim, Layout layout, size_t *first) {
  const uint8_t *b = static_cast<const uint8_t *>(bytes);
  const size_t step = layout == Layout::RGB ? 3 : layout == Layout::BYTES ? 1 : 4;
  // The bytes a colour may start with (red or blue first), and the stored
  // bytes, as tables of 256.
  bool starts[256] = {}, stored[256] = {};
  // Either end byte of a colour can come first, depending on channel order; the table lets most
  // offsets be skipped without trying each colour.
  for (uint32_t c : victim.colours)
    starts[c >> 16 & 0xFF] = starts[c & 0xFF] = true;
  if (layout == Layout::BYTES)
    for (uint8_t s : victim.storedBytes)
      stored[s] = true;
  size_t found = 0;
  const auto hit = [&](size_t at) {
    if (found++ == 0 && first)
      *first = at;
  };
  for (size_t i = 0; i + 4 <= size && layout == Layout::RED_WORDS; i += 4) {
    uint32_t w;
    std::memcpy(&w, b + i, 4);
    if (std::find(victim.redWords.begin(), victim.redWords.end(), w) != victim.redWords.end())
      hit(i);
  }
  // Three bytes suffice for a colour, so a fourth byte is neither compared nor required; only the
  // stored-byte test needs four.
  for (size_t i = 0; i + 3 <= size && layout != Layout::RED_WORDS; i += step) {
    if (i + 4 <= size && stored[b[i]] && b[i + 1] == b[i] && b[i + 2] == b[i] && b[i + 3] == b[i]) {
      hit(i);
      continue;
    }
    if (!starts[b[i]])
      continue;
    for (uint32_t c : victim.colours) {
      const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), bl = uint8_t(c);
      // Accepts both channel orders: 0xC31D5A matches the bytes C3 1D 5A and 5A 1D C3.
      if ((b[i] == r && b[i + 1] == g && b[i + 2] == bl) || (b[i] == bl && b[i + 1] == g && b[i + 2] == r)) {
        hit(i);
        // One offset counts once, even if several colours would match it.
        break;
      }
    }
  }
  return found;
}

std::string hex(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  // Runs at least once, so zero gives "0x0"; digits come lowest first and go in at the front.
  do {
    s.insert(s.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value);
  return "0x" + s;
}

} // namespace hostile

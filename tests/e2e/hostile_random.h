// The randomized attacker's dice and what it builds from them: record
// fields, escape records of every sub-command, command streams, and the
// colour signatures that tell the victim's pixels from the attacker's.
// Everything comes from one seeded std::mt19937, so a seed and a step
// number replay a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace hostile {

// The victim draws only these colours; every value the attacker makes up
// has no byte kVictimMark, so none of them can be one of these.
inline constexpr uint8_t kVictimMark = 0xC3;
inline constexpr uint32_t kVictimColours[] = {0xC31D5A, 0xC35A1D, 0xC3A5E1, 0xC3E1A5};
// The attacker's own drawing colours.
inline constexpr uint32_t kAttackerColours[] = {0x2A6E11, 0x2A116E, 0x2AB0B0};

class Dice {
public:
  explicit Dice(uint32_t seed) : rng_(seed) {}
  uint32_t raw() { return uint32_t(rng_()); }
  uint32_t below(uint32_t n) { return n ? raw() % n : 0; }
  bool oneIn(uint32_t n) { return below(n) == 0; }
  // A made-up value: any bits but the victim's mark byte.
  uint32_t word();
  // A coordinate or size about a window of extent pixels: mostly inside,
  // sometimes just beside, sometimes anywhere.
  int32_t coordinate(int extent);
  // A float: small, in [-2, 2], or any (sanitised) bits.
  float number();
  template <typename T, size_t N> const T &pick(const T (&from)[N]) { return from[below(N)]; }

private:
  std::mt19937 rng_;
};

// What a hostile process may learn or guess: its own objects, the
// victim's (handle values stolen from the kernel side), and its memory.
struct Handles {
  uint32_t ownContext = 0, victimContext = 0;
  uint32_t ownPid = 0, victimPid = 0;
  int32_t victimSlot = -1;
  uint32_t victimTexture = 0;
  HWND ownWindow = nullptr, victimWindow = nullptr;
  uint8_t *scratch = nullptr; // the attacker's own memory for pointer fields
  size_t scratchBytes = 0;
};

// One 32-bit field of a record: a handle, process id, slot, small number,
// limit or random value.
uint32_t fieldWord(Dice &dice, const Handles &h);
// A record of sub-command sub as OPENGL_CMD takes it: the header with
// contextHandle, the rest fields, pointer-sized ones pointing into the
// attacker's scratch memory or nowhere; sometimes a few bytes short or
// long. text gets a short description.
std::vector<uint8_t> escapeRecord(Dice &dice, const Handles &h, uint32_t sub, uint32_t contextHandle,
                                  std::string *text);
// A record laid at the end of the attacker's memory (room bytes, a guard
// page after it) whose escape claims more bytes than it has: where it
// starts (its last byte at most 63 bytes before the guard page) and the
// size claimed, which runs into the guard page, within it or up to a
// megabyte past it.
struct ClaimPastGuard {
  size_t offset, claimed;
};
ClaimPastGuard claimPastGuard(Dice &dice, size_t recordBytes, size_t room);
// The sub-command numbers of the table, and a few reserved or out of range.
uint32_t anySubCommand(Dice &dice);
// A board register address for a packet or a register escape: any row of
// the register table, a kernel-owned register's alias, or made up.
uint32_t anyRegister(Dice &dice);
// Random packets: headers to any register with made-up words, stray words.
std::vector<uint32_t> randomStream(Dice &dice, size_t maxPackets);
// A real stream with a few of its words changed (an address, a value, a
// count) or cut short.
void mutateStream(Dice &dice, std::vector<uint32_t> *words, std::string *text);

// What a victim pixel looks like in what the attacker gets back, taken
// from the victim's own reads of its picture and from the board.
struct VictimSignature {
  // 0x00RRGGBB as the victim reads its pixels, in RGBA, RGB, BGRA, texture
  // images and 32-bit frame-buffer words.
  std::vector<uint32_t> colours;
  // A red read as GL_UNSIGNED_INT.
  std::vector<uint32_t> redWords;
  // On an 8-bit desktop, the stored 3-3-2 bytes: a frame-buffer word of
  // four such pixels (the attacker's made-up words repeat one byte four
  // times by a chance of 2^-24, one of these by 2^-30).
  std::vector<uint8_t> storedBytes;
};

// How what is searched is laid out: bytes of no known layout (an escape's
// output, memory, a register), whose colours lie at any offset in either
// channel order, and stored bytes four in a row; pixels of three or four
// bytes, whose colours start a pixel; red words.
enum class Layout { BYTES, RGB, RGBA, RED_WORDS };

// How many victim pixels bytes holds; first gets the offset of the first.
size_t victimPixelsIn(const void *bytes, size_t size, const VictimSignature &victim, Layout layout,
                      size_t *first = nullptr);

// The steps' one-line descriptions, kept for a failure's report.
std::string hex(uint64_t value);

} // namespace hostile

#include "escape_fuzz.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/boot.h"
#include "kdsm_world.h"
#include "kernel_owned_registers.h"

namespace {

// Reads the case's bytes; zeros once they run out.
class ByteReader {
public:
  ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
      w |= uint32_t(byte()) << (8 * i);
    return w;
  }
  template <typename T> const T &pick(const std::vector<T> &from) { return from[byte() % from.size()]; }

private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

const uint32_t kEscapes[] = {QUERYESCSUPPORT,     OPENGL_CMD,         OPENGL_CMD,          OPENGL_CMD,
                             OPENGL_CMD,          OPENGL_GETINFO,     WNDOBJ_SETUP,        ESC_READ_REGISTER,
                             ESC_WRITE_REGISTER,  ESC_WRITE_REGISTER, ESC_LOAD_GAMMA_RAMP, ESC_RESET_GAMMA_RAMP,
                             ESC_RELOAD_OPENGL,   0,                  17005,               0xFFFFFFFF};

// Escapes whose work is to program colour maps and the stereo bit.
bool mayChangeKernelRegisters(uint32_t escape, uint32_t subCommand) {
  return escape == ESC_LOAD_GAMMA_RAMP || escape == ESC_RESET_GAMMA_RAMP ||
         (escape == OPENGL_CMD &&
          (subCommand == OGLCMD_APPLY_COLOR_SETTINGS || subCommand == OGLCMD_APPLY_STEREO_SETTINGS));
}

} // namespace

struct KdsmEscapeFuzzer::State {
  KdsmWorld world;
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  // Client memory: an arena of pages whose last page is inaccessible, so
  // that every range a case names from it ends in client memory or in the
  // guard; a read-only page and an unmapped one.
  static constexpr size_t kArenaPages = 17;
  uint8_t *arena = nullptr;
  uint8_t *guard = nullptr; // the arena's last page
  uint8_t *readOnly = nullptr;
  uint8_t *unmapped = nullptr;
  // Kernel memory the module must never store into on a client's word.
  uint8_t *pool = nullptr;
  static constexpr size_t kPoolBytes = 1024;
  static constexpr uint32_t kApertureCanary = 0x100000; // plain memory of the lower aperture
  std::vector<uint64_t> addresses;
  std::vector<uint32_t> registerOffsets;
  std::vector<uint32_t> ownedBefore;

  // Every address of every kernel-owned register.
  std::vector<uint32_t> ownedAddresses() const {
    std::vector<uint32_t> addresses;
    for (const KernelOwnedRange &range : kKernelOwnedRegisters)
      for (uint32_t a = range.first; a <= range.last; a += 4) {
        uint32_t aliases[BOARD_MAX_ALIASES];
        const unsigned n = boardRegisterAliases(a, aliases);
        addresses.insert(addresses.end(), aliases, aliases + n);
      }
    return addresses;
  }
  std::vector<uint32_t> ownedRegisters() const {
    std::vector<uint32_t> values;
    for (uint32_t a : ownedAddresses())
      values.push_back(board_peek(world.board, a));
    return values;
  }
};

bool KdsmEscapeFuzzer::setUp(std::string *error) {
  state_ = new State;
  State &s = *state_;
  if (!s.world.openRegistry(error))
    return false;
  kdsmSetText("CdBufferSize", "65536");
  kdsmSetText("MaxTextureSize", "1024");
  eng_lock();
  if (!s.world.attach(1280, 1024, 32, error) || !s.world.init()) {
    if (error && error->empty())
      *error = "kq14_init";
    return false;
  }

  void *arena = mmap(nullptr, State::kArenaPages * s.page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void *readOnly = mmap(nullptr, s.page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void *unmapped = mmap(nullptr, s.page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (arena == MAP_FAILED || readOnly == MAP_FAILED || unmapped == MAP_FAILED)
    return false;
  s.arena = static_cast<uint8_t *>(arena);
  s.guard = s.arena + (State::kArenaPages - 1) * s.page;
  mprotect(s.guard, s.page, PROT_NONE);
  std::memset(s.arena, 0x11, s.guard - s.arena);
  std::memcpy(s.arena, "CdBufferSize\0MaxTextureSize\0NoSuch\0", 36);
  std::memset(s.guard - 64, 'A', 64); // a name whose terminator would lie in the guard page
  s.readOnly = static_cast<uint8_t *>(readOnly);
  s.unmapped = static_cast<uint8_t *>(unmapped);
  s.pool = static_cast<uint8_t *>(EngAllocMem(0, State::kPoolBytes, 0x7A7A7A7A));
  if (!s.pool)
    return false;
  std::memset(s.pool, 0x5C, State::kPoolBytes);
  std::memset(board_space(s.world.board) + State::kApertureCanary, 0x5C, s.page);

  const auto at = [](const void *p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); };
  uint8_t *space = board_space(s.world.board);
  s.addresses = {at(s.arena), at(s.arena + 13), at(s.arena + 28), at(s.arena + 4096), at(s.arena + 8192 + 100),
                 at(s.guard - 4096), at(s.guard - 172), at(s.guard - 64), at(s.guard - 9), at(s.guard - 4),
                 at(s.guard - 1), at(s.guard), at(s.readOnly), at(s.unmapped), at(s.pool), at(s.pool + 16),
                 at(space), at(space + State::kApertureCanary), at(space + 0x400000), at(space + 0x1000000),
                 at(board_frameAperture(s.world.board)), 0, 8, 0xFFFFFFFFull, ~0ull, ~0ull - 171,
                 0x7FFFFFFFF000ull};
  for (const KernelOwnedRange &range : kKernelOwnedRegisters)
    s.registerOffsets.insert(s.registerOffsets.end(), {range.first, range.last, range.first - 4, range.last + 4,
                                                       range.first + 2});
  for (uint32_t a : s.ownedAddresses())
    if (!isListedKernelOwned(a))
      s.registerOffsets.push_back(a); // the bank twins and read-back copies
  s.registerOffsets.insert(s.registerOffsets.end(), {0, 4, 0x249000, 0x3FFFFC, 0x400000, 0xFFFFFC, 0xFFFFFD, 0x1000000,
                                                     0xFFFFFFFC, 0xAC1024, 0x922008, 0xEE2318});
  board_logClear(s.world.board);
  board_setLogLimit(s.world.board, 1 << 16);
  eng_resetCounters();
  return true;
}

void KdsmEscapeFuzzer::tearDown() {
  if (!state_)
    return;
  State &s = *state_;
  EngFreeMem(s.pool);
  if (s.arena)
    munmap(s.arena, State::kArenaPages * s.page);
  if (s.readOnly)
    munmap(s.readOnly, s.page);
  if (s.unmapped)
    munmap(s.unmapped, s.page);
  s.world.detach();
  eng_unlock();
  s.world.closeRegistry();
  delete state_;
  state_ = nullptr;
}

bool KdsmEscapeFuzzer::run(const uint8_t *data, size_t size, std::string *failure) {
  State &s = *state_;
  ByteReader in(data, size);
  DrvModulePrivate &module = *s.world.record->block.modulePrivate;
  for (int call = 0; call < 16 && !in.done(); ++call) {
    const uint8_t selector = in.byte();
    uint32_t escape = kEscapes[selector % (sizeof kEscapes / sizeof kEscapes[0])];
    uint32_t subCommand = 0;
    uint32_t inputSize = 0;
    // The input record: the row's size, a little off, or any size.
    const OglCmdInfo *info = nullptr;
    if (escape == OPENGL_CMD) {
      subCommand = in.byte() % 70;
      info = oglCmdInfo(subCommand);
    }
    const uint32_t natural = info                            ? info->inBytes
                             : escape == ESC_LOAD_GAMMA_RAMP ? sizeof(EscGammaRamp)
                             : escape == WNDOBJ_SETUP        ? sizeof(OglWndobjSetup)
                             : escape == ESC_WRITE_REGISTER  ? sizeof(EscWriteRegister)
                                                             : 4;
    switch (in.byte() % 4) {
    case 0:
    case 1:
      inputSize = natural;
      break;
    case 2:
      inputSize = uint32_t(std::max<int64_t>(0, int64_t(natural) + int8_t(in.byte()) % 9));
      break;
    default:
      inputSize = in.word() % 4096;
    }
    std::vector<uint8_t> input(inputSize);
    for (uint8_t &b : input)
      b = in.byte();
    if (escape == OPENGL_CMD && inputSize >= 4)
      std::memcpy(input.data(), &subCommand, 4);
    // Every 8-byte slot after the header is a possible address: one of the
    // pool of addresses of every kind, or a pair of words that as an address
    // is never mapped (a small value, or a non-canonical one). Random words
    // could name any memory of this one process, the kernel side's own heap
    // and the sanitizer's shadow among it, which no client can name.
    for (size_t offset = sizeof(OglCmdHeader); offset + 8 <= inputSize; offset += 8) {
      uint64_t slot;
      switch (in.byte() % 3) {
      case 0:
        slot = in.pick(s.addresses) + (in.byte() & 3);
        break;
      case 1:
        slot = in.word() & 0xFFFF;
        break;
      default:
        slot = uint64_t(0x8000 | (in.word() & 0x7FFF)) << 32 | in.word();
      }
      std::memcpy(input.data() + offset, &slot, 8);
    }
    // The engine puts the window object (none here) into the header.
    if (escape == OPENGL_CMD && inputSize >= offsetof(OglCmdHeader, windowObject) + sizeof(uintptr_t))
      std::memset(input.data() + offsetof(OglCmdHeader, windowObject), 0, sizeof(uintptr_t));
    const uint32_t offset = in.pick(s.registerOffsets);
    if ((escape == ESC_READ_REGISTER || escape == ESC_WRITE_REGISTER || escape == QUERYESCSUPPORT) && inputSize >= 4)
      std::memcpy(input.data(), &offset, 4);
    if (escape == OPENGL_CMD && inputSize >= sizeof(OglCmdWord) &&
        (subCommand == OGLCMD_READ_REGISTER || subCommand == OGLCMD_QUERY_OCCLUSION) && (in.byte() & 1))
      std::memcpy(input.data() + offsetof(OglCmdWord, value), &offset, 4);

    const uint32_t outputSize = (in.byte() & 1) ? (info ? info->outBytes + in.byte() % 3 : 532u) : in.byte() * 4u;
    std::vector<uint8_t> output(outputSize, 0xEE);
    const bool busy = (in.byte() & 15) == 0;
    module.attachCount = busy ? 2 : 1;

    s.ownedBefore = s.ownedRegisters();
    const ULONG answer = s.world.escape(escape, inputSize ? input.data() : nullptr, inputSize,
                                        outputSize ? output.data() : nullptr, outputSize);
    ++escapes_;
    answered_ += answer != 0;
    module.attachCount = 1;

    const auto describe = [&](const char *what) {
      if (failure)
        *failure = std::string(what) + " after escape " + std::to_string(escape) + " sub-command " +
                   std::to_string(subCommand) + " input " + std::to_string(inputSize) + " output " +
                   std::to_string(outputSize);
      return false;
    };
    if (eng_secureViolations() != 0)
      return describe("access outside a secured range");
    for (size_t i = 0; i < State::kPoolBytes; ++i)
      if (s.pool[i] != 0x5C)
        return describe("pool memory written");
    const uint8_t *canary = board_space(s.world.board) + State::kApertureCanary;
    for (size_t i = 0; i < s.page; ++i)
      if (canary[i] != 0x5C)
        return describe("aperture memory written");
    if (!mayChangeKernelRegisters(escape, subCommand) && s.ownedRegisters() != s.ownedBefore)
      return describe("kernel-owned register changed");
  }
  // Each case starts from the same module state: the gamma table a case
  // loaded goes with it.
  EngFreeMem(module.gammaTable);
  module.gammaTable = nullptr;
  return true;
}

// The device module's state notifications on the scripted kernel double:
// a context created and initialised for a pixel format, its slots called as
// the client driver calls them, and the register writes each call sent,
// read back from the submitted stream.
#pragma once

#include "dsm/dsm_world.h"
#include "dsm_command_page.h"

#include <bit>
#include <vector>

namespace dsm_test {

using Words = std::vector<uint32_t>;

// One register write of the stream: a packet of n words writes n
// consecutive registers.
struct RegisterWrite {
  uint32_t address, value;
  bool operator==(const RegisterWrite &) const = default;
};
using Writes = std::vector<RegisterWrite>;

inline uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

// The writes of a stream; 0 words are padding.
inline Writes registerWrites(const Words &words) {
  Writes out;
  for (size_t i = 0; i < words.size();) {
    const uint32_t header = words[i++];
    if (!header) continue;
    const uint32_t count = header >> 27, address = header & 0xFFFFFF;
    for (uint32_t k = 0; k < count && i < words.size(); ++k) out.push_back({address + 4 * k, words[i++]});
  }
  return out;
}

inline std::vector<uint32_t> addressesOf(const Writes &writes) {
  std::vector<uint32_t> out;
  for (const RegisterWrite &w : writes) out.push_back(w.address);
  return out;
}

class NotifyWorld : public DsmWorld {
 protected:
  // A context for the format, current, with the kernel log cleared.
  void start(const SumPixelFormat &pixelFormat) {
    createAndInit(pixelFormat);
    vtCorvanDSM_flushCommand(priv);
    k().log.clear();
  }

  // A new world for the next row of a table that needs a context of its own.
  void fresh() {
    TearDown();
    SetUp();
  }

  // The stream words call writes, and the escapes it sends in k().log. The
  // stream is flushed before and after; the call must leave the write
  // pointer on an 8-byte boundary.
  template <typename Call> Words streamOf(Call &&call) {
    vtCorvanDSM_flushCommand(priv);
    k().log.clear();
    call();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(priv->cmdWritePtr) % 8, 0u) << "the 8-byte rule";
    const auto escapes = k().log;
    vtCorvanDSM_flushCommand(priv);
    Words words = k().submittedWords();
    k().log = escapes;
    return words;
  }
  template <typename Call> Writes writesOf(Call &&call) { return registerWrites(streamOf(call)); }

  Writes fragment(uint32_t kind) {
    return writesOf([&] { dsm.fragmentStateChanged(kind); });
  }
  Writes raster(uint32_t kind) {
    return writesOf([&] { dsm.rasterStateChanged(kind); });
  }
  Writes bufferSelect(uint32_t kind) {
    return writesOf([&] { dsm.bufferSelectChanged(kind); });
  }

  void enable(int word, uint32_t bit, bool on = true) {
    if (on) gl->enableWords[word] |= bit;
    else gl->enableWords[word] &= ~bit;
  }
  void enableFragment(uint32_t bit, bool on = true) { enable(OGL_ENABLE_WORD_FRAGMENT, bit, on); }
};

} // namespace dsm_test

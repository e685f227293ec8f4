// A device-module context for the rasterizer tests: created and initialised
// on the scripted kernel double, with helpers that catch what a call writes
// into the command stream and split it into packets, and processed vertices
// to hand to the primitive slots.
#pragma once

#include "dsm/dsm_world.h"

#include <functional>
#include <vector>

namespace dsm_test {

using Words = std::vector<uint32_t>;

// One packet of the stream: its register and data words.
struct Packet {
  uint32_t address;
  Words data;
  bool operator==(const Packet &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Packet &packet);

uint32_t fw(float value); // a float's bits

class RastWorld : public DsmWorld {
 protected:
  // A context with the given pixel format; options are the configuration
  // switches to turn on ("VTOGLINT_DISABLE_GA", "SoftImageOverlay", ...).
  void makeContext(const SumPixelFormat &pixelFormat, std::initializer_list<const char *> options = {});
  // The words call writes into the stream.
  Words written(const std::function<void()> &call);
  // The packets of call's words; padding words are left out.
  std::vector<Packet> packetsOf(const std::function<void()> &call);
  static std::vector<Packet> split(const Words &words);

  // Vertices kept by the fixture, with entries pointing at them.
  PcmVertex &vertex(float x, float y, float z);
  std::vector<PcmVertexPtrBlock> entries();
  std::vector<PcmVertex> vertices_;
};

} // namespace dsm_test

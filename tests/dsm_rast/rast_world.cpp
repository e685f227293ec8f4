/*
 * Captures what a call adds to the command stream by reading the write pointer before and after
 * it, cuts the captured words into packets by their headers, and keeps the vertices that tests
 * hand to the draw slots. A context must be made first, because a capture starts from that
 * context's write pointer.
 */
#include "dsm_rast/rast_world.h"

#include "dsm_packets.h"

#include <bit>
#include <ostream>

namespace dsm_test {

uint32_t fw(float value) { return std::bit_cast<uint32_t>(value); }

std::ostream &operator<<(std::ostream &out, const Packet &packet) {
  out << std::hex << "{0x" << packet.address << ":";
  for (uint32_t word : packet.data) out << " 0x" << word;
  return out << "}" << std::dec;
}

void RastWorld::makeContext(const SumPixelFormat &pixelFormat, std::initializer_list<const char *> options) {
  for (const char *option : options) k().settings[option] = "TRUE";
  createAndInit(pixelFormat);
  // Growing past these 64 would move the vertices and leave earlier references and entries
  // dangling.
  vertices_.reserve(64);
}

Words RastWorld::written(const std::function<void()> &call) {
  const uint32_t *start = priv->cmdWritePtr;
  call();
  // Both pointers must lie in one buffer, with the write pointer not behind where it started.
  return Words(start, static_cast<const uint32_t *>(priv->cmdWritePtr));
}

std::vector<Packet> RastWorld::split(const Words &words) {
  std::vector<Packet> packets;
  for (size_t i = 0; i < words.size();) {
    const uint32_t header = words[i++];
    if (header == 0) continue;
    Packet packet{dsmPacketAddress(header), {}};
    for (uint32_t n = dsmPacketWords(header); n > 0 && i < words.size(); --n) packet.data.push_back(words[i++]);
    packets.push_back(packet);
  }
  return packets;
}

std::vector<Packet> RastWorld::packetsOf(const std::function<void()> &call) { return split(written(call)); }

PcmVertex &RastWorld::vertex(float x, float y, float z) {
  PcmVertex v{};
  v.nDCoord[0] = x;
  v.nDCoord[1] = y;
  v.nDCoord[2] = z;
  v.nDCoord[3] = 1.0f;
  v.edgeFlag = 1;
  vertices_.push_back(v);
  return vertices_.back();
}

std::vector<PcmVertexPtrBlock> RastWorld::entries() {
  std::vector<PcmVertexPtrBlock> list;
  for (uint32_t i = 0; i < vertices_.size(); ++i) list.push_back({&vertices_[i], i});
  return list;
}

} // namespace dsm_test

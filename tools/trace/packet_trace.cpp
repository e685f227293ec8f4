/*
 * Splits a stream of 32-bit words into packets, each a header and the data words its count claims,
 * and writes a packet as one line of text. Decoding keeps the raw words; whether they are also
 * shown as floats is decided at formatting, from the name and group the register table gives the
 * packet's address.
 */
#include "packet_trace.h"

#include <cstdio>
#include <cstring>

#include "board/dma_packet.h"
#include "register_table.h"

namespace {

// Named geometry registers carry IEEE floats (vertices, colours, matrices,
// lights); the control words among them do not, and unnamed ones may not.
bool carriesFloats(uint32_t address) {
  if (trace_registerName(address).empty()) return false;
  const RegisterGroup group = trace_registerGroup(address);
  if (group == REG_GROUP_TRANSFORM || group == REG_GROUP_LIGHTS) return true;
  if (group == REG_GROUP_FORMAT) return address == trace_registerAddress("TEXCOORD2");
  if (group != REG_GROUP_VERTEX) return false;
  return address != trace_registerAddress("EDGE_FLAG") && address != trace_registerAddress("END");
}

} // namespace

std::vector<TracePacket> trace_decodeStream(const uint32_t *words, size_t count, bool *truncated) {
  std::vector<TracePacket> packets;
  if (truncated) *truncated = false;
  size_t i = 0;
  while (i < count) {
    const uint32_t header = words[i++];
    // Only a zero where a header is due is skipped; zeros among a packet's data are kept.
    if (header == 0) continue;
    size_t n = boardPacketCount(header);
    // i is at most count here, so the subtraction cannot wrap. With 3 words and a first header
    // claiming 4, n becomes 2 and the loop ends after this packet.
    if (n > count - i) {
      n = count - i;
      if (truncated) *truncated = true;
    }
    TracePacket packet{header, boardPacketRegister(header, 0), std::vector<uint32_t>(words + i, words + i + n)};
    packets.push_back(std::move(packet));
    i += n;
  }
  return packets;
}

std::string trace_formatPacket(const TracePacket &packet) {
  std::string name = trace_registerName(packet.address);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%-24s 0x%06X %2zu:", name.empty() ? "-" : name.c_str(), packet.address,
                packet.words.size());
  std::string line = buffer;
  for (uint32_t word : packet.words) {
    std::snprintf(buffer, sizeof buffer, " 0x%08X", word);
    line += buffer;
  }
  // The packet's first address decides for all its words, even when they run on into other
  // registers.
  if (carriesFloats(packet.address) && !packet.words.empty()) {
    line += "  (";
    for (size_t k = 0; k < packet.words.size(); ++k) {
      float value;
      std::memcpy(&value, &packet.words[k], sizeof value);
      std::snprintf(buffer, sizeof buffer, "%s%g", k ? " " : "", double(value));
      line += buffer;
    }
    line += ")";
  }
  return line;
}

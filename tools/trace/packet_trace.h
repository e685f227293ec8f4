// Decoding command streams into packets and writing one trace line per
// packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TracePacket {
  uint32_t header;
  uint32_t address;            // board address of the first data word
  std::vector<uint32_t> words; // the data words
};

// The packets of a stream, decoded as the board's DMA engine walks it: empty
// (0) words are skipped; a packet running past the end is cut to the words
// present and `*truncated` set.
std::vector<TracePacket> trace_decodeStream(const uint32_t *words, size_t count, bool *truncated = nullptr);

// "VERTEX3      0xCA2200  3: 0x3F800000 0x40000000 0x00000000  (1 2 0)": the
// register name (or "-"), the address, the count and the data words, then,
// for registers whose data are floats, the values as floats.
std::string trace_formatPacket(const TracePacket &packet);

// The command stream's packet form (DsmCommandPacket), shared by the device
// module that writes it and the kernel side that walks it: a header word
// with the number of data words in bits 27-31 and the register byte address
// in bits 0-23 (bits 24-26 zero), then the data words for consecutive
// registers. A header word of 0 is an empty packet (padding).
#pragma once

#include <cstdint>

#include "board_registers.h" // the registers packets name

enum : uint32_t {
  DSM_PAGE_BYTES = 4096,
  // No packet starts at or beyond this offset of its 4096-byte page; after
  // the test at least 33 words of the page are free.
  DSM_PAGE_PACKET_LIMIT = 3968,
  // The bulk writers force a submission when fewer bytes than this are left
  // in the buffer before a run.
  DSM_BULK_RESERVE_BYTES = 4224,
  DSM_MAX_PACKET_WORDS = 31,
  DSM_MAX_BUFFER_BYTES = 65536,
  DSM_PACKET_COUNT_SHIFT = 27,
  DSM_PACKET_ADDRESS_MASK = 0xFFFFFF,
};

constexpr uint32_t dsmPacketHeader(uint32_t words, uint32_t address) {
  return words << DSM_PACKET_COUNT_SHIFT | address;
}
constexpr uint32_t dsmPacketWords(uint32_t header) { return header >> DSM_PACKET_COUNT_SHIFT; }
constexpr uint32_t dsmPacketAddress(uint32_t header) { return header & DSM_PACKET_ADDRESS_MASK; }
// A header as the writers make it: bits 24-26 clear, a word-aligned address.
constexpr bool dsmPacketHeaderWellFormed(uint32_t header) {
  return (header & 0x07000000u) == 0 && (header & 3u) == 0;
}

static_assert(dsmPacketHeader(3, 0xCA2200) == 0x18CA2200);
static_assert(dsmPacketHeader(4, 0xCA3040) == 0x20CA3040);

// The board's DMA packet format, shared by the board model's DMA engine and
// the kernel module's check of submitted command streams, so that the two
// can never disagree about which registers a packet reaches.
//
// A packet is a header word, (data-word count << 27) | register field, and
// that many data words; a 0 word is an empty packet. The register field is
// 27 bits wide but the board decodes the low 24 bits (its register space).
// Data word k goes to the next register of the packet's run: 4 bytes on,
// except in the geometry processor's light block (0xC90000 to 0xC9FFFF),
// where a nonzero value in bits 12-15 (the stride bits 0x1000 to 0xF000)
// steps 0x20 bytes a word, from the field with the stride bits cleared
// (one register of a light for each of the eight lights, interleaved).
// Addresses wrap within the 24-bit register space.
#pragma once

#include <cstdint>

#define BOARD_PACKET_COUNT_SHIFT 27u
#define BOARD_PACKET_ADDRESS_MASK 0xFFFFFFu
#define BOARD_PACKET_LIGHT_BLOCK 0xC90000u
#define BOARD_PACKET_STRIDE_BITS 0xF000u
#define BOARD_PACKET_LIGHT_STRIDE 0x20u

// The number of data words that follow a header.
constexpr uint32_t boardPacketCount(uint32_t header) { return header >> BOARD_PACKET_COUNT_SHIFT; }

// The board address that data word k of the packet headed by `header` is
// written to.
constexpr uint32_t boardPacketRegister(uint32_t header, uint32_t k) {
  const uint32_t field = header & BOARD_PACKET_ADDRESS_MASK;
  const bool lightBlock = (field & 0xFF0000u) == BOARD_PACKET_LIGHT_BLOCK && (field & BOARD_PACKET_STRIDE_BITS) != 0;
  const uint32_t base = lightBlock ? field & ~BOARD_PACKET_STRIDE_BITS : field;
  const uint32_t step = lightBlock ? BOARD_PACKET_LIGHT_STRIDE : 4u;
  return (base + step * k) & BOARD_PACKET_ADDRESS_MASK;
}

static_assert(boardPacketRegister(0x48C98000u, 8) == 0xC90100u);
static_assert(boardPacketRegister(0x10AC1050u, 1) == 0xAC1054u);
static_assert(boardPacketRegister(0x08FFFFFCu, 1) == 0u);

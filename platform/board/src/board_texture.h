// The texture chips' own state (board_texture_memory.cpp): the page
// descriptors mapped, the texels kept per member, the bad pages and the
// download and read-back positions of the texel port.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "board/texture_memory.h"

struct Board;

// One page descriptor as the chips took it (access mode 6).
struct BoardTexturePage {
  uint32_t page;
  uint32_t group;
  uint32_t word; // the descriptor word
  uint32_t x, y; // tile origin (the download address of the moment)
  uint32_t border;
  uint32_t texelBytes;
  uint32_t chipMode; // the chip texel mode of the download control
};

struct BoardTextureState {
  std::vector<BoardTexturePage> pages;
  // Texels of small textures and border texels, per group << 4 | member.
  std::unordered_map<uint32_t, std::unordered_map<uint64_t, uint32_t>> memberTexels;
  uint32_t badPages[BOARD_TEXTURE_CHIPS][4] = {};
  uint32_t writeX = 0, writeY = 0;
  uint32_t readX = 0, readY = 0;
};

// Register hooks, called with the board's lock held: a read the chips
// answer (true, *value set), and every register write.
bool boardTextureRead(Board *b, uint32_t address, uint32_t *value);
void boardTextureWrite(Board *b, uint32_t address, uint32_t value);
// Texel DMA rows (32-bit words as the download port takes them) at (x, y);
// false when no texel download is set up, so the caller stores them raw.
bool boardTextureDmaRows(Board *b, const uint8_t *source, uint32_t x, uint32_t y, uint32_t rowBytes, uint32_t rows,
                         uint32_t sourcePitch);

// Copies between the frame buffer and texture memory (board_texture_copy.cpp):
// whether a destination or source mode names texture memory, and the copy
// started at 0xB3CC00 with the source 0xB3C010 and the size 0xB3C008, into
// texture memory or out of it into the planes of the destination mode.
bool boardTextureCopyTarget(uint32_t mode);
void boardTextureCopy(Board *b, uint32_t source, uint32_t destination, uint32_t size);
void boardTextureCopyToFrame(Board *b, uint32_t source, uint32_t destination, uint32_t size);

// The board's texture memory: what the texture chips hold and how a texel
// is found in it. The kernel module fills it through the download port (and
// the board service's texel DMA), reads it back through the same port, and
// the texture unit samples it while drawing.
//
// Chips. A board with texture banks fitted answers three texture chips at
// the chip status 0x4E1018 (chip select 0x4E200C); every chip keeps its own
// copy of texture memory (board_textureMemory), and what is downloaded goes
// to every chip, so the copies stay equal. Reads answer from the selected
// chip.
//
// Pages. Texture memory is 128 pages of BOARD_TEXTURE_PAGE_BYTES, page p at
// byte p * BOARD_TEXTURE_PAGE_BYTES of each chip; with one bank fitted only
// pages 0 to 63 exist and the chips report 64 to 127 bad. A page is mapped
// to a texture tile by a page descriptor (group 0x4E1408 >> 8, physical page
// 0x4E1000, descriptor word 0x4E1404, tile origin from the download address
// 0x600C10, access mode 6 at 0x4E101C), and freed again by the member
// release (mode 0x1A) or the group release (mode 0x1E).
//
// Texels. A texel is named by BoardTexelKey: slot group, member, dimension,
// the texture's log2 size, the level's log2 size, the texel position and,
// for three-dimensional textures, the slice. Texels of a tiled level (two
// dimensions with log2 size 10 or more, 9 or more at 32 bits; three with 7
// or more) lie in the page that holds their tile, row-major inside the tile:
// offset ((z - z0) * tileHeight + (y - y0)) * tileWidth + (x - x0) texels.
// Tiles are 512 x 512 (8 bits), 512 x 256 (16 bits), 256 x 256 (32 bits) in
// two dimensions, 64 x 64 x 64, 64 x 64 x 32, 64 x 32 x 32 in three. The
// texels of smaller textures (which share a group's pages in pieces) and
// every border texel are kept by the chip per member and are reached only
// through boardTextureTexelRead / boardTextureTexelWrite.
//
// A texel's bytes follow the chip texel mode of the download control: 1 byte
// (mode 1), 2 bytes (modes 2, 5, 14), 4 bytes (modes 6, 9, 15). A 32-bit
// texel is held as the word that reached the chip after the byte-lane
// swizzle (RGBA8 as 0xAARRGGBB).
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

#define BOARD_TEXTURE_PAGES 128u
#define BOARD_TEXTURE_PAGE_BYTES 0x40000u
#define BOARD_TEXTURE_CHIPS 3u

struct BoardTexelKey {
  uint32_t group;     // slot group 0..255
  uint32_t member;    // 0..15
  uint32_t dimension; // 1, 2 or 3
  uint32_t textureLog2;
  uint32_t levelLog2;
  uint32_t texelBytes; // 1, 2 or 4
  uint32_t border;     // 1: a border texel; z then holds the border part
  uint32_t x, y, z;
};

// Raw bytes of one chip's texture memory; false (nothing moved) outside it.
BOARD_API bool boardTextureMemoryRead(Board *board, unsigned chip, size_t byteOffset, void *out, size_t bytes);
BOARD_API bool boardTextureMemoryWrite(Board *board, unsigned chip, size_t byteOffset, const void *in, size_t bytes);

// The byte offset of a tiled texel in a chip's memory: false when the texel
// is not tiled or no page descriptor of its group and member holds it.
BOARD_API bool boardTextureTexelOffset(Board *board, const BoardTexelKey *key, size_t *byteOffset);
// One texel (its texelBytes low bytes) of a chip: 0 and *found false when
// nothing holds it.
BOARD_API uint32_t boardTextureTexelRead(Board *board, unsigned chip, const BoardTexelKey *key, bool *found);
// Writes one texel into every chip; false when nothing can hold it.
BOARD_API bool boardTextureTexelWrite(Board *board, const BoardTexelKey *key, uint32_t value);

// The bad-page bits a chip reports (four words, pages 0-31 .. 96-127), over
// those of the missing bank.
BOARD_API void boardTextureSetBadPages(Board *board, unsigned chip, const uint32_t bits[4]);
// Page descriptors mapped in a group (for tests and the sampler).
BOARD_API unsigned boardTexturePageCount(Board *board, uint32_t group);

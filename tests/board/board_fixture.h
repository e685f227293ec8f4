// A board for one test, and register access through io.h as a driver makes it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "board/io.h"

// Each test gets its own board: SetUp fills the default options, lets a subclass change them
// through tweak, then creates the board, and TearDown destroys it. The register helpers turn a
// board address into a pointer into the board space and access it through io.h. Drawing helpers
// build on write; fill sends the size last, once mode, colour and origin are in place.
class BoardTest : public ::testing::Test {
protected:
  void SetUp() override {
    board_defaultOptions(&options);
    tweak(&options);
    board = board_create(&options);
    ASSERT_NE(board, nullptr);
  }
  void TearDown() override { board_destroy(board); }
  virtual void tweak(BoardOptions *) {}

  volatile ULONG *reg(uint32_t address) { return reinterpret_cast<volatile ULONG *>(board_space(board) + address); }
  void write(uint32_t address, uint32_t value) { WRITE_REGISTER_ULONG(reg(address), value); }
  uint32_t read(uint32_t address) { return READ_REGISTER_ULONG(reg(address)); }

  // Sets the board up as a mode set leaves it: colour format, clip, depth.
  void setDepth(unsigned bitsPerPixel) {
    write(0xA43E40, bitsPerPixel == 8 ? 3 : 5);
    write(0xA00858, bitsPerPixel == 8 ? 0x30 : 0x50);
    write(BOARD_REG_CLIP_MIN, 0);
    write(BOARD_REG_CLIP_MAX, (1280u << 16) | 1024u);
    write(BOARD_REG_WRITE_MASK, 0xFFFFFFFF);
    write(BOARD_REG_LOGIC_OP, 3);
  }
  void fill(uint32_t mode, uint32_t value, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    write(BOARD_REG_DRAW_MODE, mode);
    write(BOARD_REG_FOREGROUND, value);
    write(BOARD_REG_ORIGIN, (x << 16) | y);
    write(BOARD_REG_FILL_SIZE, (w << 16) | h);
  }
  std::vector<BoardAccess> log() {
    // Sized from the count first, then cut to the number of entries the copy returned.
    std::vector<BoardAccess> out(board_logSize(board));
    out.resize(board_logCopy(board, 0, out.data(), out.size()));
    return out;
  }

  BoardOptions options;
  Board *board = nullptr;
};

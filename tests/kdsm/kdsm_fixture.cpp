/*
 * Gives each test its own KdsmWorld and turns the board's access log into register traces. SetUp
 * only opens the settings registry and takes the engine lock; the board appears when a test calls
 * attachBoard or bindModule, and the traces need it because they read the log through board_.
 */
#include "kdsm_fixture.h"

#include <string>

void KdsmFixture::SetUp() {
  std::string error;
  ASSERT_TRUE(world_.openRegistry(&error)) << error;
  eng_lock();
  eng_resetCounters();
}

void KdsmFixture::TearDown() {
  // Detaching comes first so that secure violations raised during the board's teardown are counted
  // too, and so that the board service shuts down while the engine lock is still held.
  world_.detach();
  board_ = nullptr;
  EXPECT_EQ(eng_secureViolations(), 0u);
  eng_unlock();
  world_.closeRegistry();
}

void KdsmFixture::attachBoard(uint16_t width, uint16_t height, uint8_t bitsPerPixel) {
  std::string error;
  ASSERT_TRUE(world_.attach(width, height, bitsPerPixel, &error)) << error;
  board_ = world_.board;
}

void KdsmFixture::bindModule(uint16_t width, uint16_t height, uint8_t bitsPerPixel) {
  attachBoard(width, height, bitsPerPixel);
  ASSERT_NE(callInit(), 0u);
  clearLog();
}

void KdsmFixture::changeMode(uint16_t width, uint16_t height, uint8_t bitsPerPixel) {
  DrvModeEntry &mode = world_.record->block.mode;
  mode.screenWidth = width;
  mode.screenHeight = height;
  mode.bitsPerPixel = bitsPerPixel;
  table_.modeChanged();
}

namespace {
std::vector<BoardAccess> logOf(Board *board) {
  std::vector<BoardAccess> log(board_logSize(board));
  // Trims the vector to the count board_logCopy returns, so no blank entries are left.
  log.resize(board_logCopy(board, 0, log.data(), log.size()));
  return log;
}
} // namespace

std::vector<RegWrite> KdsmFixture::writes() const {
  std::vector<RegWrite> out;
  for (const BoardAccess &a : logOf(board_))
    if (a.kind == BOARD_ACCESS_WRITE && a.source == BOARD_SOURCE_CPU)
      out.emplace_back(a.address, a.value);
  return out;
}

std::vector<uint32_t> KdsmFixture::readAddresses() const {
  std::vector<uint32_t> out;
  for (const BoardAccess &a : logOf(board_))
    if (a.kind == BOARD_ACCESS_READ && a.source == BOARD_SOURCE_CPU)
      out.push_back(a.address);
  return out;
}

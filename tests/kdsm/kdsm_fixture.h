// The tests' fixture over a KdsmWorld: the module bound to a board of the
// mode a test asks for, with register traces from the board's access log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/boot.h"
#include "kdsm_world.h"

// One register write: board address and value.
using RegWrite = std::pair<uint32_t, uint32_t>;

// A mode the tests use.
struct TestMode {
  uint16_t width, height;
  uint8_t bitsPerPixel;
};

class KdsmFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // For tests that walk several modes: the next mode starts from scratch.
  void restart() {
    TearDown();
    SetUp();
  }

  // The board record for a mode; kq14_init is not called.
  void attachBoard(uint16_t width, uint16_t height, uint8_t bitsPerPixel);
  // attachBoard, then kq14_init; the log is cleared afterwards.
  void bindModule(uint16_t width = 1280, uint16_t height = 1024, uint8_t bitsPerPixel = 8);
  uint32_t callInit() { return world_.init(); }
  // A mode change as the display driver makes it: the new mode row, then
  // the table's mode-change hook.
  void changeMode(uint16_t width, uint16_t height, uint8_t bitsPerPixel);

  void setText(const char *name, const char *text) { kdsmSetText(name, text); }
  void setNumber(const char *name, uint32_t value) { kdsmSetNumber(name, value); }
  void removeSetting(const char *name) { kdsmRemoveSetting(name); }
  void setServiceWaitLimit(uint32_t polls) { world_.setServiceWaitLimit(polls); }

  ULONG escape(ULONG code, const void *input, ULONG inputSize, void *output = nullptr, ULONG outputSize = 0) {
    return world_.escape(code, input, inputSize, output, outputSize);
  }

  // CPU writes logged since the last clearLog, in order; optionally only
  // those whose address passes `keep`.
  std::vector<RegWrite> writes() const;
  template <typename Keep> std::vector<RegWrite> writesWhere(Keep keep) const {
    std::vector<RegWrite> out;
    for (const RegWrite &w : writes())
      if (keep(w.first))
        out.push_back(w);
    return out;
  }
  std::vector<uint32_t> readAddresses() const;
  void clearLog() { board_logClear(board_); }
  bool boardWritten() const { return !writes().empty(); }

  DrvModulePrivate &module() { return *world_.record->block.modulePrivate; }

  KdsmWorld world_;
  // Shorthands into the world.
  Board *board_ = nullptr;
  DrvOglTable &table_ = world_.table;
};

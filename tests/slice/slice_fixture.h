// The booted workstation of the demo (engine, display driver, kernel module,
// board service, board, and through the runtime the client driver and the
// device module), with helpers that read what reached the board.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/temp_registry.h"
#include "workstation.h"

class Slice : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(workstation_boot(&ws, &error)) << error;
    workstation_forcePipeline(false);
  }
  void TearDown() override {
    workstation_shutdown(&ws);
    workstation_forcePipeline(false);
    registry_.reset();
  }
  // Boots on a private copy of the registry with one driver setting written.
  void bootWithDriverSetting(const char *name, const char *text) {
    registry_ = std::make_unique<lark_test::TempRegistry>();
    ASSERT_TRUE(registry_->setDriverSetting(name, text));
    Slice::SetUp();
  }
  void openWindow(int x, int y, int width, int height) {
    std::string error;
    ASSERT_TRUE(workstation_openGlWindow(&ws, x, y, width, height, &error)) << error;
  }
  std::vector<BoardAccess> boardLog() const {
    std::vector<BoardAccess> log(board_logSize(ws.board));
    log.resize(board_logCopy(ws.board, 0, log.data(), log.size()));
    return log;
  }
  std::vector<BoardVertex> emittedVertices() const {
    std::vector<BoardVertex> vertices(size_t(board_vertexCount(ws.board)));
    vertices.resize(board_vertexCopy(ws.board, 0, vertices.data(), vertices.size()));
    return vertices;
  }

  Workstation ws;
  std::unique_ptr<lark_test::TempRegistry> registry_;
};

inline uint32_t floatBits(float f) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof f);
  __builtin_memcpy(&bits, &f, sizeof bits);
  return bits;
}

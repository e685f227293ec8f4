// Fixtures of the display driver's tests: boards behind the real miniport,
// reached through engine miniport handles that record the control codes;
// the driver's code driven directly (DisplayCoreTest) or the driver image
// booted by the engine (DisplayBootTest). Register traces come from the
// board's access log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "board/board.h"
#include "drv_internal.h"
#include "engine/boot.h"
#include "hw_module.h"
#include "miniport/miniport.h"
#include "support/temp_registry.h"

using RegWrite = std::pair<uint32_t, uint32_t>;

// A board and its miniport device behind an engine miniport handle.
struct TestBoard {
  Board *board = nullptr;
  bool ownsBoard = false;
  MiniportDevice *device = nullptr;
  HANDLE handle = nullptr;
  std::vector<uint32_t> codes; // control codes sent, in order
  uint64_t logMark = 0;

  // options null: the miniport creates the board from the registry.
  void open(uint32_t number, const BoardOptions *options = nullptr);
  void close();
  // CPU register writes logged since the last mark, in order.
  std::vector<RegWrite> writes() const;
  std::vector<uint32_t> valuesWritten(uint32_t address) const;
  void mark() { logMark = board_logCount(board); }
};

// Sets a REG_SZ value of the device key of a board; null text deletes it.
void setDeviceText(uint32_t boardNumber, const char *name, const char *text);

DEVMODEW makeDevmode(ULONG width, ULONG height, ULONG bits, ULONG refresh);

class DisplayCoreTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  void enableDriver();
  DrvPdev *enablePdev(TestBoard &board, const DEVMODEW *devmode, GDIINFO *gdi = nullptr, DEVINFO *info = nullptr);
  void disablePdev(DrvPdev *device);

  std::unique_ptr<lark_test::TempRegistry> registry_;
  TestBoard board_;
  std::vector<DrvPdev *> devices_;
  ULONG baseline_[ENG_OBJ_KIND_COUNT] = {};
};

class DisplayBootTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static DrvPdev *device() { return vtDrv_pdev(eng_device()->dhpdev); }
  static DrvModulePrivate &module() { return *device()->hwBlock.board->modulePrivate; }
  // A mode change through the engine; true when the new device runs.
  static bool setMode(ULONG width, ULONG height, ULONG bits, ULONG refresh);
  template <typename F> static F driverFunction(ULONG index) { return reinterpret_cast<F>(eng_driverFunction(index)); }

  static lark_test::TempRegistry *registry_;
  static TestBoard board_;
};

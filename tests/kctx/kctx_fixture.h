// The booted kernel side with one window whose pixel format is set, and
// helpers that send OPENGL_CMD records from the user side and read what
// reached the board.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "board/board.h"
#include "drv_board.h"
#include "dsm_private_context.h"
#include "engine/boot.h"
#include "ogl_escape.h"
#include "support/temp_registry.h"
#include "win32/win32.h"

// A board service whose DMA buffers have run out.
inline int32_t noDmaBuffer(void *, uint32_t, uint32_t, DrvDmaBuffer **) { return -1; }

struct RegWrite {
  uint32_t address, value;
  BoardSource source;
  bool operator==(const RegWrite &) const = default;
};
inline void PrintTo(const RegWrite &w, std::ostream *out) {
  *out << std::hex << "0x" << w.address << " <- 0x" << w.value << (w.source == BOARD_SOURCE_DMA ? " (DMA)" : " (CPU)")
       << std::dec;
}

class KctxBoot : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Boots at a mode of the board (the default registry mode when 0).
  void boot(uint32_t width = 0, uint32_t height = 0, uint32_t bits = 0);
  // A private copy of the default registry for the rest of the test, so
  // that the module's settings can be changed (before or after the boot).
  void useOwnRegistry() {
    registry_.reset(); // the old copy lets go of the store before the new one takes it
    registry_ = std::make_unique<lark_test::TempRegistry>();
  }
  // A text setting of the kernel module (needs useOwnRegistry).
  void setSetting(const char *name, const char *text);

  // A window with a pixel format set (format index), and its DC.
  HWND openWindow(int x, int y, int width, int height, int format = 1);
  int command(const void *record, int bytes, void *out = nullptr, int outBytes = 0, HDC dc = nullptr);
  template <typename T> int command(T &record, void *out = nullptr, int outBytes = 0, HDC dc = nullptr) {
    return command(&record, int(sizeof record), out, outBytes, dc);
  }
  // Creates a context for `context` (its three records are the same block)
  // and attaches the window of dc; answers the handle (0 on failure).
  uint32_t createContext(DsmPrivateContext *context, HDC dc);
  // Sends a header-only sub-command for a handle.
  int simple(uint32_t sub, uint32_t handle, HDC dc = nullptr);
  int submit(uint32_t handle, const void *start, uint32_t bytes, HDC dc = nullptr);
  int clear(uint32_t handle, uint32_t mask, int32_t x, int32_t y, int32_t w, int32_t h);

  // Buffer i of the context's client-mapped pair (null without one), and
  // a submission of words written there.
  uint32_t *pairBuffer(uint32_t handle, int i);
  int submitPair(uint32_t handle, const std::vector<uint32_t> &words, int i = 0);
  DrvModulePrivate &module();

  std::vector<RegWrite> writes() const;      // since the last clearLog
  std::vector<uint32_t> dmaValuesAt(uint32_t address) const;
  std::vector<uint32_t> cpuValuesAt(uint32_t address) const;
  void clearLog() { board_logClear(board_); }
  uint32_t reg(uint32_t address) { return board_peek(board_, address); }

  // Declared first: it outlives the boot (destroyed after TearDown).
  std::unique_ptr<lark_test::TempRegistry> registry_;
  Board *board_ = nullptr;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  std::vector<HWND> windows_;
  std::vector<HDC> dcs_;
};

// A client's private context record, zero-filled as the client driver gives
// it.
inline std::unique_ptr<DsmPrivateContext> newPrivateContext() { return std::make_unique<DsmPrivateContext>(); }

inline uint32_t packetHeader(uint32_t count, uint32_t address) { return count << 27 | address; }

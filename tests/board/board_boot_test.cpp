// The kernel side booted the default way, from the default registry: the
// engine opens the miniport, the display driver probes, maps and programs the
// board and starts the board service by its registry name.
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "boardsvc/boardsvc.h"
#include "engine/boot.h"
#include "miniport/miniport.h"
#include "support/temp_registry.h"

namespace {

std::vector<BoardAccess> boardLog(Board *board) {
  std::vector<BoardAccess> out(board_logSize(board));
  out.resize(board_logCopy(board, 0, out.data(), out.size()));
  return out;
}

TEST(BoardBoot, DefaultBootDrivesTheBoardThroughItsMiniportAndService) {
  lark_test::TempRegistry registry;
  EngBootOptions options{nullptr, nullptr, nullptr, ENG_BOOT_NO_ROUTE | ENG_BOOT_NO_WINDOW_HOOK};
  ASSERT_TRUE(eng_boot(&options));
  MiniportDevice *device = miniport_byBoardNumber(0);
  ASSERT_NE(device, nullptr);
  Board *board = miniport_board(device);
  BoardOptions o;
  board_options(board, &o);

  // The probe read the identifier through the configuration ports.
  std::vector<BoardAccess> log = boardLog(board);
  bool probed = false;
  for (size_t i = 0; i + 1 < log.size() && !probed; i++)
    probed = log[i].kind == BOARD_ACCESS_PORT_OUT && log[i].address == 0xCF8 &&
             log[i].value == (0x80000000u | o.pciBus << 16 | o.pciDevice << 11) &&
             log[i + 1].kind == BOARD_ACCESS_PORT_IN && log[i + 1].address == 0xCFC &&
             log[i + 1].value == o.pciIdentifier;
  EXPECT_TRUE(probed);
  EXPECT_EQ(miniport_mappedRangeCount(device), 4u);
  EXPECT_EQ(vtUtils_liveServices(), 1u);
  EXPECT_NE(board_owner(board), 0u); // the desktop device's context id

  // The registry's mode, 1024 by 768 at 32 bits and 60 Hz: timing row 6.
  EXPECT_EQ(board_pllWord(board), 0x430C11u);
  EXPECT_TRUE(board_pllLocked(board));
  EXPECT_EQ(board_peek(board, 0x80005C), ((768u - 1) << 16) | (1024u / 4 - 1));
  EXPECT_EQ(board_peek(board, 0x800060), 0x00272105u);
  EXPECT_EQ(board_peek(board, 0x800064), 0x0D0D012Du);
  EXPECT_EQ(board_peek(board, 0x800068), 0x001C0502u);
  EXPECT_EQ(board_bytesPerPixel(board), 4u);
  EXPECT_EQ(board_colorMap(board, 0, 0x80), 0x808080u); // the linear ramp of the mode set

  eng_shutdown();
  // The default miniport closes with the engine, taking its board and the
  // board's service with it.
  EXPECT_EQ(miniport_byBoardNumber(0), nullptr);
  EXPECT_EQ(vtUtils_liveServices(), 0u);
}

} // namespace

// The taskbar as the monitor shows it, and as the desktop paints it with no
// window open: what a run's taskbar must match, whatever its windows drew.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "desktop.h"
#include "workstation.h"

// What the monitor shows of desktop_taskbar() now, row by row.
inline std::vector<uint32_t> shownTaskbar(const Workstation &ws) {
  const RECT bar = desktop_taskbar();
  std::vector<uint32_t> pixels;
  for (LONG y = bar.top; y < bar.bottom; ++y)
    for (LONG x = bar.left; x < bar.right; ++x) pixels.push_back(board_displayColor(ws.board, uint32_t(x), uint32_t(y)));
  return pixels;
}

// The taskbar of a desktop painted alone in that mode with `buttons`
// buttons, the first `ticked` of them with their progress bars run to the
// end. Boots a workstation of its own: call it with none booted. Empty when
// it does not boot.
inline std::vector<uint32_t> taskbarAlone(uint32_t width, uint32_t height, uint32_t bits, size_t buttons,
                                          size_t ticked) {
  Workstation ws;
  std::string error;
  if (!workstation_boot(&ws, &error, width, height, bits)) return {};
  std::vector<uint32_t> pixels;
  if (desktop_paint(buttons)) {
    for (size_t i = 0; i < ticked; ++i) desktop_tick(i, 0, 1);
    pixels = shownTaskbar(ws);
  }
  desktop_close();
  workstation_shutdown(&ws);
  return pixels;
}

// How many pixels of got differ from want (all of them when the sizes
// differ), and where the first lies on a taskbar `width` wide.
inline uint64_t taskbarDifference(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got, uint32_t width,
                                  std::string *first) {
  if (want.size() != got.size() || want.empty()) {
    *first = "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size());
    return std::max<uint64_t>(1, std::max(want.size(), got.size()));
  }
  uint64_t off = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != got[i] && off++ == 0)
      *first = std::to_string(i % width) + "," + std::to_string(i / width) + " of the taskbar shows " +
               std::to_string(got[i]) + " for " + std::to_string(want[i]);
  return off;
}

// The miniport's mode list: what the board can show.
#include "miniport_internal.h"

// Defines the table of display modes in two steps. The first macro lists the rows, the second
// turns one row into a DrvModeEntry, and the array and its count are built from them. Line and
// pitch are byte counts: the 32-bit rows are the 8-bit ones times four, so 1280 becomes 5120 and
// 2048 becomes 8192.
#define MINIPORT_MODES(X)                                                                                     \
  X(640, 480, 1280, 2048, 8, 0x0008, 60, 85, 120, 0, 1, 2)                                                    \
  X(800, 600, 1280, 2048, 8, 0x0008, 60, 85, 120, 3, 4, 5)                                                    \
  X(1024, 768, 1280, 2048, 8, 0x0008, 60, 85, 120, 6, 7, 8)                                                   \
  X(1280, 1024, 1280, 2048, 8, 0x0008, 60, 75, 85, 9, 10, 11)                                                 \
  X(1600, 1200, 1600, 2048, 8, 0x0008, 60, 75, 0, 12, 13, 0)                                                  \
  X(640, 480, 5120, 8192, 32, 0x0200, 60, 85, 120, 0, 1, 2)                                                   \
  X(800, 600, 5120, 8192, 32, 0x0200, 60, 85, 120, 3, 4, 5)                                                   \
  X(1024, 768, 5120, 8192, 32, 0x0200, 60, 85, 120, 6, 7, 8)                                                  \
  X(1280, 1024, 5120, 8192, 32, 0x0200, 60, 75, 85, 9, 10, 11)                                                \
  X(1600, 1200, 6400, 8192, 32, 0x0200, 60, 75, 0, 12, 13, 0)

// Each r pairs with the t in the same position. A zero t alone does not mean an unused place,
// since 640x480 at 60 uses 0. The trailing comma joins rows into one initialiser list.
#define MINIPORT_MODE_ROW(w, h, line, pitch, bpp, format, r0, r1, r2, t0, t1, t2)                             \
  DrvModeEntry{w, h, line, pitch, bpp, 1, format, {r0, r1, r2, 0, 0, 0}, {t0, t1, t2, 0, 0, 0}},

const DrvModeEntry kMiniportModes[] = {MINIPORT_MODES(MINIPORT_MODE_ROW)};
const uint32_t kMiniportModeCount = sizeof(kMiniportModes) / sizeof(kMiniportModes[0]);

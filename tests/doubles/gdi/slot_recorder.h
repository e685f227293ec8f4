// A recorder in place of a device's drawing primitives: every call of the
// access brackets and of slots 2-20 is recorded with a copy of its
// parameters, then either answered with a chosen value or passed on to the
// primitive that was installed.
#pragma once

#include <cstdint>
#include <vector>

#include "drv_board.h"

struct SlotCall {
  int slot;
  DrvBltParams blt;   // slots 7-15
  DrvLineParams line; // slot 20 (its points pointer is the caller's)
  std::vector<DrvLinePoint> points; // slot 20's points
  DrvRect rect;       // slots 16, 18
  uint32_t a, b;      // begin access codes; slots 16 and 18 colour and codes
};

class SlotRecorder {
public:
  // Records the slots of table (one recorder at a time).
  void install(DrvPrimitiveTable *table, bool passThrough);
  void uninstall();
  ~SlotRecorder() { uninstall(); }

  // The drawing slots called (not the brackets), in order.
  std::vector<int> drawingSlots() const;
  bool engineDrew() const; // begin access called, no drawing slot
  size_t count(int slot) const;
  void clear() { calls.clear(); }

  std::vector<SlotCall> calls;
  int32_t answer = 0; // what recorded slots answer when not passing through

  // Used by the recording functions.
  int32_t blt(int slot, DrvBltParams *params);
  int32_t line(DrvLineParams *params);
  int32_t rect(int slot, const DrvRect *rect, uint32_t colour, uint32_t codes);
  int32_t plain(int slot, uint32_t a, uint32_t b);
  DrvPrimitiveTable original{};
  DrvPrimitiveTable *table = nullptr;
  bool passThrough = false;
};

// The board's OpenGL copy whose source the caller's window owns only in
// part (partly under another window, or partly outside its own): made one
// visible run of a source row at a time, so that the board never reads a
// pixel the window does not own. Destination pixels whose source is not
// owned are not written.
#include <algorithm>

#include "kdsm_objects.h"
#include "kdsm_pixels.h"

namespace {

constexpr uint32_t kDestinationX = 0, kDestinationY = 1, kWidth = 2, kHeight = 3, kSourceX = 4;

// One run copied: screen row y, columns [x, end); the set-up words in window
// pixels, rows up.
struct RunCopier {
  KdsmRect window;
  int64_t left;              // the source's left column on the screen
  int64_t destinationX, destinationY, sourceRow;
  void copy(int32_t y, int32_t x, int32_t end) const {
    const int64_t row = int64_t(window.bottom) - 1 - y; // rows up
    const uint32_t setUp[KDSM_COPY_SET_UP_WORDS] = {
        uint32_t(destinationX + (x - left)), uint32_t(destinationY + (row - sourceRow)), uint32_t(end - x), 1u,
        uint32_t(int64_t(x) - window.left)};
    for (uint32_t k = 0; k < KDSM_COPY_SET_UP_WORDS; ++k)
      vtKdsm_writeReg(BOARD_REG_ENGINE_WORD0 + 4 * k, setUp[k]);
    vtKdsm_writeReg(BOARD_REG_COPY_SOURCE_Y, uint32_t(row));
  }
};

// The last visible run of row y in [x0, limit); false when there is none.
bool lastVisibleRun(const KdsmWindow *record, int32_t y, int32_t x0, int32_t limit, int32_t &start, int32_t &end) {
  bool found = false;
  for (int32_t x = x0, e = 0; vtKdsm_nextVisibleRun(record, y, x, limit, e); x = e) {
    start = x, end = e;
    found = true;
  }
  return found;
}

} // namespace

void vtKdsm_copyOwnedRuns(const KdsmContext *context, const KdsmOwnedCopy &copy) {
  KdsmRect window;
  if (!vtKdsm_windowRect(context, window) || !vtKdsm_acquireHardware())
    return;
  const KdsmWindow *record = vtKdsm_contextWindowRecord(context);
  const int64_t w = int32_t(copy.setUp[kWidth]), h = int32_t(copy.setUp[kHeight]);
  const RunCopier runs{window, int64_t(window.left) + int32_t(copy.setUp[kSourceX]), int32_t(copy.setUp[kDestinationX]),
                       int32_t(copy.setUp[kDestinationY]), int32_t(copy.sourceRow)};
  const int64_t bottom = int64_t(window.bottom) - runs.sourceRow;
  // The source's part inside the window (the visible region lies in it),
  // compared before it is narrowed: a source far off the window is empty.
  const int64_t inLeft = std::max<int64_t>(runs.left, window.left);
  const int64_t inRight = std::min<int64_t>(runs.left + w, window.right);
  const int64_t inTop = std::max<int64_t>(bottom - h, window.top), inBottom = std::min<int64_t>(bottom, window.bottom);
  if (w > 0 && h > 0 && inLeft < inRight && inTop < inBottom) {
    const int32_t x0 = int32_t(inLeft), x1 = int32_t(inRight), y0 = int32_t(inTop), y1 = int32_t(inBottom);
    // Screen rows and columns a pixel moves by. A run may overwrite only
    // source pixels already copied: rows are taken from the side the copy
    // moves towards, and within a row that keeps its place, runs too.
    const int64_t down = runs.sourceRow - runs.destinationY;
    const int64_t right = runs.destinationX - (runs.left - window.left);
    for (int32_t k = 0; k < y1 - y0; ++k) {
      const int32_t y = down > 0 ? y1 - 1 - k : y0 + k;
      if (down == 0 && right > 0) {
        for (int32_t limit = x1, start = 0, end = 0; lastVisibleRun(record, y, x0, limit, start, end); limit = start)
          runs.copy(y, start, end);
      } else {
        for (int32_t x = x0, end = 0; vtKdsm_nextVisibleRun(record, y, x, x1, end); x = end)
          runs.copy(y, x, end);
      }
    }
  }
  for (uint32_t k = 0; k < KDSM_COPY_SET_UP_WORDS; ++k)
    vtKdsm_writeReg(BOARD_REG_ENGINE_WORD0 + 4 * k, copy.setUp[k]);
  vtKdsm_fifoDone();
}

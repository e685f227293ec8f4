// The part of the screen a window owns, from the clip list its record holds:
// every read of the frame buffer is confined to it, so that pixels of a
// window that covers the caller's never reach the caller.
#include "kdsm_pixels.h"

const KdsmWindow *vtKdsm_contextWindowRecord(const KdsmContext *context) {
  return context && context->window ? vtKdsm_windowOf(context->window) : nullptr;
}

bool vtKdsm_nextHiddenRun(const KdsmWindow *record, int32_t y, int32_t &x, int32_t x1, int32_t &end) {
  // Step over the visible rectangles that hold x until x is hidden.
  for (bool covered = true; covered && x < x1;) {
    covered = false;
    for (const KdsmClipChunk *chunk = record ? record->clipList : nullptr; chunk && !covered; chunk = chunk->next)
      for (uint32_t i = 0; i < chunk->count && i < KDSM_CLIP_CHUNK_RECTS; ++i) {
        const KdsmRect &r = chunk->rects[i];
        if (y >= r.top && y < r.bottom && x >= r.left && x < r.right) {
          x = r.right;
          covered = true;
          break;
        }
      }
  }
  if (x >= x1)
    return false;
  // The run ends where the next visible rectangle of the row starts.
  end = x1;
  for (const KdsmClipChunk *chunk = record ? record->clipList : nullptr; chunk; chunk = chunk->next)
    for (uint32_t i = 0; i < chunk->count && i < KDSM_CLIP_CHUNK_RECTS; ++i) {
      const KdsmRect &r = chunk->rects[i];
      if (y >= r.top && y < r.bottom && r.left > x && r.left < end)
        end = r.left;
    }
  return true;
}

bool vtKdsm_nextVisibleRun(const KdsmWindow *record, int32_t y, int32_t &x, int32_t x1, int32_t &end) {
  while (x < x1) {
    int32_t hidden = x, hiddenEnd = x1;
    if (!vtKdsm_nextHiddenRun(record, y, hidden, x1, hiddenEnd)) {
      end = x1;
      return true;
    }
    if (hidden > x) {
      end = hidden;
      return true;
    }
    x = hiddenEnd;
  }
  return false;
}

namespace {

// Zeroes pixels [first, end) of a row of words, pixelsPerWord a word, the
// first pixel of each word in its most significant part.
void clearPixels(uint32_t *words, uint32_t pixelsPerWord, uint32_t first, uint32_t end) {
  const uint32_t bits = 32 / pixelsPerWord;
  const uint32_t pixelMask = bits == 32 ? ~0u : (1u << bits) - 1;
  for (uint32_t i = first; i < end;) {
    if (i % pixelsPerWord == 0 && end - i >= pixelsPerWord) {
      words[i / pixelsPerWord] = 0;
      i += pixelsPerWord;
    } else {
      words[i / pixelsPerWord] &= ~(pixelMask << bits * (pixelsPerWord - 1 - i % pixelsPerWord));
      ++i;
    }
  }
}

} // namespace

void vtKdsm_hideCoveredPixels(const KdsmWindow *record, int32_t x, int32_t y, uint32_t count, uint32_t *words,
                              uint32_t pixelsPerWord) {
  if (pixelsPerWord != 2 && pixelsPerWord != 4)
    pixelsPerWord = 1;
  const int32_t x1 = int32_t(int64_t(x) + count);
  int32_t at = x, end = 0;
  while (vtKdsm_nextHiddenRun(record, y, at, x1, end)) {
    clearPixels(words, pixelsPerWord, uint32_t(at - x), uint32_t(end - x));
    at = end;
  }
}

bool vtKdsm_rectFullyVisible(const KdsmWindow *record, const KdsmRect &rect) {
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    int32_t x = rect.left, end = 0;
    if (vtKdsm_nextHiddenRun(record, y, x, rect.right, end))
      return false;
  }
  return true;
}

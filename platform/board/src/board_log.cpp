// The access log: every access in board order, with the owner of the moment.
#include <algorithm>

#include "board_internal.h"

// The caller must hold b->lock. The sequence advances even when the log is full: with a limit of
// 2, three accesses from a cleared log leave entries 0 and 1 and a sequence of 3.
void boardLogAppend(Board *b, BoardAccessKind kind, uint32_t address, uint32_t value, uint8_t size,
                    BoardSource source) {
  uint64_t sequence = b->sequence++;
  if (b->log.size() >= b->logLimit) return;
  b->log.push_back(BoardAccess{sequence, address, value, b->owner, kind, source, size, 0});
}

uint64_t board_logCount(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->sequence;
}

size_t board_logSize(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->log.size();
}

size_t board_logCopy(Board *board, size_t first, BoardAccess *out, size_t max) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // Also keeps the unsigned subtraction below from wrapping.
  if (first >= board->log.size()) return 0;
  size_t n = std::min(max, board->log.size() - first);
  std::copy_n(board->log.begin() + ptrdiff_t(first), n, out);
  return n;
}

// Copies and erases under one lock, so no append falls between. The sequence stays, and the freed
// room lets logging resume after a full log.
size_t board_logTake(Board *board, BoardAccess *out, size_t max) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  const size_t n = std::min(max, board->log.size());
  std::copy_n(board->log.begin(), n, out);
  board->log.erase(board->log.begin(), board->log.begin() + ptrdiff_t(n));
  return n;
}

// Numbering restarts at 0, so entries copied out earlier can share sequence numbers with later
// ones.
void board_logClear(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->log.clear();
  board->sequence = 0;
  board->streams.clear();
}

void board_setLogLimit(Board *board, size_t limit) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->logLimit = limit;
  // Shrinking drops the newest entries and keeps the oldest, as a full log does.
  if (board->log.size() > limit) board->log.resize(limit);
}

void board_setLogReads(Board *board, bool logReads) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->logReads = logReads;
}

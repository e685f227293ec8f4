/*
 * Credits a board's register writes and vertices to the processes behind them, batch by batch.
 * Spans queue in one deque that two walks cross independently, one by log position and one by
 * vertex index, and a span leaves the front once both have passed it. Spans must be added in order
 * and before the entries they cover, or those entries count under process 0. Totals build up
 * across calls, and finishing copies them and adds the board's own counters.
 */
#include "board_tally.h"

#include "packet_trace.h"
#include "register_table.h"

void BoardTallier::addSpans(std::vector<EscapeSpan> spans) {
  for (EscapeSpan &span : spans) spans_.push_back(span);
}

// The process whose escape or swap a position lies in, 0 when none;
// positions of each kind come in increasing order.
uint32_t BoardTallier::processAt(uint64_t position, bool vertex) {
  // Ranges are half-open. With log spans 10 to 20 for pid 7 and 30 to 40 for pid 8, position 20
  // steps to the second span and gives 0, and position 35 gives 8. The index never steps back,
  // hence the need for increasing positions.
  size_t &next = vertex ? vertexNext_ : logNext_;
  const auto first = [vertex](const EscapeSpan &s) { return vertex ? s.vertexFirst : s.logFirst; };
  const auto end = [vertex](const EscapeSpan &s) { return vertex ? s.vertexEnd : s.logEnd; };
  while (next < spans_.size() && end(spans_[next]) <= position) ++next;
  return next < spans_.size() && first(spans_[next]) <= position ? spans_[next].pid : 0;
}

// Spans both walks have passed are no longer needed.
void BoardTallier::dropPassedSpans() {
  while (logNext_ > 0 && vertexNext_ > 0) {
    // Both indices count from the front of the deque, so each pop lowers them together to keep
    // them at the same spans.
    spans_.pop_front();
    --logNext_;
    --vertexNext_;
  }
}

void BoardTallier::addLog(const BoardAccess *entries, size_t count) {
  BoardTally &t = tally_;
  for (size_t i = 0; i < count; ++i) {
    const BoardAccess &a = entries[i];
    if (a.kind == BOARD_ACCESS_OWNER) {
      // The first owner seen is a starting point, not a switch.
      if (ownerKnown_ && a.value != owner_) {
        t.ownerSwitches++;
        t.switchesTo[a.value]++;
      }
      owner_ = a.value;
      ownerKnown_ = true;
      // Outside any span the id keeps the process it was last tied to.
      if (const uint32_t pid = processAt(a.sequence, false)) processOfId_[a.value] = pid;
    } else if (a.kind == BOARD_ACCESS_WRITE) {
      if (!ownerKnown_) {
        owner_ = a.owner;
        ownerKnown_ = true;
      }
      const bool dma = a.source == BOARD_SOURCE_DMA;
      if (a.address - BOARD_PIXEL_PORT < BOARD_PIXEL_PORT_SIZE) (dma ? t.dmaPixelPortWrites : t.cpuPixelPortWrites)++;
      else (dma ? t.dmaWrites : t.cpuWrites)[trace_registerGroup(a.address)]++;
      t.writesByOwner[a.owner]++;
      const auto holder = processOfId_.find(a.owner);
      t.writesByProcessOwner[{holder == processOfId_.end() ? 0 : holder->second, a.owner}]++;
    }
  }
  logRead_ += count;
}

void BoardTallier::addVertices(const BoardVertex *vertices, size_t count, uint64_t firstIndex) {
  for (size_t i = 0; i < count; ++i) {
    tally_.verticesByOwner[vertices[i].owner]++;
    tally_.verticesByProcessOwner[{processAt(firstIndex + i, true), vertices[i].owner}]++;
    if (firstVertices_.size() < kTraceVertices) firstVertices_.push_back(vertices[i]);
  }
}

void BoardTallier::drain(Board *board, size_t skipStreams) {
  took_ = true;
  std::vector<BoardAccess> entries(size_t(1) << 14);
  while (const size_t n = board_logTake(board, entries.data(), entries.size())) addLog(entries.data(), n);
  std::vector<BoardVertex> vertices(size_t(1) << 12);
  uint64_t first = 0;
  while (const size_t n = board_vertexTake(board, vertices.data(), vertices.size(), &first))
    addVertices(vertices.data(), n, first);
  BoardStreamRecord records[256];
  while (const size_t n = board_streamTake(board, records, std::size(records)))
    for (size_t i = 0; i < n; ++i, ++streamsSeen_)
      if (streamsSeen_ >= skipStreams) {
        // streamsSeen_ runs on across drains: with skipStreams 3, two batches of two records count
        // only the fourth.
        tally_.dmaStreams++;
        tally_.dmaPackets += records[i].packets;
      }
  dropPassedSpans();
}

BoardTally BoardTallier::finish(Board *board) const {
  BoardTally t = tally_;
  // Entries still held are not dropped ones; a tally of copies read them all.
  t.logDropped = board_logCount(board) - logRead_ - (took_ ? board_logSize(board) : 0);
  t.verticesEmitted = board_vertexCount(board);
  t.fragmentsDrawn = board_fragmentCount(board);
  return t;
}

// The board's work tallied as it is read: register writes by group and
// source, owner switches, emitted vertices, each by hardware context id and
// by the simulated process whose escape or swap did it. A long run reads
// and drops the board's log as it goes, so it holds only what came since.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "board/board.h"
#include "board_registers.h"
#include "workstation.h"

struct BoardTally {
  uint64_t cpuWrites[REG_GROUP_COUNT] = {}; // register writes by group, the pixel port's apart
  uint64_t dmaWrites[REG_GROUP_COUNT] = {};
  uint64_t cpuPixelPortWrites = 0, dmaPixelPortWrites = 0; // pixels written through the pixel port
  uint64_t ownerSwitches = 0;
  uint64_t dmaStreams = 0, dmaPackets = 0;
  uint64_t verticesEmitted = 0;
  uint64_t fragmentsDrawn = 0; // fragments the board's pixel engine wrote
  uint64_t logDropped = 0; // accesses past the log's cap, counted only
  std::map<uint32_t, uint64_t> writesByOwner;   // register writes by hardware context id
  std::map<uint32_t, uint64_t> switchesTo;      // owner switches by the id taking the board
  std::map<uint32_t, uint64_t> verticesByOwner; // emitted vertices by hardware context id
  // Register writes and emitted vertices by simulated process and hardware
  // context id: a write under an id is the process's the board was last
  // switched to that id for (inside one of its escapes or swaps), a vertex
  // the process's whose stream emitted it. So a reused id never carries one
  // process's work to another.
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> writesByProcessOwner;
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> verticesByProcessOwner;
};

// The first vertices a trace lists.
inline constexpr size_t kTraceVertices = size_t(1) << 16;

class BoardTallier {
public:
  // The escapes' and swaps' spans recorded since the last call, in order.
  void addSpans(std::vector<EscapeSpan> spans);
  // Log entries and traced vertices in board order (firstIndex: the first
  // vertex's index among those emitted).
  void addLog(const BoardAccess *entries, size_t count);
  void addVertices(const BoardVertex *vertices, size_t count, uint64_t firstIndex);
  // Reads and drops everything the board holds now: log entries, traced
  // vertices, stream records (the first skipStreams of all are not counted).
  void drain(Board *board, size_t skipStreams = 0);
  // The tally with the board's counters (vertices, fragments, accesses past
  // the log's cap) as they stand.
  BoardTally finish(Board *board) const;
  // The first kTraceVertices vertices read.
  const std::vector<BoardVertex> &firstVertices() const { return firstVertices_; }

private:
  uint32_t processAt(uint64_t position, bool vertex);
  void dropPassedSpans();

  BoardTally tally_;
  std::deque<EscapeSpan> spans_;
  size_t logNext_ = 0, vertexNext_ = 0; // the span each walk stands at
  std::map<uint32_t, uint32_t> processOfId_;
  uint32_t owner_ = 0;
  bool ownerKnown_ = false, took_ = false;
  uint64_t logRead_ = 0, streamsSeen_ = 0;
  std::vector<BoardVertex> firstVertices_;
};

// The packet trace written as the submissions are made: one heading per
// submission and one line per packet, then the vertices the geometry
// processor emitted. Nothing of a submission is kept once it is written, so
// a run of many frames holds no more than a run of few.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "workstation.h"

class DemoTraceFile {
public:
  ~DemoTraceFile();
  // Opens (truncates) path and writes the heading; false with errno set.
  bool open(const std::string &path);
  // Writes a submission's lines and counts it.
  void add(const SubmittedStream &stream);
  // Writes the vertices (the count emitted, then the first of them) and
  // closes the file; false when any write failed (errno set).
  bool finish(uint64_t verticesEmitted, const std::vector<BoardVertex> &vertices);
  // The bytes written so far (0 when the file is not open).
  uint64_t written();

  uint64_t submissions = 0, packets = 0, bytes = 0;
  std::map<uint32_t, uint64_t> packetsByProcess;

private:
  FILE *file_ = nullptr;
  int error_ = 0; // the first failed write's errno
};

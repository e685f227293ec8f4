// A raster table that records what the board's geometry processor hands
// over (begins, points, segments, polygons) instead of drawing it. Installed
// on one board for the life of the object; the table's functions run under
// the board's lock, on whichever thread made the board work.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "board/raster.h"

struct RasterCall {
  enum Kind { BEGIN, POINT, LINE, POLYGON } kind;
  uint32_t mode; // BEGIN: the primitive mode
  std::vector<BoardRasterVertex> v;
};

class RecordingRaster {
public:
  explicit RecordingRaster(Board *board) : board_(board) {
    {
      std::lock_guard<std::mutex> guard(registryLock());
      registry().push_back(this);
    }
    board_setRasterOps(board_, &kOps);
  }
  ~RecordingRaster() {
    board_setRasterOps(board_, nullptr);
    std::lock_guard<std::mutex> guard(registryLock());
    auto &r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
  RecordingRaster(const RecordingRaster &) = delete;
  RecordingRaster &operator=(const RecordingRaster &) = delete;

  std::vector<RasterCall> calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  // The points, segments and polygons, without the begins.
  std::vector<RasterCall> primitives() const {
    std::vector<RasterCall> out;
    for (const RasterCall &c : calls())
      if (c.kind != RasterCall::BEGIN) out.push_back(c);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
  }

private:
  static std::vector<RecordingRaster *> &registry() {
    static std::vector<RecordingRaster *> r;
    return r;
  }
  static std::mutex &registryLock() {
    static std::mutex m;
    return m;
  }
  static void record(Board *b, RasterCall call) {
    std::lock_guard<std::mutex> guard(registryLock());
    for (RecordingRaster *r : registry())
      if (r->board_ == b) {
        std::lock_guard<std::mutex> inner(r->lock_);
        r->calls_.push_back(std::move(call));
        return;
      }
  }
  static void begin(Board *b, uint32_t mode) { record(b, {RasterCall::BEGIN, mode, {}}); }
  static void point(Board *b, const BoardRasterVertex *v) { record(b, {RasterCall::POINT, 0, {*v}}); }
  static void line(Board *b, const BoardRasterVertex *a, const BoardRasterVertex *c) {
    record(b, {RasterCall::LINE, 0, {*a, *c}});
  }
  static void polygon(Board *b, const BoardRasterVertex *v, size_t n) {
    record(b, {RasterCall::POLYGON, 0, std::vector<BoardRasterVertex>(v, v + n)});
  }
  static constexpr BoardRasterOps kOps = {begin, point, line, polygon};

  Board *board_;
  mutable std::mutex lock_;
  std::vector<RasterCall> calls_;
};

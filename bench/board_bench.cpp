// The board model's drawing speed: a window's clear plus its swap copy
// against a plain memset plus memcpy of the same bytes, and the fill rate of
// the board's own rasterizer on a 1024 x 768 frame of a few thousand
// triangles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/raster.h"
#include "board_internal.h"

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;

// A board at 32 bits per pixel with a window's clip loaded: the screen's
// clip rectangle and one visible rectangle, as the kernel module loads them.
Board *windowBoard() {
  static Board *board = [] {
    Board *b = board_create(nullptr);
    board_setLogLimit(b, 0);
    board_write(b, 0xA43E40, 5, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_DRAW_DEPTH, 0x50, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_CLIP_MIN, 0, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_CLIP_MAX, kWidth << 16 | kHeight, BOARD_SOURCE_CPU);
    board_write(b, 0xE00900, 0, BOARD_SOURCE_CPU);
    board_write(b, 0xE00904, kWidth << 16 | kHeight, BOARD_SOURCE_CPU);
    board_write(b, 0xE0086C, 1, BOARD_SOURCE_CPU);
    return b;
  }();
  return board;
}

// The kernel module's colour clear of the back buffer, then the swap copy
// of the back buffer onto the front.
void clearAndSwap(Board *b, uint32_t colour) {
  board_write(b, BOARD_REG_HOST_ORIGIN, 0, BOARD_SOURCE_DMA);
  board_write(b, BOARD_REG_DRAW_MODE, 0x5008880, BOARD_SOURCE_DMA);
  board_write(b, BOARD_REG_FOREGROUND, colour, BOARD_SOURCE_DMA);
  board_write(b, BOARD_REG_ORIGIN, 0, BOARD_SOURCE_DMA);
  board_write(b, BOARD_REG_FILL_SIZE, kWidth << 16 | kHeight, BOARD_SOURCE_DMA);
  board_write(b, BOARD_REG_SRC_MODE, 0x8000, BOARD_SOURCE_CPU);
  board_write(b, BOARD_REG_DST_MODE, 0x4000, BOARD_SOURCE_CPU);
  board_write(b, BOARD_REG_COPY_SOURCE, 0, BOARD_SOURCE_CPU);
  board_write(b, BOARD_REG_ORIGIN, 0, BOARD_SOURCE_CPU);
  board_write(b, BOARD_REG_COPY_SIZE, kWidth << 16 | kHeight, BOARD_SOURCE_CPU);
}

// The same bytes by memset and memcpy, in rows of the board's pitch.
struct PlainBuffers {
  std::vector<uint32_t> back = std::vector<uint32_t>(size_t(2048) * kHeight),
                        front = std::vector<uint32_t>(size_t(2048) * kHeight);
  void run(uint32_t colour) {
    for (uint32_t y = 0; y < kHeight; y++) std::memset(&back[size_t(y) * 2048], int(colour & 0xFF), kWidth * 4);
    for (uint32_t y = 0; y < kHeight; y++) std::memcpy(&front[size_t(y) * 2048], &back[size_t(y) * 2048], kWidth * 4);
  }
};

void BM_ClearAndSwapCopy(benchmark::State &state) {
  Board *b = windowBoard();
  uint32_t colour = 0;
  for (auto _ : state) clearAndSwap(b, colour++);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4 * 2);
}
BENCHMARK(BM_ClearAndSwapCopy)->Unit(benchmark::kMillisecond);

void BM_MemsetAndMemcpy(benchmark::State &state) {
  PlainBuffers plain;
  uint32_t colour = 0;
  for (auto _ : state) {
    plain.run(colour++);
    benchmark::DoNotOptimize(plain.front.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4 * 2);
}
BENCHMARK(BM_MemsetAndMemcpy)->Unit(benchmark::kMillisecond);

// Both in turn, reporting the board's time over the plain one.
void BM_ClearAndSwapRatio(benchmark::State &state) {
  Board *b = windowBoard();
  PlainBuffers plain;
  double boardSeconds = 0, plainSeconds = 0;
  uint32_t colour = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    clearAndSwap(b, colour);
    auto t1 = std::chrono::steady_clock::now();
    plain.run(colour++);
    benchmark::DoNotOptimize(plain.front.data());
    auto t2 = std::chrono::steady_clock::now();
    boardSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plainSeconds > 0 ? boardSeconds / plainSeconds : 0;
}
BENCHMARK(BM_ClearAndSwapRatio)->Unit(benchmark::kMillisecond);

// A 1024 x 768 frame of N triangles with interpolated colours, depth test
// and writes, drawn through the board's own raster table.
void BM_FillRate(benchmark::State &state) {
  Board *b = windowBoard();
  board_write(b, BOARD_REG_DST_MODE, 0x8000 | 7 << 16, BOARD_SOURCE_CPU);
  board_write(b, BOARD_REG_WRITE_MASK, 0xFFFFFFFF, BOARD_SOURCE_CPU);
  board_write(b, 0xE00404, 0x200, BOARD_SOURCE_CPU);          // depth test
  board_write(b, 0xD21120, 1u << 28 | 0x100000, BOARD_SOURCE_CPU); // less, writes on
  const int count = int(state.range(0));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), unit(0, 1), size(-60, 60);
  std::vector<BoardRasterVertex> vertices;
  for (int i = 0; i < count; i++) {
    const float cx = x(random), cy = y(random);
    for (int k = 0; k < 3; k++) {
      BoardRasterVertex v{};
      v.x = cx + size(random);
      v.y = -(cy + size(random));
      v.z = unit(random);
      v.oneOverW = 1;
      for (int c = 0; c < 4; c++) v.colour[0][c] = v.colour[1][c] = unit(random);
      v.fog = 1;
      v.edge = true;
      vertices.push_back(v);
    }
  }
  const uint64_t before = board_fragmentCount(b);
  for (auto _ : state) {
    // The depth clear of the frame (plane code 4), then the triangles.
    board_write(b, BOARD_REG_DRAW_MODE, 0x5140880, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_FOREGROUND, 0xFFFFFF00, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_HOST_ORIGIN, 0, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_ORIGIN, 0, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_FILL_SIZE, kWidth << 16 | kHeight, BOARD_SOURCE_CPU);
    board_write(b, BOARD_REG_HOST_ORIGIN, (kHeight - 1) << 16, BOARD_SOURCE_CPU);
    std::lock_guard<std::recursive_mutex> guard(b->lock);
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) boardOwnRasterOps.polygon(b, &vertices[i], 3);
  }
  const double fragments = double(board_fragmentCount(b) - before);
  state.counters["fragments/frame"] = fragments / double(state.iterations());
  state.counters["fragments/s"] = benchmark::Counter(fragments, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillRate)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The kernel module's check of a submitted command stream, in nanoseconds a
// word: the packets the device module sends for colour + normal + vertex
// (three 3-word packets a vertex) and a long run of one-word packets.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "board_registers.h"
#include "kdsm_objects.h"

namespace {

constexpr uint32_t header(uint32_t count, uint32_t address) { return count << 27 | address; }

std::vector<uint32_t> vertexStream(size_t vertices) {
  std::vector<uint32_t> words;
  for (size_t v = 0; v < vertices; ++v)
    for (uint32_t address : {0xCA2080u, 0xCA2100u, 0xCA2200u}) {
      words.push_back(header(3, address));
      words.insert(words.end(), {0x3F800000u, 0x3F000000u, 0u});
    }
  return words;
}

// Checks the stream over and over and reports the time a word. Nothing is
// refused, so the words stay as they are between rounds.
void checkRepeatedly(benchmark::State &state, std::vector<uint32_t> words) {
  for (auto _ : state) {
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr);
    benchmark::DoNotOptimize(check);
  }
  state.counters["ns/word"] =
      benchmark::Counter(double(words.size()) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StreamCheckVertices(benchmark::State &state) { checkRepeatedly(state, vertexStream(4096)); }
BENCHMARK(BM_StreamCheckVertices);

void BM_StreamCheckSingleWords(benchmark::State &state) {
  std::vector<uint32_t> words;
  for (int i = 0; i < 8192; ++i) words.insert(words.end(), {header(1, 0xA00404u), uint32_t(i)});
  checkRepeatedly(state, std::move(words));
}
BENCHMARK(BM_StreamCheckSingleWords);

} // namespace

BENCHMARK_MAIN();

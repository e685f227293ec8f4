// The kernel module's check of a submitted command stream, in nanoseconds a
// word, on the shapes of stream the device module sends: glVertex3f (one
// 4-word packet a vertex), colour + normal + vertex (three 4-word packets a
// vertex), the software pipeline's device-coordinate vertices (a 5-word
// colour and a 4-word position), packed list vertices (31-word data packets
// to one address), the colour + normal + vertex run cut into command-buffer
// pages, a long run of 2-word packets, and a mixed stream of short
// primitives among state packets, where no run lasts.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "board_registers.h"
#include "kdsm_objects.h"

namespace {

constexpr uint32_t header(uint32_t count, uint32_t address) { return count << 27 | address; }

void appendPacket(std::vector<uint32_t> &words, uint32_t count, uint32_t address) {
  words.push_back(header(count, address));
  for (uint32_t k = 0; k < count; ++k) words.push_back(0x3F800000u + k);
}

// `vertices` vertices, each the packets of (count, address) pairs.
std::vector<uint32_t> vertexStream(size_t vertices, std::initializer_list<std::pair<uint32_t, uint32_t>> packets) {
  std::vector<uint32_t> words;
  for (size_t v = 0; v < vertices; ++v)
    for (const auto &[count, address] : packets) appendPacket(words, count, address);
  return words;
}

// Checks the stream over and over and reports the time a word. Nothing is
// refused, so the words stay as they are between rounds.
void checkRepeatedly(benchmark::State &state, std::vector<uint32_t> words) {
  for (auto _ : state) {
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr, 0);
    benchmark::DoNotOptimize(check);
  }
  state.counters["ns/word"] =
      benchmark::Counter(double(words.size()) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Colour, normal and vertex: 12 words a vertex.
void BM_StreamCheckVertices(benchmark::State &state) {
  checkRepeatedly(state, vertexStream(4096, {{3, BOARD_REG_COLOUR3}, {3, BOARD_REG_NORMAL}, {3, BOARD_REG_VERTEX3}}));
}
BENCHMARK(BM_StreamCheckVertices);

void BM_StreamCheckVertex3f(benchmark::State &state) {
  checkRepeatedly(state, vertexStream(12288, {{3, BOARD_REG_VERTEX3}}));
}
BENCHMARK(BM_StreamCheckVertex3f);

void BM_StreamCheckDeviceCoordinates(benchmark::State &state) {
  checkRepeatedly(state, vertexStream(5461, {{4, BOARD_REG_COLOUR4}, {3, BOARD_REG_VERTEX3}}));
}
BENCHMARK(BM_StreamCheckDeviceCoordinates);

void BM_StreamCheckListPackets(benchmark::State &state) {
  checkRepeatedly(state, vertexStream(1585, {{30, BOARD_REG_FORMAT_DATA}}));
}
BENCHMARK(BM_StreamCheckListPackets);

// Colour, normal and vertex as the device module lays them out in its
// command buffer: 4 KB pages of 80 vertices, each page's end padded with
// empty packets, a primitive ending and the next starting every 255
// vertices.
void BM_StreamCheckPagedVertices(benchmark::State &state) {
  std::vector<uint32_t> words;
  for (uint32_t vertex = 0; words.size() < 16352;) {
    const size_t page = words.size();
    for (uint32_t v = 0; v < 80; ++v, ++vertex) {
      if (vertex % 255 == 0) {
        appendPacket(words, 1, BOARD_REG_END);
        appendPacket(words, 1, BOARD_REG_PRIMITIVE_START);
        appendPacket(words, 1, BOARD_REG_RASTER_CONTROL);
        appendPacket(words, 1, BOARD_REG_BEGIN);
      }
      for (uint32_t address : {BOARD_REG_COLOUR3, BOARD_REG_NORMAL, BOARD_REG_VERTEX3}) appendPacket(words, 3, address);
    }
    words.resize(page + 1024, 0);
  }
  checkRepeatedly(state, std::move(words));
}
BENCHMARK(BM_StreamCheckPagedVertices);

void BM_StreamCheckSingleWords(benchmark::State &state) {
  std::vector<uint32_t> words;
  for (int i = 0; i < 8192; ++i) words.insert(words.end(), {header(1, BOARD_REG_PIXEL_ENABLE), uint32_t(i)});
  checkRepeatedly(state, std::move(words));
}
BENCHMARK(BM_StreamCheckSingleWords);

// Primitives of one to four vertices (each vertex a random choice of the
// shapes above), every one between a start, raster-control, class and end
// packet and a few state packets of every length.
void BM_StreamCheckMixed(benchmark::State &state) {
  std::mt19937 random(28);
  std::vector<uint32_t> words;
  const uint32_t stateRegisters[] = {BOARD_REG_PIXEL_ENABLE, BOARD_REG_RASTER_CONTROL, BOARD_REG_FORMAT_DATA,
                                      BOARD_REG_NORMAL};
  while (words.size() < 49152) {
    appendPacket(words, 1, BOARD_REG_PRIMITIVE_START);
    appendPacket(words, 1, BOARD_REG_RASTER_CONTROL);
    appendPacket(words, 1, BOARD_REG_BEGIN);
    for (uint32_t v = 0, n = 1 + random() % 4; v < n; ++v) {
      switch (random() % 3) {
      case 0: appendPacket(words, 3, BOARD_REG_VERTEX3); break;
      case 1:
        appendPacket(words, 4, BOARD_REG_COLOUR4);
        appendPacket(words, 3, BOARD_REG_VERTEX3);
        break;
      default: appendPacket(words, 1 + random() % 30, BOARD_REG_FORMAT_DATA); break;
      }
    }
    appendPacket(words, 1, BOARD_REG_END);
    for (uint32_t s = 0, n = random() % 4; s < n; ++s) appendPacket(words, 1 + random() % 3, stateRegisters[random() % 4]);
  }
  checkRepeatedly(state, std::move(words));
}
BENCHMARK(BM_StreamCheckMixed);

} // namespace

BENCHMARK_MAIN();

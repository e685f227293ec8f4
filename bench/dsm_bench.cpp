// Device-direct vertices: the exported per-vertex entries against a plain
// loop storing the same words into the same command buffer, and packed
// display-list replay against memcpy of the same bytes. The kernel route
// answers every escape at once, so a full buffer's submission costs nothing.
#include "dsm_emitters.h"
#include "dsm_immediate_table.h"
#include "dsm_private_context.h"
#include "dsm_vertex_formats.h"
#include "glob_process.h"
#include "win32/win32.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBufferBytes = 65536;
constexpr int kVertices = 4096; // per timed run

int acceptEscape(HDC, int, int, const void *, int, void *) { return 1; }

// A device context with a 64 KB command-buffer pair and nothing behind its
// kernel channel but an escape that succeeds.
struct Bench {
  Bench() {
    Win32KernelRoute route{};
    route.escape = acceptEscape;
    win32_setKernelRoute(&route);
    window = win32_createWindow("bench", 0, 0, 64, 64, FALSE);
    c = static_cast<DsmPrivateContext *>(std::aligned_alloc(32, (sizeof(DsmPrivateContext) + 31) & ~size_t(31)));
    std::memset(static_cast<void *>(c), 0, sizeof *c);
    for (uint32_t *&buffer : c->cmdBuffers) {
      buffer = static_cast<uint32_t *>(std::aligned_alloc(4096, kBufferBytes));
      std::memset(buffer, 0, kBufferBytes);
    }
    c->cmdStart = c->cmdWritePtr = c->cmdBuffers[0];
    c->cmdBufferSize = kBufferBytes;
    c->kernelContext = 1;
    c->hdc = GetDC(window);
    c->colourMode = DSM_COLOUR_RGBA;
    c->formatSelectData = DSM_FORMAT_SELECT_DATA;
    for (uint32_t mode = 0; mode < DSM_BEGIN_MODES; ++mode) {
      c->beginWords[2 * mode] = 0x08CB0020;
      c->beginWords[2 * mode + 1] = mode;
    }
    vtOgl_singleThreaded = 1;
    vtDsm_privateContext = c;
    vtCorvanDSM_resetVertexFormatCache(c);
  }
  ~Bench() {
    vtDsm_privateContext = nullptr;
    ReleaseDC(window, c->hdc);
    DestroyWindow(window);
    win32_setKernelRoute(nullptr);
    for (uint32_t *buffer : c->cmdBuffers) std::free(buffer);
    std::free(c);
  }
  HWND window = nullptr;
  DsmPrivateContext *c = nullptr;
};

// The plain loop: the same packets stored into the same buffer pair, turning
// to the start when the next vertex would not fit.
template <size_t N> void plainStores(DsmPrivateContext *c, const uint32_t (&words)[N], int vertices) {
  uint32_t *p = c->cmdWritePtr;
  uint32_t *const end = c->cmdStart + kBufferBytes / 4;
  for (int i = 0; i < vertices; ++i) {
    if (p + N > end) p = c->cmdStart;
    for (size_t k = 0; k < N; ++k) p[k] = words[k];
    p[N - 1] = std::bit_cast<uint32_t>(float(i));
    p += N;
  }
  c->cmdWritePtr = p;
  benchmark::ClobberMemory();
}

// The calling thread's CPU time, so that a loaded machine's preemptions do
// not count against either side of a comparison.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }
};
double seconds(double from) { return Clock::now() - from; }

// Times the entries run against the plain run per iteration; reports the
// entries' cost per vertex and the ratio of the two.
template <typename Entries, typename Plain> void compare(benchmark::State &state, Entries entries, Plain plain) {
  Bench bench;
  double entrySeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    entries();
    const double elapsed = seconds(start);
    state.SetIterationTime(elapsed);
    entrySeconds += elapsed;
    bench.c->cmdWritePtr = bench.c->cmdStart;
    const Clock::time_point plainStart = Clock::now();
    plain(bench.c);
    plainSeconds += seconds(plainStart);
    bench.c->cmdWritePtr = bench.c->cmdStart;
  }
  const double vertices = double(state.iterations()) * kVertices;
  state.counters["ns_per_vertex"] = entrySeconds * 1e9 / vertices;
  state.counters["plain_ns_per_vertex"] = plainSeconds * 1e9 / vertices;
  state.counters["ratio_to_plain"] = entrySeconds / plainSeconds;
}

void BM_Vertex3f(benchmark::State &state) {
  const uint32_t words[] = {0x18CA2200, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f), 0};
  compare(
      state,
      [] {
        for (int i = 0; i < kVertices; ++i) vtCorvanDSM_glVertex3f(1.0f, 2.0f, float(i));
      },
      [&](DsmPrivateContext *c) { plainStores(c, words, kVertices); });
}
BENCHMARK(BM_Vertex3f)->UseManualTime();

void BM_ColourNormalVertex(benchmark::State &state) {
  const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  const uint32_t words[] = {0x18CA2100, f(1), f(0.5f), f(0.25f), 0x18CA2080, f(0), f(0), f(1),
                            0x18CA2200, f(1), f(2), 0};
  compare(
      state,
      [] {
        for (int i = 0; i < kVertices; ++i) {
          vtCorvanDSM_glColor3f(1.0f, 0.5f, 0.25f);
          vtCorvanDSM_glNormal3f(0, 0, 1);
          vtCorvanDSM_glVertex3f(1.0f, 2.0f, float(i));
        }
      },
      [&](DsmPrivateContext *c) { plainStores(c, words, kVertices); });
}
BENCHMARK(BM_ColourNormalVertex)->UseManualTime();

// The pipeline's lit triangles in device coordinates: runs of 256 vertices
// with a colour each (vertex-content word: colour per vertex) through the
// RGBA fill emitter, against the plain loop storing the same nine words a
// vertex (colour packet, position packet).
void BM_DeviceCoordinateRuns(benchmark::State &state) {
  constexpr uint32_t kRun = 256;
  std::vector<PcmVertex> vertices(kRun);
  std::vector<PcmVertexPtrBlock> entries(kRun);
  for (uint32_t i = 0; i < kRun; ++i) {
    PcmVertex &v = vertices[i];
    v.nDCoord[0] = float(i % 17) * 0.11f - 0.9f;
    v.nDCoord[1] = float(i % 13) * 0.13f - 0.8f;
    v.nDCoord[2] = float(i % 5) * 0.2f - 0.5f;
    v.nDCoord[3] = 1.0f;
    for (int k = 0; k < 4; ++k) v.color[k] = float((i + k) % 7) / 7.0f;
    entries[i] = {&v, i};
  }
  const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  const uint32_t words[] = {0x20CA3100, f(0.5f), f(0.25f), f(0.75f), f(1), 0x18CA2200, f(100), f(200), 0};
  compare(
      state,
      [&] {
        DsmPrivateContext *c = vtDsm_privateContext;
        c->vdf = VDF_RGBA_PER_VERTEX;
        DsmFragmentState &fragment = c->fragment;
        fragment.viewportHalfWidth = fragment.viewportHalfHeight = 240.0f;
        fragment.viewportXCentre = fragment.viewportYCentre = 260.0f;
        fragment.zScale = fragment.zOffset = 128.0f;
        PcmPrimHeader header{entries.data(), kRun, GL_TRIANGLES, PCM_PRIM_TRIANGLE, 1};
        PcmPrimHeader *prims = &header;
        for (int run = 0; run < kVertices / int(kRun); ++run)
          vtCorvanDSM_dcRgbaFill(kRun, entries.data(), 1, &prims);
      },
      [&](DsmPrivateContext *c) { plainStores(c, words, kVertices); });
}
BENCHMARK(BM_DeviceCoordinateRuns)->UseManualTime();

// One packed section beginning GL_TRIANGLES: count vertices of size words.
std::vector<uint32_t> trianglesStream(uint32_t count, uint32_t size) {
  std::vector<uint32_t> stream = {0x80000000u | GL_TRIANGLES, 2 + count * size};
  for (uint32_t i = 0; i < count * size; ++i) stream.push_back(std::bit_cast<uint32_t>(float(i)));
  return stream;
}

// Packed replay of one primitive of colour, normal and vertex (10 words, three
// vertices a packet), against memcpy of the stream's bytes into the buffer.
void BM_PackedReplay(benchmark::State &state) {
  Bench bench;
  const uint32_t format = 0x2A, size = 10, count = 1000;
  const std::vector<uint32_t> stream = trianglesStream(count, size);
  double replaySeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    vtCorvanDSM_packedVertices(format, GLuint(stream.size()), size, stream.data(), nullptr);
    const double elapsed = seconds(start);
    state.SetIterationTime(elapsed);
    replaySeconds += elapsed;
    DsmPrivateContext *c = bench.c;
    c->cmdWritePtr = c->cmdStart;
    const Clock::time_point copyStart = Clock::now();
    std::memcpy(c->cmdStart, stream.data(), stream.size() * 4);
    benchmark::ClobberMemory();
    copySeconds += seconds(copyStart);
  }
  const double bytes = double(state.iterations()) * double(stream.size()) * 4;
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["memcpy_bytes_per_second"] = bytes / copySeconds;
  state.counters["ratio_to_memcpy"] = copySeconds / replaySeconds;
}
BENCHMARK(BM_PackedReplay)->UseManualTime();

// A called list's replay at the size of the side-by-side list case: 10,000
// vertices of 10 words (400 KB, beyond the first-level caches) in one
// primitive, the command buffers submitted as they fill.
void BM_ListReplay(benchmark::State &state) {
  Bench bench;
  const uint32_t format = 0x2A, size = 10, count = 10000;
  const std::vector<uint32_t> stream = trianglesStream(count, size);
  double replaySeconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    vtCorvanDSM_packedVertices(format, GLuint(stream.size()), size, stream.data(), nullptr);
    const double elapsed = seconds(start);
    state.SetIterationTime(elapsed);
    replaySeconds += elapsed;
  }
  state.counters["ns_per_vertex"] = replaySeconds * 1e9 / (double(state.iterations()) * count);
}
BENCHMARK(BM_ListReplay)->UseManualTime();

} // namespace

BENCHMARK_MAIN();

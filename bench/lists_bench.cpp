// Display lists: the cost of placing a record in pool memory against the
// same record allocated alone with new, the memory each takes, the cost of
// calling an empty list, and the cost per name of testing and deleting list
// names in ranges of a million and ten million.
#include "dlm_namespace.h"
#include "doubles/lists/lists_context.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRecords = 1000;

// Heap bytes in use, from the C library's allocator.
size_t heapInUse() { return mallinfo2().uordblks; }

// Compiles a list of kRecords translate records into the pools and defines
// it (the previous definition dies); reports pool bytes per record.
void BM_CompileIntoPool(benchmark::State &state) {
  auto ctx = std::make_unique<ListsContext>();
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      TranslatefCommand *record = ctx->add<TranslatefCommand>();
      record->x = float(i);
    }
    ctx->endList(1);
  }
  DisplayList *list = ctx->dlm.lists->find(1)->list;
  size_t bytes = 0;
  ListBlock *block = list->commandRing;
  do {
    bytes += block->capacity + sizeof(ListBlock);
    block = block->ringNext;
  } while (block != list->commandRing);
  state.counters["ns_per_record"] =
      benchmark::Counter(double(state.iterations()) * kRecords, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_record"] = double(bytes) / kRecords;
}
BENCHMARK(BM_CompileIntoPool)->Unit(benchmark::kMicrosecond);

// The same records, each allocated with new and kept in a vector, freed one
// by one when the next list replaces them.
void BM_CompileWithNew(benchmark::State &state) {
  auto ctx = std::make_unique<ListsContext>(); // current context for nothing but symmetry
  std::vector<Command *> records;
  records.reserve(kRecords);
  size_t bytes = 0;
  for (auto _ : state) {
    for (Command *record : records) ::operator delete(record);
    records.clear();
    const size_t before = heapInUse();
    for (int i = 0; i < kRecords; ++i) {
      auto *record = new (::operator new(sizeof(TranslatefCommand))) TranslatefCommand;
      record->x = float(i);
      records.push_back(record);
    }
    bytes = heapInUse() - before;
  }
  for (Command *record : records) ::operator delete(record);
  state.counters["ns_per_record"] =
      benchmark::Counter(double(state.iterations()) * kRecords, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_record"] = double(bytes) / kRecords;
}
BENCHMARK(BM_CompileWithNew)->Unit(benchmark::kMicrosecond);

// glCallList of a list compiled empty and of a list with one record.
void BM_CallList(benchmark::State &state) {
  auto ctx = std::make_unique<ListsContext>();
  ctx->endList(1);
  ctx->add<InitNamesCommand>();
  ctx->endList(2);
  listsInstallEntry(*ctx, OCM_IDX_glInitNames, reinterpret_cast<OcmProc>(+[] {}));
  const GLuint name = GLuint(state.range(0));
  for (auto _ : state) vtDlm_glCallList(name);
}
BENCHMARK(BM_CallList)->Arg(1)->Arg(2);

// Nanoseconds per name over the run.
benchmark::Counter perName(const benchmark::State &state, double names) {
  return benchmark::Counter(double(state.iterations()) * names, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// glDeleteLists of a whole range just generated (the generation untimed).
void BM_DeleteListRange(benchmark::State &state) {
  auto ctx = std::make_unique<ListsContext>();
  const GLsizei names = GLsizei(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const GLuint first = vtDlm_glGenLists(names);
    state.ResumeTiming();
    vtDlm_glDeleteLists(first, names);
  }
  state.counters["ns_per_name"] = perName(state, names);
}
BENCHMARK(BM_DeleteListRange)->Arg(1000000)->Arg(10000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same range with every other name deleted first, from the top down
// (untimed): the free names form half a range of one-name intervals, and
// the range's deletion merges them.
void BM_DeleteFragmentedListRange(benchmark::State &state) {
  auto ctx = std::make_unique<ListsContext>();
  const GLsizei names = GLsizei(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const GLuint first = vtDlm_glGenLists(names);
    for (GLsizei i = names - 1; i >= 0; i -= 2) vtDlm_glDeleteLists(first + GLuint(i), 1);
    state.ResumeTiming();
    vtDlm_glDeleteLists(first, names);
  }
  state.counters["ns_per_name"] = perName(state, names);
}
BENCHMARK(BM_DeleteFragmentedListRange)->Arg(1000000)->Arg(10000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// glIsList of names spread over a generated range.
void BM_IsListInRange(benchmark::State &state) {
  auto ctx = std::make_unique<ListsContext>();
  const GLsizei names = GLsizei(state.range(0));
  const GLuint first = vtDlm_glGenLists(names);
  std::mt19937 random(7);
  std::vector<GLuint> probes(4096);
  for (GLuint &p : probes) p = first + GLuint(random() % uint32_t(names));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vtDlm_glIsList(probes[i]));
    i = (i + 1) & (probes.size() - 1);
  }
  vtDlm_glDeleteLists(first, names);
}
BENCHMARK(BM_IsListInRange)->Arg(1000000)->Arg(10000000);

} // namespace

BENCHMARK_MAIN();

// Display lists: the cost of placing a record in pool memory against the
// same record allocated alone with new, the memory each takes, and the cost
// of calling an empty list.
#include "doubles/lists/lists_context.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>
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

} // namespace

BENCHMARK_MAIN();

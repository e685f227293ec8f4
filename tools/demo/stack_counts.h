// What the kernel side and the platform hold that a context, a window or a
// simulated process takes, read at one moment so that a run can show them
// coming back at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>

// One row a count: X(name, label).
#define DEMO_STACK_COUNTS(X)                                                   \
  X(kernelContexts, "kernel rendering contexts")                              \
  X(hardwareIds, "hardware context ids in use")                               \
  X(windowIds, "window IDs in use")                                           \
  X(kernelWindows, "windows the kernel module tracks")                        \
  X(windowObjects, "engine window objects")                                   \
  X(driverObjects, "engine driver objects")                                   \
  X(poolBlocks, "pool allocations")                                           \
  X(poolBytes, "pool bytes")                                                  \
  X(dmaBuffers, "DMA buffers lent")                                           \
  X(registryKeys, "open registry keys")                                       \
  X(textureObjects, "texture objects (every process)")

struct StackCounts {
#define DEMO_COUNT_FIELD(name, label) uint64_t name = 0;
  DEMO_STACK_COUNTS(DEMO_COUNT_FIELD)
#undef DEMO_COUNT_FIELD
  // The kernel texture-memory manager's objects by owning process id
  // (processes that own none are absent).
  std::map<uint32_t, uint64_t> texturesByProcess;
  bool operator==(const StackCounts &) const = default;
};

// The counts now, on a booted workstation, under the engine lock. The
// hardware ids in use are the ids the board service cannot hand out; the
// texture objects are the kernel module's own count (none before it loads).
StackCounts demo_stackCounts();

// A table of the counts in columns (one per snapshot, titled), with a row
// of texture objects for each process that owns any in some column.
void demo_printCounts(FILE *out, const char *const *titles, const StackCounts *const *columns, int count);

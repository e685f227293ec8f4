/*
 * Plays the runtime's side of the callbacks: one current value per thread, which getDHGLRC hands
 * back as a handle, and one publish record shared by the threads.
 */
#include "doubles/icd/runtime_double.h"

namespace runtime_double {
namespace {
thread_local void *currentValue = nullptr;
Publishes recorded;
} // namespace

void setCurrentValue(void *value) { currentValue = value; }
void *getCurrentValue() { return currentValue; }
HGLRC getDHGLRC() { return reinterpret_cast<HGLRC>(currentValue); }

void **callbacks() {
  static void *procs[3] = {reinterpret_cast<void *>(&setCurrentValue), reinterpret_cast<void *>(&getCurrentValue),
                           reinterpret_cast<void *>(&getDHGLRC)};
  return procs;
}

Publishes &publishes() { return recorded; }
void resetPublishes() { recorded = Publishes{}; }
void publish(const OcmProcTable *table) {
  ++recorded.count;
  // Copied by value, so later changes to the driver's table do not show in last.
  recorded.last = *table;
}

} // namespace runtime_double

// The stateful escape fuzzer, on the booted workstation (engine, display
// driver, kernel module, board service, board model). A case first builds
// two simulated processes, each with windows (pixel formats set) and kernel
// contexts attached to them, from the case's bytes; then it plays escapes,
// swaps and window changes as either process, naming windows (device
// contexts) and contexts by index, the other process's among them, with
// packets and register writes aimed at every address of the kernel-owned
// registers and at the lower aperture. After each call by one process it
// checks that nothing of the other changed: the planes under its visible
// region, its windows' buffer select and damage, its window and driver
// objects; that no stream wrote a register alias or the lower aperture;
// that no secured-memory access was refused. Ending both processes gives
// back every context and window the module kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class KdsmStatefulFuzzer {
public:
  bool setUp(std::string *error);
  void tearDown();
  // One case; false with a description when an invariant broke.
  bool run(const uint8_t *data, size_t size, std::string *failure);

  uint64_t escapes() const { return escapes_; }
  // Calls a handler answered nonzero, per sub-command of OPENGL_CMD.
  uint64_t answered(uint32_t subCommand) const { return subCommand < 64 ? answered_[subCommand] : 0; }
  // Calls refused for naming the other process's window or context.
  uint64_t crossProcessCalls() const { return crossProcess_; }

private:
  struct State;
  State *state_ = nullptr;
  uint64_t escapes_ = 0;
  uint64_t answered_[64] = {};
  uint64_t crossProcess_ = 0;
};

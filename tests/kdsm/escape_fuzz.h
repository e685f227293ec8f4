// The escape fuzzer: decodes a byte string into a run of escapes (numbers,
// sub-commands, sizes, record fields) whose pointer fields are drawn from
// valid client buffers, kernel pool memory, the board's apertures, unmapped,
// read-only and page-boundary addresses, and checks after each escape that
// the module kept to its side: no refused secure-memory access, no store
// into kernel memory it was pointed at, no byte outside the sizes it was
// given (the sanitizers watch the exact-size buffers), and no kernel-owned
// register changed by an escape that has no business there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class KdsmEscapeFuzzer {
public:
  bool setUp(std::string *error);
  void tearDown();
  // One case; false with a description when an invariant broke.
  bool run(const uint8_t *data, size_t size, std::string *failure);

  // Escapes sent, and those answered nonzero (past the size checks).
  uint64_t escapes() const { return escapes_; }
  uint64_t answered() const { return answered_; }

private:
  struct State;
  State *state_ = nullptr;
  uint64_t escapes_ = 0;
  uint64_t answered_ = 0;
};

// What the recording driver returns from each slot and how arguments are
// compared: both the fake driver and the tests compute them the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace oglrt_test {

// The value a recording slot returns: nonzero and different per slot (as far
// as the type allows).
template <class R> R slotResult(int slot) {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<R>(static_cast<uintptr_t>(0x70000 + slot * 16));
  else
    return static_cast<R>(0x80 | slot);
}

// The bytes of a list of values, one after another.
template <class... A> std::vector<uint8_t> bytesOf(A... values) {
  std::vector<uint8_t> out((sizeof(A) + ... + 0));
  [[maybe_unused]] size_t at = 0;
  ((std::memcpy(out.data() + at, &values, sizeof values), at += sizeof values), ...);
  return out;
}

} // namespace oglrt_test

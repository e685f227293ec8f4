// Recording entries for every API-table entry, expanded from the API table:
// each has its entry's exact type, records which entry it is and the bytes of
// the arguments it received, and returns a value of its own. Test arguments
// are generated per entry and position, with doubles and floats whose low
// mantissa bits would not survive a narrowing.
#pragma once

#include "api/ocm_api.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace recording_api {

struct RecordedCall {
  int index = -1;
  std::vector<unsigned char> args;
};
// Calls recorded since the last reset, in order.
std::vector<RecordedCall> &calls();
void reset();
void record(int index, std::vector<unsigned char> args);

template <typename... A> std::vector<unsigned char> argumentBytes(A... values) {
  std::vector<unsigned char> bytes((sizeof(A) + ... + size_t(0)));
  [[maybe_unused]] size_t at = 0;
  ((std::memcpy(bytes.data() + at, &values, sizeof(A)), at += sizeof(A)), ...);
  return bytes;
}

template <typename T> T testArgument(int index, int position) {
  const uint64_t seed = uint64_t(index) * 16 + uint64_t(position) + 1;
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(uintptr_t(0x10000 + seed * 8));
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(0x3FF0000000000001ull + (seed << 12));
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(uint32_t(0x3F800001u + (seed << 4)));
  } else {
    return static_cast<T>(seed * 37 + 5);
  }
}

// Never 0, so a result passed back is told apart from "no entry".
template <typename R> R testResult(int index) {
  if constexpr (std::is_pointer_v<R>) return reinterpret_cast<R>(uintptr_t(0xCAFE0000u + unsigned(index)));
  else return static_cast<R>(index % 200 + 17);
}

struct CallOutcome {
  std::vector<unsigned char> sentArgs;
  bool returnedRecorderResult = true; // the result of the recorder of this entry (true for void)
  bool returnedZero = true;           // 0 / null (true for void)
};

template <typename Fn> struct Entry;
template <typename R, typename... A> struct Entry<R (*)(A...)> {
  template <int Index> static R recorder(A... values) {
    record(Index, argumentBytes(values...));
    if constexpr (!std::is_void_v<R>) return testResult<R>(Index);
  }

  // Calls fn, taken as this entry's type, with the test arguments of index.
  static CallOutcome callWithTestArguments(OcmProc fn, int index) {
    auto args = makeArguments(index, std::index_sequence_for<A...>{});
    CallOutcome outcome;
    outcome.sentArgs = std::apply([](A... values) { return argumentBytes(values...); }, args);
    auto typed = reinterpret_cast<R (*)(A...)>(fn);
    if constexpr (std::is_void_v<R>) {
      std::apply(typed, args);
    } else {
      R result = std::apply(typed, args);
      outcome.returnedRecorderResult = result == testResult<R>(index);
      outcome.returnedZero = result == R{};
    }
    return outcome;
  }

 private:
  template <size_t... P> static std::tuple<A...> makeArguments([[maybe_unused]] int index, std::index_sequence<P...>) {
    return std::tuple<A...>(testArgument<A>(index, int(P))...);
  }
};

// The recorder of every entry, in OcmApiTable order.
extern const OcmApiTable kRecordingTable;
// For every entry: calls a function of that entry's type with its test arguments.
using CallWithTestArgumentsFn = CallOutcome (*)(OcmProc fn, int index);
extern const CallWithTestArgumentsFn kCallWithTestArguments[OCM_API_COUNT];

} // namespace recording_api

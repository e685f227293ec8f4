// The exported OpenGL entry points, every one of them, expanded from the API
// table: exactly the calls of the runtime's slots are exported, each reaches
// its own slot with its arguments bit for bit and returns the slot's result,
// and without a current context each does nothing and returns 0.
#include "oglrt/entry_values.h"
#include "oglrt/runtime_fixture.h"

#include <tuple>
#include <utility>

namespace oglrt_test {
namespace {

// A distinct, irregular value for argument position of an entry: full-width
// bit patterns, so a narrowed or reordered argument shows.
uint64_t pattern(int slot, int position) {
  uint64_t x = static_cast<uint64_t>(slot) * 64 + position + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

template <class T> T argument(int slot, int position) {
  uint64_t bits = pattern(slot, position);
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(bits));
  } else if constexpr (std::is_floating_point_v<T>) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  } else {
    return static_cast<T>(bits);
  }
}

struct Outcome {
  std::vector<uint8_t> sent;     // the arguments as passed
  std::vector<uint8_t> returned; // the entry point's result
  std::vector<uint8_t> slotResult;
  std::vector<uint8_t> zero; // a zero result of the entry's type
};

template <class Fn> struct Call;
template <class R, class... A> struct Call<R (*)(A...)> {
  static Outcome run(FARPROC entry, int slot) { return run(entry, slot, std::index_sequence_for<A...>{}); }

  template <size_t... Position> static Outcome run(FARPROC entry, int slot, std::index_sequence<Position...>) {
    Outcome out;
    std::tuple<A...> args{argument<A>(slot, Position)...};
    out.sent = std::apply([](A... a) { return bytesOf(a...); }, args);
    auto fn = reinterpret_cast<R (*)(A...)>(entry);
    if constexpr (std::is_void_v<R>) {
      std::apply(fn, args);
    } else {
      out.returned = bytesOf(std::apply(fn, args));
      out.slotResult = bytesOf(slotResult<R>(slot));
      out.zero = bytesOf(R());
    }
    return out;
  }
};

struct Entry {
  const char *name;
  int slot;
  Outcome (*call)(FARPROC, int);
};

const Entry kEntries[] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) {#name, slot, &Call<OcmFn_##name>::run},
#include "api/ocm_api_table.def"
};

class RuntimeEntryPoints : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    runtime_ = LoadLibraryA("oglrt.dll");
    ASSERT_NE(runtime_, nullptr);
  }
  void TearDown() override {
    FreeLibrary(runtime_);
    RuntimeTest::TearDown();
  }
  FARPROC exported(const Entry &entry) { return GetProcAddress(runtime_, entry.name); }
  HMODULE runtime_ = nullptr;
};

TEST_F(RuntimeEntryPoints, ExactlyTheCallsOfTheRuntimesSlotsAreExported) {
  int exports = 0;
  for (const Entry &entry : kEntries) {
    bool runtimeSlot = entry.slot < OCM_RUNTIME_SLOTS;
    EXPECT_EQ(exported(entry) != nullptr, runtimeSlot) << entry.name;
    exports += runtimeSlot;
  }
  EXPECT_EQ(exports, OCM_RUNTIME_SLOTS);
}

TEST_F(RuntimeEntryPoints, WithoutAContextEveryEntryDoesNothingAndReturnsZero) {
  for (const Entry &entry : kEntries) {
    if (entry.slot >= OCM_RUNTIME_SLOTS)
      continue;
    SCOPED_TRACE(entry.name);
    Outcome out = entry.call(exported(entry), entry.slot);
    EXPECT_EQ(out.returned, out.zero);
  }
  EXPECT_EQ(fakeicd_lastCall().calls, 0);
}

TEST_F(RuntimeEntryPoints, EveryEntryReachesItsSlotWithItsArgumentsIntact) {
  HGLRC context = newContext();
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  int calls = 0;
  for (const Entry &entry : kEntries) {
    if (entry.slot >= OCM_RUNTIME_SLOTS)
      continue;
    SCOPED_TRACE(entry.name);
    Outcome out = entry.call(exported(entry), entry.slot);
    FakeIcdCall reached = fakeicd_lastCall();
    EXPECT_EQ(reached.calls, ++calls);
    EXPECT_EQ(reached.slot, entry.slot);
    EXPECT_EQ(reached.arguments, out.sent);
    EXPECT_EQ(out.returned, out.slotResult);
  }
  EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(RuntimeEntryPoints, DoublesArriveBitForBit) {
  HGLRC context = newContext();
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  // Values a float conversion or an x87 round trip would change.
  const double values[4] = {0x1.23456789abcdfp-1000, -0.0, 4.9406564584124654e-324, 0x1.fffffffffffffp+1023};
  glRotated(values[0], values[1], values[2], values[3]);
  FakeIcdCall reached = fakeicd_lastCall();
  EXPECT_EQ(reached.slot, OCM_SLOT_glRotated);
  EXPECT_EQ(reached.arguments, bytesOf(values[0], values[1], values[2], values[3]));
  EXPECT_TRUE(wglDeleteContext(context));
}

} // namespace
} // namespace oglrt_test

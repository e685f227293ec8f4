// The exported OpenGL 1.1 entry points, expanded from the API table's rows
// whose dispatch slot the runtime sees: each calls the calling thread's slot
// with its arguments unchanged, or does nothing and returns 0 without one.
#include "runtime_state.h"

#include <iterator>

namespace {

template <class Fn, int Slot> struct SlotCall;
template <class R, class... A, int Slot> struct SlotCall<R (*)(A...), Slot> {
  static_assert(Slot >= 0 && Slot < OCM_RUNTIME_SLOTS);
  static R call(A... args) {
    OcmProc entry = oglrt::thread.slot[Slot];
    if (!entry)
      return R();
    return reinterpret_cast<R (*)(A...)>(entry)(args...);
  }
};

// Every slot the runtime sees has exactly one entry point.
constexpr int kEntrySlots[] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) slot,
#include "oglrt/gl11_entries.def"
};
static_assert(std::size(kEntrySlots) == OCM_RUNTIME_SLOTS);
constexpr bool eachSlotOnce() {
  bool seen[OCM_RUNTIME_SLOTS] = {};
  for (int slot : kEntrySlots) {
    if (seen[slot])
      return false;
    seen[slot] = true;
  }
  return true;
}
static_assert(eachSlotOnce());

} // namespace

#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  LARK_EXPORT_C ret name params { return SlotCall<OcmFn_##name, slot>::call args; }
#include "oglrt/gl11_entries.def"

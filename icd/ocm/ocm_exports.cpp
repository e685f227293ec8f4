// The exported GL entry points, expanded from the API table: each finds the
// calling thread's context through the runtime's callback and calls the
// procTable slot of its call with the arguments unchanged, returning the
// slot's result. Without a callback, a current context or an entry in the
// slot it does nothing and returns 0.
#include "glob_process.h"
#include "lark_export.h"
#include "ocm_exports.h"

#include <iterator>
#include <type_traits>

namespace {

template <typename Fn> inline Fn currentEntry(int slot) {
  GlobContext *glob = vtGlob_currentGlob();
  return glob ? reinterpret_cast<Fn>(glob->procTable.slot[slot]) : nullptr;
}

template <typename R> inline R noResult() {
  if constexpr (!std::is_void_v<R>) return R{};
}

} // namespace

#define OCM_TRAMPOLINE(exportName, slot, ret, name, params, args) \
  LARK_EXPORT_C ret exportName params {                           \
    OcmFn_##name entry = currentEntry<OcmFn_##name>(slot);        \
    if (!entry) return noResult<ret>();                           \
    return entry args;                                            \
  }

// The export column of the API table: the rows exported under their own
// name, and those with a command-layer wrapper vtOcm_<call>_onionskin.
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  OCM_TRAMPOLINE(name, slot, ret, name, params, args)
#include "api/ocm_named_exports.def"
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  OCM_TRAMPOLINE(vtOcm_##name##_onionskin, slot, ret, name, params, args)
#include "api/ocm_wrapped_exports.def"

// The export set: the runtime's 336 calls and three extension calls by name,
// seven wrappers; every unexported entry lies behind the runtime's count.
namespace {
constexpr int kNamedSlots[] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) slot,
#include "api/ocm_named_exports.def"
};
constexpr int kWrappedSlots[] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) slot,
#include "api/ocm_wrapped_exports.def"
};
constexpr bool everyRuntimeSlotNamed() {
  int below = 0;
  for (int slot : kNamedSlots) below += slot < OCM_RUNTIME_SLOTS ? 1 : 0;
  return below == OCM_RUNTIME_SLOTS;
}
static_assert(std::size(kNamedSlots) == OCM_RUNTIME_SLOTS + 3);
static_assert(std::size(kWrappedSlots) == 7);
static_assert(everyRuntimeSlotNamed());
} // namespace

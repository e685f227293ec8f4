// The compile table of GL_COMPILE_AND_EXECUTE: the compile table with every
// entry still on the compile placeholder replaced by a forwarder of the
// call's own type, which records nothing (as the placeholder) but runs the
// call's immediate entry with the caller's arguments, taken from the
// context's API table at the call (never from the live dispatch, which holds
// the forwarder).
#include "dlm_compile.h"
#include "dlm_compile_entries.h"
#include "glob_process.h"
#include "ocm_context.h"

#include <type_traits>

namespace {

template <typename T> T nothing() {
  if constexpr (!std::is_void_v<T>) return T{};
}

template <typename Fn> Fn immediateEntry(int index) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->ocmContext) return nullptr;
  return reinterpret_cast<Fn>(record->ocmContext->apiTable.entry[index]);
}

// The forwarder of the call at index, whose type is Fn.
template <int index, typename Fn> struct Forwarder;
template <int index, typename Ret, typename... Args> struct Forwarder<index, Ret (*)(Args...)> {
  static Ret execute(Args... args) {
    if (auto immediate = immediateEntry<Ret (*)(Args...)>(index)) return immediate(args...);
    return nothing<Ret>();
  }
};

// Filled as the compile table is, from the same generated rows (not from
// that table, whose initialisation in another file may come later).
OcmApiTable makeExecuteTable() {
  OcmApiTable table{};
#define OCM_COMPILE(name, function) table.entry[OCM_IDX_##name] = reinterpret_cast<OcmProc>(&function);
#define OCM_COMPILE_UNBUILT(name) \
  table.entry[OCM_IDX_##name] = reinterpret_cast<OcmProc>(&Forwarder<OCM_IDX_##name, OcmFn_##name>::execute);
#define OCM_COMPILE_NONE(name)
#include "api/ocm_compile_rows.def"
  return table;
}

} // namespace

const OcmApiTable vtDlm_compileExecuteTable = makeExecuteTable();

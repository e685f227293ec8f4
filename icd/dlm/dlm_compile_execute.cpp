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

#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes)                                     \
  ret execute_##name params {                                                                                \
    if (OcmFn_##name immediate = immediateEntry<OcmFn_##name>(index)) return immediate args;                 \
    return nothing<ret>();                                                                                   \
  }
#include "api/ocm_api_table.def"

// Filled as the compile table is, from the same lists (not from that table,
// whose initialisation in another file may come later).
OcmApiTable makeExecuteTable() {
  OcmApiTable table{};
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  if (compiles) table.entry[index] = reinterpret_cast<OcmProc>(&execute_##name);
#include "api/ocm_api_table.def"
#define X(call) table.entry[OCM_IDX_gl##call] = reinterpret_cast<OcmProc>(&vtDlm_compile##call);
  DLM_COMPILED_CALLS
#undef X
  return table;
}

} // namespace

const OcmApiTable vtDlm_compileExecuteTable = makeExecuteTable();

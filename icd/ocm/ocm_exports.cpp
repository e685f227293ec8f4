// The exported GL entry points, expanded from the API table: each finds the
// calling thread's context through the runtime's callback and calls the
// procTable slot of its call with the arguments unchanged, returning the
// slot's result. Without a callback, a current context or an entry in the
// slot it does nothing and returns 0.
#include "glob_process.h"
#include "lark_export.h"
#include "ocm/ocm_select.h"
#include "ocm_exports.h"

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

// Entries behind the runtime's count that have no export under their own name.
#define OCM_UNEXPORTED_arrayVertices OCM_MARKED
#define OCM_UNEXPORTED_arrayIndexedVertices OCM_MARKED
#define OCM_UNEXPORTED_packedVertices OCM_MARKED
#define OCM_UNEXPORTED_glColorTableEXT OCM_MARKED
#define OCM_UNEXPORTED_glColorSubTableEXT OCM_MARKED
#define OCM_UNEXPORTED_glGetColorTableEXT OCM_MARKED
#define OCM_UNEXPORTED_glGetColorTableParameterivEXT OCM_MARKED
#define OCM_UNEXPORTED_glGetColorTableParameterfvEXT OCM_MARKED
#define OCM_UNEXPORTED_BindDLTexture OCM_MARKED

// Extension calls that also have a command-layer wrapper, vtOcm_<call>_onionskin.
#define OCM_WRAPPED_glColorTableEXT OCM_MARKED
#define OCM_WRAPPED_glColorSubTableEXT OCM_MARKED
#define OCM_WRAPPED_glGetColorTableEXT OCM_MARKED
#define OCM_WRAPPED_glGetColorTableParameterivEXT OCM_MARKED
#define OCM_WRAPPED_glGetColorTableParameterfvEXT OCM_MARKED
#define OCM_WRAPPED_glTexImage3DEXT OCM_MARKED
#define OCM_WRAPPED_glTexSubImage3DEXT OCM_MARKED

#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes)                       \
  OCM_UNLESS(OCM_IS_MARKED(OCM_UNEXPORTED_##name))(OCM_TRAMPOLINE(name, slot, ret, name, params, args)) \
  OCM_WHEN(OCM_IS_MARKED(OCM_WRAPPED_##name))(                                                  \
      OCM_TRAMPOLINE(vtOcm_##name##_onionskin, slot, ret, name, params, args))
#include "api/ocm_api_table.def"

// The export set: the runtime's 336 calls and three extension calls by name,
// seven wrappers; every unexported entry lies behind the runtime's count.
namespace {
struct ExportCount {
  int byName = 0, wrapped = 0;
  bool unexportedBehindCount = true;
};
constexpr ExportCount countExports() {
  ExportCount count;
  constexpr struct {
    int slot;
    bool unexported, wrapped;
  } rows[] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  {slot, OCM_IS_MARKED(OCM_UNEXPORTED_##name) != 0, OCM_IS_MARKED(OCM_WRAPPED_##name) != 0},
#include "api/ocm_api_table.def"
  };
  for (const auto &row : rows) {
    count.byName += row.unexported ? 0 : 1;
    count.wrapped += row.wrapped ? 1 : 0;
    if (row.unexported && row.slot < OCM_RUNTIME_SLOTS) count.unexportedBehindCount = false;
  }
  return count;
}
static_assert(countExports().byName == OCM_RUNTIME_SLOTS + 3);
static_assert(countExports().wrapped == 7);
static_assert(countExports().unexportedBehindCount);
} // namespace

// The static per-vertex table and the latch-only variants, expanded from the
// API table's rows.
#include "dsm_immediate_table.h"

#include <type_traits>

namespace {

// Builds the static table of per-vertex entry points and finds latch-only variants by table index.
// The row lists are expanded under different OCM_API definitions to check types, count rows and
// fill tables. Casting to OcmProc erases the signatures, so the type checks catch a mismatched
// entry at compile time.
template <typename Fn> OcmProc proc(Fn fn) { return reinterpret_cast<OcmProc>(fn); }

// Each entry has the type of the API entry it stands for.
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  static_assert(std::is_same_v<decltype(&vtCorvanDSM_##name), OcmFn_##name>, #name);
#include "dsm/dsm_vertex_entries.def"
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  static_assert(std::is_same_v<decltype(&vtCorvanDSM_nop_##name), OcmFn_##name>, #name);
#include "dsm/dsm_latch_entries.def"

// Each row adds one; with the six entries written out by hand, 114 makes 120.
constexpr int kVertexEntries = 0
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) +1
#include "dsm/dsm_vertex_entries.def"
    ;
static_assert(kVertexEntries == 114);

struct LatchRow {
  int index;
  OcmProc entry;
};
const LatchRow latchRows[] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) {index, proc(vtCorvanDSM_nop_##name)},
#include "dsm/dsm_latch_entries.def"
};
static_assert(sizeof latchRows / sizeof latchRows[0] == DSM_COLOUR_ENTRIES + DSM_INDEX_ENTRIES);

} // namespace

const OcmProc vtCorvanDSM_immediateTable[OCM_VERTEX_ENTRIES] = {
    proc(vtCorvanDSM_glBegin),
    proc(vtCorvanDSM_glArrayElement),
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) proc(vtCorvanDSM_##name),
#include "dsm/dsm_vertex_entries.def"
    proc(vtCorvanDSM_glEnd),
    proc(vtCorvanDSM_arrayVertices),
    proc(vtCorvanDSM_arrayIndexedVertices),
    proc(vtCorvanDSM_packedVertices),
};

OcmProc vtCorvanDSM_latchEntry(int index) {
  // Rows carry their own index because the colour entries end at 33 and the index entries start at
  // 36.
  for (const LatchRow &row : latchRows)
    if (row.index == index) return row.entry;
  return nullptr;
}

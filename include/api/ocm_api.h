// The client driver's API table, expanded from ocm_api_table.def: entry
// indices, entry types, the index-to-slot map and the 348-slot procedure
// table handed to the runtime.
#pragma once

#include <GL/gl.h>
#include <cstdint>

// One untyped entry of a table; callers cast it to the entry's own type.
typedef void (*OcmProc)(void);

enum : int {
  OCM_API_COUNT = 348,      // entries of OcmApiTable and slots of the procTable
  OCM_VERTEX_ENTRIES = 120, // the per-vertex block 0-119
  OCM_RUNTIME_SLOTS = 336,  // slots the runtime sees (the table's count)
};

// Entry indices: OCM_IDX_glBegin == 0 ...
enum OcmIndex : int {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) OCM_IDX_##name = index,
#include "api/ocm_api_table.def"
};

// Dispatch slots: OCM_SLOT_glBegin == 7 ...
enum OcmSlot : int {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) OCM_SLOT_##name = slot,
#include "api/ocm_api_table.def"
};

// Entry types: OcmFn_glBegin is void (*)(GLenum) ...
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) typedef ret(*OcmFn_##name) params;
#include "api/ocm_api_table.def"

struct OcmApiTable {
  OcmProc entry[OCM_API_COUNT];
};

// The dispatch table of a context as the runtime receives it: a count of 336
// followed by 348 slots in the runtime's order (slots 336-347 are private).
struct OcmProcTable {
  uint32_t count;
  OcmProc slot[OCM_API_COUNT];
};

// Static description of one entry, for code that walks the table.
struct OcmApiInfo {
  int index;
  int slot;
  bool compiles; // the display-list compile table fills this entry
  int argBytes;  // argument bytes of the decorated export name
  const char *name;
};

inline constexpr OcmApiInfo kOcmApiInfo[OCM_API_COUNT] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  {index, slot, compiles != 0, argbytes, #name},
#include "api/ocm_api_table.def"
};

// The index-to-slot map.
constexpr int vtOcm_slotOfIndex(int index) { return kOcmApiInfo[index].slot; }

// Call an entry of a table with its own type: OCM_CALL(table, glBegin)(mode).
#define OCM_ENTRY(procs, name) (reinterpret_cast<OcmFn_##name>((procs)[OCM_IDX_##name]))
#define OCM_SLOT_ENTRY(slots, name) (reinterpret_cast<OcmFn_##name>((slots)[OCM_SLOT_##name]))

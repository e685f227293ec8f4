// The compile table, expanded from the API table: the built compile function
// of each call that a list records, the shared placeholder for those not
// built yet, null for the calls that run at once while compiling.
#include "dlm/dlm_compile_entries.h"
#include "dlm_compile.h"

intptr_t vtDlm_compilePlaceholder(void) { return 0; }

namespace {

OcmApiTable makeCompileTable() {
  OcmApiTable table{};
  for (int i = 0; i < OCM_API_COUNT; ++i)
    table.entry[i] = kOcmApiInfo[i].compiles ? reinterpret_cast<OcmProc>(&vtDlm_compilePlaceholder) : nullptr;
#define OCM_COMPILE(name, function) table.entry[OCM_IDX_##name] = reinterpret_cast<OcmProc>(&function);
#define OCM_COMPILE_UNBUILT(name)
#define OCM_COMPILE_NONE(name)
#include "api/ocm_compile_rows.def"
  return table;
}

} // namespace

const OcmApiTable vtDlm_compileTable = makeCompileTable();

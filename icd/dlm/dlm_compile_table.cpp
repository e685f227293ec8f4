// The compile table, expanded from the API table: an entry for every call that
// a list records, null for the calls that run at once while compiling.
#include "dlm/dlm_compile_entries.h"
#include "dlm_compile.h"

intptr_t vtDlm_compilePlaceholder(void) { return 0; }

const OcmApiTable vtDlm_compileTable = {{
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  (compiles) ? reinterpret_cast<OcmProc>(&vtDlm_compilePlaceholder) : nullptr,
#include "api/ocm_api_table.def"
}};

// The constant API template, expanded from the API table: each entry is its
// immediate implementation where one is built, else the shared placeholder.
#include "ocm/ocm_entries.h"
#include "ocm/ocm_select.h"
#include "ocm_context.h"

intptr_t vtOcm_placeholder(void) { return 0; }

// Built entries: OCM_BUILT_<call> names the implementation.
#define OCM_BUILT_glColorTableEXT OCM_MARKED_WITH(vtOcm_glColorTableEXT)
#define OCM_BUILT_glColorSubTableEXT OCM_MARKED_WITH(vtOcm_glColorSubTableEXT)
#define OCM_BUILT_glGetColorTableEXT OCM_MARKED_WITH(vtOcm_glGetColorTableEXT)
#define OCM_BUILT_glGetColorTableParameterivEXT OCM_MARKED_WITH(vtOcm_glGetColorTableParameterivEXT)
#define OCM_BUILT_glGetColorTableParameterfvEXT OCM_MARKED_WITH(vtOcm_glGetColorTableParameterfvEXT)

// An implementation must have exactly its entry's type.
#define OCM_TEMPLATE_BUILT(name) \
  reinterpret_cast<OcmProc>(static_cast<OcmFn_##name>(&OCM_MARK_VALUE(OCM_BUILT_##name))),
#define OCM_TEMPLATE_PLACEHOLDER reinterpret_cast<OcmProc>(&vtOcm_placeholder),

const OcmApiTable vtOcm_apiTemplate = {{
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes)     \
  OCM_WHEN(OCM_IS_MARKED(OCM_BUILT_##name))(OCM_TEMPLATE_BUILT(name))         \
  OCM_UNLESS(OCM_IS_MARKED(OCM_BUILT_##name))(OCM_TEMPLATE_PLACEHOLDER)
#include "api/ocm_api_table.def"
}};

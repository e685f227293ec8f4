// The command layer's part of a context: its size, initialisation and the
// per-context copy of the API template.
#include "ocm_context.h"

#include "dlm_compile.h"
#include "glob_context.h"

uint32_t vtOcm_contextSize(void) { return sizeof(OcmContext); }

int32_t vtOcm_initContext(OcmContext *ocm) {
  ocm->evalUOrder = 0;
  ocm->evalVOrder = 0;
  return 0;
}

int32_t vtOcm_destroyContext(OcmContext *) { return 0; }

void vtOcm_initApiTable(GlobContextRecord *record) {
  if (!record || !record->ocmContext || !record->globContext) return;
  OcmContext *ocm = record->ocmContext;
  GlobContext *glob = record->globContext;
  ocm->apiTable = vtOcm_apiTemplate;
  glob->immediateTable = &ocm->apiTable;
  glob->compileTable = &vtDlm_compileTable;
  glob->compiling = 0;
}

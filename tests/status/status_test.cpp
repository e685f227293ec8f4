// The client driver's and device module's rows of the status table at the
// end of docs/architecture.md: the API template's entries on the shared
// placeholder, the compile table's entries on the compile placeholder, the
// pipeline stage slots without a body and the device rasterizer rows without
// a function.
#include "dlm_compile.h"
#include "dlm/dlm_compile_entries.h"
#include "dsm_rasterizer_table.h"
#include "ocm/ocm_entries.h"
#include "pcm/pcm_pipeline.h"
#include "pcm/pcm_stages.h"
#include "status/status_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using status_document::Row;

std::vector<std::string> apiEntries(const OcmApiTable &table, OcmProc placeholder) {
  std::vector<std::string> names;
  for (int i = 0; i < OCM_API_COUNT; ++i)
    if (table.entry[i] == placeholder) names.push_back(kOcmApiInfo[i].name);
  return names;
}

std::vector<std::string> stageSlotsWithoutBody() {
  static const char *const kSlotNames[PCM_STAGE_COUNT] = {
#define PCM_STAGE_NAME(slot, name) #name,
      PCM_STAGE_SLOTS(PCM_STAGE_NAME)
#undef PCM_STAGE_NAME
  };
  auto pcm = std::make_unique<PcmContext>();
  vtPcm_initStageTable(pcm.get());
  std::vector<std::string> names;
  for (uint32_t s = 0; s < PCM_STAGE_COUNT; ++s)
    if (pcm->stageTable.slot[s] == &vtPcm_stageNotBuilt)
      names.push_back(std::to_string(s) + " " + kSlotNames[s]);
  return names;
}

std::vector<std::string> rasterizerRowsWithoutFunction() {
  std::vector<std::string> names;
  for (int r = 0; r < DSM_RASTERIZER_ROWS; ++r)
    if (!vtCorvanDSM_rasterizerDescriptors[r].handler)
      names.push_back(std::to_string(r) + " " + vtCorvanDSM_rasterizerNames[r].rasterizer);
  return names;
}

TEST(Status, ClientAndDeviceRowsMatchTheBuiltTables) {
  status_document::checkRows({
      {"API entries on the placeholder (`vtOcm_apiTemplate`, the table's immediate column)",
       apiEntries(vtOcm_apiTemplate, vtOcm_placeholderProc())},
      {"compile entries not built (`vtDlm_compileTable`, the table's compile column)",
       apiEntries(vtDlm_compileTable, reinterpret_cast<OcmProc>(&vtDlm_compilePlaceholder))},
      {"pipeline stage slots without a body (`icd/pcm/pcm_stages.h`)", stageSlotsWithoutBody()},
      {"device rasterizer rows without a function (`dsm/dsm_rasterizer_table.cpp`)",
       rasterizerRowsWithoutFunction()},
  });
}

} // namespace

// The kernel module's row of the status table: the escape sub-commands of
// the sub-command table that the dispatcher has no handler for.
#include "status/status_document.h"

#include "kdsm.h"
#include "ogl_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(Status, KernelRowMatchesTheDispatcher) {
  status_document::Row row{"kernel escape sub-commands without a handler (`kdsm/commands.cpp`)", {}};
  for (uint32_t s = OGLCMD_FIRST; s <= OGLCMD_LAST; ++s)
    if (const OglCmdInfo *info = oglCmdInfo(s); info && !vtKdsm_commandHandler(s)) row.names.push_back(info->name);
  status_document::checkRows({row});
}

} // namespace

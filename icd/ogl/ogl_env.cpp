// The environment table, filled from the process environment once per process.
#include "ogl_env.h"

#include <cstdlib>
#include <mutex>

OglEnvEntry vtOgl_envTable[OGL_ENV_ROW_COUNT + 1] = {
#define OGL_ENV_ROW_ENTRY(name) {#name, nullptr},
    OGL_ENV_ROWS(OGL_ENV_ROW_ENTRY)
#undef OGL_ENV_ROW_ENTRY
    {nullptr, nullptr},
};

namespace {
std::once_flag envTableFilled;
}

void vtOgl_fillEnvTable(void) {
  std::call_once(envTableFilled, [] {
    for (OglEnvEntry *row = vtOgl_envTable; row->name; ++row) row->value = std::getenv(row->name);
  });
}

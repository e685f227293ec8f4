// The compile functions of the display-list module: each has the type of the
// GL call it replaces and is named after the call without its gl prefix
// (vtDlm_compileColor3b for glColor3b). The API table's compile column names
// them.
#pragma once

#include "api/ocm_api.h"
#include "dlm_builder.h"
#include "dlm_services.h"
#include "glob_process.h"
#include "ocm_context.h"
#include "api/ocm_type_families.h"

#include <GL/gl.h>
#include <cstdint>
#include <type_traits>

// The one compile entry every call not built yet starts as: records nothing
// and answers 0.
intptr_t vtDlm_compilePlaceholder(void);

// Every built compile function: the compile column of the API table.
#define OCM_COMPILE(name, function) std::remove_pointer_t<OcmFn_##name> function;
#define OCM_COMPILE_UNBUILT(name)
#define OCM_COMPILE_NONE(name)
#include "api/ocm_compile_rows.def"

// The first steps of a compile function: the context's display-list record
// and, in GL_COMPILE_AND_EXECUTE mode, the immediate entry of the call run
// with the caller's own arguments (from the context's API table, never from
// the live dispatch, which holds the compile entry). Null without a
// compilation to record into.
template <typename Fn, typename... A> inline DlmContext *dlmCompileStart(int index, A... args) {
  static_assert(std::is_same_v<Fn, void (*)(A...)>, "arguments of another type than the call's");
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  if (!dlm || !dlm->builder) return nullptr;
  if (dlm->listMode == GL_COMPILE_AND_EXECUTE && record->ocmContext) {
    if (OcmProc immediate = record->ocmContext->apiTable.entry[index]) reinterpret_cast<Fn>(immediate)(args...);
  }
  return dlm;
}
#define DLM_COMPILE_START(call, ...) \
  dlmCompileStart<OcmFn_gl##call>(OCM_IDX_gl##call __VA_OPT__(, ) __VA_ARGS__)

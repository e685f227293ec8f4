// glGenLists, glIsList and glDeleteLists: immediate entries that run at once
// even while a list is compiled.
#include "di_public_context.h"
#include "dlm_namespace.h"
#include "dlm_services.h"
#include "glob_process.h"
#include "ogl_error.h"

#include <algorithm>

namespace {

// The current context's namespace, or null (and the record) when the call
// must do nothing; GL_INVALID_OPERATION between glBegin and glEnd.
ListNamespace *namesOf(GlobContextRecord *record) {
  if (!record || !record->dlmContext) return nullptr;
  if (record->diPublicContext && (record->diPublicContext->flags & DI_FLAG_INSIDE_BEGIN)) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return nullptr;
  }
  return record->dlmContext->lists;
}

} // namespace

GLuint vtDlm_glGenLists(GLsizei range) {
  GlobContextRecord *record = vtGlob_currentRecord();
  ListNamespace *names = namesOf(record);
  if (!names) return 0;
  if (range < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return 0;
  }
  return range == 0 ? 0 : names->genNames(record, uint32_t(range));
}

GLboolean vtDlm_glIsList(GLuint list) {
  GlobContextRecord *record = vtGlob_currentRecord();
  ListNamespace *names = namesOf(record);
  if (!names || list == 0 || list == 0xFFFFFFFFu) return GL_FALSE;
  return names->isName(record, list) ? GL_TRUE : GL_FALSE;
}

void vtDlm_glDeleteLists(GLuint list, GLsizei range) {
  GlobContextRecord *record = vtGlob_currentRecord();
  ListNamespace *names = namesOf(record);
  if (!names) return;
  if (range < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  if (range == 0) return;
  const uint64_t first = list == 0 ? 1 : list;
  const uint64_t last = std::min<uint64_t>(uint64_t(list) + uint64_t(range) - 1, DLM_LAST_NAME);
  if (first > last) return;
  if (names->nameCount.load() >= uint32_t(range)) {
    for (uint64_t name = first; name <= last; ++name) names->deleteName(record, uint32_t(name));
    return;
  }
  // Fewer names in use than the range: skip the free runs.
  for (uint32_t name = uint32_t(first); name != 0 && name <= last; name = names->nextUsedName(record, name))
    names->deleteName(record, name);
}

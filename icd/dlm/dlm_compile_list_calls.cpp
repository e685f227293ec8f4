// Compiling glCallList and glCallLists. The record is appended first; in
// GL_COMPILE_AND_EXECUTE mode the named lists then run with the compile
// dispatch switched off, so what they replay takes effect and is not
// recorded into the list being compiled. Names are neither resolved nor
// offset by the list base here: execution decides which lists run.
#include "dlm/dlm_compile_record.h"
#include "glob_dispatch.h"
#include "glob_process.h"

#include <cstring>

namespace {

DlmContext *compilingDlm() {
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  return dlm && dlm->builder && dlm->compileVector ? dlm : nullptr;
}

// Bytes of one name of a glCallLists type; 0 for a type that names no
// element size.
uint32_t nameBytes(GLenum type) {
  switch (type) {
  case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
  case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_2_BYTES: return 2;
  case GL_3_BYTES: return 3;
  case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: case GL_4_BYTES: return 4;
  default: return 0;
  }
}

// Runs the named lists at once, outside the compilation.
template <typename Run> void executeNow(const DlmContext *dlm, Run run) {
  if (dlm->listMode != GL_COMPILE_AND_EXECUTE) return;
  vtGlob_setCompileMode(0);
  run();
  vtGlob_setCompileMode(1);
}

} // namespace

void vtDlm_compileCallList(GLuint list) {
  DlmContext *dlm = compilingDlm();
  if (!dlm) return;
  auto *record = dlmPlaceRecord<CallListCommand>(dlm);
  if (!record) return;
  record->list = list;
  dlmAppendRecord(dlm, record, DlmFlush::YES);
  executeNow(dlm, [list] { vtDlm_glCallList(list); });
}

void vtDlm_compileCallLists(GLsizei n, GLenum type, const GLvoid *lists) {
  DlmContext *dlm = compilingDlm();
  if (!dlm) return;
  // The size of the copy must be known before anything is read: the errors
  // glCallLists raises for these arguments are recorded instead.
  const uint32_t size = nameBytes(type);
  if (size == 0) return vtDlm_recordError(GL_INVALID_ENUM);
  if (n < 0) return vtDlm_recordError(GL_INVALID_VALUE);
  auto *record = dlmPlaceRecord<CallListsCommand>(dlm);
  if (!record) return;
  const uint64_t bytes = uint64_t(n) * size;
  void *copy = dlmPlaceData(dlm, bytes);
  if (!copy) return;
  if (bytes) std::memcpy(copy, lists, size_t(bytes));
  record->n = n, record->type = type, record->lists = copy;
  dlmAppendRecord(dlm, record, DlmFlush::YES);
  executeNow(dlm, [n, type, lists] { vtDlm_glCallLists(n, type, lists); });
}

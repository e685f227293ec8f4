// The life of one compilation: glNewList switches the dispatch to the
// compile table (its executing variant for GL_COMPILE_AND_EXECUTE),
// glEndList closes the open primitive, builds the list,
// defines its name and switches back. Also the recorders every compile
// function shares: recorded errors and packed-primitive records.
#include "di_public_context.h"
#include "dlm/dlm_compile_entries.h"
#include "dlm_command.h"
#include "dlm_list.h"
#include "dlm_memory.h"
#include "glob_dispatch.h"
#include "ogl_error.h"

#include <new>

// Defined by the display-list texture code; until that code is linked in no
// texture image waits for a list.
void vtOgl_finishListTextures(void) __attribute__((weak));

namespace {

void finishListTextures() {
  if (vtOgl_finishListTextures) vtOgl_finishListTextures();
}

bool insideBegin(const GlobContextRecord *record) {
  return record->diPublicContext && (record->diPublicContext->flags & DI_FLAG_INSIDE_BEGIN);
}

// The current context's display-list record, null when there is none.
DlmContext *currentDlm(GlobContextRecord *&record) {
  record = vtGlob_currentRecord();
  return record ? record->dlmContext : nullptr;
}

// The rings a compilation filled that no list took (an empty list, a failed
// build) go back to the pools.
void dropCompileRings(DlmContext *dlm) {
  if (dlm->commandCurrent) dlm->commandPool->freeChain(BlockPool::takeCurrentRing(dlm->commandCurrent));
  if (dlm->dataCurrent) dlm->dataPool->freeChain(BlockPool::takeCurrentRing(dlm->dataCurrent));
}

} // namespace

void vtDlm_glNewList(GLuint list, GLenum mode) {
  GlobContextRecord *record;
  DlmContext *dlm = currentDlm(record);
  if (!dlm) return;
  if (insideBegin(record) || dlm->compiling) return vtOgl_setError(GL_INVALID_OPERATION);
  if (list == 0 || list == 0xFFFFFFFFu) return vtOgl_setError(GL_INVALID_VALUE);
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) return vtOgl_setError(GL_INVALID_ENUM);
  if (!dlm->compileVector && !(dlm->compileVector = CommandVector::create(dlm)))
    return vtOgl_setError(GL_OUT_OF_MEMORY);
  if (GlobContext *glob = vtGlob_currentGlob())
    glob->compileTable = mode == GL_COMPILE_AND_EXECUTE ? &vtDlm_compileExecuteTable : &vtDlm_compileTable;
  vtGlob_setCompileMode(1);
  dlm->listName = list;
  dlm->listMode = mode;
  dlm->compiling = 1;
}

void vtDlm_glEndList(void) {
  GlobContextRecord *record;
  DlmContext *dlm = currentDlm(record);
  if (!dlm) return;
  if (insideBegin(record) || !dlm->compiling) return vtOgl_setError(GL_INVALID_OPERATION);
  finishListTextures();
  PrimitiveBuilder *builder = dlm->builder;
  CommandVector *vector = dlm->compileVector;
  if (builder) {
    builder->closeOpenPrimitive();
    builder->releaseDataBlock();
  }
  if (vector && vector->count) {
    // A failed build has recorded GL_OUT_OF_MEMORY; the name keeps its list.
    if (DisplayList *list = vector->build(dlm)) dlm->lists->define(record, list, dlm->listName);
  } else {
    dlm->lists->define(record, nullptr, dlm->listName);
  }
  dlm->compiling = 0;
  vtGlob_setCompileMode(0);
  if (GlobContext *glob = vtGlob_currentGlob()) glob->compileTable = &vtDlm_compileTable;
  if (vector) vector->reset(dlm, false);
  dropCompileRings(dlm);
  if (builder) builder->reset();
}

int32_t vtDlm_getCompileState(uint32_t *name, GLenum *mode) {
  GlobContextRecord *record;
  DlmContext *dlm = currentDlm(record);
  if (!dlm || !dlm->compiling) return -1;
  *name = dlm->listName;
  *mode = dlm->listMode;
  return 0;
}

void vtDlm_recordError(GLenum code) {
  GlobContextRecord *record;
  DlmContext *dlm = currentDlm(record);
  if (!dlm || !dlm->compileVector) return;
  void *place = vtDlm_placeRecord(dlm, dlmRecordBytes<SetErrorCommand>());
  if (!place) return vtOgl_setError(GL_OUT_OF_MEMORY);
  auto *error = new (place) SetErrorCommand;
  error->code = code;
  if (dlm->builder) dlm->builder->closeOpenPrimitive();
  dlm->compileVector->append(error);
  if (dlm->listMode == GL_COMPILE_AND_EXECUTE) vtOgl_setError(code);
}

void vtDlm_recordPackedPrimitive(DlmContext *dlm, uint32_t mode, uint32_t flags, uint32_t numVerts,
                                 uint32_t vertexSize, const uint32_t *data) {
  if (!dlm->compileVector) return;
  const uint32_t attributes = flags & DLM_VF_ATTRIBUTE_BITS;
  const bool fast = attributes && (flags & DLM_VF_BEGIN_MARK) && (flags & DLM_VF_END_MARK);
  void *place = vtDlm_placeRecord(
      dlm, fast ? dlmRecordBytes<FastPackedPrimitiveCommand>() : dlmRecordBytes<PackedPrimitiveCommand>());
  if (!place) return vtOgl_setError(GL_OUT_OF_MEMORY);
  Command *record;
  if (fast) {
    auto *r = new (place) FastPackedPrimitiveCommand;
    r->mode = mode, r->flags = attributes, r->numVerts = numVerts, r->vertexSize = vertexSize, r->data = data;
    record = r;
  } else {
    auto *r = new (place) PackedPrimitiveCommand;
    r->mode = mode, r->flags = flags, r->numVerts = numVerts, r->vertexSize = vertexSize, r->data = data;
    record = r;
  }
  finishListTextures();
  dlm->compileVector->append(record);
}

#include "compile_fixture.h"

#include "glob_dispatch.h"

CompileContext::CompileContext() {
  ocm.apiTable = recording_api::kRecordingTable;
  ocm.apiTable.entry[OCM_IDX_glNewList] = reinterpret_cast<OcmProc>(&vtDlm_glNewList);
  ocm.apiTable.entry[OCM_IDX_glEndList] = reinterpret_cast<OcmProc>(&vtDlm_glEndList);
  ocm.apiTable.entry[OCM_IDX_glCallList] = reinterpret_cast<OcmProc>(&vtDlm_glCallList);
  ocm.apiTable.entry[OCM_IDX_glCallLists] = reinterpret_cast<OcmProc>(&vtDlm_glCallLists);
  ocm.apiTable.entry[OCM_IDX_glGenLists] = reinterpret_cast<OcmProc>(&vtDlm_glGenLists);
  ocm.apiTable.entry[OCM_IDX_glIsList] = reinterpret_cast<OcmProc>(&vtDlm_glIsList);
  ocm.apiTable.entry[OCM_IDX_glDeleteLists] = reinterpret_cast<OcmProc>(&vtDlm_glDeleteLists);
  glob.immediateTable = &ocm.apiTable;
  glob.compileTable = &vtDlm_compileTable;
  vtGlob_refreshDispatch();
}

void CompileContext::setImmediate(int index, OcmProc entry) {
  ocm.apiTable.entry[index] = entry;
  vtGlob_refreshDispatch();
}

void ListsCompile::SetUp() {
  ASSERT_EQ(ctx->initResult, 0);
  recording_api::reset();
  ctx->ogl.pendingError = 0;
}

GLenum ListsCompile::error() {
  const GLenum code = ctx->ogl.pendingError;
  ctx->ogl.pendingError = 0;
  return code;
}

DisplayList *ListsCompile::listOf(GLuint name) {
  ListEntry *entry = ctx->dlm.lists->find(name);
  return entry ? entry->list : nullptr;
}

std::vector<Command *> ListsCompile::records(GLuint name) {
  DisplayList *list = listOf(name);
  if (!list) return {};
  return std::vector<Command *>(list->array, list->array + list->count);
}

std::vector<PackedRecord> ListsCompile::packedRecords(GLuint name) {
  std::vector<PackedRecord> out;
  for (Command *record : records(name)) {
    auto read = [&](const auto *r) {
      out.push_back({r->op, r->mode, r->flags, r->numVerts, r->vertexSize,
                     std::vector<uint32_t>(r->data, r->data + r->numVerts)});
    };
    if (record->op == DLM_OP_PackedPrimitive) read(static_cast<PackedPrimitiveCommand *>(record));
    if (record->op == DLM_OP_FastPackedPrimitive) read(static_cast<FastPackedPrimitiveCommand *>(record));
  }
  return out;
}

std::vector<int> ListsCompile::recordedIndexes() {
  std::vector<int> indexes;
  for (const auto &call : recording_api::calls()) indexes.push_back(call.index);
  return indexes;
}

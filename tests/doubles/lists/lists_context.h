// A context with its display-list module for the list tests: the records of
// TestContext plus a DlmContext and a DiPublicContext, every dispatch slot on
// the recording entries except glCallList and glCallLists, which run lists.
// Lists are compiled by placing records as the compile functions do.
#pragma once

#include "di_public_context.h"
#include "dlm_command.h"
#include "dlm_list.h"
#include "dlm_memory.h"
#include "dlm_services.h"
#include "doubles/icd/recording_api.h"
#include "doubles/icd/test_context.h"

#include <new>

struct ListsContext : TestContext {
  DlmContext dlm{};
  DiPublicContext di{};
  int initResult;

  explicit ListsContext(ListsContext *share = nullptr);
  ~ListsContext();

  // Reserve, construct and append a record of type T; null when it cannot
  // be placed.
  template <typename T> T *add() {
    void *place = vtDlm_placeRecord(&dlm, dlmRecordBytes<T>());
    if (!place) return nullptr;
    T *record = new (place) T;
    dlm.compileVector->append(record);
    return record;
  }
  // Bytes of record data in the compilation's command ring.
  void *addData(uint32_t bytes) { return vtDlm_placeRecord(&dlm, (bytes + 7) & ~7u); }
  // Builds the compiled records into a list and defines name with it.
  void endList(GLuint name);
};

// The slot entries of the current context that list replay reaches.
void listsInstallEntry(TestContext &ctx, int index, OcmProc entry);

// Calls of the hidden-texture release that list-texture records make.
struct ListTextureRelease {
  GLenum target;
  GLuint name;
};
std::vector<ListTextureRelease> &listTextureReleases();

// The display-list context: the namespace and pools that sharing contexts
// have in common, and the per-context compile vector and builder. Here they
// are made, shared and dropped. The builder is a process-wide block, since
// sharing may run while another context (or none) is current.
#include "alloc_tracker.h"
#include "dlm_command.h"
#include "dlm_list.h"
#include "dlm_memory.h"
#include "dlm_services.h"
#include "glob/glob_heap.h"
#include "glob_process.h"
#include "ogl_texture.h"

namespace {

PrimitiveBuilder *newBuilder(DlmContext *dlm) {
  auto *builder = static_cast<PrimitiveBuilder *>(vtGlob_calloc(1, sizeof(PrimitiveBuilder), ALLOC_CLASS_PROCESS));
  if (!builder) return nullptr;
  builder->dlm = dlm;
  builder->reset();
  return builder;
}

// The namespace, its pools and references of dlm, taken from share.
void takeShared(DlmContext *dlm, const DlmContext *share) {
  dlm->lists = share->lists;
  dlm->lists->addRef();
  dlm->commandPool = share->commandPool;
  dlm->dataPool = share->dataPool;
}

// While a context is destroyed, the destructors of its list-texture records
// must not release textures (they go with the context's texture state): the
// current record's display-list word is cleared for the duration.
class ListTexturesQuiet {
 public:
  ListTexturesQuiet() : record_(vtGlob_currentRecord()), saved_(record_ ? record_->dlmContext : nullptr) {
    if (record_) record_->dlmContext = nullptr;
  }
  ~ListTexturesQuiet() {
    if (record_) record_->dlmContext = saved_;
  }

 private:
  GlobContextRecord *record_;
  DlmContext *saved_;
};

} // namespace

uint32_t vtDlm_contextSize(void) { return sizeof(DlmContext); }

int32_t vtDlm_initContext(DlmContext *dlm, DlmContext *share) {
  dlm->compileVector = nullptr;
  dlm->builder = nullptr;
  dlm->commandPool = dlm->dataPool = nullptr;
  dlm->listName = 0;
  dlm->compiling = 0;
  dlm->spareArray = nullptr;
  dlm->spareCapacity = 0;
  dlm->commandCurrent = dlm->dataCurrent = nullptr;
  dlm->lists = nullptr;
  if (share && share->lists) {
    takeShared(dlm, share);
  } else {
    dlm->lists = ListNamespace::create();
    dlm->commandPool = dlm->lists ? BlockPool::create() : nullptr;
    dlm->dataPool = dlm->commandPool ? BlockPool::create() : nullptr;
  }
  dlm->builder = dlm->dataPool ? newBuilder(dlm) : nullptr;
  if (dlm->builder) return 0;
  // Context creation does not come back for a module whose set-up failed.
  vtDlm_destroyContext(dlm);
  return -1;
}

void vtDlm_destroyContext(DlmContext *dlm) {
  ListTexturesQuiet quiet;
  // The open compilation first: its records that own memory die, its blocks
  // go back to the pools, which other contexts may go on using.
  if (dlm->compileVector) {
    dlm->compileVector->reset(dlm, true);
    vtGlob_heap.free(dlm->compileVector);
    dlm->compileVector = nullptr;
  }
  // Compiled texture images no list took yet.
  for (OglListTexImage *image = dlm->textureChain; image;) {
    OglListTexImage *next = image->next;
    vtGlob_free(image->pixels, ALLOC_CLASS_PROCESS);
    vtGlob_free(image, ALLOC_CLASS_PROCESS);
    image = next;
  }
  dlm->textureChain = nullptr;
  if (dlm->commandCurrent) dlm->commandPool->freeChain(BlockPool::takeCurrentRing(dlm->commandCurrent));
  if (dlm->dataCurrent) dlm->dataPool->freeChain(BlockPool::takeCurrentRing(dlm->dataCurrent));
  const bool lastReference = dlm->lists && dlm->lists->release();
  dlm->lists = nullptr;
  vtGlob_free(dlm->builder, ALLOC_CLASS_PROCESS);
  dlm->builder = nullptr;
  vtGlob_heap.free(dlm->spareArray);
  dlm->spareArray = nullptr;
  dlm->spareCapacity = 0;
  if (lastReference) {
    if (dlm->commandPool) dlm->commandPool->destroy();
    if (dlm->dataPool) dlm->dataPool->destroy();
  }
  dlm->commandPool = dlm->dataPool = nullptr;
}

int32_t vtDlm_shareLists(DlmContext *source, DlmContext *target) {
  // A compiling target would lose its compile vector and builder while its
  // compile entries stay installed.
  if (target->compiling) return -1;
  if (target->lists && target->lists->nameCount.load() > 0) return -1;
  vtDlm_destroyContext(target);
  if (source->lists) takeShared(target, source);
  target->builder = newBuilder(target);
  return target->builder ? 0 : -1;
}

void *vtDlm_placeRecord(DlmContext *dlm, uint32_t bytes) {
  return dlm->commandPool->allocRecord(dlm->commandCurrent, bytes);
}

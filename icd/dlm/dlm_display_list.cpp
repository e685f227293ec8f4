// Compiled lists: the compile vector, building a DisplayList from it, and
// executing and destroying lists.
#include "dlm_command.h"
#include "dlm/dlm_device_image_store.h"
#include "dlm_list.h"
#include "dlm_memory.h"
#include "dlm_services.h"
#include "glob/glob_heap.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "ogl_error.h"

#include <cstring>

namespace {

void destroyOwners(Command **records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (dlmOwnsMemory(records[i]->op)) delete records[i];
}

} // namespace

// The vector starts on the context's spare array, which stays recorded in dlm. Once append has
// moved the array, that record is stale until reset stores the new pointer and capacity.
CommandVector *CommandVector::create(DlmContext *dlm) {
  auto *vector = static_cast<CommandVector *>(vtGlob_heap.alloc(sizeof(CommandVector)));
  if (!vector) return nullptr;
  *vector = {0, dlm->spareArray, dlm->spareArray ? dlm->spareCapacity : 0, 0};
  return vector;
}

// Takes over the record: when no room can be had, one that owns memory is deleted here and the
// caller must not use it again.
void CommandVector::append(Command *record) {
  if (count >= capacity) {
    // Capacity doubles from the first size. At 0x80000000 the doubling wraps to 0, which fails the
    // test below and ends as GL_OUT_OF_MEMORY instead of shrinking the array.
    const uint32_t grown = capacity ? capacity * 2 : uint32_t(DLM_VECTOR_FIRST_CAPACITY);
    void *moved = grown > capacity ? vtGlob_heap.realloc(array, size_t(grown) * sizeof(Command *)) : nullptr;
    if (!moved) {
      vtOgl_setError(GL_OUT_OF_MEMORY);
      if (dlmOwnsMemory(record->op)) delete record;
      return;
    }
    array = static_cast<Command **>(moved);
    capacity = grown;
  }
  if (dlmOwnsMemory(record->op)) ownsMemoryFlag = 1;
  array[count++] = record;
}

// Null means either an empty vector, with no error raised, or a failure with GL_OUT_OF_MEMORY.
// After a failure count is kept, so reset still destroys the owning records.
DisplayList *CommandVector::build(DlmContext *dlm) {
  if (count == 0) return nullptr;
  DisplayList *list = DisplayList::create(dlm, count, array);
  if (!list) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return nullptr;
  }
  // The list owns the records now; a count left standing would make reset delete them a second
  // time.
  count = 0;
  return list;
}

void CommandVector::reset(DlmContext *dlm, bool destroying) {
  if (ownsMemoryFlag) destroyOwners(array, count);
  count = 0;
  dlm->spareArray = array;
  dlm->spareCapacity = capacity;
  if (destroying) {
    array = nullptr;
    capacity = 0;
  }
}

void *DisplayList::operator new(size_t size, BlockPool *pool) noexcept {
  // The place starts with its pool, so that delete finds it once the list
  // is gone.
  auto *place = static_cast<BlockPool **>(pool->allocHeader(sizeof(BlockPool *) + size));
  if (!place) return nullptr;
  *place = pool;
  return place + 1;
}

void DisplayList::operator delete(void *place) {
  BlockPool **start = static_cast<BlockPool **>(place) - 1;
  (*start)->freeHeader(start);
}

void DisplayList::operator delete(void *place, BlockPool *) { operator delete(place); }

DisplayList *DisplayList::create(DlmContext *dlm, uint32_t count, Command **records) {
  DisplayList *list = new (dlm->commandPool) DisplayList;
  if (!list) return nullptr;
  list->commandPool = dlm->commandPool;
  list->dataPool = dlm->dataPool;
  list->commandRing = list->dataRing = nullptr;
  list->count = 0;
  list->array = nullptr;
  const uint32_t bytes = uint32_t((size_t(count) * sizeof(Command *) + 7) & ~size_t(7));
  // The array goes into the same ring as the commands, so it must be placed before that ring is
  // handed to the list.
  auto *array = static_cast<Command **>(dlm->commandPool->allocRecord(dlm->commandCurrent, bytes));
  if (!array) {
    list->release();
    return nullptr;
  }
  std::memcpy(array, records, size_t(count) * sizeof(Command *));
  list->array = array;
  list->count = int32_t(count);
  dlm->commandPool->trimRing(dlm->commandCurrent);
  list->commandRing = BlockPool::takeCurrentRing(dlm->commandCurrent);
  list->dataRing = BlockPool::takeCurrentRing(dlm->dataCurrent);
  return list;
}

DisplayList::~DisplayList() {
  // The array lies in the command ring, so it must be read before freeChain gives that memory
  // back.
  if (array) destroyOwners(array, uint32_t(count));
  if (commandRing) commandPool->freeChain(commandRing);
  if (dataRing) dataPool->freeChain(dataRing);
  dlmFreeDeviceImages(deviceImages.load(std::memory_order_acquire));
}

void DisplayList::execute(GlobContextRecord *record) {
  // vtDlm_glCallList raises callDepth first, so from a depth of 0 the outermost list runs at 1,
  // and lists deeper than DLM_MAX_NESTING are dropped without an error. This also ends a list that
  // calls itself.
  if (record->oglContext->callDepth > DLM_MAX_NESTING) return;
  for (int32_t i = 0; i < count; ++i) array[i]->execute(this);
}

void vtDlm_glCallList(GLuint list) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->dlmContext) return;
  if (list == 0 || list == 0xFFFFFFFFu) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  ++record->oglContext->callDepth;
  record->dlmContext->lists->execute(record, list);
  --record->oglContext->callDepth;
}

/*
 * Counts references to host objects: assign acquires the new object before it releases the old
 * one, and release empties the slot before it drops the count.
 */
#include "varn_counted_ref.h"

namespace VarnCountedRef {

void acquire(HT_Counted_Object *object) {
  if (!object)
    return;
  EnterCriticalSection(&HEIDI.critical_section);
  ++object->reference_count;
  LeaveCriticalSection(&HEIDI.critical_section);
}

void release(HT_Counted_Object **slot) {
  HT_Counted_Object *object = *slot;
  *slot = nullptr;
  if (!object)
    return;
  EnterCriticalSection(&HEIDI.critical_section);
  // The result is taken under the lock, so of two concurrent releases just one sees zero and
  // deletes.
  bool last = --object->reference_count == 0;
  LeaveCriticalSection(&HEIDI.critical_section);
  if (last)
    delete object; // the deleting destructor, slot 0
}

void assign(HT_Counted_Object **slot, HT_Counted_Object *object) {
  acquire(object);
  release(slot);
  *slot = object;
}

} // namespace VarnCountedRef

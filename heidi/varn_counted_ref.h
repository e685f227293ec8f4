// The plug-in's handling of the host's counted handles (HT_Texture,
// HT_Shared_Image, HT_Option_Value): every change of a count is made under
// the host's global critical section; the last release deletes the object
// through its deleting destructor.
#pragma once

#include "heidi/heidi_objects.h"

namespace VarnCountedRef {

void acquire(HT_Counted_Object *object);
// Releases and sets *slot to null.
void release(HT_Counted_Object **slot);
// Acquires the new object first, so assigning an object to itself is safe.
void assign(HT_Counted_Object **slot, HT_Counted_Object *object);

// Typed slots of the handle classes.
template <typename T> void release(T **slot) {
  HT_Counted_Object *object = *slot;
  release(&object);
  *slot = nullptr;
}
template <typename T> void assign(T **slot, T *object) {
  HT_Counted_Object *held = *slot;
  assign(&held, object);
  *slot = object;
}

} // namespace VarnCountedRef

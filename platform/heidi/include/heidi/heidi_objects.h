// The HEIDI host's object base, its counted objects and the global object.
// The host allocates its objects (and the plug-in's device) through
// HT_Object's operator new; counted objects carry an explicit reference
// count that every holder changes under the global critical section.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/win32.h"

#define HEIDI_API __attribute__((visibility("default")))

class HEIDI_API HT_Object {
public:
  // Null when the allocation fails (never throws), so callers test it.
  static void *operator new(std::size_t bytes) noexcept;
  static void operator delete(void *block) noexcept;
};

// A host object shared through handles. Slot 0 of its virtual table is the
// deleting destructor; reference_count follows the table pointer.
class HEIDI_API HT_Counted_Object : public HT_Object {
public:
  virtual ~HT_Counted_Object();
  int32_t reference_count = 0;
};

// The host's global object: the critical section that guards every
// reference count of a counted object.
struct Heidi_Global {
  CRITICAL_SECTION critical_section;
};
extern "C" HEIDI_API Heidi_Global HEIDI;

// The host's own count changes (the plug-in keeps its own, see varnhd).
HEIDI_API void heidi_acquire(HT_Counted_Object *object);
HEIDI_API void heidi_release(HT_Counted_Object *object);

// Inspection for tests and the host program: objects allocated and not yet
// freed through HT_Object; the next n allocations fail.
extern "C" HEIDI_API int heidi_liveObjects(void);
extern "C" HEIDI_API void heidi_failAllocations(int n);
